/*
 * Translates between the fitter's location constraints and the regions and locations of the
 * periphery placer. On the way in, an atom's constraint becomes a single location, a set of boxes,
 * an I/O bank or no restriction, tried in that order. On the way out, a grid id or region becomes
 * a fitter constraint, which is stored only after a may-lock test when the try methods are used.
 * The constructor also fills a map from atom names to earlier grid ids, which
 * get_previous_location consults. Constraints are reached through constraint_of, whose null answer
 * means that the atom has no entry to read or change.
 */
#include "fitter/gande/gande_marku_location_constraints.h"

#include "db_hep_dev/hep_dev_utpl_util.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_kuf/kuf_yem_item.h"
#include "db_yem/yem_segment.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_project.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_location_schema.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "periph_jov/jov.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_defaults.h"
#include "db_narv/narv_translator.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_module.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"

#include <memory>
#include <unordered_map>

namespace {

constexpr const char* GMLC_SOURCE = "fitter/gande/gande_periphery_flow";
// Stands for no grid id and also for no region. It equals -1 converted to unsigned, and the region
// queries below depend on that.
constexpr unsigned GMLC_NO_GID = 4294967295u;
// The core implementation of a register.
constexpr int GMLC_CORE_REGISTER_MODE = 392;
// Family trait under which no atom is exempt from its region in a fast
// recompile; boundary-port type that keeps its region.
constexpr int GMLC_TRAIT_KEEPS_QUICKMEND_REGIONS = 139;
constexpr int GMLC_KEPT_BOUNDARY_PORT_TYPE = 3;
// Used both as a source number and as a shift count: as a source mask it is 1u << 13, which is
// 8192.
constexpr int GMLC_SOURCE_PLACEMENT_LOCK_ONLY = 13;
// The source whose floating constraint names an atom's corral region.
constexpr int GMLC_CORRAL_SOURCE = 11;

// These function-local statics are shared by all objects and outlive them, so a second instance
// sees the answers that the first one read.
bool& GMLC_quickmend_read() { static bool read = false; return read; }
// The "reload_periphery_placement" switch, read once (again only when the
// settings were read anew, as tests do).
int& GMLC_reload_setting() { static int setting = -1; return setting; }
// The settings generation at which the reload switch was last read.
unsigned long long& GMLC_reload_generation() { static unsigned long long generation = 0; return generation; }

bool GMLC_reloads_periphery_placement()
{
    // A negative setting means not read yet. A changed generation also forces a new read, so the
    // switch follows settings that are loaded again.
    if (GMLC_reload_setting() < 0 || GMLC_reload_generation() != cfg_generation()) {
        GMLC_reload_generation() = cfg_generation();
        GMLC_reload_setting() = cfg_is_on("reload_periphery_placement", false) ? 1 : 0;
    }
    return GMLC_reload_setting() == 1;
}
bool& GMLC_quickmend_on() { static bool on = false; return on; }

bool GMLC_is_fast_recompile()
{
    // Unlike the reload switch, this answer is kept until reset_for_test, whatever happens to the
    // settings in between.
    if (!GMLC_quickmend_read()) {
        GMLC_quickmend_on() = JEX_QM_STATE_MANAGER::is_quickmend_enabled();
        GMLC_quickmend_read() = true;
    }
    return GMLC_quickmend_on();
}

std::string GMLC_short_path_of(const KRB_ATOM_NODE* atom)
{
    // A null atom or one without an instance name gives an empty string, so the result can go
    // straight into a lookup or message.
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

} // namespace

bool gande_is_core_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    // A register is core only in this mode. One in another mode counts as periphery, so its
    // earlier placement is loaded and its region may be dropped in a fast recompile.
    if (atom->is_ff() && atom->get_mode() == GMLC_CORE_REGISTER_MODE) return true;
    return atom->is_lcell_comb() || atom->is_mac() || atom->is_ram() || atom->is_lutram() || atom->is_jtag_ela();
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::reset_for_test()
{
    GMLC_quickmend_read() = false;
    GMLC_quickmend_on() = false;
    // The negative value alone forces a new read, so the stored generation can stay as it is.
    GMLC_reload_setting() = -1;
}

GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL(GANDE_ENV* env)
    : m_env(env), m_design(env != nullptr ? env->get_design() : nullptr)
{
    if (env != nullptr && env->get_device() != nullptr) m_place_info = env->get_device()->get_place_info();
    // These ids are added before the reloaded placement, and add_previous_gid keeps the first
    // entry for a name. Where both sources know an atom, the reuse utility therefore wins.
    if (env != nullptr && env->get_netlist_reuse_utility() != nullptr) {
        std::unordered_map<std::string, unsigned> gids;
        env->get_netlist_reuse_utility()->load_gids_from_previous_compilation(gids);
        for (const auto& [name, gid] : gids) add_previous_gid(name, gid);
    }
    if (GMLC_reloads_periphery_placement()) load_previous_periphery_placement();
}

KRB_DB_ENTRIES* GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::read_db_entries(const std::string& archive_path)
{
    // The archive layer reports a missing or damaged file and reads nothing.
    const YEM_ARCHIVE archive(archive_path);
    KUF_YEM_ITEM<KRB_DB_ENTRIES>* item = nullptr;
    const bool ok = yem_read_ptr(archive, "", YEM_KRB_SEG_BASE::extension(), item);
    archive.close();
    // The holder takes the item before the result is tested, so an item from a failed read is
    // freed too. take() hands the entries to the caller, who has to delete them.
    std::unique_ptr<KUF_YEM_ITEM<KRB_DB_ENTRIES>> holder(item);
    return ok && holder ? holder->take() : nullptr;
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::load_previous_periphery_placement()
{
    gande_debug_printf("Reading in a previous periphery placement from database");
    CMP_FACADE* facade = m_env != nullptr ? m_env->get_cmp() : nullptr;
    // The revision name and the namespace both come from the facade, so a null hub or facade stops
    // the reload here.
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade", GMLC_SOURCE);
    const std::string name = facade->get_revision_name();
    // The compile's namespace: the previous atoms' names are read in it.
    const ZAL_NAMESPACE* name_space = facade->get_cap_inst();
    if (name_space == nullptr) gande_debug_printf("No CMP ZAL for %s.zud", name.c_str());
    KRB_DB_ENTRIES* entries = read_db_entries(gen_generate_yem_filename(name, KUF_TYPE_ZUD));
    KRB_CHIP_DB_ENTRY* chip = entries != nullptr ? entries->get_chip_db_entry() : nullptr;
    if (chip == nullptr) gande_debug_printf("No CMP KRB for %s.zud", name.c_str());
    // A missing namespace or chip entry is no error: the compile goes on without the reloaded
    // placement. The entries pointer may itself be null at this point.
    if (name_space == nullptr || chip == nullptr) {
        kuf_delete_db_entries(entries);
        return;
    }
    const KRB_ATOM_NETLIST* loaded_netlist = chip->get_atom_netlist();
    if (loaded_netlist == nullptr) {
        // The entries are freed first because the internal error on the next line does not come
        // back.
        kuf_delete_db_entries(entries);
        GANDE_INTERNAL_ERROR("loaded_netlist", GMLC_SOURCE);
    }
    // The map receives names and grid ids, not pointers into the loaded netlist, which is why the
    // entries can be deleted right after this call.
    add_previous_placement_of(*loaded_netlist, name_space->get_name());
    kuf_delete_db_entries(entries);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::add_previous_placement_of(const KRB_ATOM_NETLIST& netlist,
                                                                      const std::string& root)
{
    // The previous atoms' names are read as the compile's namespace would
    // bind them (the path below its root), without making names in it.
    const std::string prefix = root + "|";
    for (const KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        const std::string& hpath = atom->get_string_hpath();
        // Only named, placed periphery atoms are worth remembering. The root has no path below
        // itself, and core atoms are left to other placement steps.
        if (!atom->is_placed() || hpath.empty() || hpath == root || gande_is_core_atom(atom)) continue;
        // With root "top", the path "top|pll|out" is stored as "pll|out". The separator belongs to
        // the prefix, so "topper|x" is not cut and keeps its whole path.
        add_previous_gid(hpath.compare(0, prefix.size(), prefix) == 0 ? hpath.substr(prefix.size()) : hpath,
                         atom->get_location_index());
    }
}

GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::~GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL() { m_previous_gids.clear(); }

unsigned GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_previous_gid(const std::string& name) const
{
    const auto found = m_previous_gids.find(name);
    return found != m_previous_gids.end() ? found->second : GMLC_NO_GID;
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::add_previous_gid(const std::string& name, unsigned gid)
{
    // The first id stored for a name stays, so the order in which the sources are loaded is their
    // order of priority.
    if (!m_previous_gids.contains(name)) m_previous_gids.insert(name, gid);
}

const BOXAL_LOCATION_CONSTRAINT* GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::constraint_of(const KRB_ATOM_NODE* atom) const
{
    // The id is checked against the design's range before it is used as a key. The highest id is
    // itself valid, hence the comparison with > and not >=.
    if (atom == nullptr || m_design == nullptr || atom->get_id() < 0 || atom->get_id() > m_design->get_max_atom_id(false))
        return nullptr;
    // Points at the design's own entry, not at a copy. Do not go on using it after a call that
    // replaces or removes the atom's constraint.
    return &m_design->get_atom_location_constraint(atom->get_id());
}

// ---- regions ------------------------------------------------------------------

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_cell_region_constraint(const ZUD_CELL* cell, ZUD_REGION_CONSTRAINT& region)
{
    // The payload of a cell is the id of its atom, and a negative one means that the cell has no
    // atom. On these early returns REGION keeps what the caller put in it.
    if (cell == nullptr || cell->payload() < 0 || m_design == nullptr || cell->payload() > m_design->get_max_atom_id(false))
        return;
    const KRB_ATOM_NODE* atom = m_design->get_krb_atom_node(static_cast<int>(cell->payload()));
    if (atom == nullptr) return;
    region = region_constraint_of_atom(atom, cell->type());
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_atom_region_constraint(const KRB_ATOM_NODE* atom,
                                                                       ZUD_REGION_CONSTRAINT& region)
{
    // Without a cell there is no cell type, so a lock to a block that holds several locations
    // cannot be narrowed down and ends up as a box.
    region = region_constraint_of_atom(atom, ZUD_SYMBOL::NULL_VALUE);
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::skips_constraint_in_quickmend(const KRB_ATOM_NODE* atom,
                                                                          const BOXAL_LOCATION_CONSTRAINT& lc) const
{
    if (GANDE_ENV::family_has_trait(m_env->get_base_family_code(), GMLC_TRAIT_KEEPS_QUICKMEND_REGIONS)) return false;
    // The mask must be exactly 8192. As soon as a second source has contributed, for example a
    // user assignment, the constraint is kept.
    if (lc.get_sources().get_mask() != (1u << GMLC_SOURCE_PLACEMENT_LOCK_ONLY)) return false;
    if (KSH_BOUNDARY_PORT_MANAGER* ports = m_env->get_boundary_port_manager())
        return ports->get_bp_type(atom) != GMLC_KEPT_BOUNDARY_PORT_TYPE;
    return true;
}

ZUD_REGION_CONSTRAINT GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::region_constraint_of_atom(const KRB_ATOM_NODE* atom,
                                                                                       ZUD_SYMBOL symbol)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) return ZUD_REGION_CONSTRAINT();
    // Core atoms keep their regions even in a fast recompile. For a periphery atom the dropped
    // region leaves the placer free to choose again.
    if (GMLC_is_fast_recompile() && !gande_is_core_atom(atom) && skips_constraint_in_quickmend(atom, *lc))
        return ZUD_REGION_CONSTRAINT();

    // The text names the origin of the constraint and, if the atom has a location option, adds the
    // option's value in parentheses. It travels with the region for use in messages.
    std::string description = lc->get_descriptive_source_string();
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    if (name != nullptr) {
        if (const ZAL_OPTION* option = ZAL_LOCATION_OPTION::get_option(name, false))
            description += " (" + option->get_value_str() + ")";
    }
    // A constraint the atom keeps carries where the atom was declared.
    const MSG_LOCATION_SCHEMA* schema = name != nullptr ? name->get_source_location() : nullptr;
    // Attaches the source position where one is known. An atom without a name or schema still gets
    // its region, only without that position.
    const auto located = [schema](ZUD_REGION_CONSTRAINT region) {
        if (schema != nullptr)
            region.set_message_location(std::make_shared<const MSG_LOCATION>(schema->get_unmodified_source(), *schema));
        return region;
    };

    const BOXAL_LOCKED_CONSTRAINT locked = lc->get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    // A single location is the tightest answer, so it is tried first. A null result is no error
    // and leads on to the box below.
    if (ZUD_LOCATION* location = location_of_locked_constraint(atom, locked, symbol))
        return located(ZUD_REGION_CONSTRAINT(location, symbol, description));
    if (!locked.is_empty()) {
        // Reached when the lock covers an area or its location could not be resolved. The box is
        // cut down by the atom's allowed boxes, so the user region and the planned boxes take
        // effect here.
        const ZUD_BBOX box(locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax());
        if (!box.is_valid()) GANDE_INTERNAL_ERROR("bbox", GMLC_SOURCE);
        std::vector<ZUD_BBOX> allowed;
        get_allowed_bboxes(allowed, atom);
        return located(ZUD_REGION_CONSTRAINT(ZUD_BBOX::intersect(allowed, box), description));
    }
    // A pin located in an I/O bank holds no fitter constraint: the bank's
    // location, its pads below it, keeps the pin in the bank.
    if (ZUD_LOCATION* bank = bank_of_pin(atom)) return located(ZUD_REGION_CONSTRAINT(bank, symbol, description));
    return ZUD_REGION_CONSTRAINT();
}

int GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::assigned_bank_of_pin(const KRB_ATOM_NODE* atom) const
{
    // Only I/O pads can be assigned to a bank. For other atoms the name stays null and the answer
    // is -1.
    const ZAL_INSTANCE_NAME* name = atom != nullptr && atom->is_io_pad() ? atom->get_instance_name() : nullptr;
    const ZAL_OPTION* option = name != nullptr ? ZAL_LOCATION_OPTION::get_option(name, true) : nullptr;
    const GANDE_DEVICE* device = m_env != nullptr ? m_env->get_device() : nullptr;
    const NARV_TRANSLATOR* translator = device != nullptr ? device->get_loc_device() : nullptr;
    if (option == nullptr || translator == nullptr) return -1;
    NARV_LOCATION location;
    // The option text may also name a pin or another place. Only a translation whose element is an
    // I/O bank counts.
    if (translator->translate_location(option->get_value_str(), location) != NARV_STATUS_OK ||
        location.element != DEV_ELEMENT_IO_BANK)
        return -1;
    // For a bank, the x value of the translated location serves as the bank number.
    return location.first.get_x();
}

ZUD_LOCATION* GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::bank_of_pin(const KRB_ATOM_NODE* atom) const
{
    JOV_ENV* jov = JOV_ENV::get();
    const int bank = jov != nullptr ? assigned_bank_of_pin(atom) : -1;
    // Bank 0 is a valid number, so the test is >= 0 and -1 alone stands for no bank.
    return bank >= 0 ? marku_bank_location(jov->get_device(), bank) : nullptr;
}

ZUD_LOCATION* GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::location_of_locked_constraint(const KRB_ATOM_NODE* atom,
                                                                                    const BOXAL_LOCKED_CONSTRAINT& locked,
                                                                                    ZUD_SYMBOL symbol) const
{
    JOV_ENV* jov = JOV_ENV::get();
    ZUD_DEVICE* device = jov != nullptr ? jov->get_device() : nullptr;
    // Null here tells region_constraint_of_atom to try the box and then the bank.
    if (device == nullptr || m_place_info == nullptr || locked.is_empty()) return nullptr;
    MOLP_GID gid = MOLP_ILLEGAL_GID;
    if (locked.is_specified_exactly()) {
        // The block of the constraint's own element (the place grid numbers
        // sub-locations per element), else the top-level block there.
        if (locked.get_element() != 0)
            gid = m_place_info->get_global_id(locked.get_element(), locked.get_x(), locked.get_y(),
                                              locked.get_sub_location());
        // Runs when the constraint has element 0 and also when its own element has no block at
        // that point.
        if (gid == MOLP_ILLEGAL_GID)
            gid = m_place_info->get_global_id(0, locked.get_x(), locked.get_y(), locked.get_sub_location());
    }
    if (gid == MOLP_ILLEGAL_GID) {
        // A lock that names a block without being exact can still be resolved by looking for the
        // cell's type inside the block. Without a cell type there is nothing to look for.
        if (!locked.specifies_block() || symbol == ZUD_SYMBOL::NULL_VALUE) return nullptr;
        if (locked.get_element() == DEV_ELEMENT_INVALID) GANDE_INTERNAL_ERROR("dev_element != DEV_ELEMENT_INVALID", GMLC_SOURCE);
        // An unspecified sub-location is negative and is raised to 0, so -1 and 0 find the same
        // block while 2 stays 2.
        const MOLP_GID block = m_place_info->get_global_id(locked.get_element(), locked.get_x(), locked.get_y(),
                                                           std::max(0, locked.get_sub_location()));
        if (block == MOLP_ILLEGAL_GID) return nullptr;
        const ZUD_LOCATION* at = device->get_location_by_payload(static_cast<long long>(block));
        if (at == nullptr) return nullptr;
        const std::vector<ZUD_LOCATION*> below = at->descendants(symbol);
        // The block must hold exactly one location of the cell's type. With none or with several
        // the choice would be arbitrary, so the caller falls back to the box.
        if (below.size() != 1) return nullptr;
        gid = JOV::gid_from_location(below.front());
    }
    // From here on an existing placement takes precedence over the id derived from the constraint,
    // provided the two agree.
    if (atom != nullptr && atom->is_placed()) {
        const unsigned existing_placement = atom->get_location_index();
        const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
        const DEV_DIE_INFO* ddi = dev_device != nullptr ? dev_device->get_die_info() : nullptr;
        // For such an id the placement is taken as it stands, without the comparison made for the
        // others.
        if (HEP_DEV_UTPL_UTIL::is_utpl_gid(ddi != nullptr ? ddi->get_molp_die_info() : nullptr, existing_placement))
            gid = existing_placement;
        else if (existing_placement != gid) {
            // Blocks nest: a placement inside the constraint's block, or a
            // constraint on a block inside the placement's, is the same place.
            const auto inside = [this](MOLP_GID inner, MOLP_GID outer) {
                // The walk starts at INNER itself, so a block counts as being inside itself, and
                // then climbs through its containers until none is left.
                for (const MOLP_PLACE_BLOCK* b = m_place_info->get_place_block(inner); b != nullptr;
                     b = b->get_container_block())
                    if (b->get_global_id() == outer) return true;
                return false;
            };
            // The device model keeps a pin's blocks (the pad, the pin block
            // of another element) at one point: a placement at the point and
            // sub-location of an exact constraint agrees with it.
            const MOLP_PLACE_BLOCK* placed = m_place_info->get_place_block(existing_placement);
            const bool same_point = placed != nullptr && locked.is_specified_exactly() &&
                                    placed->get_x() == locked.get_x() && placed->get_y() == locked.get_y() &&
                                    placed->get_z() == locked.get_sub_location();
            // Containment is tested both ways. A pad placed inside a locked block agrees with it,
            // and so does a lock on a pad inside the block where the atom was placed.
            const bool same_place =
                same_point || inside(existing_placement, gid) || inside(gid, existing_placement);
            // The coordinates of both places are printed before the internal error, since the
            // error text itself names neither.
            if (!same_place) {
                gande_debug_printf("Atom %d is placed at %u (%s, element %d), its constraint names %u (%s, element %d)", atom->get_id(),
                                   existing_placement,
                                   placed != nullptr ? placed->get_debug_coordinate_string().c_str() : "",
                                   placed != nullptr ? static_cast<int>(placed->get_element_enum()) : -1,
                                   gid, locked.get_descriptive_location_string().c_str(), locked.get_element());
                GANDE_INTERNAL_ERROR("existing_placement == atom_gid", GMLC_SOURCE);
            }
            // The placement is returned even where the constraint names a larger or smaller block,
            // so the placer sees the spot the atom really has.
            gid = existing_placement;
        }
    }
    return device->get_location_by_payload(static_cast<long long>(gid));
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_allowed_bboxes(std::vector<ZUD_BBOX>& boxes, const KRB_ATOM_NODE* atom)
{
    boxes.clear();
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) {
        // No entry means no limit, and the huge box leaves a box unchanged when intersected with
        // it.
        boxes.push_back(ZUD_BBOX::huge_box());
        return;
    }
    ZUD_BBOX box = ZUD_BBOX::huge_box();
    // Reads the user-region source here, while region_constraint_of_atom reads its lock under the
    // assignment-checking source and intersects the two.
    const BOXAL_LOCKED_CONSTRAINT locked = lc->get_locked_constraint(CONSTRAINT_SOURCE_USER_REGION);
    if (!locked.is_empty()) {
        box = ZUD_BBOX(locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax());
        if (!box.is_valid()) GANDE_INTERNAL_ERROR("bbox", GMLC_SOURCE);
        const BOXAL_FLOATING_CONSTRAINT floating = lc->get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION);
        // A floating region is considered only together with a non-empty lock of the same source.
        if (!floating.is_empty()) {
            if (const TUSKARN::REGION* region = TUSKARN::MANAGER::get()->get_region_by_id(floating.region_id)) {
                // The region's rectangle is clipped to the locked box. An id that the manager does
                // not know falls through, and the locked box is used alone.
                boxes = ZUD_BBOX::intersect({ZUD_BBOX(region->x1, region->y1, region->x2, region->y2)}, box);
                return;
            }
        }
    }
    boxes.push_back(box);
    // Planned boxes narrow the result one after another: x ranges 0 to 50 and 30 to 80 leave 30 to
    // 50. The returns above come before this step, so it applies only to an atom that gets this
    // far.
    const auto plan = m_plan_boxes.find(atom->get_id());
    if (plan != m_plan_boxes.end())
        for (const ZUD_BBOX& b : plan->second) boxes = ZUD_BBOX::intersect(boxes, b);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::add(const KRB_ATOM_NODE* atom, const ZUD_BBOX& box)
{
    // Several boxes may be added for one atom. They are collected under its id and intersected
    // later, so their order does not matter.
    if (atom != nullptr) m_plan_boxes[atom->get_id()].push_back(box);
}

// ---- regions of the placer ------------------------------------------------------

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::is_in_corral_region(const KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr || !lc->has_floating_constraint(GMLC_CORRAL_SOURCE)) return false;
    // The floating constraint may exist without naming a region, in which case its id is -1.
    return lc->get_floating_constraint(GMLC_CORRAL_SOURCE).region_id != -1;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::has_burin_region_list()
{
    // The hub stops with its own internal error when the list is missing.
    m_env->get_burin_region_list();
    return true;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::is_burin_region_absolutely_locked(unsigned region)
{
    // Must come before the cast to int below, which would turn this value into -1 and pass it to
    // the list as a region number.
    if (region == GMLC_NO_GID) return false;
    return m_env->get_burin_region_list()->is_xr_absolutely_locked(static_cast<int>(region));
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::is_atom_in_absolutely_locked_region(const KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr || !lc->has_floating_constraint(GMLC_CORRAL_SOURCE)) return false;
    // A region id of -1 becomes 4294967295 in this cast, which is GMLC_NO_GID, so an atom without
    // a region is reported as not locked.
    return is_burin_region_absolutely_locked(
        static_cast<unsigned>(lc->get_floating_constraint(GMLC_CORRAL_SOURCE).region_id));
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::clear_zrg_constraint(KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) return;
    // The design's entry is read-only here, so the change is made on a copy that then replaces the
    // whole entry. Sources that the clearing does not touch are carried over with it.
    BOXAL_LOCATION_CONSTRAINT copy = *lc;
    copy.clear_zrg_constraint();
    m_design->replace_this_atoms_constraints_in_a_dangerous_manner(atom->get_id(), copy);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_floating_location_string(std::string& text, const KRB_ATOM_NODE* atom)
{
    // Cleared first, so an atom without a constraint entry gives an empty text and not the
    // caller's old one.
    text.clear();
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) return;
    const BOXAL_FLOATING_CONSTRAINT floating = lc->get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION);
    // A temporary constraint with an empty lock is built around the floating part, so the text
    // describes the region without the atom's locked location.
    text = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), floating, CONSTRAINT_SOURCE_USER_REGION)
               .get_descriptive_location_string();
}

unsigned GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_corral_id(const KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) return GMLC_NO_GID;
    // This looks under the user-region source, whereas is_in_corral_region looks under
    // GMLC_CORRAL_SOURCE.
    const BOXAL_FLOATING_CONSTRAINT floating = lc->get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION);
    return floating.is_empty() ? GMLC_NO_GID : static_cast<unsigned>(floating.region_id);
}

