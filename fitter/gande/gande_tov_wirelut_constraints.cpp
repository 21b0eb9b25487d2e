// Wire-LUT constraints across compiles: before placement each boundary
// wire-LUT gets an ALE group of its own and, where a previous compile wrote
// "WIRELUT_LOCATION" on the boundary terminal facing it, that location,
// locked, with a fixed port map; after routing the placed location is
// written back.
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/gande/gande_tov_wirelut_common.h"

#include "comp_tov/tov_design.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_narv/narv_translator.h"
#include "db_r9w/r9w_directives.h"
#include "db_r9w/r9w_saved_locations.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "h/veltrim_file_name.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_kinds.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_yust/yust_utility.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

namespace {

constexpr int WIRELUT_CONSTRAINT_SOURCE = 13;
// The location index that marks a wire-LUT as not placed yet. The passes below compare
// get_location_index with it.
constexpr std::uint32_t NO_LOCATION = 0xffffffffu;

// Read once per run: kept while the switches stay as they were read.
bool wirelut_tov_debug()
{
    static bool on = false;
    static unsigned long long generation = 0;
    static bool read = false;
    // The read flag forces the first lookup even if the generation is still 0, the starting value
    // of the cached one. After that the switch is looked up again only when the generation
    // changes.
    if (!read || generation != cfg_generation()) {
        generation = cfg_generation();
        on = cfg_is_on("tov_debug", false);
        read = true;
    }
    return on;
}

// Metadata keys are built here for writing, reading and restoring alike, so that the same text
// gives the same symbol in each pass.
BLIX wirelut_meta_symbol(const char* text) { return BLIX::use(4u, text); }

// The helper over the current device and design.
class MOLP_LOCATION_CONSTRAINT_HELPER : public GANDE_TOV_WIRELUT::LOCATION_CONSTRAINT_HELPER {
public:
    // Fetches the die, device and design once. Each one missing is an internal error, so the
    // methods below use the pointers without testing them; a helper can therefore be built only
    // once all three exist.
    MOLP_LOCATION_CONSTRAINT_HELPER()
    {
        DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        m_die_info = device != nullptr ? device->get_die_info() : nullptr;
        GANDE_ENV* env = GANDE_ENV::get_env();
        m_device = env != nullptr ? env->get_device() : nullptr;
        m_design = env != nullptr ? env->get_design() : nullptr;
        if (m_die_info == nullptr) GANDE_INTERNAL_ERROR("m_die_info", WIRELUT_INSERTION_SOURCE);
        if (m_device == nullptr) GANDE_INTERNAL_ERROR("m_device", WIRELUT_INSERTION_SOURCE);
        if (m_design == nullptr) GANDE_INTERNAL_ERROR("m_design", WIRELUT_INSERTION_SOURCE);
    }

    void get_location_name(std::uint32_t location_index, std::string& name) const override
    {
        // Cleared first, so an index the die does not know, or a device without a translator,
        // leaves an empty name instead of the caller's old text.
        name.clear();
        NARV_LOCATION location;
        const DEV_ELEMENT_DESC* desc = m_die_info->get_element_desc(location_index);
        if (desc == nullptr || !m_die_info->get_location(location_index, location.first)) return;
        location.type = NARV_LOCATION_POINT;
        location.element = desc->get_element_enum();
        // A point is given as a range whose two ends are the same.
        location.second = location.first;
        if (const NARV_TRANSLATOR* narv = m_device->get_loc_device()) name = narv->get_location_string(location);
    }

    // The reverse of get_location_name. Only a name that translates to a single point is accepted;
    // ranges and other kinds are refused. The outputs are meaningful only when the result is true:
    // an illegal index is written to location_index before false is returned.
    bool parse_location_name(const std::string& name, int& element, std::uint32_t& location_index) const override
    {
        const NARV_TRANSLATOR* narv = m_device->get_loc_device();
        NARV_LOCATION location;
        if (narv == nullptr || narv->translate_location(name, location) != NARV_STATUS_OK ||
            location.type != NARV_LOCATION_POINT)
            return false;
        element = static_cast<std::uint16_t>(location.element);
        location_index = m_die_info->get_global_id(location.first, location.element);
        return location_index != DEV_ILLEGAL_GLOBAL_ID;
    }

    void get_placed_position(const KRB_ATOM_NODE* atom, int& x, int& y, int& z) const override
    {
        m_device->get_placed_atom_position(atom->get_id(), &x, &y, &z);
    }

    bool may_add_location_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                     int source) const override
    {
        return m_design->may_add_atom_location_constraint(atom->get_id(), constraint, source, nullptr);
    }

