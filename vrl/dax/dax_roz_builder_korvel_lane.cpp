// KORVEL I/O 12-lane block: the programmed output phase of each lane output
// over the earliest one, on the input edges of the output buffers it feeds,
// and the programmed DQS strobe delay on the strobe registers' edges.
#include "vrl/dax/dax_roz_builder_korvel.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "h/vek_bool_vector.h"
#include "kfm_big/big_time.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace {

constexpr const char* DAX_RBKL_SOURCE = "vrl/dax/dax_roz_builder_korvel";

// Constructing an object is what reads the configuration, so a fresh one carries the values in
// force at that moment.
struct DAX_RBKL_SWITCHES {
    bool disabled = cfg_is_on("a2t_disable_korvel_io12lane_compensation", false);
    bool dump = cfg_is_on("a2t_output_roz_netlist_io12lane_compensation", false);
};

// The static is built on the first call and kept, so later configuration changes go unseen until
// dax_korvel_reload_lane_switches assigns over it through this reference.
DAX_RBKL_SWITCHES& dax_rbkl_switches()
{
    static DAX_RBKL_SWITCHES switches;
    return switches;
}

// The low 32 bits of a bit-vector attribute.
bool dax_rbkl_bits(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, int id, std::uint32_t& value)
{
    VEK_BOOL_VECTOR bits;
    // On failure value keeps its old content, so callers must test the result first.
    if (!lof->get_bitvec_data(atom, static_cast<LOF_BITVEC_DATA_ENUM>(id), &bits)) return false;
    value = 0;
    // Element 0 is the lowest bit: a vector of 1, 0, 1 gives 5. Elements past the 32nd are
    // dropped, because shifting a 32-bit value that far is undefined.
    for (std::size_t i = 0; i < bits.size() && i < 32; ++i)
        if (bits[i]) value |= std::uint32_t{1} << i;
    return true;
}

// The fan-in edges of a node that the lane delays go on.
std::vector<ROZ_EDGE*> dax_rbkl_data_fanin(const ROZ_NODE* node)
{
    std::vector<ROZ_EDGE*> edges;
    // A register-like node yields only edges of fan-in type 2. For other nodes the test below
    // accepts every edge, whatever its fan-in type.
    const int type = node->is_register_like() ? 2 : 3;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (type == 3 || edge->get_fanin_type() == type) edges.push_back(edge);
    return edges;
}

} // namespace

