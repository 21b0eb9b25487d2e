// HOLMA_RESYN: the timing side of a resynthesis run. Interconnect delays
// onto every timing edge that feeds an atom input, from the delay
// estimation model between placed ends or from the table model; clock-edge
// delays (skews) saved, restored and zeroed around the remapping; timing
// analyses, retiming-aware (RACAD) where enabled, each optionally followed
// by the user's Tcl command.
#include "fitter/holma/holma_resyn.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "db_vig/vig_table_timing_model.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_cfg_ini/cfg_ini_switch.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Loads beyond which a LUT source counts as high fan-out.
constexpr int HOLMA_RESYN_HIGH_FANOUT = 16;
// The rotated-input answer that keeps the estimator's own port.
constexpr int HOLMA_RESYN_KEEP_ROTATED_INPUT = 27938;

// Both flags last for the process, not for one run: a second HOLMA_RESYN prints neither mode line
// again until holma_resyn_reset_for_test clears them.
bool s_ic_delay_mode_printed = false;
bool s_physical_mode_printed = false;

const CFG_INI_BOOL& holma_resyn_ic_delay_zero()
{
    static const CFG_INI_BOOL s_switch("zolb_use_ic_delay_zero", false);
    return s_switch;
}
const CFG_INI_BOOL& holma_resyn_fanout_penalty()
{
    static const CFG_INI_BOOL s_switch("holma_use_fanout_delay_penalty", false);
    return s_switch;
}
const CFG_INI_BOOL& holma_resyn_ic_delays_verbose()
{
    static const CFG_INI_BOOL s_switch("holma_ic_delays_verbose", false);
    return s_switch;
}

// The clock input terminal a clock edge starts at: the atom input terminal
// of the edge's source node (the terminal of the interconnect edge into it).
const KRB_ATOM_ITERM* holma_resyn_clock_iterm(const ROZ_EDGE* edge)
{
    // A clock edge leaves the source node, while the terminal is recorded on the edge that enters
    // it, so the lookup goes one step back. The first fan-in edge with a terminal wins; a source
    // without one gives null, and both skew walkers then skip the edge.
    const ROZ_NODE* src = edge->get_src_node();
    if (src == nullptr) return nullptr;
    for (const ROZ_EDGE* in : src->get_fanin_edges())
        if (in->get_iterm() != nullptr) return in->get_iterm();
    return nullptr;
}

// Every clock edge of the timing netlist, in node order: the fan-in edges a
// register-like node files as clock edges.
template <typename VISIT>
void holma_resyn_for_each_clock_edge(const ROZ_NETLIST* netlist, VISIT visit)
{
    // Ids can have gaps, hence the null test. The visitor may write delays onto the edge it is
    // given, but it must not change the node's fan-in list, which is being iterated.
    for (std::size_t id = 0; id < netlist->get_num_nodes(); ++id) {
        const ROZ_NODE* node = netlist->get_node(id);
        if (node == nullptr || !node->is_register_like()) continue;
        for (ROZ_EDGE* edge : node->get_fanin_edges())
            if (edge->get_fanin_type() == 0) visit(edge);
    }
}

HOLMA_RESYN_DELAY_STRUCT holma_resyn_delay_struct(const int delays[4])
{
    // Filled by name because the members are declared in the order d0, d2, d1, d3. A braced list
    // in array order would put delays[1] into d2 and delays[2] into d1.
    HOLMA_RESYN_DELAY_STRUCT d;
    d.d0 = delays[0];
    d.d2 = delays[2];
    d.d1 = delays[1];
    d.d3 = delays[3];
    return d;
}

} // namespace

void holma_resyn_reset_for_test()
{
    s_ic_delay_mode_printed = false;
    s_physical_mode_printed = false;
}

// ---- callbacks ---------------------------------------------------------------

bool HOLMA_DEM_CALLBACKS::get_pin_locations(std::int16_t* src_x, std::int16_t* src_y, std::int16_t* dst_x,
                                            std::int16_t* dst_y, KRB_ATOM_ITERM*, int)
{
    *src_x = static_cast<std::int16_t>(m_src_x);
    *src_y = static_cast<std::int16_t>(m_src_y);
    *dst_x = static_cast<std::int16_t>(m_dst_x);
    *dst_y = static_cast<std::int16_t>(m_dst_y);
    return true;
}