    void add_location_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                 int source) override
    {
        m_design->add_atom_location_constraint(atom->get_id(), constraint, source);
    }

    void notify_atom_modified(const KRB_ATOM_NODE* atom) override
    {
        GANDE_ENV::get_env()->indicate_that_atom_netlist_is_modified(atom->get_id(), true);
    }

    // The sub-location of a location index within its logic block; -1 when
    // the die does not know the index.
    int get_sub_location(std::uint32_t location_index) const
    {
        DEV_LOCATION location;
        if (!m_die_info->get_location(location_index, location)) return -1;
        // A negative sub-location entry means the Z coordinate is used instead. The result can
        // still be negative, so callers must test for that before taking it modulo 6.
        const int sub = location[DEV_LOCATION_SUB_LOC];
        return sub >= 0 ? sub : location[DEV_LOCATION_Z];
    }

private:
    DEV_DIE_INFO* m_die_info = nullptr;
    GANDE_DEVICE* m_device = nullptr;
    GANDE_DESIGN* m_design = nullptr;
};

R9W_INTERFACE* wirelut_r9w() { return R9W_INTERFACE::get_or_create_instance(); }

// The cell-port symbols of a wire-LUT at ALE position 0 or 3.
struct PORT_MAP {
    BLIX input;
    BLIX output0;
    BLIX output1;
};

// Position 3 selects the second set of names and any other value the first, so the caller must
// have ruled out positions besides 0 and 3. For example, family 45 at position 3 gives input
// "leimf" with outputs "b1leout[0]" and "b1leout[1]", and at position 0 gives "leime" with the two
// "b0leout" outputs.
PORT_MAP port_map_of(int family, int position)
{
    PORT_MAP map;
    const bool second = position == 3;
    if (family == 15 || family == 47) map.input = BLIX::use(1u, second ? "leimf1_" : "leimf0_");
    else if (family == 45) map.input = BLIX::use(1u, second ? "leimf" : "leime");
    // Other families define no input symbol: the empty symbol stands.
    map.output0 = BLIX::use(1u, second ? "b1leout[0]" : "b0leout[0]");
    map.output1 = BLIX::use(1u, second ? "b1leout[1]" : "b0leout[1]");
    return map;
}

std::string symbol_text(BLIX symbol) { return symbol.is_null() ? std::string() : std::string(symbol.cname()); }

// The partition netlist whose wire-LUTs a pass may touch: the parent's for a
// parent-side partition, else its own.
bool wirelut_netlist_modifiable(const TOV_PARTITION* partition, bool in_parent)
{
    // For the parent side the parent must not be null; constrain_wireluts_with checks this before
    // calling. A partition without a netlist counts as not modifiable and is passed over.
    const KRB_ATOM_NETLIST* netlist = in_parent ? partition->get_parent()->get_netlist() : partition->get_netlist();
    return netlist != nullptr && netlist->is_modifiable();
}

} // namespace

