// Black-boxing: blackboxify with its three keep-to-boundary strategies, the
// keep cones and the keep predicates.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_partition.h"
#include "db_hep/hep_utpl_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_gen/gen_process.h"
#include "koj_lof/lof_interface.h"

#include <algorithm>

namespace {

// Switches read once per process at first use.
struct CACHED_SWITCH {
    bool read = false;
    int value = 0;
    // Key and default count only at the first call; later calls return the stored value whatever
    // they pass. Each object must therefore serve a single key. On/off switches are stored as 1 or
    // 0.
    int get(const char* key, int default_value, bool is_int)
    {
        if (!read) {
            value = is_int ? cfg_get_int_value(key, default_value) : int(cfg_is_on(key, default_value != 0));
            read = true;
        }
        return value;
    }
};

// The two hide-logic switches read the same key but cache it separately, each at its own first
// use.
CACHED_SWITCH s_hide_logic_input, s_hide_logic_output, s_show_all_stat, s_keep_reg, s_tbff_threshold,
    s_pw_threshold, s_tbff_debug;
bool s_banner_476317 = false;

} // namespace

// Assigning fresh objects clears the read flags, so the next use of each switch consults the
// configuration again. The one-time warning is armed again too.
void holma_bbic_reset_keep_switches_for_test()
{
    s_hide_logic_input = s_hide_logic_output = s_show_all_stat = s_keep_reg = s_tbff_threshold = s_pw_threshold =
        s_tbff_debug = CACHED_SWITCH{};
    s_banner_476317 = false;
}

// Adds to the keep set and does not clear it, so atoms the caller put in beforehand stay kept. The
// set must not be null, as it is dereferenced for the first statistics line.
void blackboxify(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET* keep)
{
    if (partition == nullptr) HOLMA_INTERNAL_ERROR("partition", HOLMA_BBIC_SOURCE);
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("netlist", HOLMA_BBIC_SOURCE);
    print_bbic_stats(netlist, *keep, "Before Blackboxify");
    if (!s_banner_476317) {
        s_banner_476317 = true;
        gen_hack_warning(HOLMA_BBIC_SOURCE, __LINE__, "bbic", 476317,
                         "Employ keep_to_boundary_reg + all_reg strategy if in conventional ITC design");
    }
    // The node strategy wins if both switches are on. With neither key set, the register strategy
    // runs. Keeping ports alone requires the register switch to be turned off explicitly.
    if (cfg_is_on("bbic_keep_to_boundary_node", false)) holma_get_all_nodes_to_boundary_nodes(netlist, *keep);
    else if (cfg_is_on("bbic_keep_to_boundary_reg", true)) holma_get_all_nodes_to_boundary_registers(netlist, *keep);
    else keep_only_boundary_ports(netlist, *keep);
    print_bbic_stats(netlist, *keep, "After Blackboxify");
}

void keep_only_boundary_ports(const KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    holma_debug_printf(".. BBIC to only remove all nodes in netlist (except bp of course)");
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_port()) keep.insert(atom);
}

// Keeps the ports plus one atom inward from each side. For input port to A to B to C to output
// port, A and C are kept with the two ports and B is not.
void holma_get_all_nodes_to_boundary_nodes(const KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "holma_get_all_nodes_to_boundary_nodes", "BBIC");
    holma_debug_printf(".. BBIC to only keep first nodes");
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!atom->is_port() || !atom->is_input()) continue;
        keep.insert(atom);
        add_non_global_fanouts_to_keep_set(atom->get_single_oterm(), KRB_TRAVERSE::HIERARCHICAL, keep);
    }
    print_bbic_stats(netlist, keep, "After keeping up to first node at the input");
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!atom->is_port() || !atom->is_output()) continue;
        keep.insert(atom);
        KRB_ATOM_ITERM* iterm = atom->get_single_iterm();
        // An output port without a terminal or a driver is still kept itself; there is just no
        // neighbour to add.
        KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
        if (source != nullptr) keep.insert(source->get_node());
    }
    print_bbic_stats(netlist, keep, "After keeping up to first node at the output");
}

