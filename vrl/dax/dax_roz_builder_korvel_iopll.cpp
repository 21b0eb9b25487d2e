// KORVEL IOPLL: the feedback (or external) compensation delay on the
// phase detector's edge, the VCO-rate node marks, and the PLL and
// tile-control jitter from the clock-uncertainty DAG; with the path sums of
// the timing netlist that the family routines share.
#include "vrl_roz/roz_utility.h"
#include "vrl/dax/dax_roz_builder_korvel.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "kfm_big/big_time.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_trace_edge_path.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl_roz/roz_jitter_info_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vlg_wapl/wapl_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* DAX_RBKI_SOURCE = "vrl/dax/dax_roz_builder_korvel";
constexpr std::uint32_t DAX_RBKI_VCO_RATE = 0x40000;

bool dax_rbki_switch(const char* name, bool fallback)
{
    return cfg_is_on(name, fallback);
}

// Load-time switches of the IOPLL routines.
struct DAX_RBKI_SWITCHES {
    bool normal_compensation = dax_rbki_switch("a2t_enable_korvel_kz_normal_compensation", true);
    bool dump_paths = dax_rbki_switch("a2t_kz_dump_iopll_feedback_path_delays", false);
    bool dump_netlist = dax_rbki_switch("a2t_output_roz_netlist_iopll_compensation", false);
    // The amount below goes once on each clock output and doubled on the reference input, see
    // add_iopll_jitter.
    bool non_dedicated_jitter = dax_rbki_switch("g10_add_jitter_non_dedicated_refclk", true);
    int non_dedicated_ps = cfg_get_int_value("g10_non_dedicated_refclk_jitter", 50);
    bool remove_common = dax_rbki_switch("a2t_remove_common_clock_min_max_for_cpa", true);
};

DAX_RBKI_SWITCHES& dax_rbki_switches()
{
    static DAX_RBKI_SWITCHES switches;
    return switches;
}

// Used where an attribute is required: a null interface is an error here, while dax_rbki_enum_or
// falls back to the caller's value.
LOF_INTERFACE* dax_rbki_lof()
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) DAX_INTERNAL_ERROR("lof_result", DAX_RBKI_SOURCE);
    return lof;
}

int dax_rbki_int(const KRB_ATOM_NODE* atom, int id)
{
    int value = 0;
    if (!dax_rbki_lof()->get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(id), &value))
        DAX_INTERNAL_ERROR("lof_result", DAX_RBKI_SOURCE);
    return value;
}

bool dax_rbki_bool(const KRB_ATOM_NODE* atom, int id)
{
    bool value = false;
    if (!dax_rbki_lof()->get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(id), &value))
        DAX_INTERNAL_ERROR("lof_result", DAX_RBKI_SOURCE);
    return value;
}

int dax_rbki_enum(const KRB_ATOM_NODE* atom, int id)
{
    int value = 0;
    if (!dax_rbki_lof()->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(id), &value))
        DAX_INTERNAL_ERROR("lof_result", DAX_RBKI_SOURCE);
    return value;
}

// An enum attribute; `fallback` when it cannot be read.
int dax_rbki_enum_or(const KRB_ATOM_NODE* atom, int id, int fallback)
{
    LOF_INTERFACE* lof = lof_current_interface();
    int value = 0;
    if (lof == nullptr || !lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(id), &value)) return fallback;
    return value;
}

bool dax_rbki_is_clock_output_type(int type) { return type == 4379 || type == 4541 || type == 12640; }

int dax_rbki_usage(const KRB_ATOM_OTERM* oterm) { return static_cast<int>(oterm->get_any_usage_as()); }
int dax_rbki_usage(const KRB_ATOM_ITERM* iterm) { return static_cast<int>(iterm->get_any_usage_as()); }

// A PLL cell node by name: the IOPLL's own cell, else the cell of the atom
// its output of port type 4379 drives first.
ROZ_NODE* dax_rbki_pll_node(DAX_ROZ_BUILDER_KORVEL* builder, const KRB_ATOM_NODE* pll, const std::string& name)
{
    // The cell of the IOPLL itself wins, so the fan-out atom is asked only when it has none. Null
    // is an ordinary result, and callers have to allow for it.
    ROZ_NODE* node = builder->get_writer().find_pll_cell_node(pll, name);
    if (node != nullptr) return node;
    const KRB_ATOM_OTERM* out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4379), 0);
    const KRB_ATOM_ITERM* fanout = out != nullptr ? out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (fanout == nullptr || fanout->get_node() == nullptr) return nullptr;
    return builder->get_writer().find_pll_cell_node(fanout->get_node(), name);
}