bool HOLMA_DEM_CALLBACKS::get_atom_locations(std::int16_t* src_x, std::int16_t* src_y, std::int16_t* src_z,
                                             std::int16_t* dst_x, std::int16_t* dst_y, std::int16_t* dst_z,
                                             KRB_ATOM_ITERM* iterm, int iconn)
{
    // Shares the pin answer, so both questions report the same two ends and can't drift apart.
    get_pin_locations(src_x, src_y, dst_x, dst_y, iterm, iconn);
    *src_z = 0;
    *dst_z = 0;
    return true;
}

bool HOLMA_DEM_CALLBACKS::is_dedicated(bool* dedicated, KRB_ATOM_ITERM*, int)
{
    *dedicated = false;
    return true;
}

bool HOLMA_DEM_CALLBACKS::get_rotated_input(int* input_port, KRB_ATOM_ITERM*, int)
{
    *input_port = HOLMA_RESYN_KEEP_ROTATED_INPUT;
    return true;
}

// ---- texts ---------------------------------------------------------------------

std::string iterm_text(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return "I";
    const KRB_ATOM_NODE* atom = iterm->get_node();
    return krb_get_wysiwyg_port_name(iterm) + "/" + (atom != nullptr ? atom->get_string_hpath() : std::string());
}

std::string oterm_text(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return "O";
    return krb_get_wysiwyg_port_name(oterm) + "/" + oterm->get_string_hpath();
}

std::string HOLMA_RESYN::get_roz_edge_string(const ROZ_EDGE* edge)
{
    if (edge == nullptr) return "NIL";
    const ROZ_NODE* src = edge->get_src_node();
    const ROZ_NODE* dst = edge->get_dst_node();
    // A source node without fan-in is printed as NIL even though it exists, so such an edge into
    // node "r" reads "NIL->r".
    std::string text = src != nullptr && src->fanin_edges_size() > 0 ? src->get_string_name() : "NIL";
    text += "->";
    text += dst != nullptr ? dst->get_string_name() : "NIL";
    return text;
}

const KRB_ATOM_ITERM* HOLMA_RESYN::get_roz_edge_iterm(const ROZ_EDGE* edge)
{
    // Null tells the delay loops to leave the edge alone: it isn't meant for the analysis, has no
    // destination, or carries no terminal.
    if (edge == nullptr || !edge->is_for_muv() || edge->get_dst_node() == nullptr) return nullptr;
    return edge->get_iterm();
}

bool HOLMA_RESYN::is_global_iterm(const KRB_ATOM_ITERM* iterm)
{
    // Two kinds count as not global, NONE and NON_CLOCK. Connections of the second kind therefore
    // get ordinary interconnect delays and are zeroed along with them.
    const int kind = iterm->get_global();
    return kind != KRB_ATOM_ITERM_GLOBAL_TYPE_NONE && kind != KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK;
}

// ---- delays --------------------------------------------------------------------

bool use_physical_delay(const KRB_ATOM_OTERM* src, const KRB_ATOM_ITERM* sink, int x1, int y1, int x2, int y2)
{
    static const CFG_INI_BOOL s_hard("dorva_phys_delay_hard_boundaries", false);
    static const CFG_INI_BOOL s_high_fanout("dorva_phys_delay_hard_boundaries_or_high_fanout", false);
    static const CFG_INI_BOOL s_except_dff("dorva_phys_delay_hard_boundaries_except_dff_dest", false);
    static const CFG_INI_INT s_threshold("dorva_phys_delay_distance_threshold", -1);
    const bool hard = s_hard.is_on();
    const bool high_fanout = s_high_fanout.is_on();
    const bool except_dff = s_except_dff.is_on();
    const int threshold = s_threshold.get();
    // With none of the three mode switches on, the distance threshold is the one thing that can
    // turn a physical delay down.
    const bool all = !hard && !high_fanout && !except_dff;
    if (!s_physical_mode_printed) {
        s_physical_mode_printed = true;
        const char* mode = hard             ? "hard boundaries"
                           : high_fanout    ? "hard boundaries or high fanout"
                           : except_dff     ? "hard boundaries except DFF din"
                                            : "all";
        holma_debug_printf("HOLMA is using physical delays. Mode = %s, distance threshold = %d", mode, threshold);
    }
    // Manhattan distance, tested before any mode; -1 turns the test off. With a threshold of 5,
    // (2,3) to (4,5) is 2 + 2 = 4 and is refused, while a distance of exactly 5 goes on to the
    // mode rules.
    if (threshold != -1 && std::abs(x1 - x2) + std::abs(y1 - y2) < threshold) return false;
    if (all) return true;
    const KRB_ATOM_NODE* src_atom = src->get_node();
    const KRB_ATOM_NODE* sink_atom = sink->get_node();
    // A source that isn't a logic cell qualifies in each of the restricted modes, whatever the
    // sink is.
    if (!holma_resyn_is_logic_cell(src_atom)) return true;
    // A sink that isn't a logic cell qualifies too, except that the DFF mode holds back the data
    // input of a register fed by a logic cell.
    if (!holma_resyn_is_logic_cell(sink_atom) &&
        !(except_dff && sink_atom->is_ff() && sink->get_port_type() == DB_DATA_IN))
        return true;
    // What is left is a logic cell driving another one, or the held-back register input. Only the
    // fan-out switch can still accept these: 16 loads are refused, 17 accepted.
    return high_fanout && src->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) > HOLMA_RESYN_HIGH_FANOUT;
}

