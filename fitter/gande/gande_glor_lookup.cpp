// Finding the design signal a tap asks for, and whether it may be tapped.
#include "fitter/gande/gande_glor_utility.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_glor_state.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/gande_tov_pr_utility.h"

#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_state.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"

namespace {

constexpr const char* GLOR_LOOKUP_SOURCE = "fitter/gande/gande_glor_utility";
// Implementation mode of a register that stands for an I/O output register.
constexpr int IO_OUTPUT_REGISTER_MODE = 397;
// Output usage that ends the forward trace.
constexpr int STOP_USAGE = 4821;
// A trace visits at most this many terminals: a connection loop through
// ports is a fault of the netlist, not a reason to spin.
constexpr int MAX_TRACE_STEPS = 1 << 20;
// The tappable flag of an instance name.
constexpr unsigned TAPPABLE_FLAG = 1u << 31;

// The local source of the node's input of TYPE; null when it has none.
KRB_ATOM_OTERM* source_of_input(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type)
{
    // Three cases give null here: the type is not implemented, slot 0 holds no terminal, or the
    // terminal has no driver. The trace in find_tap_target treats them alike and gives up.
    if (!node->implements(type)) return nullptr;
    const KRB_ATOM_ITERM* iterm = node->get_input_term_by_type(type, 0);
    return iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
}

// Looks at the fanout with hierarchical traversal and stops at the first global input. An output
// with no fanout gives false.
bool feeds_global(const KRB_ATOM_OTERM* oterm)
{
    for (const KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (fanout->is_global()) return true;
    return false;
}

} // namespace

// Builds one table per partition, keyed by instance name, which find_tap_target later searches.
// Emplace keeps the first entry, so if two outputs share a name the one met earlier in the walk
// wins.
void GANDE_GLOR_UTILITY::build_oterm_name_cache(std::vector<OTERM_TABLE>& cache)
{
    std::size_t count = 0;
    const std::vector<gande_glor::PARTITION_NODES> walks = gande_glor::nodes_by_partition(count);
    // The count comes from nodes_by_partition, and the vector is then indexed by partition id, so
    // the count has to be greater than the largest id. Assigning also discards whatever the
    // caller's cache held before.
    cache.assign(count, OTERM_TABLE());
    for (const auto& [partition, nodes] : walks) {
        OTERM_TABLE& table = cache[std::size_t(partition->get_id())];
        for (const KRB_ATOM_NODE* node : nodes) {
            // Blackbox outputs are left to build_bbox_oterm_name_cache, which keys them by text
            // instead of by name object.
            if (node->is_box()) continue;
            for (KRB_ATOM_OTERM* oterm : node->oterms())
                if (oterm != nullptr) table.emplace(oterm->get_instance_name(), oterm);
        }
        const ZAL_INSTANCE_NAME* root = gande_glor::partition_root(partition);
        gande_debug_printf("Cached name lookup for %zu oterms in partition %d (%s)", table.size(), partition->get_id(),
                           root != nullptr ? root->get_short_hpath().c_str() : "");
    }
}

// Gives the outputs of blackboxes up to two text keys: the box path joined with the port name, and
// the output's own path. A lookup succeeds with either spelling, and where both are the same text
// the second emplace changes nothing.
void GANDE_GLOR_UTILITY::build_bbox_oterm_name_cache(std::vector<BBOX_OTERM_TABLE>& cache)
{
    std::size_t count = 0;
    const std::vector<gande_glor::PARTITION_NODES> walks = gande_glor::nodes_by_partition(count);
    cache.assign(count, BBOX_OTERM_TABLE());
    for (const auto& [partition, nodes] : walks) {
        BBOX_OTERM_TABLE& table = cache[std::size_t(partition->get_id())];
        for (KRB_ATOM_NODE* node : nodes) {
            if (!node->is_box()) continue;
            const KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox();
            if (box == nullptr) GANDE_INTERNAL_ERROR("bbox", GLOR_LOOKUP_SOURCE);
            const std::string path = gande_glor::node_path(node);
            // A box at path "top|u1" with port "q" is stored as "top|u1|q". A box with an empty
            // path keeps the leading bar, giving "|q".
            const std::string prefix = path.empty() ? "|" : path + "|";
            for (KRB_ATOM_OTERM* oterm : node->oterms()) {
                if (oterm == nullptr) continue;
                table.emplace(prefix + box->get_port_by_index(box->get_index(oterm)), oterm);
                table.emplace(gande_glor::oterm_path(oterm), oterm);
            }
        }
        const ZAL_INSTANCE_NAME* root = gande_glor::partition_root(partition);
        gande_debug_printf("Cached name lookup for %zu bbox oterms in partition %d (%s)", table.size(),
                           partition->get_id(), root != nullptr ? root->get_short_hpath().c_str() : "");
    }
}

// Resolves the requested path to a named output, then moves from it to the signal worth tapping:
// back from output pins to their driver, forward from input pins to the logic they feed, past an
// output wire-LUT, and possibly on to a clock buffer. Null means the request cannot be met, while
// broken netlist links raise an internal error. Whether the result may be tapped is a separate
// question, answered by is_tappable.
KRB_ATOM_OTERM* GANDE_GLOR_UTILITY::find_tap_target(const std::string& requested, const ZAL_INSTANCE_NAME* root,
                                                    const OTERM_TABLE& table, const KRB_ATOM_NODE* bp_node)
{
    if (root == nullptr) return nullptr;
    // The name must lie below the partition's root.
    const std::string base = gande_glor::root_base_path(root);
    std::string rest = requested;
    if (!base.empty()) {
        // At least one character must follow the bar after the base. With base "a|b", the request
        // "a|b|c" passes, "a|b|" is too short, and "a|bc|d" fails because position 3 holds "c" and
        // not a bar.
        if (requested.size() <= base.size() + 1 || requested.compare(0, base.size(), base) != 0 ||
            requested[base.size()] != '|')
            return nullptr;
        rest = ZAL_HPATH::remove_base_hpath(requested, base);
    }
    const ZAL_INSTANCE_NAME* name = root->find_in_descendants(rest, false, 0);
    // The descendant found must spell exactly the requested path, so a name that resolves to some
    // other place in the hierarchy is refused instead of being tapped by mistake.
    if (name == nullptr || name->get_short_hpath() != requested) return nullptr;
    if (table.empty()) return nullptr;
    auto found = table.find(name);
    if (found == table.end()) return nullptr;
    KRB_ATOM_OTERM* oterm = found->second;
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("target_oterm", GLOR_LOOKUP_SOURCE);

    // Back to the signal that drives the port, pad or output register.
    for (int step = 0;; ++step) {
        // The step is tested before the terminal is examined, and the forward trace below starts a
        // count of its own. Reaching the limit yields null like other failed requests.
        if (step == MAX_TRACE_STEPS) return nullptr;
        const KRB_ATOM_NODE* node = oterm->get_node();
        if (node == nullptr) GANDE_INTERNAL_ERROR("target_node", GLOR_LOOKUP_SOURCE);
        KRB_ATOM_OTERM* next = nullptr;
        if (node->is_port() && node->test_bit(KRB_ATOM_BITS_OUTPUT_PIN)) {
            // An output pin is the end of its netlist, so local fanout on it means the netlist is
            // inconsistent, not that the request was bad.
            if (oterm->begin_iterm_fanout() != oterm->end_iterm_fanout())
                GANDE_INTERNAL_ERROR("target_oterm->begin_iterm_fanout() == target_oterm->end_iterm_fanout()", GLOR_LOOKUP_SOURCE);
            // The first input that has a driver decides. The assignment inside the condition
            // leaves next null when no input is driven, and the test after the branches then ends
            // the search.
            for (const KRB_ATOM_ITERM* iterm : node->iterms())
                if (iterm != nullptr && (next = iterm->get_source(KRB_TRAVERSE::LOCAL)) != nullptr) break;
        } else if (node->is_io_pad() && node->test_bit(KRB_ATOM_BITS_OUTPUT_PIN)) {
            next = source_of_input(node, DB_INPUT_PORT_TYPE(25));
        } else if (node->is_io_obuf()) {
            next = source_of_input(node, DB_INPUT_PORT_TYPE(9));
        } else if (node->is_ff() && node->get_mode() == IO_OUTPUT_REGISTER_MODE) {
            if (!cfg_is_on("gande_glor_traverse_thru_io_out_off", false)) return nullptr;
            next = source_of_input(node, DB_INPUT_PORT_TYPE(20));
        } else {
            break;
        }
        if (next == nullptr) return nullptr;
        oterm = next;
    }

    // Forward through input ports and pads to the logic they feed.
    for (int step = 0;; ++step) {
        if (step == MAX_TRACE_STEPS) return nullptr;
        const KRB_ATOM_NODE* node = oterm->get_node();
        if (node == nullptr) GANDE_INTERNAL_ERROR("target_node", GLOR_LOOKUP_SOURCE);
        // Bidirectional pins are followed forward as well. A node without either bit, or one that
        // is neither port nor pad, ends the trace and is kept as the target.
        if (!((node->is_port() || node->is_io_pad()) &&
              (node->test_bit(KRB_ATOM_BITS_INPUT_PIN) || node->test_bit(KRB_ATOM_BITS_BIDIR_PIN))))
            break;
        // With no fanout there is nothing to follow, and with several there is no single signal
        // that stands for the pin, so both cases are refused.
        if (!oterm->has_fanout_exactly(1, KRB_TRAVERSE::LOCAL)) return nullptr;
        const KRB_ATOM_NODE* sink = oterm->get_first_fanout(KRB_TRAVERSE::LOCAL)->get_node();
        if (sink == nullptr || sink->get_num_oterms() != 1) return nullptr;
        KRB_ATOM_OTERM* only = nullptr;
        // The terminal list can contain null slots, so the one real output has to be searched for
        // and may not sit in the first slot.
        for (KRB_ATOM_OTERM* o : sink->oterms())
            if (o != nullptr) only = o;
        if (only == nullptr || only->get_any_usage_as() == STOP_USAGE) return nullptr;
        oterm = only;
    }

    // An output wire-LUT of a reconfigurable partition stands for the signal
    // it passes through: tap what drives it.
    if (const GANDE_TOV_PR_UTILITY* pr = GANDE_TOV_PR_UTILITY::get_existing_instance()) {
        const KRB_ATOM_NODE* node = oterm->get_node();
        if (node == nullptr) GANDE_INTERNAL_ERROR("target_node", GLOR_LOOKUP_SOURCE);
        // The last move before the global check. A wire-LUT without a usable input or without a
        // driver gives null, because tapping the LUT itself is not accepted as a substitute.
        if (pr->is_pr_partition_output_wirelut(node)) {
            const KRB_ATOM_ITERM* input = HEP_LCELL_UTIL::get_wire_lut_iterm(node);
            if (input == nullptr) return nullptr;
            oterm = input->get_source(KRB_TRAVERSE::LOCAL);
            if (oterm == nullptr) return nullptr;
        }
    }

    // Applied to the signal after tracing but before the move to a clock buffer below, so the
    // buffer's own output is not put to this test.
    if (!GANDE_CONFIG::once("gande_glor_allow_tap_global", false) && feeds_global(oterm)) return nullptr;

    if (GANDE_CONFIG::once("gande_glor_tap_clkbuf", false)) {
        const KRB_ATOM_NODE* node = oterm->get_node();
        if (node == nullptr) GANDE_INTERNAL_ERROR("target_node", GLOR_LOOKUP_SOURCE);
        // Two situations call for the move: a peripheral source with exactly one hierarchical
        // fanout, or a boundary port passed by the caller whose preferred output feeds a global
        // input.
        bool move = node->is_peripheral() && oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL);
        if (!move && bp_node != nullptr) {
            const KRB_ATOM_OTERM* bp_oterm = bp_node->get_preferred_oterm();
            move = bp_oterm != nullptr && feeds_global(bp_oterm);
        }
        if (move) {
            for (const KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::LOCAL)) {
                // An inverting connection is passed over, as the buffer would not repeat the
                // signal with its original sense. If no buffer qualifies, the target stays where
                // it was.
                if (fanout->is_inverted()) continue;
                const KRB_ATOM_NODE* sink = fanout->get_node();
                if (sink == nullptr) GANDE_INTERNAL_ERROR("fanout_node", GLOR_LOOKUP_SOURCE);
                if (!sink->is_clkbuf()) continue;
                oterm = sink->get_preferred_oterm();
                if (oterm == nullptr) GANDE_INTERNAL_ERROR("target_oterm", GLOR_LOOKUP_SOURCE);
                break;
            }
        }
    }
    return oterm;
}