void dax_rbki_stars(int count) { dax_debug_printf("%s", std::string(static_cast<std::size_t>(count), '*').c_str()); }

// The total is split in halves around zero with integer division, so 7 ps is stored as 3 and -3.
// No check is made for jitter already on the node, as add_iopll_jitter adds two entries to one
// reference-clock node.
void dax_rbki_insert_jitter(DAX_ROZ_BUILDER_KORVEL* builder, const ROZ_NODE* node, int name, int type, int value)
{
    builder->get_netlist()->get_jitter_info_manager().add_jitter_for_node(node->get_id(),
                                                                         {name, type, value / 2, -(value / 2)});
}

void dax_rbki_missing_node_warning()
{
    dax_debug_printf("Warning: Skipping jitter for PLL output that is connected in atom netlist, but has no ROZ node!");
}

} // namespace

// Seconds of the DAG in whole ps, truncated. The DAG holds single-precision
// floats, so 4e-12 reads as 3.9999999 ps: the value is first taken to the
// nearest thousandth of a ps, which keeps 4 ps at 4 and 4.7 ps at 4.
int dax_korvel_dag_seconds_to_ps(double seconds)
{
    // The factor 1e15 gives thousandths of a ps, and trunc cuts towards zero, so -4.7 ps becomes
    // -4.
    return static_cast<int>(std::trunc(std::round(seconds * 1e15) / 1000.0));
}

namespace {

int dax_rbki_float_ps(double seconds) { return dax_korvel_dag_seconds_to_ps(seconds); }

ZEB_MICRO_TNODES_ENUM dax_rbki_key(int code) { return static_cast<ZEB_MICRO_TNODES_ENUM>(code); }

// Whether the reference clock comes straight from an input buffer of a pin.
bool dax_rbki_dedicated_refclk(const KRB_ATOM_ITERM* iterm)
{
    // An input with no source counts as not dedicated, so it can take the extra jitter in
    // add_iopll_jitter.
    const KRB_ATOM_OTERM* source = krb_hier_get_source_oterm(iterm);
    if (source == nullptr || source->get_node() == nullptr) return false;
    const int type = static_cast<int>(source->get_node()->get_atom_type());
    return type == 460 || type == 427;
}

} // namespace

// ---- path delays --------------------------------------------------------------------------

DAX_TRANSITION_DELAYS dax_korvel_sum_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner, float spread[4])
{
    // An empty path sums to zero, which looks the same as a real path without delay. For that
    // reason update_korvel_pll_timing_for_atom tests the path itself for being empty before it
    // applies a sum.
    if (path.empty()) {
        if (spread != nullptr) std::fill(spread, spread + 4, 0.0f);
        return DAX_TRANSITION_DELAYS::all(0.0f);
    }
    return dax_transition_delays_from_kevo(ROZ_UTILITY::sum_delays_on_path(path, corner, spread));
}

void dax_korvel_dump_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner)
{
    for (const ROZ_EDGE* edge : path) {
        const DAX_TRANSITION_DELAYS d = dax_roz_edge_delays(edge, corner);
        dax_debug_printf("%s -> %s : %s", edge->get_src_node()->get_string_name().c_str(),
                         edge->get_dst_node()->get_string_name().c_str(), dax_transition_delays_to_string(d).c_str());
    }
}

// ---- expert ---------------------------------------------------------------------------------

int DAX_KORVEL_IOPLL_EXPERT::get_micro_tnode_block() const { return 1706; }

int DAX_KORVEL_IOPLL_EXPERT::get_c_counter(int index) const
{
    // Attribute ids are spaced by index: counter 2 has its bypass at 1186 and its two counts at
    // 557 and 558. Bypass means division by 1; otherwise the counts add up, so 3 and 2 give 5. The
    // index is not checked here.
    if (dax_rbki_bool(m_atom, 1182 + 2 * index)) return 1;
    return dax_rbki_int(m_atom, 549 + 4 * index) + dax_rbki_int(m_atom, 550 + 4 * index);
}