// Walks inward from the ports and outward from the boxes, stopping at registers, RAMs and MACs.
// Counts depend on netlist order, because atoms kept by an earlier cone are not counted again.
void holma_get_all_nodes_to_boundary_registers(const KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "holma_get_all_nodes_to_boundary_registers", "BBIC");
    holma_debug_printf(".. BBIC to only keep nodes up to first registers");
    BBIC_PORT_COUNTS counts;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        // A port whose outside logic is preserved starts no cone and is not inserted here, though
        // another cone may still reach it.
        const bool input_root = atom->is_port() && atom->is_input() && !input_logic_is_preserved(atom);
        const bool box = atom->is_box();
        // A box is a root in both directions, so it yields two entries in counts.
        const bool output_root = box || (atom->is_port() && atom->is_output() && !output_logic_is_preserved(atom));
        if (box || input_root) counts.emplace_back(atom, keep_forward_cone_to_registers(atom, keep));
        if (output_root) counts.emplace_back(atom, keep_backward_cone_to_registers(atom, keep));
    }
    print_bbic_stats(netlist, keep, "After expand to FF");
    // Largest cones first. Entries with equal counts may come out in any order.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    print_port_keep_counts(counts, s_show_all_stat.get("bbic_show_all_keep_node_stat", 0, false) != 0);
}

// A bypassed flip-flop does not end the cone, so the walk continues through it.
bool stops_keep_cone(const KRB_ATOM_NODE* atom)
{
    return (atom->is_ff() && !HEP_UTPL_UTIL::is_ff_bypassed(atom)) || atom->is_ram() || atom->is_mac();
}

// The cones walk with a work list instead of recursion, so that a long
// combinational path cannot exhaust the stack; an atom is expanded only when
// it was newly inserted, which gives the same sets and counts as a
// depth-first recursion. NEIGHBOURS(atom, visit) calls visit on each atom
// one step further along the cone.
template <typename NEIGHBOURS>
std::int32_t keep_cone(KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep, NEIGHBOURS neighbours)
{
    // The root is expanded even if it was already in the set, since the result of this insert is
    // not tested. The count includes it as well.
    keep.insert(atom);
    std::int32_t count = 1;
    std::vector<const KRB_ATOM_NODE*> work{atom};
    while (!work.empty()) {
        const KRB_ATOM_NODE* at = work.back();
        work.pop_back();
        neighbours(at, [&](KRB_ATOM_NODE* next) {
            // The insert comes first, so a stopping atom is kept but neither counted nor expanded.
            // A port driving one logic atom that drives a register adds three atoms and returns 2.
            if (!keep.insert(next) || stops_keep_cone(next)) return;
            ++count;
            work.push_back(next);
        });
    }
    return count;
}

std::int32_t keep_forward_cone_to_registers(KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep)
{
    // Global fan-out terminals are not followed.
    return keep_cone(atom, keep, [](const KRB_ATOM_NODE* at, auto&& visit) {
        for (KRB_ATOM_OTERM* oterm : at->oterms())
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL))
                if (!iterm->is_global()) visit(iterm->get_node());
    });
}

std::int32_t keep_backward_cone_to_registers(KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep)
{
    // Global input terminals are followed too.
    return keep_cone(atom, keep, [](const KRB_ATOM_NODE* at, auto&& visit) {
        for (KRB_ATOM_ITERM* iterm : at->iterms())
            if (KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL)) visit(source->get_node());
    });
}

