/*
 * Builds the list of corral regions from the sections of the fitter's namespace and answers
 * questions about their place, nesting and members. Loading goes in passes: each region section is
 * read into a record, then parent names become ids, then parent loops are broken, and last the
 * rectangles of locked children are checked against those of locked parents. A region's id is its
 * position in the list, so ids hold only until the next reload. Faulty settings are posted as
 * errors and loading carries on. The nesting queries walk the parent links upward and rely on the
 * load having left no loop in them.
 */
#include "fitter_boxal/boxal_burin_region_list.h"

#include "h/veltrim_name_limit.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "fitter_boxal/boxal_interface.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>

namespace {

// The two arrays are parallel and the registrar gets their length as 1, so another message needs
// an entry in both and a larger count.
const unsigned k_ids[] = {BOXAL_BURIN_REGION_LIST::MSG_ID_BAD_REGION};
const MSG_POST_TYPE k_types[] = {MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_registrar(k_ids, k_types, 1, "BOXAL");

std::string upper(std::string text)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const ZAL_ASSIGNMENT* setting(const ZAL_SECTION& section, int variable)
{
    return section.find_assignment(variable);
}

// A whole number, or false.
bool read_int(const std::string& text, int& value)
{
    // Nine digits is the most that surely fits a 32-bit int (999999999), so std::stoi below cannot
    // throw. A sign is not a digit, so "-3" and "+3" are refused as well.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::stoi(text);
    return true;
}

} // namespace

// Keeps the fitter for later reloads and loads at once; with a null fitter the list simply starts
// empty.
BOXAL_BURIN_REGION_LIST::BOXAL_BURIN_REGION_LIST(BOXAL_INTERFACE* fitter) : m_fitter(fitter)
{
    clear_and_reload_xr_info();
}

BOXAL_BURIN_REGION_LIST::~BOXAL_BURIN_REGION_LIST() = default;

// Posts the error and sets m_error, which stays set until the next reload. It does not stop the
// caller, so one load can report several faults.
void BOXAL_BURIN_REGION_LIST::report(const std::string& text)
{
    m_error = true;
    MSG_E msg;
    msg.fill_text(text + "/EBOXAL_BAD_CORRAL_REGION");
    msg.set_id(MSG_ID_BAD_REGION);
    msg.post();
}

// Returns false only when there is no namespace to read, and the list is then empty. Faults in the
// user's settings still give true; they show in m_error and the posted messages.
bool BOXAL_BURIN_REGION_LIST::clear_and_reload_xr_info()
{
    m_regions.clear();
    m_error = false;
    const ZAL_NAMESPACE* ns = m_fitter != nullptr ? m_fitter->get_cap() : nullptr;
    if (ns == nullptr) return false;

    // Parent names wait here, indexed by region id, because a region may name a parent whose
    // section comes later.
    std::vector<std::string> parents;
    for (const auto& section : ns->sections()) {
        if (section->get_type() != WOB_SECTION_TYPE_CORRAL_REGION) continue;
        BOXAL_BURIN_REGION region;
        region.name = section->get_name();
        const std::string where = "Corral region " + veltrim_quoted(region.name) + ": ";
        if (const ZAL_ASSIGNMENT* a = setting(*section, WOB_VARIABLE_CORRAL_REGION_STATE)) {
            const std::string state = upper(a->get_value_str());
            if (state == "LOCKED")
                region.absolutely_locked = true;
            else if (state != "FLOATING")
                report(where + "state " + veltrim_quoted(a->get_value_str()) + " is neither LOCKED nor FLOATING");
        }
        // Only a bare grid point with coordinates of 0 or more is taken. After a bad one origin_x
        // and origin_y are left untouched, and the checks below read a negative origin_x as no
        // origin.
        if (const ZAL_ASSIGNMENT* a = setting(*section, WOB_VARIABLE_CORRAL_REGION_ORIGIN)) {
            const ZAL_PARSED_LOCATION origin = ZAL_PARSED_LOCATION::parse(a->get_value_str());
            if (origin.kind != ZAL_PARSED_LOCATION::POINT || !origin.element.empty() || origin.n >= 0 || origin.x < 0 ||
                origin.y < 0)
                report(where + "origin " + veltrim_quoted(a->get_value_str()) + " is not a grid point such as X2_Y3" +
                       (origin.fault.empty() ? "" : ": " + origin.fault));
            else {
                region.origin_x = origin.x;
                region.origin_y = origin.y;
            }
        }
        const ZAL_ASSIGNMENT* width = setting(*section, WOB_VARIABLE_CORRAL_REGION_WIDTH);
        const ZAL_ASSIGNMENT* height = setting(*section, WOB_VARIABLE_CORRAL_REGION_HEIGHT);
        // Leaving out both is allowed and means the size is open; giving just one is an error.
        if ((width == nullptr) != (height == nullptr))
            report(where + "a size needs both a width and a height");
        else if (width != nullptr) {
            if (!read_int(width->get_value_str(), region.width) || region.width < 1 ||
                !read_int(height->get_value_str(), region.height) || region.height < 1) {
                report(where + "width and height must be whole numbers of at least 1");
                // read_int may already have stored one of the two: width 4 with height 0 would
                // leave 4 and 0. Resetting both keeps the size either wholly known or wholly
                // unknown.
                region.width = region.height = -1;
            }
        }
        if (region.absolutely_locked && (region.origin_x < 0 || region.width < 0))
            report(where + "a locked region needs an origin, a width and a height");
        // The corners are inclusive, hence the minus 1: origin X2_Y3 with width 4 and height 2
        // covers X2_Y3 to X5_Y4.
        if (region.origin_x >= 0 && region.width > 0) {
            region.x1 = region.origin_x;
            region.y1 = region.origin_y;
            region.x2 = region.origin_x + region.width - 1;
            region.y2 = region.origin_y + region.height - 1;
        }
        if (const ZAL_ASSIGNMENT* a = setting(*section, WOB_VARIABLE_CORRAL_REGION_RESERVED)) {
            const std::string value = upper(a->get_value_str());
            // Any other value counts as off and is not reported.
            region.reserved = value == "ON" || value == "TRUE" || value == "1";
        }
        const ZAL_ASSIGNMENT* parent = setting(*section, WOB_VARIABLE_CORRAL_REGION_PARENT);
        // An empty name is pushed when there is no parent, so that parents and m_regions stay in
        // step.
        parents.push_back(parent != nullptr ? parent->get_value_str() : "");
        // The region is kept even after errors, so that members and child regions can still find
        // it by name.
        m_regions.push_back(region);
    }

    for (int id = 0; id < get_num_regions(); ++id) {
        if (parents[id].empty()) continue;
        const int parent = find_region(parents[id]);
        if (parent < 0)
            report("Corral region " + veltrim_quoted(m_regions[id].name) + ": parent region " + veltrim_quoted(parents[id]) + " does not exist");
        else if (parent == id)
            report("Corral region " + veltrim_quoted(m_regions[id].name) + " cannot be its own parent");
        else
            m_regions[id].parent_id = parent;
    }
    // A loop of parents would make every upward walk endless.
    for (int id = 0; id < get_num_regions(); ++id) {
        std::set<int> seen;
        // Walks up from each region; meeting an id twice proves a loop. With A under B and B under
        // A, the walk from A sees A, B and then A again.
        for (int r = id; r >= 0; r = m_regions[r].parent_id) {
            if (seen.insert(r).second) continue;
            report("Corral region " + veltrim_quoted(m_regions[id].name) + " is its own ancestor");
            // All parent links are dropped, not just those in the loop. With none left there is no
            // containment to check, so the load ends here.
            for (BOXAL_BURIN_REGION& region : m_regions) region.parent_id = -1;
            return true;
        }
    }
    for (int id = 0; id < get_num_regions(); ++id) {
        const BOXAL_BURIN_REGION& inner = m_regions[id];
        const int parent = inner.parent_id;
        // Only a locked pair is compared, since a floating region has no settled place.
        if (parent < 0 || !inner.absolutely_locked || !m_regions[parent].absolutely_locked) continue;
        const BOXAL_BURIN_REGION& outer = m_regions[parent];
        if (inner.x1 < outer.x1 || inner.y1 < outer.y1 || inner.x2 > outer.x2 || inner.y2 > outer.y2)
            report("Corral region " + veltrim_quoted(inner.name) + " does not lie inside its parent region " + veltrim_quoted(outer.name));
    }
    return true;
}

// The match is case-sensitive, and among equal names the lowest id wins. Returns -1 when nothing
// matches.
int BOXAL_BURIN_REGION_LIST::find_region(const std::string& name) const
{
    for (int id = 0; id < get_num_regions(); ++id)
        if (m_regions[id].name == name) return id;
    return -1;
}

std::string BOXAL_BURIN_REGION_LIST::get_name(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].name : std::string();
}