int DAX_KORVEL_IOPLL_EXPERT::get_m_counter() const
{
    // All four attributes are read up front, so one that cannot be read is an error even when
    // bypass makes the counts irrelevant.
    const int high = dax_rbki_int(m_atom, 543);
    const int low = dax_rbki_int(m_atom, 542);
    const bool bypass = dax_rbki_bool(m_atom, 1162);
    const int source = dax_rbki_enum(m_atom, 20167);
    int m = bypass ? 1 : high + low;
    // With source 1 the division of C counter 2 multiplies in: counts of 10 and 6 with a C counter
    // of 4 give 64.
    if (source == 1) m *= get_c_counter(2);
    if (m < 1) DAX_INTERNAL_ERROR("pll_m_cnt == 1 || pll_m_cnt >= 2", DAX_RBKI_SOURCE);
    return m;
}

int DAX_KORVEL_IOPLL_EXPERT::get_output_c_counter(const KRB_ATOM_OTERM* oterm) const
{
    const int n = static_cast<int>(oterm->get_literal_index());
    int index = 0;
    // The port type decides how the literal index maps to a counter: index 1 is counter 3 for type
    // 4379, counter 1 for 4541 and counter 2 for 12640. Other types raise an error, so callers
    // must filter with dax_rbki_is_clock_output_type first.
    switch (dax_rbki_usage(oterm)) {
    case 4379: index = 2 * n + 1; break;
    case 4541: index = n; break;
    case 12640: index = 2 * n; break;
    case 12629: DAX_INTERNAL_ERROR("Need to support IOPLL C-counter EXTCLK", DAX_RBKI_SOURCE);
    default: DAX_INTERNAL_ERROR("Unhandled output port type", DAX_RBKI_SOURCE);
    }
    if (index < 0 || index >= NUM_C_COUNTERS)
        DAX_INTERNAL_ERROR("c_counter_idx >= 0 && c_counter_idx < NUM_C_COUNTERS", DAX_RBKI_SOURCE);
    return get_c_counter(index);
}

int DAX_KORVEL_IOPLL_EXPERT::get_bandwidth_mode() const { return dax_rbki_enum(m_atom, 8564); }

BIG_TIME DAX_KORVEL_IOPLL_EXPERT::get_vco_period() const
{
    BIG_TIME period;
    if (!dax_rbki_lof()->get_time_data(m_atom, static_cast<LOF_TIME_DATA_ENUM>(82), &period))
        DAX_INTERNAL_ERROR("lof_result", DAX_RBKI_SOURCE);
    return period;
}

bool DAX_KORVEL_IOPLL_EXPERT::is_pll_clock_output(const KRB_ATOM_OTERM* oterm) const
{
    return dax_rbki_is_clock_output_type(dax_rbki_usage(oterm));
}

bool DAX_KORVEL_IOPLL_EXPERT::is_pll_refclk_input(const KRB_ATOM_ITERM* iterm) const
{
    const int type = dax_rbki_usage(iterm);
    return type == 3156 || type == 10594 || type == 10605;
}

// ---- board delay ------------------------------------------------------------------------------

int dax_korvel_zdb_board_delay_ps(const KRB_ATOM_NODE* pll)
{
    // Follows the input back to its buffer and the buffer's pad, and reads option 242 from the pad
    // output's instance name. A broken link in that chain is an error, but an option that is not
    // set means 0 ps.
    const KRB_ATOM_ITERM* zdb_in = pll->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10614), 0);
    const KRB_ATOM_OTERM* source = zdb_in != nullptr ? krb_hier_get_source_oterm(zdb_in) : nullptr;
    if (source == nullptr) DAX_INTERNAL_ERROR("zdbin_src_oterm", DAX_RBKI_SOURCE);
    const KRB_ATOM_NODE* pad = HEP_ATOM_IO::get_pad_from_buffer(source->get_node(), true);
    if (pad == nullptr) DAX_INTERNAL_ERROR("zdb_pad", DAX_RBKI_SOURCE);
    const KRB_ATOM_OTERM* pad_out = pad->get_output_term_by_type(DB_PAD_OUT);
    if (pad_out == nullptr) DAX_INTERNAL_ERROR("zdb_pad_oterm", DAX_RBKI_SOURCE);
    ZAL_INSTANCE_NAME* iname = pad_out->get_instance_name();
    if (iname == nullptr) DAX_INTERNAL_ERROR("iname", DAX_RBKI_SOURCE);
    const auto* option = ZAL_DERIVED_OPTION<7, 8>::get_single_option(iname, 242, true);
    return option != nullptr ? option->get_time_value().convert_to_vrl_delay() : 0;
}

// ---- compensation -----------------------------------------------------------------------------

