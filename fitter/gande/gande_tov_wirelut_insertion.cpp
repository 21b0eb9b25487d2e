// Wire-LUT insertion at the boundary ports of partial-reconfiguration,
// periphery-reuse and functional-safety partitions, the boundary rules, and
// the preserved-partition check.
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/gande/gande_tov_wirelut_common.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_e_errc.h"
#include "kfm_msg/msg_gen_location.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_kinds.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

// create_wirelut_atom sets this bit on the name of each cell it makes, and needs_wirelut tests it
// to recognise such a cell later. Setter and tester must keep using the same bit, or existing
// wire-LUTs are no longer found and a second one is spliced in.
constexpr std::uint32_t WIRELUT_NAME_FLAG = 0x40000;
constexpr int MAX_LISTED_FANOUTS = 5;

// The "global"/"local" sub-message of error 19120: the count and the first
// few terminals.
MSG_POST* fanout_list_message(const KRB_ATOM_BOUNDARY_PORT* port, const std::vector<KRB_ATOM_ITERM*>& iterms,
                              const char* what)
{
    // The message states the full count even though the list below is capped: with 12 terminals it
    // says 12 and names the first 5.
    const int count = static_cast<int>(iterms.size());
    MSG_POST* info = msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_NUMBER(
        std::string(port->get_port_name()), count, what, count == 1 ? "An example is" : "A few examples are");
    for (int i = 0; i < count && i < MAX_LISTED_FANOUTS; ++i) {
        const KRB_ATOM_ITERM* iterm = iterms[i];
        info->add_msg(msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_LIST(
            wirelut_short_name(iterm->get_node()) + "." + krb_get_wysiwyg_port_name(iterm)));
    }
    return info;
}

// The single fan-out atom of a terminal (traversal mode 1), or none.
KRB_ATOM_NODE* wirelut_single_fanout_atom(const KRB_ATOM_OTERM* oterm)
{
    // A terminal with no fan-out or with two or more yields null, which needs_wirelut reads as "no
    // wire-LUT here".
    if (oterm == nullptr || !oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL)) return nullptr;
    return oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL)->get_node();
}

KRB_ATOM_NODE* wirelut_source_atom(const KRB_ATOM_ITERM* iterm)
{
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    return source != nullptr ? source->get_node() : nullptr;
}

} // namespace

namespace GANDE_TOV_WIRELUT {

// Three-way answer: no value means the partition takes no wire-LUTs, false puts them inside the
// partition's own netlist, and true puts them in the parent's netlist around the partition's
// blackbox. Callers must test for the presence of a value before reading it, because false is a
// valid side.
std::optional<bool> get_wirelut_side(const TOV_PARTITION* partition)
{
    const bool in_child = partition->is_pr_partition() || partition->is_periphery_reuse_partition();
    const bool in_parent = partition->is_fusa_partition();
    if (in_child && in_parent)
        GANDE_INTERNAL_ERROR("!insert_wl_in_child_partition || !insert_wl_in_parent_partition", WIRELUT_INSERTION_SOURCE);
    if (!in_child && !in_parent) return std::nullopt;
    return in_parent;
}

std::string get_partition_type_name(const TOV_PARTITION* partition)
{
    // The order matters for a partition that is of both child-side kinds: it is reported as
    // "Periphery Reuse".
    if (partition->is_periphery_reuse_partition()) return "Periphery Reuse";
    if (partition->is_pr_partition()) return "Partial Reconfiguration";
    if (partition->is_fusa_partition()) return "FuSa";
    GANDE_INTERNAL_ERROR(("Type of partition " + partition->get_name() + " not recognised").c_str(), WIRELUT_INSERTION_SOURCE);
    return {};
}

// Runs in two passes over the design. The first only looks at ports, so a refusal leaves all
// netlists as they were. The second inserts or verifies partition by partition and stops at the
// first failure; partitions handled before that keep their new cells.
bool insert_wireluts()
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (design == nullptr || env == nullptr) GANDE_INTERNAL_ERROR("design && env", WIRELUT_INSERTION_SOURCE);
    // A partition that takes wire-LUTs has no bidirectional ports: each is
    // refused before anything is inserted.
    bool bidir_free = true;
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        // This tests whether a side exists, not which one: a child-side partition, whose value is
        // false, is still examined.
        if (!get_wirelut_side(partition) || partition->get_netlist() == nullptr) continue;
        for (const KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(partition->get_netlist())) {
            if (!port->is_input() || !port->is_output()) continue;
            wirelut_post_and_delete(msg_EGANDE_GANDE_TOV_WIRELUT_BIDIR_PORT_NOT_ALLOWED(
                wirelut_short_name(port), get_partition_type_name(partition), partition->get_name()));
            // The loop goes on after a refusal, so one run reports all bidirectional ports of all
            // affected partitions.
            bidir_free = false;
        }
    }
    if (!bidir_free) return false;
    for (TOV_PARTITION* partition : design->get_partitions())
        if (!insert_wireluts_in_partition(partition, env->get_internal_family_code(), env->get_design()))
            return false;
    return true;
}