namespace GANDE_TOV_WIRELUT {

// Finds the terminal that carries the location, which lies across the boundary from the wire-LUT.
// With the wire-LUT inside the partition, the port's terminal is followed to its equivalent on the
// box in the parent; with the wire-LUT in the parent, the port's own terminal is used. At most one
// member is set, and both stay null when the terminal or its equivalent does not exist, which
// callers must test.
ANNOTATED_TERMINAL get_annotated_terminal(const KRB_ATOM_BOUNDARY_PORT* port, bool in_parent)
{
    ANNOTATED_TERMINAL t;
    if (!in_parent) {
        if (port->is_input()) {
            // An input port drives the partition through its output terminal, and the matching
            // terminal on the box outside is an input, hence the change of direction.
            const KRB_ATOM_OTERM* out = port->get_output_term_by_type(DB_PORT_OUT);
            t.iterm = out != nullptr ? krb_hier_get_equivalent_iterm(out) : nullptr;
        } else {
            const KRB_ATOM_ITERM* in = port->get_input_term_by_type(DB_DATA_IN);
            t.oterm = in != nullptr ? krb_hier_get_equivalent_oterm(in) : nullptr;
        }
    } else if (port->is_input()) {
        t.oterm = port->get_output_term_by_type(DB_PORT_OUT);
    } else {
        t.iterm = port->get_input_term_by_type(DB_DATA_IN);
    }
    return t;
}

// Goes from a boundary port to its wire-LUT by crossing back from the annotated terminal. For an
// inside wire-LUT on an input port, the box input leads to the port's output, whose one local
// fan-out is the wire-LUT. For a parent-side wire-LUT on the same port, the port's output leads to
// the box input, whose local source is the wire-LUT. An empty result means a global input, which
// has no wire-LUT; any other port without one is an internal error.
std::optional<WIRELUT_CANDIDATE> get_pr_wirelut_candidate(const KRB_ATOM_BOUNDARY_PORT* port, bool in_parent)
{
    const std::string name = wirelut_short_name(port);
    // The code below treats a port as either input or output, so one that is both cannot be
    // handled.
    if (port->is_input() && port->is_output())
        GANDE_INTERNAL_ERROR(wirelut_format("Bidir BP %s not allowed in PR partition", name.c_str()).c_str(), WIRELUT_INSERTION_SOURCE);
    WIRELUT_CANDIDATE candidate;
    candidate.is_input = port->is_input();
    if (candidate.is_input && is_boundary_port_global(port)) return std::nullopt;
    const ANNOTATED_TERMINAL annotated = get_annotated_terminal(port, in_parent);
    if (annotated.iterm != nullptr) {
        // A box input (inside side) or a port input (parent side): the
        // wire-LUT is the single local fan-out on the far side.
        const KRB_ATOM_OTERM* oterm_to_wl = krb_hier_get_equivalent_oterm(annotated.iterm);
        // Only a fan-out above one is caught here. With no fan-out at all, the candidate stays
        // null and the check at the end reports the port by name.
        if (!(oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, KRB_TRAVERSE::LOCAL)))
            GANDE_INTERNAL_ERROR("oterm_to_wl && !oterm_to_wl->has_fanout_greater_than(1, KRB_TRAVERSE::LOCAL)",
                                 WIRELUT_INSERTION_SOURCE);
        const KRB_ATOM_ITERM* first = oterm_to_wl->get_first_fanout(KRB_TRAVERSE::LOCAL);
        candidate.wirelut = first != nullptr ? first->get_node() : nullptr;
    } else if (annotated.oterm != nullptr) {
        // Here the wire-LUT drives the boundary, so it is found as the source of the equivalent
        // input and no fan-out test is needed.
        const KRB_ATOM_ITERM* iterm_to_wl = krb_hier_get_equivalent_iterm(annotated.oterm);
        if (iterm_to_wl == nullptr) GANDE_INTERNAL_ERROR("iterm_to_wl", WIRELUT_INSERTION_SOURCE);
        const KRB_ATOM_OTERM* source = iterm_to_wl->get_source(KRB_TRAVERSE::LOCAL);
        candidate.wirelut = source != nullptr ? source->get_node() : nullptr;
    } else {
        GANDE_INTERNAL_ERROR("annotated_oterm", WIRELUT_INSERTION_SOURCE);
    }
    // Guarantees to callers that a returned candidate has a non-null wire-LUT of this basic type.
    // It does not prove a logic cell, which the callers check for themselves.
    if (candidate.wirelut == nullptr || candidate.wirelut->get_basic_type() != 306) {
        const char* what = !candidate.is_input ? "Output" : "Non-global input";
        GANDE_INTERNAL_ERROR(wirelut_format("%s PR BP %s is missing its wirelut_candidate", what, name.c_str()).c_str(), WIRELUT_INSERTION_SOURCE);
    }
    return candidate;
}

// Runs the pass over the current device and design. The helper is built before the switch is read,
// so both must exist even when insertion is off.
bool constrain_wireluts(int family)
{
    MOLP_LOCATION_CONSTRAINT_HELPER helper;
    return constrain_wireluts_with(family, helper);
}

// Applies the constraints partition by partition and returns false once the design refuses a
// location. The helper is passed in, so the same pass can run over another source of positions and
// constraints.
bool constrain_wireluts_with(int family, LOCATION_CONSTRAINT_HELPER& helper)
{
    // With insertion switched off there are no wire-LUTs to constrain; a
    // boundary without one is then no fault of the fitter.
    if (cfg_is_on("gande_tov_disable_insert_wireluts", false)) {
        gande_debug_printf("Skipping wirelut constraints: wirelut insertion is switched off");
        return true;
    }
    bool result = true;
    for (TOV_PARTITION* partition : TOV_ROOT::get()->get_design("")->get_partitions()) {
        // No value means the partition has no wire-LUTs to handle; otherwise the value tells
        // whether they sit in the parent.
        const std::optional<bool> side = get_wirelut_side(partition);
        if (!side) continue;
        if (partition->get_parent() == nullptr) GANDE_INTERNAL_ERROR("parent_partition", WIRELUT_INSERTION_SOURCE);
        // After a first failure no further partition is constrained, although the loop still
        // checks that each has a parent. The partition's own netlist is passed even for the parent
        // side, because the boundary ports are listed from it.
        if (wirelut_netlist_modifiable(partition, *side) && result)
            result = constrain_pr_wirelut_location_and_port_map(partition->get_netlist(), family, *side, helper);
    }
    return result;
}