// Gathers what the whole lane shares (phase settings, their minimum, the VCO period), then walks
// the lane's nodes once to add delays for one corner. Output delays land on the buffers' cells, so
// those must already be in the netlist.
void update_korvel_io12lane_timing_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* lane, int corner)
{
    const DAX_RBKL_SWITCHES& sw = dax_rbkl_switches();
    if (sw.disabled) {
        dax_debug_printf("a2t_disable_korvel_io12lane_compensation bypassed");
        return;
    }
    if (lane == nullptr) DAX_INTERNAL_ERROR("lane_atom != 0", DAX_RBKL_SOURCE);
    if (sw.dump) builder->dump_netlist("lane_before_compensation.koj%i.", lane->get_id(), corner);
    ROZ_NETLIST* netlist = builder->get_netlist();
    if (!netlist->has_cell_for_atom(lane->get_id())) DAX_INTERNAL_ERROR("cell != 0", DAX_RBKL_SOURCE);
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) DAX_INTERNAL_ERROR("iface != NULL", DAX_RBKL_SOURCE);
    const int internal = builder->get_internal_corner(static_cast<std::size_t>(corner));

    // Phase settings of the connected outputs.
    std::uint32_t phase[12] = {};
    bool used[12] = {};
    // With no output connected this keeps its start value, but then no entry of used is set and it
    // is never subtracted.
    std::uint32_t p_min = UINT32_MAX;
    for (unsigned k = 0; k < 12; ++k) {
        const KRB_ATOM_OTERM* out = lane->get_output_term_by_type(DB_PORT_OUT, k);
        if (!dax_oterm_is_connected(out)) continue;
        // The attribute ids run in step with the output index, from 16787 for output 0 to 16798
        // for output 11.
        if (!dax_rbkl_bits(lof, lane, 16787 + static_cast<int>(k), phase[k]))
            DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for output phase", DAX_RBKL_SOURCE);
        // Only 13 bits count, 0 to 8191. Masking before the minimum is taken keeps higher bits
        // from changing which output is earliest.
        phase[k] &= 0x1fffu;
        used[k] = true;
        p_min = std::min(p_min, phase[k]);
    }

    // The VCO period of the PLL behind the PHY clock.
    const KRB_ATOM_ITERM* phy_clk = lane->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(7406), 0);
    if (!krb_is_connected(phy_clk, KRB_TRAVERSE::HIERARCHICAL))
        DAX_INTERNAL_ERROR("a2t_is_connected(phy_clk_phs_iterm)", DAX_RBKL_SOURCE);
    const KRB_ATOM_OTERM* phy_source = krb_hier_get_source_oterm(phy_clk);
    // Second of two hops: the atom driving the lane's clock has its own input traced back to the
    // PLL that holds the period.
    const KRB_ATOM_ITERM* vco_in =
        phy_source != nullptr ? phy_source->get_node()->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10680), 0)
                              : nullptr;
    if (!krb_is_connected(vco_in, KRB_TRAVERSE::HIERARCHICAL))
        DAX_INTERNAL_ERROR("a2t_is_connected(pll_vco_in_iterm)", DAX_RBKL_SOURCE);
    const KRB_ATOM_NODE* pll = krb_hier_get_source_oterm(vco_in)->get_node();
    BIG_TIME period;
    if (!lof->get_time_data(pll, static_cast<LOF_TIME_DATA_ENUM>(82), &period))
        DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for VCO_FREQUENCY", DAX_RBKL_SOURCE);
    const int t = period.convert_to_vrl_delay();
    // A period of 0, or one so long that the frequency in whole MHz is 0,
    // would divide by zero below.
    if (t <= 0 || t > 1000000) {
        DAX_INTERNAL_ERROR("VCO period of " + std::to_string(t) + " ps for the PLL of lane " + lane->get_string_hpath() +
                               " (atom id " + std::to_string(lane->get_id()) + ")",
                           DAX_RBKL_SOURCE);
    }
    // The fraction is lost: 1500 ps gives 666 MHz. Output delays use this rounded frequency while
    // strobe delays use t directly, so they can differ slightly for the same share of a period.
    const int f = 1000000 / t;

    // Shared by all nodes and outputs in this call, so a buffer reached twice is delayed once,
    // with the phase of the output that got there first.
    std::unordered_set<int> handled(61);
    for (ROZ_NODE* node : netlist->get_cell_nodes(lane->get_id())) {
        if (node == nullptr || node->get_kind() == 2) continue;
        const std::string& name = node->get_string_name();
        // The register's name is not tied to an output number. The first match serves all
        // connected outputs, and later matches find those buffers already in handled.
        if (node->is_register_like() && name.find("~out_phy_reg") != std::string::npos &&
            name.find("~out_phy_reg__nff") == std::string::npos) {
            for (unsigned k = 0; k < 12; ++k) {
                if (!used[k]) continue;
                const KRB_ATOM_OTERM* out = lane->get_output_term_by_type(DB_PORT_OUT, k);
                const KRB_ATOM_ITERM* first = out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
                if (first == nullptr || !first->is_connected()) continue;
                KRB_ATOM_NODE* a = first->get_node();
                std::vector<KRB_ATOM_NODE*> buffers;
                // A pseudo-differential atom stands between the lane and its buffers, so the
                // search goes one step further and both legs get the same delay.
                if (a->is_pseudo_diff_out()) {
                    for (const DB_OUTPUT_PORT_TYPE type : {DB_BUFFER_OUT, DB_BUFFER_OUT_BAR}) {
                        const KRB_ATOM_OTERM* o = a->get_output_term_by_type(type, 0);
                        if (!dax_oterm_is_connected(o)) continue;
                        const KRB_ATOM_ITERM* next = o->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
                        if (next != nullptr && next->is_connected()) buffers.push_back(next->get_node());
                    }
                } else {
                    buffers.push_back(a);
                }
                for (KRB_ATOM_NODE* obuf : buffers) {
                    if (!handled.insert(obuf->get_id()).second) continue;
                    // One period is 128 phase steps. With t at 1500, settings of 64 and 128 give
                    // delays of 0 and 750: 1e6 / 666 is about 1501.5, times 64 / 128, truncated.
                    // The unsigned subtraction cannot wrap, as p_min is the minimum over the used
                    // outputs.
                    const int d = static_cast<int>(1e6 / f * static_cast<double>(phase[k] - p_min) / 128.0);
                    if (!netlist->has_cell_for_atom(obuf->get_id())) DAX_INTERNAL_ERROR("obuf_cell != 0", DAX_RBKL_SOURCE);
                    for (const KRB_ATOM_ITERM* iterm : obuf->iterms()) {
                        const ROZ_NODE* in = netlist->get_node_for_iterm(iterm);
                        if (in == nullptr) continue;
                        for (ROZ_EDGE* edge : dax_rbkl_data_fanin(in)) {
                            if (edge == nullptr) DAX_INTERNAL_ERROR("obuf_in_edge != 0", DAX_RBKL_SOURCE);
                            if (edge->get_src_node() == nullptr)
                                DAX_INTERNAL_ERROR("obuf_in_edge->get_src_node(m_netlist) != 0", DAX_RBKL_SOURCE);
                            builder->add_compensation_delay(edge, d, internal);
                            dax_debug_printf("Added lane output phase delay of_delay of %d to edge ID: %d", d,
                                             static_cast<int>(edge->get_id()));
                        }
                    }
                }
            }
            continue;
        }
        int setting_id = 0;
        // An id of 0 marks a node that is not a strobe register and is skipped.
        if (name.find("xio_dqs_custom/dqs_out_a") != std::string::npos) setting_id = 16782;
        else if (name.find("xio_dqs_custom/dqs_out_b") != std::string::npos) setting_id = 16783;
        if (setting_id == 0) continue;
        std::uint32_t setting = 0;
        if (!dax_rbkl_bits(lof, lane, setting_id, setting))
            DAX_INTERNAL_ERROR("Could not retrieve LOF parameter for DQS_LGC_PVT_INPUT_DELAY", DAX_RBKL_SOURCE);
        // Here 256 steps make a period: a setting of 100 at 1500 ps gives 150000 / 256, truncated
        // to 585. The 10-bit mask limits the delay to just under four periods.
        const int d = static_cast<int>(static_cast<long long>(setting & 0x3ffu) * t / 256);
        // Unlike the output phase, the strobe delay goes on fan-out edges, and each must end at a
        // register-like node.
        for (ROZ_EDGE* edge : node->get_fanout_edges()) {
            if (edge == nullptr) DAX_INTERNAL_ERROR("dqs_reg_edge != 0", DAX_RBKL_SOURCE);
            if (edge->get_dst_node() == nullptr)
                DAX_INTERNAL_ERROR("dqs_reg_edge->get_dst_node(m_netlist) != 0", DAX_RBKL_SOURCE);
            if (!edge->get_dst_node()->is_register_like())
                DAX_INTERNAL_ERROR("dqs_reg_edge->get_dst_node(m_netlist)->cast_to_reg() != 0", DAX_RBKL_SOURCE);
            builder->add_compensation_delay(edge, d, internal);
            dax_debug_printf("Added dqs_delay of %d to edge ID: %d", d, static_cast<int>(edge->get_id()));
        }
    }
    if (sw.dump) builder->dump_netlist("lane_after_compensation.koj%i.", lane->get_id(), corner);
}

void dax_korvel_reload_lane_switches() { dax_rbkl_switches() = DAX_RBKL_SWITCHES{}; }
