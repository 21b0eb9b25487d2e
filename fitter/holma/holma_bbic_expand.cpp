// Black-boxing: the rules that grow a keep set with what the placer and
// router cannot treat apart from atoms already kept.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_partition.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_utpl_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_yust/yust_utility.h"

#include <cstring>
#include <tuple>

namespace {

using GROUP = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
using GROUP_SET = VEK_HASH_SET_LITE<GROUP>;

// Grows a partition's keep set until the rules find nothing more to add. expand_nodes_to_keep runs
// them in a fixed order, round after round, and each rule reads and extends the same set, so one
// rule's additions can trigger another. Atoms are added and never removed, which makes the set's
// size enough to detect the end. Most rules walk the netlist and may insert as they go; those that
// walk the keep set itself gather first and insert afterwards. Location-based rules share
// expand_groups.
constexpr std::uint32_t k_unplaced = 0xFFFFFFFFu;

bool kept(const BBIC_KEEP_SET& keep, const KRB_ATOM_NODE* atom)
{
    // The set is keyed by non-const pointers; the cast serves the lookup and the atom is not
    // modified.
    return keep.find(const_cast<KRB_ATOM_NODE*>(atom)) != keep.end();
}

bool is_placed(const KRB_ATOM_NODE* atom) { return atom->get_location_index() != k_unplaced; }

// Gives the die of the current device and raises an internal error if either is missing, so
// callers use the result unchecked.
const DEV_DIE_INFO* current_die_info()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("dev_device", HOLMA_BBIC_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) HOLMA_INTERNAL_ERROR("dev_die_info", HOLMA_BBIC_SOURCE);
    return die;
}

// x, y and the sub-location divided by 6; (x, y, 0) for RAM slices.
GROUP group_of(const DEV_DIE_INFO* die, const KRB_ATOM_NODE* atom, bool ram)
{
    // The atom must be placed, since its location index is passed on unchecked; expand_groups
    // tests is_placed first.
    DEV_LOCATION location;
    die->get_location(atom->get_location_index(), location);
    const auto x = static_cast<std::uint32_t>(location.get_coordinate(DEV_LOCATION_X));
    const auto y = static_cast<std::uint32_t>(location.get_coordinate(DEV_LOCATION_Y));
    const auto sub = static_cast<std::uint32_t>(location.get_coordinate(DEV_LOCATION_SUB_LOC));
    // Integer division puts sub-locations 0 to 5 in group 0 and 6 to 11 in group 1; 13 falls in
    // group 2.
    return {x, y, ram ? 0u : sub / 6u};
}

// Kept, placed atoms that SELECT accepts give their groups; every other
// placed atom that TAKE accepts and lies in one of them is kept. Returns the
// number of atoms added.
template <typename SELECT, typename TAKE>
unsigned expand_groups(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep, bool ram, SELECT select, TAKE take)
{
    const DEV_DIE_INFO* die = nullptr; // asked for only once a placed atom needs it
    auto group = [&](const KRB_ATOM_NODE* atom) {
        if (die == nullptr) die = current_die_info();
        return group_of(die, atom, ram);
    };
    // The groups are complete before the second walk starts. Atoms added there therefore open no
    // new groups in this call, and the outcome does not depend on the netlist's order.
    GROUP_SET groups(60);
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (kept(keep, atom) && select(atom) && is_placed(atom)) groups.insert(group(atom));
    unsigned added = 0;
    if (groups.size() == 0) return 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        // The placement test has to come before group(), which reads the location.
        if (kept(keep, atom) || !take(atom) || !is_placed(atom)) continue;
        if (groups.find(group(atom)) == groups.end()) continue;
        keep.insert(atom);
        ++added;
    }
    return added;
}

// Without an environment the check is still made, with a null cmp.
bool is_utpl_device()
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    return HEP_DEV_UTPL_UTIL::is_utpl_device(env != nullptr ? env->get_cmp() : nullptr, false);
}

// The clock skew switch is read on the first expand_ffs call and then reused; the other switches
// here are read on each call.
bool s_clk_skew_read = false;
bool s_clk_skew = true;

} // namespace

// Only the flag is cleared; expand_ffs then reads the switch again before using it.
void holma_bbic_reset_expand_switches_for_test() { s_clk_skew_read = false; }