// Runs a series of refusals tied to the snapshot and the flow, then decides on permission: either
// the settings and the node allow the tap outright, or the name must carry the tappable flag.
bool GANDE_GLOR_UTILITY::is_tappable(const KRB_ATOM_OTERM* oterm, bool top_level_port,
                                     const KRB_ATOM_OTERM* current_driver, int snapshot)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", GLOR_LOOKUP_SOURCE);
    // A signal that already drives the tap is accepted before other checks, so keeping an existing
    // connection cannot be refused by the rules below.
    if (oterm == current_driver) return true;
    const KRB_ATOM_NODE* node = oterm->get_node();
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", GLOR_LOOKUP_SOURCE);
    const GANDE_GLOR_SETTINGS& settings = gande_glor_settings();

    if (snapshot != TOV_STATE::PLANNED && !settings.zud_refresh && node->is_peripheral()) {
        bool core_fanout = false;
        for (const KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
            const KRB_ATOM_NODE* sink = fanout->get_node();
            if (sink != nullptr && !sink->is_peripheral() && !sink->is_port()) core_fanout = true;
        }
        // A peripheral source needs at least one sink that is neither peripheral nor a port. With
        // no fanout at all the flag stays false and the tap is refused.
        if (!core_fanout) return false;
    }
    if (node->is_io_pad() || node->is_io_obuf()) return false;

    const bool quickmend = GANDE_QM_UTILITY::is_tov_qm_flow();
    if (snapshot != TOV_STATE::PLANNED && !quickmend && node->is_ff() &&
        oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL) &&
        cfg_is_on("gande_glor_check_for_possible_qfbk", true)) {
        const KRB_ATOM_ITERM* sink_iterm = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
        if (sink_iterm == nullptr) GANDE_INTERNAL_ERROR("dst_iterm", GLOR_LOOKUP_SOURCE);
        const KRB_ATOM_NODE* sink = sink_iterm->get_node();
        // The port map is consulted just for a sink that has a location. An empty list of block
        // ports for the register's single sink refuses the tap.
        if (sink != nullptr && sink->is_lcell_comb() && sink->get_location_index() != KRB_ATOM_NO_LOCATION) {
            if (gande_glor::block_port_map()->get_block_ports(sink_iterm, true).empty()) return false;
        }
    }

    // The comparison relies on the order of the snapshot values: a marked register is refused in
    // snapshots ordered before RETIMED and passes this test from there on.
    if (snapshot < TOV_STATE::RETIMED && node->is_ff() && HEP_ATOM_UTIL::is_utpl_marked_reg(node)) return false;

    bool blocked = false;
    // An atom of the previous compile's post-fit netlist carries the post-fit
    // bit.
    if (settings.qm_require_tappable_flag && quickmend && node->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM)) {
        // Blocked does not refuse by itself. It closes the two early exits below, so that the
        // decision falls to the flag on the name.
        blocked = true;
        if (top_level_port && !node->is_peripheral()) {
            int sinks = 0;
            bool all_periphery = true;
            for (const KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                ++sinks;
                const KRB_ATOM_NODE* sink = fanout->get_node();
                if (sink == nullptr || !sink->is_peripheral()) all_periphery = false;
            }
            // The block is lifted for a top-level port request whose sinks are all peripheral. The
            // sink count matters: without it, a signal with no fanout would leave all_periphery
            // true and pass.
            if (sinks > 0 && all_periphery) blocked = false;
        }
    }
    // With the flag required, a modifiable node still passes if it is not blocked. Without the
    // requirement, not being blocked is enough. Whatever remains needs bit 31 of the name's flags,
    // and an output without a name fails.
    if (settings.require_tappable_flag) {
        if (node->is_modifiable() && !blocked) return true;
    } else if (!blocked) {
        return true;
    }
    const ZAL_INSTANCE_NAME* name = oterm->get_instance_name();
    return name != nullptr && (name->get_flags().get_value() & TAPPABLE_FLAG) != 0;
}

// Tells whether the output has a local sink outside the given node. It stops at the first one, and
// an output without fanout gives false.
bool GANDE_GLOR_UTILITY::drives_other_nodes(const KRB_ATOM_OTERM* oterm, const KRB_ATOM_NODE* node)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", GLOR_LOOKUP_SOURCE);
    for (const KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::LOCAL))
        if (fanout->get_node() != node) return true;
    return false;
}