bool BOXAL_BURIN_REGION_LIST::atom_type_supported_in_floating_regions(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->is_lcell() || atom->is_lcell_comb() || atom->is_ff() || atom->is_ram() ||
                               atom->is_mac() || atom->is_fp_mac());
}

// Moves a region in the loaded list, leaving its locked state as it was. A width or height of 0 or
// less keeps the earlier size: a 4 by 3 region moved to 10, 5 with size 0, 0 ends at corner 13, 7.
// If no size is known, only the origin changes. A reload discards the result.
void BOXAL_BURIN_REGION_LIST::preserve_dfp_region(int region_id, int origin_x, int origin_y, int width, int height)
{
    if (!valid(region_id)) return;
    BOXAL_BURIN_REGION& r = m_regions[region_id];
    if (width > 0 && height > 0) {
        r.width = width;
        r.height = height;
    }
    r.origin_x = origin_x;
    r.origin_y = origin_y;
    if (r.width > 0 && r.height > 0) {
        r.x1 = origin_x;
        r.y1 = origin_y;
        r.x2 = origin_x + r.width - 1;
        r.y2 = origin_y + r.height - 1;
    }
}

void BOXAL_BURIN_REGION_LIST::writeback_dfp_region(int region_id, int origin_x, int origin_y, int width, int height)
{
    preserve_dfp_region(region_id, origin_x, origin_y, width, height);
}