void expand_nodes_to_keep(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    // A later rule can add work for an earlier one, such as a flip-flop driver that belongs to a
    // chain, so the rules repeat until a round leaves the size unchanged. Ten rounds are the
    // limit: if the tenth still adds atoms, the set is returned as it stands.
    for (unsigned iteration = 0; iteration < 10; ++iteration) {
        const unsigned size = keep.size();
        expand_peripheral(netlist, keep);
        expand_chains(netlist, keep);
        expand_seven_luts(netlist, keep);
        expand_lutram_fanout(netlist, keep);
        expand_lutram_slices(netlist, keep);
        expand_ram_slices(netlist, keep);
        expand_qfbk(netlist, keep);
        expand_ffs(netlist, keep);
        expand_bypassed_ffs(netlist, keep);
        expand_hierarchical(partition, netlist, keep);
        bbic_expand_global_fanout(netlist, keep);
        if (keep.size() == size) return;
        holma_debug_printf("expand_nodes_to_keep[%s:%u]: %u -> %u", partition->get_name().c_str(), iteration, size,
                           keep.size());
    }
}

void expand_peripheral(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_peripheral", true)) return;
    // The walk is over the netlist, not the keep set: what it adds for one
    // pad counts as kept for the atoms after it.
    LOF_INTERFACE* lof = lof_current_interface();
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!atom->is_io_pad() || !kept(keep, atom)) continue;
        KRB_ATOM_NODE* companion = nullptr;
        if (lof != nullptr && lof->get_node_data(atom, LOF_NODE_IO_PAD_COMPANION, &companion) && companion != nullptr)
            keep.insert(companion);
        // An output-only pad keeps its companion at most; pads that bring a signal in also keep
        // the peripheral atoms they drive.
        if (!(atom->is_bidir() || atom->is_input())) continue;
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL))
                if (iterm->get_node()->is_peripheral()) keep.insert(iterm->get_node());
    }
    // A second walk, so that companions and peripheral atoms added above get their cones even if
    // they come earlier in the netlist than their pad.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!kept(keep, atom)) continue;
        // Both tests can apply to one atom, which then keeps its logic in both directions up to
        // the registers.
        if (HEP_ATOM_UTIL::must_be_in_periphery(atom)) keep_backward_cone_to_registers(atom, keep);
        if (krb_is_pr_block(atom)) keep_forward_cone_to_registers(atom, keep);
    }
}

// Completes the chains that have a member in the keep set, then adds neighbours of the chain atoms
// as the switches ask. Chains are gathered into a separate list first, because inserting into the
// keep set while walking it could upset the walk.
void expand_chains(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    (void)netlist;
    if (!cfg_is_on("tov_bbic_expand_chains", true)) return;
    const bool sumout = cfg_is_on("tov_bbic_expand_chain_sumout", true);
    // Without a setting, this follows the device: on for a utpl device, off otherwise.
    const bool bypass = cfg_is_on("tov_bbic_expand_chain_bypass_ff_driver", is_utpl_device());
    BBIC_KEEP_SET collected(60);
    std::vector<KRB_ATOM_NODE*> order;
    for (KRB_ATOM_NODE* atom : keep) {
        // Members gathered through an earlier atom are skipped, which saves fetching the same
        // chain again.
        if (collected.find(atom) != collected.end() || !HEP_LCELL_UTIL::is_atom_part_of_chain(atom)) continue;
        std::vector<KRB_ATOM_NODE*> chain;
        HEP_LCELL_UTIL::get_atoms_in_chain(atom, chain);
        for (KRB_ATOM_NODE* member : chain)
            if (collected.insert(member)) order.push_back(member);
    }
    for (KRB_ATOM_NODE* atom : order) {
        keep.insert(atom);
        if (sumout)
            for (KRB_ATOM_OTERM* oterm : atom->oterms())
                if (static_cast<int>(oterm->get_any_usage_as()) == 8) keep_one_fanout(oterm, keep);
        if (bypass && atom->is_lcell_comb())
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
                // This source lookup is hierarchical, unlike the local ones in the other rules, so
                // the flip-flop may come from outside this level.
                KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
                if (source != nullptr && source->get_node()->is_ff()) keep.insert(source->get_node());
            }
    }
}

void expand_seven_luts(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_seven_luts", true)) return;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!atom->is_lcell_comb() || !kept(keep, atom)) continue;
        // Counts inputs with a local source, whether or not the driver is already kept, while the
        // list holds just the drivers still to add.
        unsigned driven = 0;
        std::vector<KRB_ATOM_NODE*> drivers;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            if (source == nullptr) continue;
            ++driven;
            if (!kept(keep, source->get_node())) drivers.push_back(source->get_node());
        }
        // The limit applies to all driven inputs, not to the missing drivers: with 7 driven and 5
        // of the drivers kept, the other 2 are added; with 6 driven, nothing is. A driver listed
        // twice is inserted once.
        if (driven >= 7 && !drivers.empty())
            for (KRB_ATOM_NODE* driver : drivers) keep.insert(driver);
    }
}