// Handles the boundary ports of one partition netlist. Each non-global port has its wire-LUT
// marked for a group of its own and then constrained from the metadata of the terminal across the
// boundary. The result is false if the constraint of at least one port was refused.
bool constrain_pr_wirelut_location_and_port_map(KRB_ATOM_NETLIST* netlist, int family, bool in_parent,
                                                LOCATION_CONSTRAINT_HELPER& helper)
{
    WIRELUT_PROFILE_BIN bin("GANDE_TOV_WIRELUT::constrain_pr_wirelut_location_and_port_map");
    bool result = true;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(netlist)) {
        const std::optional<WIRELUT_CANDIDATE> candidate = get_pr_wirelut_candidate(port, in_parent);
        if (!candidate) continue;
        KRB_ATOM_NODE* wirelut = candidate->wirelut;
        // The constraint and port map that follow are worked out for a logic cell's position in
        // its group, so no other kind of atom may get through.
        if (!wirelut->is_lcell_comb())
            GANDE_INTERNAL_ERROR(wirelut_format("PR wirelut (%s) not LCELL!", wirelut_short_name(wirelut).c_str()).c_str(),
                                 WIRELUT_INSERTION_SOURCE);
        // The mark does not depend on a stored location, so wire-LUTs in a first compile get it
        // too. The switch leaves it off to let them share a group.
        if (!cfg_is_on("gande_enable_input_wirelut_ale_packing", false))
            wirelut_r9w()->set_atom_metadata(wirelut->get_id(), wirelut_meta_symbol("EXCLUSIVE_ALE_GROUP"), BLIX::use(1u, "1"));
        const ANNOTATED_TERMINAL annotated = get_annotated_terminal(port, in_parent);
        if (annotated.iterm == nullptr && annotated.oterm == nullptr)
            GANDE_INTERNAL_ERROR("iterm_to_annotate || oterm_to_annotate", WIRELUT_INSERTION_SOURCE);
        // The stored location is looked up by logical port, made from whichever of the two
        // terminals is set.
        const KRB_ATOM_LOGICAL_PORT logical = annotated.iterm != nullptr
                                                  ? J4H4_LOGICAL_PORT_FACTORY::create(annotated.iterm)
                                                  : J4H4_LOGICAL_PORT_FACTORY::create(annotated.oterm);
        // The call stands before "&& result" so that it runs for every port. With the operands
        // swapped, a refusal on the first port would skip the rest, and their constraints and
        // messages would be lost.
        result = apply_pr_wirelut_location_and_port_map(logical, wirelut, family, helper) && result;
    }
    if (wirelut_tov_debug())
        wirelut_r9w()->debug_dump("tov_debug_pr_wirelut_constraints_added." + wirelut_file_tag(netlist) + ".r9w");
    return result;
}