// Sources are tried in a fixed order: the zero switch, the estimator for placed ends, the table
// model, then 0. Counters are raised only where the estimator or the table supplied the value, so
// the zero results stay out of both counts.
int HOLMA_RESYN::get_ic_delay(KRB_ATOM_ITERM* sink, int* num_physical, int* num_non_physical)
{
    const bool zero = holma_resyn_ic_delay_zero().is_on();
    const bool penalty = holma_resyn_fanout_penalty().is_on();
    if (!s_ic_delay_mode_printed && (zero || penalty)) {
        s_ic_delay_mode_printed = true;
        holma_debug_printf(zero ? "Timing analysis using ic delay 0 on atom netlist for RACAD mapper"
                                : "Timing analysis using fanout delay penalty on atom netlist for RACAD mapper");
    }
    // Leaves before the terminal is looked at, so with this switch on a null sink and a placed
    // design are treated alike.
    if (zero) return 0;
    KRB_ATOM_NODE* sink_atom = sink != nullptr ? sink->get_node() : nullptr;
    KRB_ATOM_OTERM* src = sink != nullptr ? sink->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    KRB_ATOM_NODE* src_atom = src != nullptr ? src->get_node() : nullptr;
    // An undriven input, or a terminal without an atom at either end, gets 0 rather than a table
    // value, since both lookups need the two atoms.
    if (sink_atom == nullptr || src_atom == nullptr) return 0;
    const bool verbose = holma_resyn_ic_delays_verbose().is_on();

    if (m_dem != nullptr && m_vpr != nullptr) {
        const auto [x1, y1] = src_atom->get_eplace_location();
        const auto [x2, y2] = sink_atom->get_eplace_location();
        // A negative coordinate rules out the physical delay, and the test must stay ahead of the
        // casts below: -1 cast to 16 unsigned bits would become 65535 and look like a location.
        // Connections refused here fall through to the table model.
        if (x1 >= 0 && y1 >= 0 && x2 >= 0 && y2 >= 0 && use_physical_delay(src, sink, x1, y1, x2, y2)) {
            HOLMA_DEM_CALLBACKS callbacks(static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1),
                                          static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2));
            DAX_DEM_DELAY estimate;
            m_dem->get_ic_delay(&estimate, sink, &callbacks, -1);
            // The larger rise and fall figures are averaged, then turned from seconds into whole
            // picoseconds. For example, 3.0e-10 and 3.4e-10 average to 3.2e-10, which gives 320.
            const float seconds = (estimate.max_rise + estimate.max_fall) * 0.5f;
            const int d = static_cast<int>(std::lround(seconds * 1e12f));
            if (num_physical != nullptr) ++*num_physical;
            if (verbose)
                holma_debug_printf("Using physical delay %d. Src %s dst %s (%d,%d) -> (%d,%d)", d,
                                   oterm_text(src).c_str(), iterm_text(sink).c_str(), x1, y1, x2, y2);
            return d;
        }
    }
    if (m_table_model != nullptr) {
        // The table is asked by atom type and port usage at the two ends, with no location
        // involved, and the answer comes back in the element's own delay field.
        VIG_IC_DELAY_ELEMENT element;
        element.src_atom_type = src_atom->get_atom_type();
        element.src_port_type = src->get_any_usage_as();
        element.dst_atom_type = sink_atom->get_atom_type();
        element.dst_port_type = sink->get_any_usage_as();
        m_table_model->get_ic_delay(element, nullptr);
        const int d = element.delay;
        if (num_non_physical != nullptr) ++*num_non_physical;
        if (verbose)
            holma_debug_printf("Using non-physical delay %d. Src %s dst %s", d, oterm_text(src).c_str(),
                               iterm_text(sink).c_str());
        // The fan-out penalty is added to table delays alone, and after the verbose line has been
        // printed. With a table delay of 200 and a penalty of 50, the debug output shows 200 and
        // the caller gets 250.
        return penalty ? d + zolb_get_fanout_delay_penalty(src) : d;
    }
    return 0;
}