// ---- previous placement ------------------------------------------------------------

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::has_previous_placement()
{
    // In a fast recompile the answer is true even with an empty map, because an earlier location
    // can also come from a placement lock in the atom's constraint.
    return !m_previous_gids.empty() || GMLC_is_fast_recompile();
}

unsigned GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::previous_gid_of_cell(const ZUD_CELL* cell) const
{
    if (const KRB_ATOM_NODE* atom = JOV::atom_from_cell(cell)) {
        // The atom's path is tried first because the map is keyed by such paths. The cell's own
        // name and then a guess from its module follow only when that fails.
        const unsigned gid = get_previous_gid(GMLC_short_path_of(atom));
        if (gid != GMLC_NO_GID) return gid;
    }
    unsigned gid = get_previous_gid(cell->name());
    if (gid != GMLC_NO_GID) return gid;
    std::string guessed;
    if (ZUD_MODULE* module = cell->module()) {
        // A guess equal to the cell's name is not looked up again, since that lookup has just
        // failed.
        if (module->guess_atom_name(cell, guessed) && guessed != cell->name()) gid = get_previous_gid(guessed);
    }
    return gid;
}

ZUD_LOCATION* GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_previous_location(const ZUD_CELL* cell)
{
    if (cell == nullptr) return nullptr;
    const KRB_ATOM_NODE* atom = JOV::atom_from_cell(cell);
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    // A lock from this source comes before the name map. Once it is non-empty its answer is final,
    // even if no location can be found for it.
    if (lc != nullptr && lc->has_source(GMLC_SOURCE_PLACEMENT_LOCK_ONLY)) {
        const BOXAL_LOCKED_CONSTRAINT locked = lc->get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        if (!locked.is_empty()) return location_of_locked_constraint(atom, locked, cell->type());
    }
    const unsigned gid = previous_gid_of_cell(cell);
    JOV_ENV* jov = JOV_ENV::get();
    // No earlier id and no periphery device are both ordinary cases, and the caller gets null.
    if (gid == GMLC_NO_GID || jov == nullptr || jov->get_device() == nullptr) return nullptr;
    return jov->get_device()->get_location_by_payload(static_cast<long long>(gid));
}

