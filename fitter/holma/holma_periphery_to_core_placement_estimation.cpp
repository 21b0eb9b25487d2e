// Slack estimation of periphery/core transfers before their core registers
// are placed: average clock delays from the slow-corner model, annotated on
// the clock inputs so that a timing analysis can run, then one setup or
// hold analysis whose slacks become the transfers' records.
#include "fitter/holma/holma_periphery_to_core_placement.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_env_clock_delay.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_gou_data/gou_timing_model.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr const char* HP2C_ESTIMATION_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
// Compared with an atom's default element in hp2c_is_unplaced_core_register;
// annotate_core_clock_delay_on_roz_netlist does not use it.
constexpr int HP2C_ELEMENT_FF = 643;

// Seconds to whole ps: widened to double, times 1e12, truncated.
int hp2c_seconds_to_ps(float seconds)
{
    const double ps = static_cast<double>(seconds) * 1e12;
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined. NaN, infinities and magnitudes of 2147483647 ps or more give 0, so 0.003 s (3e9
    // ps) becomes 0.
    if (!std::isfinite(ps) || std::fabs(ps) >= 2147483647.0) return 0;
    // The cast drops the fraction toward zero: 1.2345e-10 s is 123.45 ps and gives 123.
    return static_cast<int>(ps);
}

// A location element of 0 stands for "no location yet" throughout this code. The default element
// narrows the match further, so an unplaced atom of another kind is not taken for a core register.
bool hp2c_is_unplaced_core_register(const KRB_ATOM_NODE* atom)
{
    return atom->get_location_element() == 0 && atom->get_default_dev_element() == HP2C_ELEMENT_FF;
}

// Everything but SETUP maps to "min". That is harmless in compute_slack_window, which rejects
// other analyses before it asks for the name, and the name goes only into debug text.
const char* hp2c_analysis_name(HOLMA_P2C_ANALYSIS analysis)
{
    return analysis == HOLMA_P2C_ANALYSIS::SETUP ? "max" : "min";
}

} // namespace

// Fills the two maps that annotate_core_clock_delay_on_roz_netlist looks up by global type, so it
// has to run first; with empty maps no clock input would be annotated. Entry 1 of each path's
// arrays supplies the maximum and entry 3 the minimum. A later path with the same type replaces
// the earlier one.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::compute_clock_average_delays()
{
    if (m_default_timing_model == nullptr) HOLMA_INTERNAL_ERROR("m_default_timing_model", HP2C_ESTIMATION_SOURCE);
    for (const GANDE_CLOCK_PATH_DELAY& path : gande_clock_path_delays(*m_default_timing_model)) {
        HOLMA_P2C_CLOCK_AVERAGE_DELAY max_delay, min_delay;
        max_delay.periphery = hp2c_seconds_to_ps(path.periphery[1]);
        max_delay.core = hp2c_seconds_to_ps(path.core[1]);
        min_delay.periphery = hp2c_seconds_to_ps(path.periphery[3]);
        min_delay.core = hp2c_seconds_to_ps(path.core[3]);
        m_clock_max_average_delays[path.type] = max_delay;
        m_clock_min_average_delays[path.type] = min_delay;
        if (m_verbose) {
            holma_debug_printf("%s average delay for core is %d %d", path.name, max_delay.core, min_delay.core);
            holma_debug_printf("%s average delay for periphery is %d %d", path.name, max_delay.periphery,
                               min_delay.periphery);
        }
    }
}

// Visits every input driven by a global signal and writes that signal's average delays onto the
// connection, so that the next timing analysis sees a clock arrival at registers without a
// location. It must therefore be called before compute_slack_window for the same analysis.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::annotate_core_clock_delay_on_roz_netlist(HOLMA_P2C_ANALYSIS analysis)
{
    GEN_PROFILER bin("HOLMA",
                     "Periphery Core Transfer Optimization - Slack Estimation - annotate_core_clock_delay_on_roz_netlist",
                     "VPR - Other");
    // Connections are addressed below by atom, port type and literal index, which only means
    // something while the timing utility matches the atom netlist.
    if (!m_env->muv_utility_reflects_atom_netlist_exactly())
        HOLMA_INTERNAL_ERROR("m_env->muv_utility_reflects_atom_netlist_exactly()", HP2C_ESTIMATION_SOURCE);
    if (m_muv_utility == nullptr) HOLMA_INTERNAL_ERROR("m_muv_utility", HP2C_ESTIMATION_SOURCE);
    if (m_atom_netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm->is_vcc_or_gnd() || !iterm->is_global()) continue;
            const int type = static_cast<int>(iterm->get_global());
            if (m_verbose) holma_debug_printf("global type is %d", type);
            const auto min_found = m_clock_min_average_delays.find(type);
            const auto max_found = m_clock_max_average_delays.find(type);
            // Both maps need an entry for the type; a global signal that the timing model gave no
            // average for is left unannotated.
            if (min_found == m_clock_min_average_delays.end() || max_found == m_clock_max_average_delays.end()) continue;
            // Only a flip-flop without a location takes the core delay. All other atoms, including
            // flip-flops that already have a location, take the periphery delay.
            const bool core = atom->is_ff() && atom->get_location_element() == 0;
            int min_delay = core ? min_found->second.core : min_found->second.periphery;
            int max_delay = core ? max_found->second.core : max_found->second.periphery;
            // Scaling applies only to hold with two corners. Setup, and hold with one corner, use
            // the averages as they were stored.
            if (analysis == HOLMA_P2C_ANALYSIS::HOLD && m_use_two_corners) {
                min_delay = holma_p2c_scaled_hold_delay(min_delay, m_hold_factors.global_min);
                max_delay = holma_p2c_scaled_hold_delay(max_delay, m_hold_factors.global_max);
            } else if (analysis != HOLMA_P2C_ANALYSIS::SETUP && analysis != HOLMA_P2C_ANALYSIS::HOLD) {
                HOLMA_INTERNAL_ERROR("ta_type == HOLD", HP2C_ESTIMATION_SOURCE);
            }
            if (m_verbose)
                holma_debug_printf("annotating %d(min) %d(max) back to the core clock iterm edge", min_delay, max_delay);
            // The maximum is passed before the minimum, the reverse of the order in the debug line
            // above.
            m_muv_utility->annotate_delays_of_connection(atom, iterm->get_port_type(),
                                                         static_cast<unsigned short>(iterm->get_literal_index()),
                                                         max_delay, min_delay);
        }
    }
}