void HOLMA_RESYN::set_or_reset_ic_delays(bool set, bool reset_global_connections)
{
    ROZ_NETLIST* netlist = m_muv != nullptr ? m_muv->get_timing_netlist() : nullptr;
    // Without a timing netlist there is nothing to write to, and the summary line is not printed
    // either.
    if (netlist == nullptr) return;
    int num_physical = 0;
    int num_non_physical = 0;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = netlist->get_edge(id);
        const KRB_ATOM_ITERM* iterm = get_roz_edge_iterm(edge);
        if (iterm == nullptr) continue;
        // Global connections never receive an estimated delay. They keep what they have unless
        // reset_global_connections is on, and then they become 0 even when `set` is true.
        if (!is_global_iterm(iterm)) {
            // One figure serves all four delays of the edge, so rise and fall are not told apart
            // on interconnect.
            const int d = set ? get_ic_delay(const_cast<KRB_ATOM_ITERM*>(iterm), &num_physical, &num_non_physical) : 0;
            const int delays[4] = {d, d, d, d};
            edge->set_4_delays(delays);
        } else if (reset_global_connections) {
            const int delays[4] = {0, 0, 0, 0};
            edge->set_4_delays(delays);
        }
    }
    // The total is the sum of the two counters, so edges given 0 by the zero switch or for want of
    // an end are written but not counted here.
    if (set)
        holma_debug_printf("Set %d IC delays. %d physical, %d non-physical", num_physical + num_non_physical,
                           num_physical, num_non_physical);
}

// ---- clock skews ------------------------------------------------------------------

HOLMA_RESYN_SKEWS* HOLMA_RESYN::get_skews()
{
    // Allocated before the netlist is checked, so the caller gets a map to delete even when there
    // is no timing netlist; it is then empty.
    auto* skews = new HOLMA_RESYN_SKEWS();
    const bool show = cfg_is_on("holma_resyn_show_skews", false);
    std::string text;
    int non_zero = 0;
    if (const ROZ_NETLIST* netlist = m_muv != nullptr ? m_muv->get_timing_netlist() : nullptr) {
        holma_resyn_for_each_clock_edge(netlist, [&](const ROZ_EDGE* edge) {
            const KRB_ATOM_ITERM* iterm = holma_resyn_clock_iterm(edge);
            if (iterm == nullptr) return;
            int delays[4];
            edge->get_4_delays(delays);
            // Counted per edge, whereas the map's size counts terminals: two non-zero edges from
            // one terminal add 2 here and 1 there.
            if (delays[0] != 0 || delays[1] != 0 || delays[2] != 0 || delays[3] != 0) ++non_zero;
            const HOLMA_RESYN_DELAY_STRUCT now = holma_resyn_delay_struct(delays);
            const std::string edge_text = get_roz_edge_string(edge);
            // Looked up before anything is stored, because the text below compares the earlier
            // delays with the new ones. The iterator is used again at the end, so nothing may be
            // inserted into the map in between.
            auto it = skews->find(iterm);
            if (show) {
                char line[64];
                std::snprintf(line, sizeof line, "Skew (%4d, %4d, %4d, %4d) : ", delays[0], delays[1], delays[2],
                              delays[3]);
                text += line + edge_text + "\n";
                if (it != skews->end()) {
                    const HOLMA_RESYN_DELAY_STRUCT& prev = it->second;
                    text += "Found iterm " + iterm_text(iterm) + " for a second time. Prev delays are ";
                    if (prev.d0 == now.d0 && prev.d1 == now.d1 && prev.d2 == now.d2 && prev.d3 == now.d3) {
                        text += "same";
                    } else {
                        std::snprintf(line, sizeof line, "different (%4d, %4d, %4d, %4d) : ", prev.d0, prev.d1,
                                      prev.d2, prev.d3);
                        text += line + edge_text;
                    }
                    text += "\n";
                }
            }
            // The last edge visited wins when several leave one terminal. Restoring later writes
            // that one set of delays onto all of them, even if they differed when read.
            if (it != skews->end()) it->second = now;
            else skews->insert(iterm, now);
        });
    }
    if (show) {
        // The text is gathered in full first and written in one go. A failed open or commit is
        // only reported in the debug output; the saved skews are returned regardless.
        FIO_ATOMIC_FILE file("skews.txt");
        if (file.open()) {
            file.stream() << text;
            if (!file.commit()) holma_debug_printf("Could not write %s", "skews.txt");
        } else {
            holma_debug_printf("Could not write %s", "skews.txt");
        }
    }
    holma_debug_printf("Saved skew on %d (%d non zero) clock iterms", static_cast<int>(skews->size()), non_zero);
    return skews;
}