// Takes the location stored on the port, locks the wire-LUT to it and fixes its cell ports to
// match. False is returned only when the design refuses the constraint; contradictions between
// stored, placed and mapped data are internal errors. Running it again on a wire-LUT that already
// has its location and mapping checks them instead of setting them again.
bool apply_pr_wirelut_location_and_port_map(const KRB_ATOM_LOGICAL_PORT& port, KRB_ATOM_NODE* wirelut, int family,
                                            LOCATION_CONSTRAINT_HELPER& helper)
{
    if (wirelut == nullptr) GANDE_INTERNAL_ERROR("wirelut", WIRELUT_INSERTION_SOURCE);
    const std::string wl_name = wirelut_short_name(wirelut);
    const BLIX stored = wirelut_r9w()->get_port_metadata(port, wirelut_meta_symbol("WIRELUT_LOCATION"));
    if (!stored.is_null()) {
        const std::string location_name = stored.cname();
        int element = 0;
        std::uint32_t index = NO_LOCATION;
        if (!helper.parse_location_name(location_name, element, index)) GANDE_INTERNAL_ERROR("is_legal", WIRELUT_INSERTION_SOURCE);
        // A stored location is given only to an unplaced wire-LUT. One that already has a location
        // must have the same index, since overwriting it would hide a conflict between the two.
        if (wirelut->get_location_index() == NO_LOCATION) {
            wirelut->set_location(element, index);
            if (wirelut_tov_debug())
                gande_debug_printf("Wirelut: Applying prev compile location %s to %s", location_name.c_str(),
                                   wl_name.c_str());
        } else if (wirelut->get_location_index() != index) {
            GANDE_INTERNAL_ERROR("existing == index", WIRELUT_INSERTION_SOURCE);
        }
    }
    // With nothing stored and no location yet, as in a first compile, the placer stays free to
    // choose, and the port map stays open because it depends on the position.
    if (wirelut->get_location_index() == NO_LOCATION) return true;
    int x = 0, y = 0, z = 0;
    // Must come after set_location above, since the coordinates wanted are those of the location
    // just applied.
    helper.get_placed_position(wirelut, x, y, z);
    if (wirelut_tov_debug()) gande_debug_printf("Wirelut: (%d, %d, %d) <- %s", x, y, z, wl_name.c_str());
    // The lock uses the element type and exact x, y, z of the node, so the placer has no other
    // choice for it.
    const BOXAL_LOCATION_CONSTRAINT constraint(BOXAL_LOCKED_CONSTRAINT(wirelut->get_location_element(), x, y, z),
                                               WIRELUT_CONSTRAINT_SOURCE);
    // The design is asked before the constraint is added, so a conflict with another constraint
    // becomes a user message and a false result.
    if (!helper.may_add_location_constraint(wirelut, constraint, WIRELUT_CONSTRAINT_SOURCE)) {
        wirelut_post_and_delete(msg_EGANDE_GANDE_PR_WIRELUT_LOCATION_CANNOT_CONTRAIN(wl_name));
        return false;
    }
    helper.add_location_constraint(wirelut, constraint, WIRELUT_CONSTRAINT_SOURCE);
    // Groups hold six sub-positions, and a wire-LUT may take the first or the fourth. For example,
    // z = 12 gives 0 and z = 9 gives 3, while z = 10 gives 4 and is an internal error. port_map_of
    // relies on this check.
    const int position = z % 6;
    if (position != 0 && position != 3)
        GANDE_INTERNAL_ERROR(wirelut_format("lcell should be in position 0 or 3, but it was in position %d (%d, %d, %d)",
                                    position, x, y, z)
                                 .c_str(),
                             WIRELUT_INSERTION_SOURCE);
    const PORT_MAP map = port_map_of(family, position);

    // The port map covers one input and one output terminal, so the first of each is taken.
    KRB_ATOM_ITERM* in = wirelut_first_iterm(wirelut);
    KRB_ATOM_OTERM* out = wirelut_first_oterm(wirelut);
    // A mapping already present is never replaced: it is compared with the expected one. Only a
    // missing one is set, and only then is the atom reported as modified.
    const R9W_DIRECTIVES::SYMBOLS inputs = wirelut_r9w()->get_atom_mapping(in);
    if (inputs.empty()) {
        wirelut_r9w()->set_atom_mapping(in, map.input, false);
        if (wirelut_tov_debug()) gande_debug_printf("   Set input %s on %s", symbol_text(map.input).c_str(), wl_name.c_str());
        helper.notify_atom_modified(wirelut);
    } else {
        if (inputs.size() != 1)
            GANDE_INTERNAL_ERROR(
                wirelut_format("Expected one input but found %d for WL %s", static_cast<int>(inputs.size()), wl_name.c_str())
                    .c_str(),
                WIRELUT_INSERTION_SOURCE);
        // The existing input must fit the position. For family 15 at position 0 only "leimf0_"
        // passes; finding "leimf1_" would mean the mapping was made for the other half of the
        // group.
        if (inputs[0] != map.input)
            GANDE_INTERNAL_ERROR(wirelut_format("Expected %s input but found %s for WL %s", symbol_text(map.input).c_str(),
                                        symbol_text(inputs[0]).c_str(), wl_name.c_str())
                                     .c_str(),
                                 WIRELUT_INSERTION_SOURCE);
    }
    const R9W_DIRECTIVES::SYMBOLS outputs = wirelut_r9w()->get_atom_mapping(out);
    if (outputs.empty()) {
        // The one output terminal is mapped to the first cell output, and below to the second as
        // well, so that it can leave the cell through both.
        wirelut_r9w()->set_atom_mapping(out, map.output0, true);
        // Family 45 keeps only the first output unless the switch asks for both; the other
        // families get the two.
        if (family == 45 && !cfg_is_on("force_korvel_wirelut_to_use_both_outputs", false)) {
            gen_hack_warning(WIRELUT_INSERTION_SOURCE, __LINE__, "fitter", 321191,
                             "R9W can't handle multiple ALE outputs on Korvel yet. Wirelut generation will only use "
                             "one");
        } else {
            wirelut_r9w()->set_atom_mapping(out, map.output1, true);
        }
        if (wirelut_tov_debug()) {
            gande_debug_printf("   Set output %s on %s", symbol_text(map.output0).c_str(), wl_name.c_str());
            gande_debug_printf("   Set output %s on %s", symbol_text(map.output1).c_str(), wl_name.c_str());
        }
        helper.notify_atom_modified(wirelut);
    } else {
        // One or two outputs are accepted, in either order, because family 45 may have been given
        // just the first. Each one found must belong to the expected position.
        if (outputs.size() > 2)
            GANDE_INTERNAL_ERROR(wirelut_format("Expected up to two inputs but found %d for WL %s",
                                        static_cast<int>(outputs.size()), wl_name.c_str())
                                     .c_str(),
                                 WIRELUT_INSERTION_SOURCE);
        for (BLIX found : outputs)
            if (found != map.output0 && found != map.output1)
                GANDE_INTERNAL_ERROR(wirelut_format("Expected %s or %s input but found %s for WL %s",
                                            symbol_text(map.output0).c_str(), symbol_text(map.output1).c_str(),
                                            symbol_text(found).c_str(), wl_name.c_str())
                                         .c_str(),
                                     WIRELUT_INSERTION_SOURCE);
    }
    return true;
}