// Entry for one netlist without its partition. The side is fixed to the child, and the
// bidirectional-port refusal of the design-wide entry is not run, so the functions below must
// still place a port that is both input and output consistently.
bool insert_wireluts(KRB_ATOM_NETLIST* netlist)
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", WIRELUT_INSERTION_SOURCE);
    return insert_wireluts_in_netlist(netlist, env->get_internal_family_code(), env->get_design(), false);
}

// Decides between editing and checking. The netlist that would receive the new cells must be
// modifiable; if it is not, or there is none, the partition is only checked for wire-LUTs that are
// already in place. Partitions without a side succeed at once.
bool insert_wireluts_in_partition(TOV_PARTITION* partition, int family, GANDE_DESIGN* design)
{
    if (partition == nullptr) GANDE_INTERNAL_ERROR("p != nullptr", WIRELUT_INSERTION_SOURCE);
    const std::optional<bool> side = get_wirelut_side(partition);
    if (!side) return true;
    const KRB_ATOM_NETLIST* changed = partition->get_netlist();
    // For the parent side the cells land in the parent's netlist, so that netlist's modifiability
    // counts. A preserved functional-safety partition can therefore still get wire-LUTs as long as
    // its parent can be changed.
    if (*side) {
        if (partition->get_parent() == nullptr) GANDE_INTERNAL_ERROR("parent_partition", WIRELUT_INSERTION_SOURCE);
        changed = partition->get_parent()->get_netlist();
    }
    // The partition's own netlist is passed even for the parent side, since the boundary ports are
    // listed there; create_wirelut_atom moves from the port to the parent netlist by way of the
    // blackbox.
    if (changed != nullptr && changed->is_modifiable())
        return insert_wireluts_in_netlist(partition->get_netlist(), family, design, *side);
    return verify_preserved_partition_wireluts(partition, *side);
}

// Both rule checks finish before the first splice, so a netlist that breaks a rule is returned
// unchanged. The second check is not run when the first fails, so its errors appear only once the
// mixed inputs are resolved.
bool insert_wireluts_in_netlist(KRB_ATOM_NETLIST* netlist, int family, GANDE_DESIGN* design, bool in_parent)
{
    const std::string name = wirelut_netlist_name(netlist);
    gande_debug_printf("Inserting wireluts in netlist '%s'", name.c_str());
    // The setting skips the rule checks along with the insertion and reports success. The check of
    // preserved partitions does not read it and still runs.
    if (cfg_is_on("gande_tov_disable_insert_wireluts", false)) {
        gande_debug_printf("Skipping wirelut inserting due to INI");
        return true;
    }
    if (!check_mixed_global_local_inputs(netlist)) return false;
    if (!check_output_ports_global_use(netlist)) return false;
    // On by default, which makes a repeated run harmless: a port that already has its wire-LUT is
    // passed over. With the setting off, each non-global port gets a further wire-LUT in series.
    const bool handle_existing = cfg_is_on("gande_tov_handle_existing_wireluts", true);
    int counter = 0;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(netlist)) {
        if (is_boundary_port_global(port)) continue;
        if (handle_existing && !needs_wirelut(port, in_parent)) continue;
        insert_wirelut_at_boundary_port(port, family, design, in_parent);
        ++counter;
    }
    if (cfg_is_on("tov_debug", false))
        hep_dump_atom_netlist(netlist, "tov_debug_pr_wirelut_added." + wirelut_file_tag(netlist) + ".koj", true);
    gande_debug_printf("Inserted %d wireluts in netlist '%s'; checks %s", counter, name.c_str(), "succeeded");
    return true;
}