void update_korvel_pll_timing_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* pll, int corner)
{
    // Read on each call and not kept in DAX_RBKI_SWITCHES, so a change takes effect without
    // dax_korvel_reload_iopll_switches.
    if (cfg_is_on("a2t_disable_update_korvel_iopll_timing", false)) {
        dax_debug_printf("DAX_ROZ_BUILDER_KORVEL::update_korvel_pll_timing_for_atom bypassed");
        return;
    }
    if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom != 0", DAX_RBKI_SOURCE);
    const DAX_RBKI_SWITCHES& sw = dax_rbki_switches();
    if (sw.dump_netlist) builder->dump_netlist("iopll_before_compensation.koj%i.", pll->get_id(), corner);
    // An unreadable source counts as 0 and goes on. Source 2 leaves the PLL's timing as it is and
    // skips the node marks set at the end as well.
    const int m_source = dax_rbki_enum_or(pll, 20167, 0);
    if (m_source == 2) return;

    ROZ_NODE* vcoph = dax_rbki_pll_node(builder, pll, "vcoph[0]");
    ROZ_NODE* fb_clkout = dax_rbki_pll_node(builder, pll, "fb_clkout");
    ROZ_NODE* pllmout = dax_rbki_pll_node(builder, pll, "pllmout");
    ROZ_NODE* vco_fbclk = dax_rbki_pll_node(builder, pll, "vco_fbclk");
    ROZ_NODE* vco_refclk = dax_rbki_pll_node(builder, pll, "vco_refclk");
    ROZ_NODE* vctrl = dax_rbki_pll_node(builder, pll, "vctrl");
    const DAX_KORVEL_IOPLL_EXPERT expert(pll);
    const int mode = dax_rbki_enum_or(pll, 8568, 0);
    ROZ_NETLIST* netlist = builder->get_netlist();
    // Delays are read with the internal corner number but written through set_edge_delays with the
    // caller's corner, so the two must not be mixed up.
    const int internal = builder->get_internal_corner(static_cast<std::size_t>(corner));

    DAX_TRANSITION_DELAYS d;
    // Mode 3 builds the delay from three parts: the path on the input side, the path on the output
    // side and the board between them. Other modes measure the one feedback path inside the
    // netlist.
    if (mode == 3) {
        const std::vector<ROZ_EDGE*> in_path =
            roz_trace_edge_path_dir(1000, netlist, vctrl, vco_fbclk, 0x1, 0, false, true);
        if (in_path.empty()) DAX_INTERNAL_ERROR("!fb_in_edges.empty()", DAX_RBKI_SOURCE);
        const DAX_TRANSITION_DELAYS d1 = dax_korvel_sum_delays_on_path(in_path, internal, nullptr);
        if (sw.dump_paths) {
            dax_rbki_stars(81);
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : Input Pin to IOPLL");
            dax_korvel_dump_delays_on_path(in_path, internal);
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : End");
            dax_rbki_stars(81);
        }
        const std::vector<ROZ_EDGE*> out_path =
            roz_trace_edge_path_dir(15, netlist, vcoph, pllmout, 0x2, 1, true, true);
        if (out_path.empty()) DAX_INTERNAL_ERROR("!extclk_fanout_edges.empty()", DAX_RBKI_SOURCE);
        const DAX_TRANSITION_DELAYS d2 = dax_korvel_sum_delays_on_path(out_path, internal, nullptr);
        if (sw.dump_paths) {
            dax_rbki_stars(82);
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : IOPLL to Output Pin");
            dax_korvel_dump_delays_on_path(out_path, internal);
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : End");
            dax_rbki_stars(82);
        }
        d = dax_combine_arc_delays_in_series(d2, d1);
        // The board delay comes in ps and the path delays are in seconds, hence the factor: 250 ps
        // becomes 2.5e-10.
        const float board = static_cast<float>(dax_korvel_zdb_board_delay_ps(pll)) * 1e-12f;
        if (sw.dump_paths) {
            dax_debug_printf("IOPLL Compensation delay calculation : External compensation : Board Delay");
            dax_debug_printf("Board : %e", static_cast<double>(board));
        }
        // The marker for an absent transition has to stay intact, since adding to it could make it
        // pass for a real delay in the steps below.
        for (int k = 0; k < 8; ++k)
            if (DAX_TRANSITION_DELAYS::is_legal(d[k])) d[k] += board;
    } else {
        // With either node missing there is nothing to trace, and the empty path leads to the
        // error further down, which names the PLL and its location.
        const std::vector<ROZ_EDGE*> path = vctrl != nullptr && vcoph != nullptr
                                                ? roz_trace_edge_path_fanin(1000, netlist, vctrl, vco_refclk, vcoph, true)
                                                : std::vector<ROZ_EDGE*>{};
        d = dax_korvel_sum_delays_on_path(path, internal, nullptr);
        if (sw.dump_paths) {
            dax_rbki_stars(52);
            dax_debug_printf("IOPLL Compensation delay calculation : Feedback path");
            dax_korvel_dump_delays_on_path(path, internal);
            dax_debug_printf("IOPLL Compensation delay calculation : End");
            dax_rbki_stars(52);
        }
        if (path.empty()) {
            int chip = 0;
            const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(pll, chip);
            if (!instance) DAX_INTERNAL_ERROR("instance", DAX_RBKI_SOURCE);
            const std::string location = instance->get_path_str("/");
            char text[1024];
            std::snprintf(text, sizeof text,
                          "Unable to find the feedback loop to calculate the compensation delay for PLL %s (atom id %i) (loc %s)",
                          pll->get_string_hpath().c_str(), pll->get_id(), location.c_str());
            DAX_INTERNAL_ERROR(text, DAX_RBKI_SOURCE);
        }
    }

    // The adjustment is in ps and counts for family code 45 alone; elsewhere the offset is zero.
    const float offset =
        builder->get_family_code() == 45 ? static_cast<float>(builder->get_compensation_adjustment_ps()) * 1e-12f : 0.0f;
    // Compensation is the offset minus the measured delay, and the two halves of four change
    // places because negation reverses their order. With a zero offset, 1.0 ns in d[0] and 1.4 ns
    // in d[4] give -1.4 ns in comp[0] and -1.0 ns in comp[4], so the smaller value is still in the
    // first half.
    DAX_TRANSITION_DELAYS comp;
    // A transition the measured path lacks stays absent.
    for (int k = 0; k < 4; ++k) {
        comp[k] = DAX_TRANSITION_DELAYS::is_legal(d[4 + k]) ? offset - d[4 + k] : DAX_ILLEGAL_DELAY;
        comp[4 + k] = DAX_TRANSITION_DELAYS::is_legal(d[k]) ? offset - d[k] : DAX_ILLEGAL_DELAY;
    }
    builder->set_edge_delays(vctrl, vcoph, comp, corner);
    // Sets the same bit 0 that dax_rbkh_break uses on transceiver edges, and does so after the
    // feedback path has been traced and summed.
    if (fb_clkout != nullptr && vco_fbclk != nullptr) {
        ROZ_EDGE* loop = fb_clkout->fanout_edges_find_edge_with_destination(vco_fbclk);
        if (loop != nullptr) loop->set_flags(loop->get_flags() | 1u);
    }

    // These two modes compensate a chosen output on top of the loop: the output's path gets its
    // delays rewritten, and the edge from vctrl to vcoph is set a second time.
    if (sw.normal_compensation && (mode == 7 || mode == 8)) {
        if (m_source != 3)
            DAX_INTERNAL_ERROR("pll_m_counter_source_mode == KRB_IOPLL_M_CNT_IN_SRC_C_M_CNT_IN_SRC_FBCLK_MCNT",
                               DAX_RBKI_SOURCE);
        // One index serves twice: it picks the output of type 4541 and, as that type maps index n
        // to counter n, also the C counter used below.
        const int k = dax_rbki_int(pll, 505);
        KRB_ATOM_OTERM* outclk = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541), static_cast<unsigned>(k));
        ROZ_NODE* outclk_node = outclk != nullptr ? netlist->get_node_for_oterm(outclk) : nullptr;
        if (outclk_node == nullptr)
            DAX_INTERNAL_ERROR("Could not find ROZ node for outclk for KZ IOPLL compensation", DAX_RBKI_SOURCE);
        const ROZ_NETLIST::BCM_NODE_PAIRS tops = netlist->get_output_bcm_nodes(outclk_node);
        // More than one pair, or none, would leave it open which node the path should start from.
        if (tops.size() != 1) DAX_INTERNAL_ERROR("Found more than one fanout in KZ IOPLL compensation", DAX_RBKI_SOURCE);
        ROZ_NODE* top = tops[0].first;
        if (top == nullptr)
            DAX_INTERNAL_ERROR("Could not find top-level ROZ node for outclk for KZ IOPLL compensation", DAX_RBKI_SOURCE);
        const std::vector<ROZ_EDGE*> q = roz_trace_edge_path_b(1000, netlist, top, vcoph, false, true);
        if (q.empty()) DAX_INTERNAL_ERROR("Could not find path for outclk for KZ IOPLL compensation", DAX_RBKI_SOURCE);
        for (ROZ_EDGE* edge : q) {
            DAX_TRANSITION_DELAYS e = dax_roz_edge_delays(edge, internal);
            // Entries 0 to 3 trade places with 4 to 7 on each edge of the path, so what was used
            // for one half now counts for the other.
            for (int t = 0; t < 4; ++t) std::swap(e[t], e[4 + t]);
            builder->set_edge_delays(edge->get_src_node(), edge->get_dst_node(), e, corner);
        }
        ROZ_EDGE* last = q.back();
        DAX_TRANSITION_DELAYS trunk;
        float a[2] = {0.0f, 0.0f};
        float b[2] = {0.0f, 0.0f};
        dax_korvel_cpa_trunk_delays(builder, outclk, trunk, a, b, corner);
        // The loop has written the last edge too, so this second write must come after it. The
        // trunk figures are applied only when remove_common is on.
        DAX_TRANSITION_DELAYS e = dax_roz_edge_delays(last, internal);
        if (sw.remove_common) dax_korvel_remove_common_clock_pessimism(e, trunk, a, b, false);
        builder->set_edge_delays(last->get_src_node(), last->get_dst_node(), e, corner);
        const int period = expert.get_vco_period().convert_to_vrl_delay();
        // Starting with 3LL keeps the product in long long. A period of 1000 ps and a counter of 4
        // give 12000 ps, so a compensation of -1.4 ns becomes -13.4 ns.
        const long long x = 3LL * period * expert.get_c_counter(k);
        for (int t = 0; t < 8; ++t) {
            // Transitions already absent stay so, and an illegal period makes the remaining ones
            // absent too, since no shift can be worked out from it.
            if (!DAX_TRANSITION_DELAYS::is_legal(comp[t])) continue;
            comp[t] = period == ROZ_ILLEGAL_DELAY ? DAX_ILLEGAL_DELAY : comp[t] - static_cast<float>(x) * 1e-12f;
        }
        builder->set_edge_delays(vctrl, vcoph, comp, corner);
    }

    if (vcoph != nullptr) vcoph->set_flags(vcoph->get_flags() | DAX_RBKI_VCO_RATE);
    const KRB_ATOM_OTERM* vco_out = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4350), 0);
    if (dax_oterm_is_connected(vco_out)) {
        ROZ_NODE* node = netlist->get_node_for_oterm(vco_out);
        if (node != nullptr) node->set_flags(node->get_flags() | DAX_RBKI_VCO_RATE);
    }
    // A C counter of 1 passes the VCO clock undivided, so such outputs get the same mark as vcoph.
    // The type test stands before get_output_c_counter, which raises an error for other types.
    for (const KRB_ATOM_OTERM* oterm : pll->oterms()) {
        if (!dax_oterm_is_connected(oterm)) continue;
        const int usage = dax_rbki_usage(oterm);
        if (usage == 12629) DAX_INTERNAL_ERROR("Need to support IOPLL C-counter EXTCLK", DAX_RBKI_SOURCE);
        if (!dax_rbki_is_clock_output_type(usage) || expert.get_output_c_counter(oterm) != 1) continue;
        ROZ_NODE* node = netlist->get_node_for_oterm(oterm);
        if (node != nullptr) node->set_flags(node->get_flags() | DAX_RBKI_VCO_RATE);
    }
    if (sw.dump_netlist) builder->dump_netlist("iopll_after_compensation.koj%i.", pll->get_id(), corner);
}