// Writes the placed locations back using the current device and design. As in constrain_wireluts,
// these must exist even when insertion is switched off.
void backannotate_wireluts()
{
    MOLP_LOCATION_CONSTRAINT_HELPER helper;
    backannotate_wireluts_with(helper);
}

// The counterpart of constrain_wireluts_with, run once the wire-LUTs are placed: it stores on the
// boundary terminals what the next compile's constraint pass will read. It has no result, since an
// unplaced wire-LUT or a wrong terminal is an internal error.
void backannotate_wireluts_with(LOCATION_CONSTRAINT_HELPER& helper)
{
    // With insertion switched off there are no wire-LUTs to annotate.
    if (cfg_is_on("gande_tov_disable_insert_wireluts", false)) return;
    for (TOV_PARTITION* partition : TOV_ROOT::get()->get_design("")->get_partitions()) {
        const std::optional<bool> side = get_wirelut_side(partition);
        if (!side) continue;
        if (partition->get_parent() == nullptr) GANDE_INTERNAL_ERROR("parent_partition", WIRELUT_INSERTION_SOURCE);
        // The annotations sit across the boundary from the wire-LUTs.
        const KRB_ATOM_NETLIST* annotated =
            *side ? partition->get_netlist() : partition->get_parent()->get_netlist();
        // This tests the netlist opposite to the one wirelut_netlist_modifiable tests. With
        // wire-LUTs inside the partition, the parent must be modifiable here, as the box terminals
        // written to are in it. A partition can therefore be passed over when constraining and
        // still be annotated.
        if (annotated != nullptr && annotated->is_modifiable())
            annotate_pr_wirelut_location_and_port_map(partition->get_netlist(), *side, helper);
    }
}

// Visits the same ports as the constraint pass and finds wire-LUT and terminal with the same two
// functions, so a location is written on the very terminal it will later be read from. Global
// inputs are passed over again.
void annotate_pr_wirelut_location_and_port_map(KRB_ATOM_NETLIST* netlist, bool in_parent,
                                               LOCATION_CONSTRAINT_HELPER& helper)
{
    WIRELUT_PROFILE_BIN bin("GANDE_TOV_WIRELUT::annotate_pr_wirelut_location_and_port_map");
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(netlist)) {
        const std::optional<WIRELUT_CANDIDATE> candidate = get_pr_wirelut_candidate(port, in_parent);
        if (!candidate) continue;
        const ANNOTATED_TERMINAL annotated = get_annotated_terminal(port, in_parent);
        if (annotated.iterm != nullptr) {
            if (annotated.oterm != nullptr) GANDE_INTERNAL_ERROR("!oterm_to_annotate", WIRELUT_INSERTION_SOURCE);
            annotate_pr_wirelut_location(annotated.iterm, candidate->wirelut, in_parent, helper);
        } else if (annotated.oterm != nullptr) {
            annotate_pr_wirelut_location(annotated.oterm, candidate->wirelut, in_parent, helper);
        } else {
            GANDE_INTERNAL_ERROR("iterm_to_annotate || oterm_to_annotate", WIRELUT_INSERTION_SOURCE);
        }
    }
}

namespace {

// Shared by input and output terminals, which differ only in type here. It first checks that the
// terminal is on the expected side, on a port for parent-side wire-LUTs and on a box for inside
// ones, and that its netlist may be changed, then stores the location name as metadata.
template <typename TERM>
void annotate_location(TERM* term, KRB_ATOM_NODE* wirelut, bool in_parent, LOCATION_CONSTRAINT_HELPER& helper)
{
    if (term == nullptr) GANDE_INTERNAL_ERROR("ioterm", WIRELUT_INSERTION_SOURCE);
    const KRB_ATOM_NODE* holder = term->get_node();
    if (!(!in_parent || holder->is_port()))
        GANDE_INTERNAL_ERROR("!insert_wl_in_parent_partition || ioterm->get_my_node()->is_port()", WIRELUT_INSERTION_SOURCE);
    if (!(in_parent || holder->is_box()))
        GANDE_INTERNAL_ERROR("insert_wl_in_parent_partition || ioterm->get_my_node()->is_box()", WIRELUT_INSERTION_SOURCE);
    if (holder->get_parent_netlist() == nullptr || !holder->get_parent_netlist()->is_modifiable())
        GANDE_INTERNAL_ERROR("ioterm->get_my_node()->get_parent_netlist()->is_modifiable()", WIRELUT_INSERTION_SOURCE);
    if (wirelut == nullptr) GANDE_INTERNAL_ERROR("wirelut", WIRELUT_INSERTION_SOURCE);
    const std::string wl_name = wirelut_short_name(wirelut);
    if (!wirelut->is_lcell_comb())
        GANDE_INTERNAL_ERROR(wirelut_format("PR wirelut %s is not an LCELL!", wl_name.c_str()).c_str(), WIRELUT_INSERTION_SOURCE);
    // The pass needs a finished placement. Without this check the "no location" index would be
    // looked up as if it were a real one.
    if (wirelut->get_location_index() == NO_LOCATION)
        GANDE_INTERNAL_ERROR(wirelut_format("PR wirelut %s not placed!", wl_name.c_str()).c_str(), WIRELUT_INSERTION_SOURCE);
    std::string name;
    // The location is stored as a name, which parse_location_name turns back into an element and
    // index in the next compile.
    helper.get_location_name(wirelut->get_location_index(), name);
    wirelut_r9w()->set_port_metadata(term, wirelut_meta_symbol("WIRELUT_LOCATION"), BLIX::use(4u, name));
    if (wirelut_tov_debug())
        gande_debug_printf("Wirelut: Annotated location %s from %s to BB %s", name.c_str(), wl_name.c_str(),
                           wirelut_short_name(holder).c_str());
}

} // namespace