// Sorts the loads of each non-global input into global and local terminals and refuses a port that
// has both. Three global loads alone or two local loads alone pass; three global and two local
// give one error with two sub-lists. The rule is per port because a single wire-LUT at the port
// would stand in front of all its loads together.
bool check_mixed_global_local_inputs(KRB_ATOM_NETLIST* netlist)
{
    bool result = true;
    TOV_DESIGN* tov = TOV_ROOT::get()->get_design("");
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(netlist)) {
        // A global input carries a global signal to all its loads: it is not
        // tested for mixing.
        if (!port->is_input() || is_boundary_port_global(port)) continue;
        const KRB_ATOM_OTERM* oterm = wirelut_first_oterm(port);
        if (oterm == nullptr || !oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) continue;
        std::vector<KRB_ATOM_ITERM*> global, local;
        for (KRB_ATOM_ITERM* fanout : oterm->cfanout(KRB_TRAVERSE::HIERARCHICAL))
            (fanout->is_global() ? global : local).push_back(fanout);
        if (global.empty() || local.empty()) continue;
        // The design is needed only to name the owning partition in the error. Without a design or
        // an owner the name is left empty and the check still fails the port.
        const TOV_PARTITION* owner = tov != nullptr ? tov->get_partition(port->get_instance_name()) : nullptr;
        MSG_E* error = msg_EGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED(
            std::string(port->get_port_name()), owner != nullptr ? owner->get_name() : std::string());
        error->add_msg(fanout_list_message(port, global, "global"));
        error->add_msg(fanout_list_message(port, local, "local"));
        wirelut_post_and_delete(error);
        result = false;
    }
    return result;
}

bool check_output_ports_global_use(KRB_ATOM_NETLIST* netlist)
{
    bool result = true;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(netlist)) {
        if (port->is_input() && is_boundary_port_global(port)) continue;
        // The call stands to the left of && so that it runs for each remaining port even after a
        // failure. With the operands swapped, the first bad port would silence the errors of the
        // others.
        result = check_output_port_global_use(port, netlist) && result;
    }
    return result;
}

// Refuses a port with a global network on either side of the boundary: its driver is a global
// source atom, or one of the loads reached from the matching terminal on the blackbox is global. A
// port without an input terminal has nothing to test and passes.
bool check_output_port_global_use(KRB_ATOM_BOUNDARY_PORT* port, KRB_ATOM_NETLIST* netlist)
{
    KRB_ATOM_ITERM* iterm = wirelut_first_iterm(port);
    if (iterm == nullptr) return true;
    const KRB_ATOM_OTERM* driver = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    const bool driven_by_global = driver != nullptr && is_global_source_atom(driver->get_node());
    bool feeds_global = false;
    // The port's input terminal has its counterpart on the outside of the hierarchy; the loads in
    // the parent hang on that counterpart, not on the port itself.
    if (const KRB_ATOM_OTERM* outside = krb_hier_get_equivalent_oterm(iterm))
        for (const KRB_ATOM_ITERM* fanout : outside->cfanout(KRB_TRAVERSE::HIERARCHICAL))
            if (fanout->is_global()) feeds_global = true;
    if (!driven_by_global && !feeds_global) return true;
    // An output without a driver that still reaches a global network names no
    // driver.
    MSG_E* error = msg_EGANDE_GANDE_TOV_WIRELUT_CANT_FEED_GLOBAL_DESTS(
        wirelut_netlist_name(netlist), std::string(port->get_port_name()),
        driver != nullptr ? wirelut_short_name(driver->get_node()) : std::string("{ null }"));
    if (driver != nullptr) add_name_locations_to_msg(error, driver->get_node()->get_instance_name());
    wirelut_post_and_delete(error);
    return false;
}

void add_name_locations_to_msg(MSG_POST* msg, const ZAL_INSTANCE_NAME* name)
{
    gen_hack_warning(WIRELUT_INSERTION_SOURCE, __LINE__, "fitter", 357711, "This should be A MSG_POST::add_all_locations()");
    if (name == nullptr) return;
    // Names carry no location schema of their own here: the generated node
    // location is all there is.
    MSG_GEN_LOCATION_SCHEMA schema;
    schema.add_object(new MSG_GEN_LOC_NODE(name->get_short_hpath(), 0));
    msg->add_location("generated", &schema, "", "");
}