// Calls keep_one_fanout for each output of a kept LUT RAM atom, so an atom with two outputs may
// bring in two sinks.
void expand_lutram_fanout(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_lutram_fanout", true)) return;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_lutram() && kept(keep, atom))
            for (KRB_ATOM_OTERM* oterm : atom->oterms()) keep_one_fanout(oterm, keep);
}

void expand_lutram_slices(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_lutram_slices", true)) return;
    auto lutram = [](const KRB_ATOM_NODE* a) { return a->is_lutram(); };
    // The same test selects and takes, so LUT RAM atoms pull in only other LUT RAM atoms of their
    // x, y and sub-location group; logic placed there is left alone.
    const unsigned added = expand_groups(netlist, keep, false, lutram, lutram);
    holma_debug_printf("expand_lutram_slices added %u nodes", added);
}

void expand_ram_slices(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    // Off unless configured, unlike most of the rules here.
    if (!cfg_is_on("tov_bbic_expand_ram_slices", false)) return;
    auto ram = [](const KRB_ATOM_NODE* a) { return a->is_ram(); };
    // The ram argument sets the sub-location part to 0, so RAM atoms at the same x and y form one
    // group whatever their sub-locations are.
    const unsigned added = expand_groups(netlist, keep, true, ram, ram);
    holma_debug_printf("expand_ram_slices added %u nodes", added);
}

void expand_qfbk(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    (void)netlist;
    if (!cfg_is_on("tov_bbic_expand_qfbk", true)) return;
    // Insertions wait in this list until the walk over the keep set has ended.
    std::vector<KRB_ATOM_NODE*> add;
    for (KRB_ATOM_NODE* atom : keep) {
        if (!atom->is_lcell_comb()) continue;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            // Only flip-flop drivers that are not yet kept go on to the mapping lookup, so the
            // directives are not needed when there are none.
            if (source == nullptr || !source->get_node()->is_ff() || kept(keep, source->get_node())) continue;
            R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
            if (r9w == nullptr) HOLMA_INTERNAL_ERROR("top_r9w", HOLMA_BBIC_SOURCE);
            const R9W_DIRECTIVES::SYMBOLS& mapping = r9w->get_atom_mapping(iterm);
            // Only the first symbol of the mapping is compared; an input without a mapping adds
            // nothing.
            if (!mapping.empty() && std::strcmp(mapping.front().cname(), "QFB") == 0)
                add.push_back(source->get_node());
        }
    }
    for (KRB_ATOM_NODE* atom : add) keep.insert(atom);
}

// Adds drivers and fanouts that kept flip-flops depend on. The netlist is walked, not the keep
// set, so a flip-flop inserted here is handled in the same call if the walk has yet to reach it,
// and in the next round otherwise.
void expand_ffs(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_ffs", true)) return;
    if (!s_clk_skew_read) {
        s_clk_skew = cfg_is_on("holma_bbic_expand_clk_skew_ffs", true);
        s_clk_skew_read = true;
    }
    unsigned secondary = 0, utpl_secondary = 0, utpl_drivers = 0, fanouts = 0, skews = 0, utpls = 0;
    for (KRB_ATOM_NODE* ff : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!ff->is_ff() || !kept(keep, ff)) continue;
        const bool utpl_or_bypassed = HEP_ATOM_UTIL::is_utpl_marked_reg(ff) || HEP_UTPL_UTIL::is_ff_bypassed(ff);
        for (KRB_ATOM_ITERM* iterm : ff->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            // Tested once per input before the three cases below, so a driver kept earlier is not
            // counted again.
            if (source == nullptr || kept(keep, source->get_node())) continue;
            KRB_ATOM_NODE* s = source->get_node();
            const int use = static_cast<int>(iterm->get_any_usage_as());
            // The cases are not exclusive: a utpl-marked flip-flop feeding an input with usage 7
            // is inserted once but raises both secondary and utpl_secondary. Usage 20 separates
            // the second case from the third, so those two never meet.
            if (use == 7 || use == 33) {
                keep.insert(s);
                ++secondary;
            }
            if (s->is_ff() && HEP_ATOM_UTIL::is_utpl_marked_reg(s) && use != 20) {
                keep.insert(s);
                ++utpl_secondary;
            }
            if (utpl_or_bypassed && use == 20) {
                keep.insert(s);
                ++utpl_drivers;
            }
        }
        const bool skew = s_clk_skew && is_clock_skew_ff(ff);
        if (skew) ++skews;
        // Fanout is kept for flip-flops with a skew setting and for utpl or bypassed ones. One
        // that is both raises both counters but asks for its fanout once.
        if (utpl_or_bypassed) ++utpls;
        else if (!skew) continue;
        if (keep_one_fanout(ff->get_preferred_oterm(), keep)) ++fanouts;
    }
    holma_debug_printf("expand_ffs added %u + %u (utpl) secondary signal drivers", secondary, utpl_secondary);
    holma_debug_printf("expand_ffs added %u fanouts for %u nodes with clock skew settings and %u utpls", fanouts, skews,
                       utpls);
    holma_debug_printf("expand_ffs added %u drivers for utpl ffs", utpl_drivers);
}