// ---- jitter -------------------------------------------------------------------------------------

DAX_KORVEL_IOPLL_JITTER compute_iopll_jitter(DAX_ROZ_BUILDER_KORVEL* builder, const DAX_KORVEL_PLL_EXPERT& expert)
{
    // The period in ps turns into MHz: 1000 ps gives 1000.
    const double f = 1e6 / static_cast<double>(expert.get_vco_period().convert_to_vrl_delay());
    int low = 5468;
    int high = 5468;
    double x0 = 600;
    double x1 = 600;
    // The tests run from the top down, so the first match is the band that holds f. A value of
    // 1000 takes keys 5469 and 5470 with ends 933 and 1250. From 1600 up, and below 600, both keys
    // are equal and so are both ends, which leaves no range to interpolate over.
    if (f >= 1600) low = high = 5472, x0 = x1 = 1600;
    else if (f >= 1440) low = 5471, high = 5472, x0 = 1440, x1 = 1600;
    else if (f >= 1250) low = 5470, high = 5471, x0 = 1250, x1 = 1440;
    else if (f >= 933) low = 5469, high = 5470, x0 = 933, x1 = 1250;
    else if (f >= 600) low = 5468, high = 5469, x0 = 600, x1 = 933;
    const int bandwidth = expert.get_bandwidth_mode();
    const int bw_key = bandwidth == 2 ? 5473 : bandwidth == 1 ? 5474 : 5475;
    char offset_name[32];
    // Multipliers below 2 share the entry for 2: an M counter of 1 looks up OFFSET2, one of 16
    // looks up OFFSET16.
    std::snprintf(offset_name, sizeof offset_name, "OFFSET%d", std::max(expert.get_m_counter(), 2));
    const ZEB_MICRO_TNODES_ENUM offset = zeb_get_zeb_micro_tnodes_enum_by_string(offset_name);
    ZEB_DAG_NODE* root = builder->get_micro_tnodes_dag();
    if (root == nullptr) DAX_INTERNAL_ERROR("m_micro_tnodes_dag != NULL", DAX_RBKI_SOURCE);
    const ZEB_MICRO_TNODES_ENUM pll_key = dax_rbki_key(expert.get_micro_tnode_block());
    ZEB_DAG_NODE* min_range = root->move_to_node(4, pll_key, dax_rbki_key(low), dax_rbki_key(bw_key), offset);
    ZEB_DAG_NODE* max_range = root->move_to_node(4, pll_key, dax_rbki_key(high), dax_rbki_key(bw_key), offset);
    const ZEB_MICRO_TNODES_ENUM lfd = dax_rbki_key(3262);
    const ZEB_MICRO_TNODES_ENUM hfr = dax_rbki_key(3259);
    const ZEB_MICRO_TNODES_ENUM spe = dax_rbki_key(3248);
    if (!min_range->data_exists(1, lfd))
        DAX_INTERNAL_ERROR("min_range_tnodes->data_exists(1, ZEB_MICRO_TNODES_LFD)", DAX_RBKI_SOURCE);
    double lfd_value = min_range->get_data(1, lfd);
    if (x0 != x1) lfd_value = dax_korvel_interpolate(f, x0, x1, lfd_value, max_range->get_data(1, lfd));
    if (!min_range->data_exists(1, hfr))
        DAX_INTERNAL_ERROR("min_range_tnodes->data_exists(1, ZEB_MICRO_TNODES_HFR)", DAX_RBKI_SOURCE);
    const double hfr_low = min_range->get_data(1, hfr);
    // Outside the bands the low value goes in at both ends, and max_range is not read.
    const double hfr_value = dax_korvel_interpolate(f, x0, x1, hfr_low, x0 != x1 ? max_range->get_data(1, hfr) : hfr_low);
    if (!min_range->data_exists(1, spe))
        DAX_INTERNAL_ERROR("min_range_tnodes->data_exists(1, ZEB_MICRO_TNODES_SPE)", DAX_RBKI_SOURCE);
    // Taken from the lower end of the band without interpolation, so 1249 MHz still uses the entry
    // for 933.
    const double spe_value = min_range->get_data(1, spe);
    DAX_KORVEL_IOPLL_JITTER jitter;
    jitter.m_spe = dax_rbki_float_ps(spe_value);
    jitter.m_hfr = dax_rbki_float_ps(hfr_value);
    jitter.m_lfd = dax_rbki_float_ps(lfd_value);
    return jitter;
}