bool BOXAL_BURIN_REGION_LIST::is_xr_absolutely_locked(int region_id) const
{
    return valid(region_id) && m_regions[region_id].absolutely_locked;
}

bool BOXAL_BURIN_REGION_LIST::is_reserved(int region_id) const
{
    return valid(region_id) && m_regions[region_id].reserved;
}

bool BOXAL_BURIN_REGION_LIST::is_marked_for_report(int region_id) const
{
    return valid(region_id) && m_regions[region_id].report;
}

// Gives -1 both for a top-level region and for an unknown id, which is what ends the upward walk
// in encloses.
int BOXAL_BURIN_REGION_LIST::get_parent_id(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].parent_id : -1;
}

int BOXAL_BURIN_REGION_LIST::get_origin_x(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].origin_x : -1;
}

int BOXAL_BURIN_REGION_LIST::get_origin_y(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].origin_y : -1;
}

// The second corner is the last column inside the region, not one past it.
int BOXAL_BURIN_REGION_LIST::get_origin_second_corner_x(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].x2 : -1;
}

int BOXAL_BURIN_REGION_LIST::get_origin_second_corner_y(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].y2 : -1;
}

int BOXAL_BURIN_REGION_LIST::get_width(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].width : -1;
}

int BOXAL_BURIN_REGION_LIST::get_height(int region_id) const
{
    return valid(region_id) ? m_regions[region_id].height : -1;
}

bool BOXAL_BURIN_REGION_LIST::encloses(int outer, int inner) const
{
    // A negative outer stands for no restriction, so it encloses everything. A region also
    // encloses itself, while a negative inner lies in no actual region.
    if (outer < 0) return true;
    for (int r = inner; r >= 0; r = get_parent_id(r))
        if (r == outer) return true;
    return false;
}

// Narrows two regions to the inner one, so a caller can fold a series of regions starting from -1.
// With B inside A, the pair A and B gives B in either order; two siblings give false and leave
// common unchanged.
bool BOXAL_BURIN_REGION_LIST::get_common_child_region(int region_id, int common_so_far, int& common) const
{
    if ((region_id >= 0 && !valid(region_id)) || (common_so_far >= 0 && !valid(common_so_far))) return false;
    if (encloses(common_so_far, region_id)) {
        common = region_id;
        return true;
    }
    if (encloses(region_id, common_so_far)) {
        common = common_so_far;
        return true;
    }
    return false;
}