bool HOLMA_RESYN::set_or_reset_skews(const HOLMA_RESYN_SKEWS* skews, bool reset)
{
    ROZ_NETLIST* netlist = m_muv != nullptr ? m_muv->get_timing_netlist() : nullptr;
    // False here means nothing was written, which a caller can't tell from a partial restore by
    // the result alone.
    if (netlist == nullptr || skews == nullptr) return false;
    // Terminals found, each once however many clock edges leave it: a
    // terminal with two edges is no reason to report a lost one.
    VEK_HASH_LITE<const KRB_ATOM_ITERM*, bool> found;
    holma_resyn_for_each_clock_edge(netlist, [&](ROZ_EDGE* edge) {
        const KRB_ATOM_ITERM* iterm = holma_resyn_clock_iterm(edge);
        if (iterm == nullptr) return;
        const auto it = skews->find(iterm);
        // A clock terminal that was not saved, such as one created since, keeps the delays its
        // edges have. This holds for a reset too, so zeroing reaches saved terminals only.
        if (it == skews->end()) return;
        const HOLMA_RESYN_DELAY_STRUCT& d = it->second;
        // The named members go back to array positions 0, 1, 2, 3, undoing
        // holma_resyn_delay_struct. The two must be changed together.
        int delays[4] = {d.d0, d.d1, d.d2, d.d3};
        if (reset) delays[0] = delays[1] = delays[2] = delays[3] = 0;
        edge->set_4_delays(delays);
        found.insert(iterm, true);
    });
    const int count = static_cast<int>(found.size());
    holma_debug_printf("%s skew on %d clock iterms", reset ? "Reset" : "Restored", count);
    // Keys are terminal pointers, so a match needs the same terminal object to start a clock edge
    // again. With 10 saved and 9 found the answer is false, though those 9 were written; an empty
    // map gives true.
    return count == static_cast<int>(skews->size());
}

// ---- timing data and analyses --------------------------------------------------------

void HOLMA_RESYN::remove_racad_timing()
{
    // Does nothing when RACAD is off, so remove_timing can call it unconditionally.
    if (!m_racad_enabled || m_muv == nullptr) return;
    if (MUV_NUB_UTILITY* nub = m_muv->get_nub_utility()) {
        nub->clear_timing(true, false);
        m_muv->remove_racad_timing();
    }
}

void HOLMA_RESYN::clear_timing(const HOLMA_RESYN_SKEWS* skews)
{
    if (m_racad_enabled) remove_racad_timing();
    // Whether every saved terminal was found is ignored here: one that no longer starts a clock
    // edge has no delay left to clear.
    if (skews != nullptr) set_or_reset_skews(skews, true);
    ROZ_NETLIST* netlist = m_muv != nullptr ? m_muv->get_timing_netlist() : nullptr;
    if (netlist == nullptr) return;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = netlist->get_edge(id);
        const KRB_ATOM_ITERM* iterm = get_roz_edge_iterm(edge);
        // Mirrors set_or_reset_ic_delays with both arguments false: global connections keep their
        // delays, the others drop to 0. Unlike that method, it does so without touching any
        // counters.
        if (iterm == nullptr || is_global_iterm(iterm)) continue;
        const int delays[4] = {0, 0, 0, 0};
        edge->set_4_delays(delays);
    }
}