void add_iopll_jitter(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* pll, const DAX_KORVEL_IOPLL_EXPERT& expert)
{
    // compute_iopll_jitter raises an error when there is no DAG, so it has to be built first.
    builder->ensure_micro_tnodes_dag();
    const DAX_RBKI_SWITCHES& sw = dax_rbki_switches();
    const DAX_KORVEL_IOPLL_JITTER j = compute_iopll_jitter(builder, expert);
    ROZ_NETLIST* netlist = builder->get_netlist();
    // Settled before the inputs are visited, because the extra reference jitter is added only for
    // a PLL whose clock outputs are in use.
    bool outputs_used = false;
    for (const KRB_ATOM_OTERM* oterm : pll->oterms())
        if (dax_oterm_is_connected(oterm) && dax_rbki_is_clock_output_type(dax_rbki_usage(oterm))) outputs_used = true;
    // Turns false at the first input that is not dedicated and stays so. Inputs without a timing
    // node are skipped before the test, and with the switch off the test is not made, so it stays
    // true.
    bool all_dedicated = true;
    for (const KRB_ATOM_ITERM* iterm : pll->iterms()) {
        if (!iterm->is_connected() || !expert.is_pll_refclk_input(iterm)) continue;
        const ROZ_NODE* node = netlist->get_node_for_iterm(iterm);
        if (node == nullptr) {
            dax_rbki_missing_node_warning();
            continue;
        }
        dax_rbki_insert_jitter(builder, node, 2, 4, j.m_lfd);
        int spe = j.m_spe;
        if (sw.non_dedicated_jitter) {
            const bool dedicated = dax_rbki_dedicated_refclk(iterm);
            all_dedicated = all_dedicated && dedicated;
            if (!dedicated && outputs_used) {
                dax_debug_printf("PLL Atom %s is not using a dedicated reference clock", pll->get_string_hpath().c_str());
                // Doubled because dax_rbki_insert_jitter halves the total: with 50 ps, an m_spe of
                // 20 becomes 120 and is stored as 60 and -60.
                spe += 2 * sw.non_dedicated_ps;
            }
        }
        dax_rbki_insert_jitter(builder, node, 2, 4, spe);
    }
    int h = j.m_hfr;
    // The outputs take the amount once, not doubled: an m_hfr of 30 with 50 ps becomes 80, stored
    // as 40 and -40. One input that is not dedicated is enough to raise every output.
    if (sw.non_dedicated_jitter && !all_dedicated) h += sw.non_dedicated_ps;
    for (const KRB_ATOM_OTERM* oterm : pll->oterms()) {
        if (!dax_oterm_is_connected(oterm) || !dax_rbki_is_clock_output_type(dax_rbki_usage(oterm))) continue;
        const ROZ_NODE* node = netlist->get_node_for_oterm(oterm);
        if (node == nullptr) dax_rbki_missing_node_warning();
        else dax_rbki_insert_jitter(builder, node, 1, 3, h);
    }
}