// The two overloads let callers pass either terminal type while the template stays private to this
// source.
void annotate_pr_wirelut_location(KRB_ATOM_ITERM* iterm, KRB_ATOM_NODE* wirelut, bool in_parent,
                                  LOCATION_CONSTRAINT_HELPER& helper)
{
    annotate_location(iterm, wirelut, in_parent, helper);
}

void annotate_pr_wirelut_location(KRB_ATOM_OTERM* oterm, KRB_ATOM_NODE* wirelut, bool in_parent,
                                  LOCATION_CONSTRAINT_HELPER& helper)
{
    annotate_location(oterm, wirelut, in_parent, helper);
}

namespace {

// Every atom of the design, by id and by hierarchical name.
struct DESIGN_ATOMS {
    // Saving looks atoms up by id, because the metadata is keyed that way; restoring looks them up
    // by name, because that is what the file holds.
    std::unordered_map<int, const KRB_ATOM_NODE*> by_id;
    std::unordered_map<std::string, const KRB_ATOM_NODE*> by_name;
};

// Both maps stay empty when there is no design, top partition or netlist. Saving then finds
// nothing to write, and restoring skips every entry.
DESIGN_ATOMS design_atoms()
{
    DESIGN_ATOMS atoms;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    const KRB_ATOM_NETLIST* netlist = top != nullptr ? top->get_netlist() : nullptr;
    if (netlist == nullptr) return atoms;
    // The full hierarchy is walked because annotated terminals can be on boxes in a parent or on
    // ports inside a partition.
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) continue;
        atoms.by_id.emplace(atom->get_id(), atom);
        // emplace keeps the first atom if a name occurs twice; a later one does not replace it.
        atoms.by_name.emplace(atom->get_string_hpath(), atom);
    }
    return atoms;
}

// The atom's terminal the entry names, when it has it.
bool has_terminal(const KRB_ATOM_NODE* atom, const R9W_SAVED_WIRELUT_LOCATIONS::ENTRY& entry)
{
    // The direction is compared by choosing the list, so an input and an output with the same port
    // type and index are not confused.
    if (entry.output) {
        for (const KRB_ATOM_OTERM* term : atom->oterms())
            if (term != nullptr && term->get_port_type() == entry.port_type && term->get_literal_index() == entry.index)
                return true;
    } else {
        for (const KRB_ATOM_ITERM* term : atom->iterms())
            if (term != nullptr && term->get_port_type() == entry.port_type && term->get_literal_index() == entry.index)
                return true;
    }
    return false;
}

// The compile's file: named by its revision, as its routing constraints.
std::string saved_locations_path()
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    const CMP_FACADE* facade = env != nullptr ? env->get_cmp() : nullptr;
    // Saving and restoring both get the path here, so they agree on the file. Without a facade,
    // the fixed name stands in for the revision.
    return R9W_SAVED_WIRELUT_LOCATIONS::path(veltrim_file_name(facade != nullptr ? facade->get_revision_name() : "veltrim"));
}

void post_saved_location_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

} // namespace