// Looks at the driver outside the partition: the port's inner output terminal is mapped to its
// equivalent input terminal on the outer side, then traced back through the hierarchy.
bool input_logic_is_preserved(const KRB_ATOM_NODE* port)
{
    if (s_hide_logic_input.get("bbic_hide_logic_to_preserved_partition", 0, false) == 0) return false;
    KRB_ATOM_ITERM* outer = krb_hier_get_equivalent_iterm(port->get_single_oterm());
    if (outer == nullptr) HOLMA_INTERNAL_ERROR("iterm", HOLMA_BBIC_SOURCE);
    KRB_ATOM_OTERM* source = outer->get_source(KRB_TRAVERSE::HIERARCHICAL);
    // An undriven port counts as preserved, since no modifiable logic feeds it.
    return source == nullptr || !source->get_node()->is_modifiable();
}

// Mirror of the input check, looking at the sinks outside. A port whose outer terminal drives
// nothing counts as preserved.
bool output_logic_is_preserved(const KRB_ATOM_NODE* port)
{
    if (s_hide_logic_output.get("bbic_hide_logic_to_preserved_partition", 0, false) == 0) return false;
    KRB_ATOM_OTERM* outer = krb_hier_get_equivalent_oterm(port->get_single_iterm());
    if (outer == nullptr) HOLMA_INTERNAL_ERROR("oterm", HOLMA_BBIC_SOURCE);
    return no_fanout_is_modifiable(outer, KRB_TRAVERSE::HIERARCHICAL);
}

// Ensures at least one local sink is kept, and returns true only if it had to add one. With unkept
// sinks 42, 17 and 30 it adds 17; a second call finds 17 kept and returns false.
bool keep_one_fanout(const KRB_ATOM_OTERM* oterm, BBIC_KEEP_SET& keep)
{
    if (oterm == nullptr) return false;
    bool any_kept = false;
    KRB_ATOM_NODE* best = nullptr;
    for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL)) {
        KRB_ATOM_NODE* atom = iterm->get_node();
        // Ports and boxes are neither candidates nor proof that a sink is already kept.
        if (atom->is_port() || atom->is_box()) continue;
        if (keep.find(atom) != keep.end()) any_kept = true;
        else if (best == nullptr || atom->get_id() < best->get_id()) best = atom;
    }
    if (any_kept || best == nullptr) return false;
    keep.insert(best);
    return true;
}

bool skip_global_signals_for_partition(const TOV_PARTITION* partition)
{
    if (s_keep_reg.get("tov_bbic_keep_reg", 0, false) != 0) return false;
    if (partition->is_top()) return true;
    // The walk starts at the partition itself, so it counts along with its ancestors.
    for (const TOV_PARTITION* p = partition; p != nullptr; p = p->get_parent())
        if (p->is_pr_partition()) return true;
    return false;
}

bool is_clock_skew_ff(const KRB_ATOM_NODE* atom)
{
    if (!atom->is_ff()) return false;
    LOF_INTERFACE* lof = lof_current_interface();
    int pulse_width = -1;
    int tborrow = 0;
    const bool pw_found = lof != nullptr && lof->get_enum_data(atom, LOF_ENUM_PULSE_WIDTH, &pulse_width);
    const bool tb_found = lof != nullptr && lof->get_int_data(atom, LOF_INT_TBORROW, &tborrow);
    if (s_tbff_debug.get("holma_bbic_tbff_debug", 0, false) != 0) {
        // Returning early does not alter the answer, because the final test also needs pw_found.
        if (!pw_found) return false;
        if (tb_found && (tborrow >= 1 || pulse_width >= 1))
            holma_debug_printf("GQ: node %d has tborrow=%d and pw=%d", atom->get_id(), tborrow, pulse_width);
    }
    // Both values must be found, but only one has to reach its threshold. With the defaults of 200
    // and 2, a tborrow of 250 with pulse width 0 passes, and so does 50 with 2, while 50 with 1
    // does not.
    return pw_found && tb_found &&
           (tborrow >= s_tbff_threshold.get("holma_bbic_tbff_threshold", 200, true) ||
            pulse_width >= s_pw_threshold.get("holma_bbic_pw_threshold", 2, true));
}