void add_tile_ctrl_jitter(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* tc)
{
    std::vector<const KRB_ATOM_OTERM*> outputs;
    // Connected outputs are gathered first, so that a tile control without any returns before the
    // DAG is built or a PLL is looked for.
    for (unsigned index = 0; index < 2; ++index) {
        const KRB_ATOM_OTERM* oterm = tc->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), index);
        if (dax_oterm_is_connected(oterm)) outputs.push_back(oterm);
    }
    if (outputs.empty()) return;
    builder->ensure_micro_tnodes_dag();
    const KRB_ATOM_NODE* pll = nullptr;
    // The atom type decides which input leads back to the PLL. Either way an input that is missing
    // or undriven is an error, as the jitter is computed from the PLL's attributes.
    if (static_cast<int>(tc->get_atom_type()) == 825) {
        const KRB_ATOM_ITERM* in = tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10672), 0);
        const KRB_ATOM_OTERM* source = in != nullptr ? krb_hier_get_source_oterm(in) : nullptr;
        if (source == nullptr) DAX_INTERNAL_ERROR("pll_atom", DAX_RBKI_SOURCE);
        pll = source->get_node();
    } else {
        const KRB_ATOM_ITERM* in = tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10680), 0);
        if (in == nullptr) DAX_INTERNAL_ERROR("vco_in_iterm", DAX_RBKI_SOURCE);
        const KRB_ATOM_OTERM* source = krb_hier_get_source_oterm(in);
        if (source == nullptr) DAX_INTERNAL_ERROR("vcoph_oterm", DAX_RBKI_SOURCE);
        pll = source->get_node();
    }
    if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom", DAX_RBKI_SOURCE);
    const DAX_KORVEL_IOPLL_EXPERT expert(pll);
    const DAX_KORVEL_IOPLL_JITTER j = compute_iopll_jitter(builder, expert);
    // Only the m_hfr part goes on these outputs; the extra amount for a reference that is not
    // dedicated is not applied here.
    for (const KRB_ATOM_OTERM* oterm : outputs) {
        const ROZ_NODE* node = builder->get_netlist()->get_node_for_oterm(oterm);
        if (node == nullptr) dax_rbki_missing_node_warning();
        else dax_rbki_insert_jitter(builder, node, 1, 3, j.m_hfr);
    }
}

// Rereads the configuration into the shared object; the bypass switch of
// update_korvel_pll_timing_for_atom is outside it.
void dax_korvel_reload_iopll_switches() { dax_rbki_switches() = DAX_RBKI_SWITCHES{}; }