bool BOXAL_BURIN_REGION_LIST::atom_allowed_in_zrg(const KRB_ATOM_NODE* atom, int region_id) const
{
    return atom != nullptr && valid(region_id);
}

// Returns false only for a null atom. An atom in no region gives true with a cleared constraint
// and a score of -1, so callers must look at those and not at the result alone.
bool BOXAL_BURIN_REGION_LIST::get_location_constraint(const KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& constraint,
                                                      int& score, std::string& location_text) const
{
    constraint.clear();
    score = -1;
    location_text.clear();
    if (atom == nullptr) return false;

    // The atom's own name first, then the names of its outputs.
    std::vector<const ZAL_INSTANCE_NAME*> names;
    if (const ZAL_INSTANCE_NAME* own = atom->get_instance_name()) names.push_back(own);
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm != nullptr && oterm->get_instance_name() != nullptr) names.push_back(oterm->get_instance_name());

    // The first name that leads to a known region decides, so the atom's own assignment wins over
    // those of its outputs.
    for (const ZAL_INSTANCE_NAME* name : names) {
        const ZAL_OPTION* option =
            ZAL_OPTION::generic_placement_resolution(name, WOB_VARIABLE_CORRAL_REGION_MEMBER, false, ZAL_PROCESSING_NONE);
        if (option == nullptr || option->get_assignment() == nullptr) continue;
        const ZAL_SECTION* section = option->get_assignment()->get_section();
        const int region_id = section != nullptr ? find_region(section->get_name()) : -1;
        // An assignment whose section is not a listed region is passed over, and the next name is
        // tried.
        if (region_id < 0) continue;
        const ZAL_INSTANCE_NAME* target = option->cast_target_to_iname();
        // The score grows with the hierarchy depth of the assignment's target, and a target that
        // is this very name earns the bonus on top.
        score = target != nullptr ? target->get_hierarchy_depth(0) : 0;
        if (target == name) score += EXACT_MEMBER_BONUS;
        const std::string value = option->get_value_str();
        // A plain ON says only that the atom is a member; any other value is handed back as
        // location text, in its original case.
        if (upper(value) != "ON") location_text = value;

        const BOXAL_FLOATING_CONSTRAINT floating{region_id, -32768, -32768, -1};
        BOXAL_LOCKED_CONSTRAINT locked;
        const BOXAL_BURIN_REGION& region = m_regions[region_id];
        // The rectangle is added only for a locked region whose corners are known; otherwise the
        // constraint carries just the region id.
        if (region.absolutely_locked && region.x1 >= 0)
            locked = BOXAL_LOCKED_CONSTRAINT::make_region(0, region.x1, region.y1, region.x2, region.y2);
        constraint = BOXAL_LOCATION_CONSTRAINT(locked, floating, CONSTRAINT_SOURCE_USER_REGION);
        return true;
    }
    return true;
}

void BOXAL_BURIN_REGION_LIST::dump_burin_region(std::ostream& out, int region_id) const
{
    if (!valid(region_id)) {
        out << "Region #" << region_id << ": <no such region>\n";
        return;
    }
    const BOXAL_BURIN_REGION& r = m_regions[region_id];
    out << "Region #" << region_id << ": " << r.name << "\n";
    out << "State:     " << (r.absolutely_locked ? "LOCKED" : "FLOATING") << "\n";
    out << "Place:     ";
    // A negative x1 means the corners were never worked out, because the origin or the size is
    // open.
    if (r.x1 >= 0)
        out << "X" << r.x1 << "_Y" << r.y1 << " to X" << r.x2 << "_Y" << r.y2 << "\n";
    else
        out << "<auto>\n";
    out << "Parent:    " << (r.parent_id >= 0 ? m_regions[r.parent_id].name : std::string("<none>")) << "\n";
    out << "Reserved:  " << (r.reserved ? "yes" : "no") << "\n";
}