// A null atom counts as not global, so the result of a source lookup can be passed in unchecked.
bool is_global_source_atom(const KRB_ATOM_NODE* atom)
{
    static constexpr std::array<int, 1> GLOBAL_SOURCE_TYPES = {13};
    if (atom == nullptr) return false;
    for (int type : GLOBAL_SOURCE_TYPES)
        if (atom->get_basic_type() == type) return true;
    return false;
}

// Tells whether a port carries a global signal, by looking upstream from it. An input starts at
// the matching terminal outside the partition, an output at the port's own data input; a port that
// is both is treated as an input. Insertion and the preserved-partition check both skip the ports
// for which this is true, so a change here shifts both.
bool is_boundary_port_global(const KRB_ATOM_BOUNDARY_PORT* port)
{
    if (port == nullptr) GANDE_INTERNAL_ERROR("boundary_port", WIRELUT_INSERTION_SOURCE);
    const KRB_ATOM_ITERM* iterm = nullptr;
    if (port->is_input()) {
        const KRB_ATOM_OTERM* out = port->get_output_term_by_type(DB_PORT_OUT);
        iterm = out != nullptr ? krb_hier_get_equivalent_iterm(out) : nullptr;
    } else {
        iterm = port->get_input_term_by_type(DB_DATA_IN);
    }
    if (iterm == nullptr) return false;
    if (is_global_source_atom(wirelut_source_atom(iterm))) return true;
    // Climbs one hierarchy crossing at a time, using local sources so that the terminal at each
    // crossing is itself tested. If the start terminal is not global but its source is a crossing
    // atom whose counterpart terminal is, one step finds it and the answer is true. The climb ends
    // at a missing source or at an atom of another type, and the answer is then false.
    while (!iterm->is_global()) {
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
        if (source == nullptr) break;
        const int basic = source->get_node()->get_basic_type();
        if (basic != 5 && basic != 371) break;
        iterm = krb_hier_get_equivalent_iterm(source);
        if (iterm == nullptr) return false;
    }
    return iterm->is_global();
}