// Writes the locations held in the port metadata to the compile's file, so it must run after the
// wire-LUTs have been back-annotated. Returns the number of entries written, 0 when there is
// nothing to save, and -1 when writing fails.
int save_wirelut_locations()
{
    // get_instance is used here and not the creating call: without an existing instance there is
    // no metadata, and 0 is returned.
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    if (r9w == nullptr) return 0;
    const DESIGN_ATOMS atoms = design_atoms();
    R9W_SAVED_WIRELUT_LOCATIONS saved;
    for (const auto& [term, value] : r9w->get_port_metadata_of_key(wirelut_meta_symbol("WIRELUT_LOCATION"))) {
        const auto atom = atoms.by_id.find(term.atom_id);
        // Metadata can name an atom id the design does not hold; such an entry has no path to save
        // under and is dropped, as is one without a value.
        if (atom == atoms.by_id.end() || value.is_null()) continue;
        saved.entries.push_back(
            {atom->second->get_string_hpath(), term.output, term.port_type, term.literal_index, value.cname()});
    }
    // Returns before the path is touched, so a file already there stays as it was.
    if (saved.entries.empty()) return 0;
    const std::string path = saved_locations_path();
    std::error_code ignored;
    // A failure here is not reported on its own: the write below then fails too and gives its own
    // reason.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::string error;
    if (!saved.write(path, &error)) {
        // A warning only, because the current compile is complete; what is lost is the reuse of
        // these locations next time.
        MSG_W msg;
        msg.fill_text(error + "; the next compile places its wire-LUTs afresh");
        msg.post();
        return -1;
    }
    return static_cast<int>(saved.entries.size());
}

// Reads the saved file back into the port metadata, where apply_pr_wirelut_location_and_port_map
// looks for it, so it must run before the constraint pass. Having nothing to restore counts as
// success. False means an unreadable file or at least one unusable entry, each reported to the
// user.
bool restore_wirelut_locations()
{
    if (cfg_is_on("gande_tov_disable_insert_wireluts", false)) return true;
    const std::string path = saved_locations_path();
    R9W_SAVED_WIRELUT_LOCATIONS saved;
    std::string error;
    // A false result here means there is nothing to restore and ends the pass with success. A file
    // that was found but could not be read shows up as a non-empty error text instead.
    if (!fio_read_saved_file(
            path, [&saved](std::istream& in, std::string* reason) { return saved.read(in, reason); }, error))
        return true;
    if (!error.empty()) {
        post_saved_location_error("The wire-LUT locations a previous compile saved in " + path + " can't be read, as " +
                                  error + "; remove the file to place the wire-LUTs afresh");
        return false;
    }
    MOLP_LOCATION_CONSTRAINT_HELPER helper;
    const DESIGN_ATOMS atoms = design_atoms();
    R9W_INTERFACE* r9w = wirelut_r9w();
    const BLIX key = wirelut_meta_symbol("WIRELUT_LOCATION");
    // A bad entry clears this but does not stop the loop, so one run reports all of them and still
    // takes the usable ones.
    bool ok = true;
    int taken = 0;
    for (const R9W_SAVED_WIRELUT_LOCATIONS::ENTRY& entry : saved.entries) {
        // A terminal the design no longer has keeps no wire-LUT.
        const auto atom = atoms.by_name.find(entry.atom);
        // The atom may exist and still lack the terminal, for instance when a port has become
        // narrower, so both are checked. Such entries are skipped without a message and do not
        // make the result false.
        if (atom == atoms.by_name.end() || !has_terminal(atom->second, entry)) continue;
        const std::string where = path + " (line " + std::to_string(entry.line) + ") for the terminal " +
                                  R9W_SAVED_WIRELUT_LOCATIONS::describe(entry);
        int element = 0;
        std::uint32_t index = NO_LOCATION;
        // The name must parse on the current part and be a logic cell. The element is looked at
        // only after a successful parse, since it is not set otherwise.
        if (!helper.parse_location_name(entry.location, element, index) || element != DEV_ELEMENT_LCELL_COMB) {
            post_saved_location_error("The wire-LUT location " + entry.location + " saved in " + where +
                                      " names no logic cell of the part");
            ok = false;
            continue;
        }
        const int sub = helper.get_sub_location(index);
        // Applies the rule of positions 0 and 3 early, so a bad entry gives a message naming file
        // and line and not an internal error later. Sub-location 15 gives 3 and is taken; 16 gives
        // 4 and is refused. Negative values, which mean an unknown place, are refused outright.
        if (sub < 0 || (sub % 6 != 0 && sub % 6 != 3)) {
            post_saved_location_error("The wire-LUT location " + entry.location + " saved in " + where +
                                      " is at sub-location " + std::to_string(sub) +
                                      ", where a wire-LUT takes position 0 or 3 of its group of six cells");
            ok = false;
            continue;
        }
        // The key uses the id the atom has in this compile, found through its saved name; ids are
        // not in the file. The value is the saved text itself, which the constraint pass parses
        // again.
        r9w->set_port_metadata(R9W_TERM_KEY{atom->second->get_id(), entry.output, entry.port_type, entry.index}, key,
                               BLIX::use(4u, entry.location));
        ++taken;
    }
    // The first number is lower than the second when entries were skipped for a missing terminal
    // or refused with an error.
    gande_debug_printf("Wirelut: %d of %d locations saved by a previous compile taken from %s", taken,
                       static_cast<int>(saved.entries.size()), path.c_str());
    return ok;
}

} // namespace GANDE_TOV_WIRELUT