void HOLMA_RESYN::remove_timing()
{
    // The RACAD data and the analysis nodes are reached through m_muv, so they go first, while the
    // utility held by the environment still exists. The last step asks m_env instead and so works
    // with m_muv null.
    remove_racad_timing();
    if (m_muv != nullptr && m_muv->get_timing_netlist() != nullptr) m_muv->delete_analysis_nodes();
    if (m_env->get_muv_utility_ptr() != nullptr) m_env->delete_muv_utility_completely();
}

GANDE_MUV_UTILITY* HOLMA_RESYN::create_timing(bool reuse)
{
    // Without reuse, all old timing is dropped before a fresh utility is requested; with it, the
    // existing data is left in place and the request is for a utility that need not be fresh.
    if (!reuse) remove_timing();
    return get_timing_utility(!reuse);
}

bool HOLMA_RESYN::perform_timing_analysis(GANDE_MUV_UTILITY* muv, const char* step_name, HOLMA_RESYN_SKEWS* skews,
                                          bool reset_global_connections)
{
    GEN_PROFILER bin("HOLMA", "perform_timing_analysis");
    // Must come before either kind of analysis, which would otherwise run on the delays left from
    // the previous netlist or on zeros after clear_timing.
    set_or_reset_ic_delays(true, reset_global_connections);
    if (m_racad_enabled && m_muv != nullptr) {
        // Starts from the current options and changes four of them, so whatever else has been set
        // for the analysis carries over.
        MUV_ANALYSIS_OPTIONS options = m_muv->get_current_analysis_options();
        options.racad_timing = true;
        options.clock_skew_from_edges = true;
        options.incremental = false;
        options.report_unconstrained = false;
        // Given skews are put back onto the clock edges and used as they are, without the
        // preparation in the other branch. Passing null asks for that preparation, and get_skews
        // can save the outcome afterwards.
        if (skews != nullptr) {
            GEN_PROFILER reused("HOLMA", "perform_timing_analysis_with_reused_skews");
            set_or_reset_skews(skews, false);
            m_muv->run_timing_analysis(options);
        } else {
            GEN_PROFILER racad("HOLMA", "perform_timing_analysis_with_racad");
            // The utility has to be set up before it is fetched, and slack balancing must stay
            // between the prepare and finish calls.
            m_muv->set_up_nub_utility();
            MUV_NUB_UTILITY* nub = m_muv->get_nub_utility();
            nub->prepare_for_racad_timing();
            if (cfg_is_on("holma_resyn_balance_slacks", false)) {
                holma_debug_printf("Slack balancing is on");
                nub->balance_slacks();
            }
            nub->finish_racad_timing_preparation();
            m_muv->run_timing_analysis(options);
        }
    } else if (muv != nullptr) {
        // The plain setup analysis makes no use of `skews`; they matter only while RACAD is
        // enabled.
        muv->perform_timing_analysis(false);
    }
    // The report is prepared and given the step's name before the command runs. A command that
    // fails leaves a debug line and doesn't change the result.
    if (!m_sta_command.empty() && m_muv != nullptr) {
        m_muv->prepare_timing_report();
        m_muv->set_timing_report_name(step_name != nullptr ? step_name : "", 0);
        if (!m_muv->run_tcl_command(m_sta_command))
            holma_debug_printf("The tcl command after %s did not run", step_name != nullptr ? step_name : "");
    }
    return true;
}

bool HOLMA_RESYN::run_timing_analysis_only()
{
    remove_timing();
    GANDE_MUV_UTILITY* muv = create_timing(false);
    // Stops before any analysis when the utility is absent or its initialisation reported errors,
    // leaving no skew map to free.
    if (muv == nullptr || muv->get_had_muv_init_errors()) return false;
    perform_timing_analysis(muv, "RESYN-FINAL", nullptr, false);
    // Read after the analysis, so the map holds the clock-edge delays it ended with and
    // clear_timing knows which edges to zero. With RACAD off it stays null, and the skew part of
    // the clearing is skipped.
    HOLMA_RESYN_SKEWS* skews = m_racad_enabled ? get_skews() : nullptr;
    {
        // The block ends the environment's life before the timing is cleared, so any statistics
        // are reported while the analysis results are still there.
        ZOLB_ENV zolb(m_cmp, m_netlist, m_amu, nullptr);
        if (m_debug) zolb.report_stats("AFTER_RACAD_MAPPER");
    }
    clear_timing(skews);
    // get_skews hands over ownership, so the map is freed here; deleting null is harmless when
    // RACAD is off.
    delete skews;
    return true;
}