// ---- locks ---------------------------------------------------------------------------

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::constraint_from_gid(unsigned gid, BOXAL_LOCATION_CONSTRAINT& out,
                                                                int& source) const
{
    const MOLP_PLACE_BLOCK* block =
        gid == GMLC_NO_GID || m_place_info == nullptr ? nullptr : m_place_info->get_place_block(gid);
    // On false, OUT and SOURCE are left as they were. The may and lock methods test the result
    // before they use either.
    if (block == nullptr) return false;
    // The source marks the lock as one made here, and release_periphery_lock later recognises it
    // by this mark.
    source = SOURCE_FROM_GID;
    out = BOXAL_LOCATION_CONSTRAINT(
        BOXAL_LOCKED_CONSTRAINT(static_cast<int>(block->get_element_enum()), block->get_x(), block->get_y(), block->get_z()),
        source);
    return true;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::constraint_from_region(const ZUD_REGION_CONSTRAINT& region,
                                                                   BOXAL_LOCATION_CONSTRAINT& out, int& source) const
{
    if (region.is_unconstrained()) return false;
    // A location with a valid payload decides alone, and the boxes are not looked at. A negative
    // payload carries no grid id, so the boxes are used.
    if (region.location() != nullptr && region.location()->payload() >= 0)
        return constraint_from_gid(static_cast<unsigned>(region.location()->payload()), out, source);
    // A fitter lock holds a single rectangle, so a region of several boxes cannot be expressed and
    // must not reach this point.
    if (region.bboxes().size() != 1) GANDE_INTERNAL_ERROR("zud_const.bboxes().size() == 1", GMLC_SOURCE);
    const ZUD_BBOX& box = region.bboxes().front();
    if (!box.is_valid()) return false;
    source = SOURCE_FROM_BOX;
    // Element 0 ties the lock to the area only, without naming a kind of block.
    out = BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, box.x0, box.y0, box.x1, box.y1), source);
    return true;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::may_lock_atom_to_gid(const KRB_ATOM_NODE* atom, unsigned gid)
{
    BOXAL_LOCATION_CONSTRAINT constraint;
    int source = 0;
    // An id without a block asks for no lock, so nothing can stand against it and the answer is
    // yes, even for an atom without an entry.
    if (!constraint_from_gid(gid, constraint, source)) return true;
    if (constraint_of(atom) == nullptr) return false;
    // The design decides whether the new constraint fits those the atom already has. This call
    // only asks.
    return m_design->may_add_atom_location_constraint(atom->get_id(), constraint, source, nullptr);
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::may_lock_atom_to_region_constraint(const KRB_ATOM_NODE* atom,
                                                                               const ZUD_REGION_CONSTRAINT& region)
{
    BOXAL_LOCATION_CONSTRAINT constraint;
    int source = 0;
    // An unconstrained region counts as allowed, just like an id without a block in the method
    // above.
    if (!constraint_from_region(region, constraint, source)) return true;
    if (constraint_of(atom) == nullptr) return false;
    return m_design->may_add_atom_location_constraint(atom->get_id(), constraint, source, nullptr);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid)
{
    BOXAL_LOCATION_CONSTRAINT constraint;
    int source = 0;
    // Nothing is asked here about earlier constraints. Call may_lock_atom_to_gid first, or use
    // try_lock_atom_to_gid, which does both.
    if (constraint_of(atom) != nullptr && constraint_from_gid(gid, constraint, source))
        m_design->add_atom_location_constraint(atom->get_id(), constraint, source);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::lock_atom_to_region_constraint(KRB_ATOM_NODE* atom,
                                                                           const ZUD_REGION_CONSTRAINT& region)
{
    BOXAL_LOCATION_CONSTRAINT constraint;
    int source = 0;
    // Does nothing when the atom has no entry or the region gives no constraint. As with the grid
    // id, the may test is the caller's duty.
    if (constraint_of(atom) != nullptr && constraint_from_region(region, constraint, source))
        m_design->add_atom_location_constraint(atom->get_id(), constraint, source);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::warn_refused_lock(const KRB_ATOM_NODE* atom, const std::string& where) const
{
    // A refusal is a debug line and not an error; the caller learns of it from the false result. A
    // null atom is printed as -1 with an empty name.
    gande_debug_printf("Warning: tried to lock atom %d to %s, but couldn't due to prior constraint (atom name: %s)",
                       atom != nullptr ? atom->get_id() : -1, where.c_str(), GMLC_short_path_of(atom).c_str());
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::try_lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid)
{
    if (may_lock_atom_to_gid(atom, gid)) {
        // True means that nothing stood in the way, not that a lock now exists: an id without a
        // block passes the test and adds nothing.
        lock_atom_to_gid(atom, gid);
        return true;
    }
    const MOLP_PLACE_BLOCK* block = m_place_info != nullptr ? m_place_info->get_place_block(gid) : nullptr;
    warn_refused_lock(atom, block != nullptr ? block->get_debug_coordinate_string() : std::string());
    return false;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::release_periphery_lock(KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) return false;
    // The two sources that locks made by this class can carry, as a bit mask.
    const std::uint32_t periphery = (1u << SOURCE_FROM_GID) | (1u << SOURCE_FROM_BOX);
    const std::uint32_t sources = lc->get_sources().get_mask();
    // The constraint goes only if it has a source and none outside these two. A mask with one
    // further bit, such as that of a user constraint, is kept, because the removal below drops the
    // entry as a whole. A pin with an assigned bank also keeps its lock.
    if (sources == 0 || (sources & ~periphery) != 0 || assigned_bank_of_pin(atom) >= 0) return false;
    m_design->remove_this_atoms_constraint_in_a_dangerous_manner(atom->get_id());
    return true;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::try_lock_atom_to_region_constraint(KRB_ATOM_NODE* atom,
                                                                               const ZUD_REGION_CONSTRAINT& region, int)
{
    // The unnamed last parameter has no influence on the result.
    if (may_lock_atom_to_region_constraint(atom, region)) {
        lock_atom_to_region_constraint(atom, region);
        return true;
    }
    // The warning names the location if the region has one and otherwise lists its boxes.
    warn_refused_lock(atom, region.location() != nullptr ? std::string(region.location()->cname())
                                                         : ZUD_BBOX::describe(region.bboxes()));
    return false;
}

// ---- user locations ----------------------------------------------------------------------

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::has_user_hard_constraint(const KRB_ATOM_NODE* atom)
{
    const BOXAL_LOCATION_CONSTRAINT* lc = constraint_of(atom);
    if (lc == nullptr) return false;
    // A pin located in an I/O bank is held to the bank's pads as the user
    // asked, though the fitter keeps no constraint for it.
    return lc->has_source(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT) || assigned_bank_of_pin(atom) >= 0;
}

// The constraint that answers for the user's hard location: the pre- or
// post-fit constraint, or, once the atom is placed (the post-fit constraint
// only carries the placement), the stored one the user's assignment made.
bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::user_hard_constraint_of(const KRB_ATOM_NODE* atom,
                                                                    BOXAL_LOCATION_CONSTRAINT& loc) const
{
    const BOXAL_LOCATION_CONSTRAINT* stored = constraint_of(atom);
    if (stored == nullptr) return false;
    // LOC is overwritten here even if the method then returns false, so callers use it only after
    // true.
    m_design->get_pre_or_post_fit_location_constraint(atom->get_id(), loc);
    if (loc.has_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT)) return true;
    // Asks the stored entry only after the fitted one has failed, and requires a lock, not just
    // some constraint from that source.
    if (!stored->has_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT)) return false;
    loc = *stored;
    return true;
}

bool GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom)
{
    BOXAL_LOCATION_CONSTRAINT loc;
    // The lock is read only if the first call returned true, because LOC holds nothing usable
    // otherwise.
    return user_hard_constraint_of(atom, loc) &&
           loc.get_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT).is_specified_exactly();
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_user_hard_location(const KRB_ATOM_NODE* atom, int& x, int& y,
                                                                   int& sub_location, DEV_ELEMENT_ENUM& element)
{
    BOXAL_LOCATION_CONSTRAINT loc;
    // Callers have to ask is_user_hard_constraint_exact first. A missing or inexact location is an
    // internal error here, not a result they can test.
    if (!user_hard_constraint_of(atom, loc))
        GANDE_INTERNAL_ERROR("loc.has_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT)", GMLC_SOURCE);
    const BOXAL_LOCKED_CONSTRAINT locked_loc = loc.get_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    if (!locked_loc.is_specified_exactly()) GANDE_INTERNAL_ERROR("locked_loc.is_specified_exactly()", GMLC_SOURCE);
    x = locked_loc.get_x();
    y = locked_loc.get_y();
    sub_location = locked_loc.get_sub_location();
    // The element is cut to 16 bits before it becomes the enum value.
    element = static_cast<DEV_ELEMENT_ENUM>(static_cast<std::uint16_t>(locked_loc.get_element()));
    marku_pad_leaf_of_io_block(atom, x, y, sub_location, element);
}

void GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL::get_eplace_location(std::pair<int, int>& location, const KRB_ATOM_NODE* atom)
{
    // A null atom gives (-1, -1) as its location.
    location = atom != nullptr ? atom->get_eplace_location() : std::pair<int, int>{-1, -1};
}