void expand_bypassed_ffs(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_bypassed_ffs", false)) return;
    // Counted for the message only. It includes unplaced flip-flops, which expand_groups ignores,
    // so a positive count can go with no additions.
    unsigned found = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (atom->is_ff() && kept(keep, atom) && HEP_UTPL_UTIL::is_ff_bypassed(atom)) ++found;
    auto bypassed = [](const KRB_ATOM_NODE* a) { return a->is_ff() && HEP_UTPL_UTIL::is_ff_bypassed(a); };
    auto logic = [](const KRB_ATOM_NODE* a) { return a->is_lcell_comb() || a->is_ff(); };
    // Bypassed flip-flops mark the groups, but combinational cells and flip-flops of all kinds
    // found in them are kept.
    const unsigned added = expand_groups(netlist, keep, false, bypassed, logic);
    holma_debug_printf("expand_bypassed_ffs found %u bypassed_ffs, added %u nodes", found, added);
}

// Goes one connection outwards in both directions and no further; the cone functions are the ones
// that continue to registers. With skip_global set, terminals marked global are passed over on
// both sides.
void keep_immediate_neighbours(const KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep, bool skip_global)
{
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        if (skip_global && iterm->is_global()) continue;
        KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
        if (source != nullptr) keep.insert(source->get_node());
    }
    for (KRB_ATOM_OTERM* oterm : atom->oterms())
        for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL)) {
            if (skip_global && iterm->is_global()) continue;
            // A box is not kept merely because this atom drives it. The driver loop above has no
            // such test.
            if (!iterm->get_node()->is_box()) keep.insert(iterm->get_node());
        }
}

// Treats the kept atoms that stand for the partition's borders. Ports of the top partition keep
// whole cones up to registers, while ports of other partitions, and boxes in all partitions, keep
// just their direct neighbours.
void expand_hierarchical(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    const bool top = partition->is_top();
    const unsigned size = keep.size();
    for (KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!kept(keep, node)) {
            // Top-level ports must be in the keep set before expansion starts; an unkept one is an
            // internal error, not something to add here.
            if (node->is_port() && top) HOLMA_INTERNAL_ERROR("!node->is_port() || !partition->is_top()", HOLMA_BBIC_SOURCE);
            continue;
        }
        if (node->is_port()) {
            if (top) {
                // An output port is followed back to the logic that drives it, an input port
                // forward to the logic it feeds.
                if (node->is_output()) keep_backward_cone_to_registers(node, keep);
                if (node->is_input()) keep_forward_cone_to_registers(node, keep);
            } else {
                keep_immediate_neighbours(node, keep, skip_global_signals_for_partition(partition));
            }
        }
        if (node->is_box()) {
            const ZAL_INSTANCE_NAME* name = node->get_instance_name();
            holma_debug_printf("expand_hierarchical: box %s for partition %s",
                               name != nullptr ? name->get_short_hpath(0).c_str() : "",
                               partition->get_name().c_str());
            keep_immediate_neighbours(node, keep, skip_global_signals_for_partition(partition));
        }
    }
    holma_debug_printf("BBIC: expand_hierarchical added %u nodes for partition %s", keep.size() - size,
                       partition->get_name().c_str());
}

void bbic_expand_global_fanout(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep)
{
    if (!cfg_is_on("tov_bbic_expand_global_fanout", true)) return;
    unsigned added = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!kept(keep, atom)) continue;
        // One global sink is enough to ask for a fanout of this output.
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL))
                if (iterm->is_global()) {
                    if (keep_one_fanout(oterm, keep)) ++added;
                    // Leaves the sink loop, so an output with three global sinks still makes one
                    // request.
                    break;
                }
    }
    holma_debug_printf("bbic_expand_global_fanout added %u nodes", added);
}