// Runs one analysis, then reads slacks back for each unplaced core register on a global clock: at
// its data input for a transfer from the periphery, and at its single placed load for a transfer
// to the periphery. Records are keyed by (source id, destination id) in both directions.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::compute_slack_window(HOLMA_P2C_ANALYSIS analysis)
{
    GEN_PROFILER bin("HOLMA", "Periphery Core Transfer Optimization - Slack Estimation - compute_slack_window",
                     "VPR - Other");
    if (m_muv_utility == nullptr) HOLMA_INTERNAL_ERROR("m_muv_utility", HP2C_ESTIMATION_SOURCE);
    if (analysis == HOLMA_P2C_ANALYSIS::SETUP) {
        if (m_verbose) holma_debug_printf("max timing analysis");
        m_muv_utility->perform_timing_analysis(false);
    } else if (analysis == HOLMA_P2C_ANALYSIS::HOLD) {
        if (m_verbose) holma_debug_printf("min timing analysis");
        m_muv_utility->perform_min_timing_analysis();
    } else {
        HOLMA_INTERNAL_ERROR("Unsupported Timing Analysis type when running timing analysis", HP2C_ESTIMATION_SOURCE);
    }
    const char* name = hp2c_analysis_name(analysis);
    if (m_atom_netlist != nullptr) {
        for (const KRB_ATOM_NODE* reg : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (!hp2c_is_unplaced_core_register(reg)) continue;
            const KRB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_CLK);
            // Delays were annotated on global inputs only, so a register clocked in another way
            // has no estimated clock arrival and is skipped.
            if (clock == nullptr || clock->is_vcc_or_gnd() || !clock->is_global()) continue;
            const KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
            if (data != nullptr && !data->is_vcc_or_gnd()) {
                const KRB_ATOM_OTERM* source_term = data->get_source(KRB_TRAVERSE::HIERARCHICAL);
                const KRB_ATOM_NODE* source = source_term != nullptr ? source_term->get_node() : nullptr;
                // A source with a location is taken as the periphery end. A register fed by
                // another unplaced atom gets no P2C record, but its output is still examined
                // below.
                if (source != nullptr && source->get_location_element() != 0) {
                    const int slack = m_muv_utility->get_slack_of_connection(
                        reg, data->get_port_type(), static_cast<unsigned short>(data->get_literal_index()));
                    if (m_verbose)
                        holma_debug_printf("src_gid is %d and dst_gid is %d for %d", source->get_id(), reg->get_id(),
                                           static_cast<int>(analysis));
                    if (m_slacks.record(HOLMA_P2C_DIRECTION::P2C, analysis, {source->get_id(), reg->get_id()}, slack)) {
                        if (m_verbose)
                            holma_debug_printf("the p2c %s slack is %dps on core ff %s", name, slack,
                                               reg->get_string_hpath().c_str());
                    } else {
                        if (m_verbose) holma_debug_printf("slack is above 1000");
                        // When the slack is not recorded, the register is finished here and its
                        // output side is not looked at.
                        continue;
                    }
                }
            }
            const KRB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_REG_OUT);
            if (q == nullptr) continue;
            const KRB_ATOM_ITERM* only = nullptr;
            int placed = 0;
            for (const KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                // Two placed loads already decide the outcome, so the rest of the fanout need not
                // be walked.
                if (placed >= 2) break;
                if (load->get_node() != nullptr && load->get_node()->get_location_element() != 0) {
                    ++placed;
                    only = load;
                }
            }
            // Only a register with exactly one placed load makes a C2P record. With loads placed,
            // unplaced, placed the count reaches 2 and nothing is recorded; with one placed load
            // among several unplaced ones, that load is used.
            if (placed != 1) continue;
            const KRB_ATOM_NODE* destination = only->get_node();
            // The slack is read at the load's input, since the connection belongs to its receiving
            // end; the register is the source here.
            const int slack = m_muv_utility->get_slack_of_connection(
                destination, only->get_port_type(), static_cast<unsigned short>(only->get_literal_index()));
            if (m_slacks.record(HOLMA_P2C_DIRECTION::C2P, analysis, {reg->get_id(), destination->get_id()}, slack) &&
                m_verbose)
                holma_debug_printf("the c2p %s slack is %dps on core ff %s", name, slack, reg->get_string_hpath().c_str());
        }
    }
    if (m_verbose) m_slacks.print_general_windows();
}