// Looks at the one place where connect_wirelut_at_boundary_port would have put the cell and asks
// whether the atom there is this port's wire-LUT. The four cases here must mirror the four there,
// including the choice for a port that is both input and output; otherwise existing cells are
// missed.
bool needs_wirelut(const KRB_ATOM_BOUNDARY_PORT* port, bool in_parent)
{
    const ZAL_INSTANCE_NAME* reference = nullptr;
    const KRB_ATOM_NODE* neighbour = nullptr;
    if (!in_parent) {
        reference = port->get_instance_name();
        if (port->is_output()) {
            // A bidirectional port's wire-LUT stands before its input terminal
            // (where the splice put it), so that is where it is looked for.
            neighbour = wirelut_source_atom(wirelut_first_iterm(port));
        } else {
            // The splice after a terminal takes over all its local loads, so a wire-LUT in place
            // is the only fan-out. A port feeding two atoms directly yields null and is reported
            // as needing one.
            neighbour = wirelut_single_fanout_atom(wirelut_first_oterm(port));
        }
    } else {
        // On the parent side the cell is named under the blackbox instance rather than under the
        // port, so the blackbox name is the one to compare with.
        const KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
        const KRB_ATOM_BLACKBOX* box = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
        reference = box != nullptr ? box->get_instance_name() : nullptr;
        if (port->is_input()) {
            const KRB_ATOM_OTERM* out = wirelut_first_oterm(port);
            neighbour = wirelut_source_atom(out != nullptr ? krb_hier_get_equivalent_iterm(out) : nullptr);
        } else {
            const KRB_ATOM_ITERM* in = wirelut_first_iterm(port);
            neighbour = wirelut_single_fanout_atom(in != nullptr ? krb_hier_get_equivalent_oterm(in) : nullptr);
        }
    }
    if (reference == nullptr) GANDE_INTERNAL_ERROR("synthesized_from_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    if (neighbour == nullptr) return true;
    const ZAL_INSTANCE_NAME* name = neighbour->get_instance_name();
    // The flag alone is not enough: a wire-LUT made for a neighbouring partition may stand in the
    // same place, but its name has another parent. Parents are compared by address, so this relies
    // on both sides holding the same name object.
    return !(name != nullptr && name->get_flags().test_flag(WIRELUT_NAME_FLAG) && name->get_parent() == reference);
}

void insert_wirelut_at_boundary_port(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design, bool in_parent)
{
    gande_debug_printf("Inserting wirelut @ port %s (insert_in_parent=%d", wirelut_short_name(port).c_str(),
                       in_parent ? 1 : 0);
    // Tested first because child-side creation derives the new cell's name from the port's name
    // through this pointer.
    if (port->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("boundary_port_iname", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NODE* wirelut = create_wirelut_atom(port, family, design, in_parent);
    if (wirelut == nullptr) GANDE_INTERNAL_ERROR("wirelut", WIRELUT_INSERTION_SOURCE);
    connect_wirelut_at_boundary_port(wirelut, port, in_parent);
}

// Makes the cell but leaves it unconnected; the caller splices it in. The name and the home
// netlist depend on the side: child cells are named under the port and live in its netlist, parent
// cells are named under the blackbox and live beside it.
KRB_ATOM_NODE* create_wirelut_atom(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design, bool in_parent)
{
    // A port that is both input and output gets "IPORT", since the input test comes first.
    const std::string suffix = port->is_input() ? "IPORT" : "OPORT";
    ZAL_INSTANCE_NAME* name = nullptr;
    KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
    if (!in_parent) {
        name = port->get_instance_name()->create_synthesized_name(suffix, false, true);
    } else {
        KRB_ATOM_BLACKBOX* box = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
        if (box == nullptr || box->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("box", WIRELUT_INSERTION_SOURCE);
        // All ports of a partition share the blackbox as parent name, so the port name goes into
        // the suffix to tell their cells apart. An input "en" gives "en~IPORT", whereas on the
        // child side the suffix is just "IPORT".
        name = box->get_instance_name()->create_synthesized_name(std::string(port->get_port_name()) + "~" + suffix,
                                                                 false, true);
        netlist = box->get_parent_netlist();
    }
    if (name == nullptr) GANDE_INTERNAL_ERROR("wirelut_iname", WIRELUT_INSERTION_SOURCE);
    name->get_flags().set_flag(WIRELUT_NAME_FLAG);
    KRB_ATOM_NODE* wirelut = HEP_LCELL_UTIL::create_wire_lcell_atom(family, name, nullptr, nullptr, nullptr, netlist);
    if (wirelut == nullptr) GANDE_INTERNAL_ERROR("wirelut", WIRELUT_INSERTION_SOURCE);
    if (design != nullptr) design->insert_atom(wirelut, true);
    wirelut_mark_dont_touch(wirelut);
    // The timing and port-map views are told of the new cell.
    if (GANDE_ENV* env = GANDE_ENV::get_env()) env->indicate_that_atom_netlist_is_modified(wirelut->get_id(), false);
    return wirelut;
}

// Child side: after the output terminal of a pure input port, otherwise before the port's data
// input. Parent side: after the blackbox output for a pure output port, otherwise before the
// blackbox input. The child side tests is_output and the parent side is_input, so a port that is
// both takes the "before" splice on either side, as needs_wirelut expects.
void connect_wirelut_at_boundary_port(KRB_ATOM_NODE* wirelut, KRB_ATOM_BOUNDARY_PORT* port, bool in_parent)
{
    KRB_ATOM_ITERM* wl_iterm = wirelut_first_iterm(wirelut);
    KRB_ATOM_OTERM* wl_oterm = wirelut_first_oterm(wirelut);
    if (wl_iterm == nullptr) GANDE_INTERNAL_ERROR("wirelut_iterm", WIRELUT_INSERTION_SOURCE);
    if (wl_oterm == nullptr) GANDE_INTERNAL_ERROR("wirelut_oterm", WIRELUT_INSERTION_SOURCE);
    if (!in_parent) {
        if (!port->is_output()) {
            KRB_ATOM_OTERM* oterm = port->get_output_term_by_type(DB_PORT_OUT);
            if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", WIRELUT_INSERTION_SOURCE);
            insert_wirelut_after_oterm(oterm, wl_iterm, wl_oterm);
        } else {
            KRB_ATOM_ITERM* iterm = port->get_input_term_by_type(DB_DATA_IN);
            if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", WIRELUT_INSERTION_SOURCE);
            insert_wirelut_before_iterm(iterm, wl_iterm, wl_oterm);
        }
        return;
    }
    if (!port->is_input()) {
        KRB_ATOM_ITERM* in = wirelut_first_iterm(port);
        KRB_ATOM_OTERM* oterm = in != nullptr ? krb_hier_get_equivalent_oterm(in) : nullptr;
        if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", WIRELUT_INSERTION_SOURCE);
        insert_wirelut_after_oterm(oterm, wl_iterm, wl_oterm);
    } else {
        KRB_ATOM_OTERM* out = wirelut_first_oterm(port);
        KRB_ATOM_ITERM* iterm = out != nullptr ? krb_hier_get_equivalent_iterm(out) : nullptr;
        if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", WIRELUT_INSERTION_SOURCE);
        insert_wirelut_before_iterm(iterm, wl_iterm, wl_oterm);
    }
}

void insert_wirelut_after_oterm(KRB_ATOM_OTERM* driver, KRB_ATOM_ITERM* wl_iterm, KRB_ATOM_OTERM* wl_oterm)
{
    if (wl_iterm->get_node() != wl_oterm->get_node())
        GANDE_INTERNAL_ERROR("new_iterm->get_my_node() == new_oterm->get_my_node()", WIRELUT_INSERTION_SOURCE);
    // The loads must move before the wire-LUT's input is attached. In the other order that input
    // would be among the adopted loads and the cell would drive itself. With a driver feeding A
    // and B, the wire-LUT ends up feeding A and B, and the driver feeds only the wire-LUT locally.
    wl_oterm->adopt_fanouts(driver, KRB_TRAVERSE::LOCAL);
    driver->insert_fanout(wl_iterm);
    // The wire-LUT uses its input as the design's atoms use theirs: timing
    // reads the flag.
    wl_iterm->set_used(true);
}

// Cuts in on one sink only; other loads of the source stay where they are. If S feeds X and Y and
// the sink is X, then S feeds Y and the wire-LUT, and the wire-LUT feeds X.
void insert_wirelut_before_iterm(KRB_ATOM_ITERM* sink, KRB_ATOM_ITERM* wl_iterm, KRB_ATOM_OTERM* wl_oterm)
{
    if (wl_iterm->get_node() != wl_oterm->get_node())
        GANDE_INTERNAL_ERROR("new_iterm->get_my_node() == new_oterm->get_my_node()", WIRELUT_INSERTION_SOURCE);
    // The source has to be read before the sink's fan-in is removed below, as the link is then
    // gone. A sink with no source still gets its wire-LUT, whose input stays unconnected and is
    // not marked used.
    if (KRB_ATOM_OTERM* source = sink->get_source(KRB_TRAVERSE::LOCAL)) {
        source->insert_fanout(wl_iterm);
        wl_iterm->set_used(true);
    }
    sink->remove_fanin();
    wl_oterm->insert_fanout(sink);
}

// Used where the netlist that would take the cells cannot be changed: a missing wire-LUT is then
// an error instead of something to insert. The error state is posted first and destroyed
// afterwards.
bool verify_preserved_partition_wireluts(TOV_PARTITION* partition, bool in_parent)
{
    GANDE_ERRC_STATE error = find_missing_wirelut_error(partition, in_parent);
    if (error.empty()) return true;
    error.post();
    error.destroy();
    return false;
}

// Stops at the first port that lacks its wire-LUT, so a partition gives at most one error, which
// names the partition and its type but not the port. An empty state means that nothing is missing.
GANDE_ERRC_STATE find_missing_wirelut_error(TOV_PARTITION* partition, bool in_parent)
{
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(partition->get_netlist())) {
        // These are the same two tests, in the same order, as in the insertion loop. They have to
        // stay in step, or a partition that was filled by insertion could be rejected once it is
        // preserved.
        if (is_boundary_port_global(port)) continue;
        if (!needs_wirelut(port, in_parent)) continue;
        const std::string kind = get_partition_type_name(partition);
        return GANDE_ERRC_STATE::from_msg(
            msg_EGANDE_GANDE_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT(kind, partition->get_name()));
    }
    return {};
}

} // namespace GANDE_TOV_WIRELUT
