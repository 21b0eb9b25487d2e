/*
 * Estimates wire and driver delays for the wire classes of a reduced graph, one class per graph
 * node. build_estimates first derives Elmore delays and pi models from each class's RC net, with
 * its loads idle and then used. It then runs a few passes of propagate_slew, which turn a class's
 * input slew into per-fan-out delays and output slews, and averages those slews into the input
 * slews of the classes they feed. The get_ queries read the stored results, so they need a
 * completed build, except get_fanout_wire_classes, which reads the graph alone. Internally times
 * and slews are in seconds; slews cross to nanoseconds at the liberty call and in detailed arcs.
 */
#include "vrl/dax/dax_re_delay_estimator_model.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl_blont/blont_circuit.h"
#include "vrl_vune/vune_engine.h"
#include "vrl_vune/vune_nldm_table.h"
#include "vrl_vune/vune_waveform.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr const char* DAX_RE_ESTIMATOR_SOURCE = "vrl/dax/dax_re_delay_estimator";
// Written into the output slews before the liberty query in propagate_slew, as a value far below
// any real slew. The fan-out matrix print also compares against it.
constexpr float DAX_RE_ESTIMATOR_NO_SLEW = -3.0e38f;
// Both transitions of every class start from this slew, 20 ps. A class that no fan-out edge
// reaches keeps it through all passes, because only reached classes get an averaged slew.
constexpr float DAX_RE_ESTIMATOR_START_SLEW = 2e-11f;
// From this many fan-outs on, a class's fan-outs run in parallel.
constexpr std::size_t DAX_RE_ESTIMATOR_PARALLEL_FANOUTS = 16;

// The three pi helpers work field by field. They do not combine circuits electrically: they treat
// a pi model as a vector, so that differences between two states of one circuit can be added,
// averaged and scaled. A difference may therefore have negative fields.
VUNE_PI_MODEL dax_pi_add(const VUNE_PI_MODEL& a, const VUNE_PI_MODEL& b)
{
    return {a.c_near + b.c_near, a.r + b.r, a.c_far + b.c_far};
}
VUNE_PI_MODEL dax_pi_sub(const VUNE_PI_MODEL& a, const VUNE_PI_MODEL& b)
{
    return {a.c_near - b.c_near, a.r - b.r, a.c_far - b.c_far};
}
VUNE_PI_MODEL dax_pi_scale(const VUNE_PI_MODEL& a, double f) { return {a.c_near * f, a.r * f, a.c_far * f}; }

// The model describes the circuit with the element values set at that moment, so callers must
// apply their change_value calls first and take the reference model before they disturb any load.
VUNE_PI_MODEL dax_circuit_pi(BLONT_CIRCUIT& circuit)
{
    VUNE_PI_MODEL pi;
    circuit.get_pi_model(pi.c_near, pi.r, pi.c_far);
    return pi;
}

std::string dax_estimator_elapsed(std::chrono::steady_clock::time_point start)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return text;
}

// The RC circuit of a net seen from one driver, with a measuring element
// at every load node that has a switch model.
struct DAX_RE_NET_CIRCUIT {
    BLONT_CIRCUIT circuit;
    std::vector<BLONT_ELEMENT*> elements; // per circuit node

    // Wire resistors and capacitors are fixed here, with resistances taken at the given
    // temperature. Load capacitances are left at zero and are set later through change_value on
    // the elements kept per node, so one topology serves many load states.
    DAX_RE_NET_CIRCUIT(const DSPF_NET& net, int driver, double temperature)
    {
        const int n = net.get_num_nodes();
        elements.assign(static_cast<std::size_t>(std::max(n, 0)), nullptr);
        circuit.set_input_node(net.get_driver_circuit_node_and_switch_model(driver).first);
        for (const VUNE_RC_RECORD& r : net.get_resistors())
            circuit.create_resistor(r.node1, r.node2, net.get_resistance(r, temperature));
        for (const VUNE_RC_RECORD& c : net.get_capacitors()) {
            // Node 0 is ground, and a capacitor must have exactly one end on it. The pair (0, 5)
            // becomes a capacitor at node 5, while (3, 5) or (0, 0) is an internal error, since
            // create_capacitor takes a single node.
            if (!((c.node1 == 0) ^ (c.node2 == 0)))
                DAX_INTERNAL_ERROR("(capacitor.node1 == 0) ^ (capacitor.node2 == 0)", DAX_RE_ESTIMATOR_SOURCE);
            circuit.create_capacitor(c.node1 == 0 ? c.node2 : c.node1, c.value);
        }
        for (int j = 0; j < dax_net_num_loads(net); ++j) {
            const auto [node, model] = dax_net_load(net, j);
            if (model < 0 || node < 0 || node >= n) continue;
            BLONT_ELEMENT*& e = elements[static_cast<std::size_t>(node)];
            // Loads on the same node share one element, so whoever sets its value must give the
            // sum over those loads. The wire's own capacitance at the node is a separate element
            // and is not affected.
            if (e == nullptr) e = circuit.create_capacitor(node, 0.0);
            circuit.enable_measurement(e);
        }
        circuit.finalize_topology();
    }
    // Null means the node is out of range or carries no load with a switch model. Callers skip
    // such loads, which leaves their entries at zero.
    BLONT_ELEMENT* at(int node) const
    {
        return node >= 0 && node < static_cast<int>(elements.size()) ? elements[static_cast<std::size_t>(node)]
                                                                     : nullptr;
    }
};

} // namespace

DAX_RE_ESTIMATION_FACTORIES dax_default_re_estimation_factories()
{
    DAX_RE_ESTIMATION_FACTORIES f;
    // The estimator made by the second factory keeps a pointer to this graph, so the graph must
    // outlive it.
    f.m_reduced_graph = [](const MOLP_ROUTE_INFO* route_info, VUNE_ENGINE* engine,
                           std::shared_ptr<DSPF_WRAPPER> dspf) -> std::unique_ptr<DAX_RE_REDUCED_GRAPH> {
        return std::make_unique<DAX_RE_REDUCED_GRAPH_IMPL>(route_info, engine, std::move(dspf));
    };
    f.m_estimator = [](const MOLP_ROUTE_INFO*, VUNE_ENGINE* engine, std::shared_ptr<DSPF_WRAPPER>,
                       DAX_RE_REDUCED_GRAPH* graph, int temperature) -> std::unique_ptr<DAX_RE_DELAY_ESTIMATOR> {
        // The estimator reads the circuits and nodes of the concrete graph class, so a graph of
        // another class, or a null one, ends in the internal error below. The route info and the
        // DSPF wrapper are not used here, and the corner index is fixed at 0.
        const auto* impl = dynamic_cast<const DAX_RE_REDUCED_GRAPH_IMPL*>(graph);
        if (impl == nullptr) DAX_INTERNAL_ERROR("reduced graph", DAX_RE_ESTIMATOR_SOURCE);
        return std::make_unique<DAX_RE_DELAY_ESTIMATOR_MODEL>(engine, *impl, temperature, 0);
    };
    return f;
}

DAX_RE_DELAY_ESTIMATOR_MODEL::DAX_RE_DELAY_ESTIMATOR_MODEL(VUNE_ENGINE* engine, const DAX_RE_REDUCED_GRAPH_IMPL& graph,
                                                           double temperature, int corner_index)
    : m_engine(engine), m_graph(&graph), m_temperature(temperature), m_corner_index(corner_index)
{
    if (m_engine == nullptr) DAX_INTERNAL_ERROR("engine", DAX_RE_ESTIMATOR_SOURCE);
    // The switches are read once, at construction, so a later change of the configuration does not
    // reach an existing estimator. With the default of 2 passes, the first works from the start
    // slew and the second from averaged slews.
    m_settings.iter_count = cfg_get_int_value("dax_re_estimator_iter_count", 2);
    m_settings.use_scaled_elmores = cfg_is_on("dax_re_estimator_use_scaled_elmores", true);
    m_settings.use_scaled_rise_fall_elmores = cfg_is_on("dax_re_estimator_use_scaled_rise_fall_elmores", false);
    m_settings.enable_fanout_matrix = cfg_is_on("dax_re_estimator_enable_fanout_matrix", false);
    m_settings.debug_fanout_matrix = cfg_is_on("dax_re_estimator_debug_fanout_matrix", false);
}

// ---- Elmore models --------------------------------------------------------------

void DAX_RE_DELAY_ESTIMATOR_MODEL::compute_elmore_delays(ELMORE_DELAYS& rise, ELMORE_DELAYS& fall,
                                                         const DSPF_NET& net, int driver) const
{
    // Exact analysis of one net: each transition is solved with all loads idle, then once more per
    // load with only that load switched to used. This costs a full set of Elmore queries per load,
    // which is what the scalable variant shares among nets with the same RC data.
    DAX_RE_NET_CIRCUIT rc(net, driver, m_temperature);
    const int loads = dax_net_num_loads(net);
    const std::size_t n = rc.elements.size();
    // Idle (mode 1) and used (mode 2) capacitance per node and per load.
    std::vector<double> idle[2] = {std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    std::vector<std::array<double, 2>> used_load(static_cast<std::size_t>(loads), {0.0, 0.0});
    std::vector<std::array<double, 2>> idle_load(static_cast<std::size_t>(loads), {0.0, 0.0});
    for (int j = 0; j < loads; ++j) {
        const auto [node, model] = dax_net_load(net, j);
        if (model < 0 || rc.at(node) == nullptr) continue;
        double r = 0, f = 0;
        m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_OFF, r, f);
        // Idle capacitance is summed per node because loads on a node share a circuit element. The
        // per-load copy is kept as well, so that one load's share can later be taken out of the
        // sum.
        idle[0][static_cast<std::size_t>(node)] += r;
        idle[1][static_cast<std::size_t>(node)] += f;
        idle_load[static_cast<std::size_t>(j)] = {r, f};
        m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_ON, r, f);
        used_load[static_cast<std::size_t>(j)] = {r, f};
    }
    for (int pass = 0; pass < 2; ++pass) {
        ELMORE_DELAYS& e = pass == 0 ? rise : fall;
        for (std::size_t k = 0; k < n; ++k) {
            if (rc.elements[k] != nullptr) rc.circuit.change_value(rc.elements[k], idle[pass][k]);
        }
        e.load_delays.assign(static_cast<std::size_t>(loads), 0.0f);
        e.load_delta.assign(static_cast<std::size_t>(loads) * static_cast<std::size_t>(loads), 0.0f);
        e.rows = e.cols = loads;
        e.load_pi_delta.assign(static_cast<std::size_t>(loads), VUNE_PI_MODEL());
        e.avg_pi_delta = VUNE_PI_MODEL();
        // This is the reference for the pi differences below, so it must be read after the idle
        // values are set and before any load is switched.
        e.pi_model = dax_circuit_pi(rc.circuit);
        for (int j = 0; j < loads; ++j) {
            BLONT_ELEMENT* el = rc.at(dax_net_load(net, j).first);
            if (el != nullptr) e.load_delays[static_cast<std::size_t>(j)] = static_cast<float>(rc.circuit.get_elmore_delay(el));
        }
        int counted = 0;
        for (int i = 0; i < loads; ++i) {
            BLONT_ELEMENT* el = rc.at(dax_net_load(net, i).first);
            if (el == nullptr) continue;
            const double saved = rc.circuit.get_value(el);
            // Switching this load to used replaces only its own share of
            // the node's capacitance, in the pass's own transition.
            const auto& ul = used_load[static_cast<std::size_t>(i)];
            const auto& il = idle_load[static_cast<std::size_t>(i)];
            // For example, two loads of 1 fF and 2 fF idle share a node, so saved is 3 fF. If the
            // first is 4 fF when used, the node goes to 3 - 1 + 4 = 6 fF.
            rc.circuit.change_value(el, saved - il[static_cast<std::size_t>(pass)] + ul[static_cast<std::size_t>(pass)]);
            for (int j = 0; j < loads; ++j) {
                BLONT_ELEMENT* ej = rc.at(dax_net_load(net, j).first);
                if (ej == nullptr) continue;
                // Row j is the load whose delay changes and column i the load that was switched.
                // propagate_slew relies on this layout: its diagonal entry is a load's effect on
                // itself.
                e.load_delta[static_cast<std::size_t>(j) * static_cast<std::size_t>(loads) + static_cast<std::size_t>(i)] =
                    static_cast<float>(rc.circuit.get_elmore_delay(ej) - e.load_delays[static_cast<std::size_t>(j)]);
            }
            const VUNE_PI_MODEL delta = dax_pi_sub(dax_circuit_pi(rc.circuit), e.pi_model);
            e.load_pi_delta[static_cast<std::size_t>(i)] = delta;
            e.avg_pi_delta = dax_pi_add(e.avg_pi_delta, delta);
            ++counted;
            // The idle value must be back before the next load is switched, otherwise the
            // differences of later columns would include this load too.
            rc.circuit.change_value(el, saved);
        }
        // The mean runs over the loads that have a circuit element, not over all loads, so loads
        // without one do not dilute it.
        if (counted > 0) e.avg_pi_delta = dax_pi_scale(e.avg_pi_delta, 1.0 / counted);
    }
}

void DAX_RE_DELAY_ESTIMATOR_MODEL::compute_scalable_elmore_delays(SCALABLE_ELMORE_DELAYS& s,
                                                                  const std::vector<DSPF_NET>& nets, int driver) const
{
    // Analyses one RC network for a whole group of nets, per circuit node instead of per load.
    // Each node gets a capacitance range covering the group, and the circuit is solved at the
    // lower end and with one node at a time at its upper end. scale_elmore_delays then
    // interpolates for each net. The nets must share RC data and driver node, since the circuit is
    // built from the first net alone.
    if (nets.empty()) DAX_INTERNAL_ERROR("!nets.empty()", DAX_RE_ESTIMATOR_SOURCE);
    DAX_RE_NET_CIRCUIT rc(nets.front(), driver, m_temperature);
    const std::size_t n = rc.elements.size();
    s.load_delays.assign(n, 0.0f);
    s.load_delta.assign(n * n, 0.0f);
    s.rows = s.cols = static_cast<int>(n);
    s.load_pi_delta.assign(n, VUNE_PI_MODEL());
    // The largest float, so that the first net with a load on the node sets the minimum.
    s.min_cap.assign(n, 3.4028235e38f);
    s.max_cap.assign(n, 0.0f);
    // Each net touches only its load nodes: a node where some net has no
    // load has minimum 0. The idle and used capacitances are asked once per
    // switch model.
    std::vector<float> cap(n, 0.0f);
    std::vector<std::size_t> nets_at(n, 0), last_net(n, 0), touched;
    std::vector<std::array<float, 2>> model_caps; // idle, used; negative until asked
    for (std::size_t i = 0; i < nets.size(); ++i) {
        const DSPF_NET& net = nets[i];
        touched.clear();
        for (int j = 0; j < dax_net_num_loads(net); ++j) {
            const auto [node, model] = dax_net_load(net, j);
            if (node < 0 || static_cast<std::size_t>(node) >= n || model < 0) continue;
            if (static_cast<std::size_t>(model) >= model_caps.size())
                model_caps.resize(static_cast<std::size_t>(model) + 1, {-1.0f, -1.0f});
            std::array<float, 2>& mc = model_caps[static_cast<std::size_t>(model)];
            // A negative entry marks a model not asked yet, so the engine is queried once per
            // model and mode. Rise and fall are averaged because the node range is shared by both
            // transitions; scale_elmore_delays brings the separate values back.
            if (mc[0] < 0.0f) {
                double r1 = 0, f1 = 0, r2 = 0, f2 = 0;
                m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_OFF, r1, f1);
                m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_ON, r2, f2);
                mc = {static_cast<float>((r1 + f1) * 0.5), static_cast<float>((r2 + f2) * 0.5)};
            }
            const std::size_t at = static_cast<std::size_t>(node);
            // The mark is the net's index plus one, so the initial 0 cannot be mistaken for net 0.
            // A node with several loads thus enters the touched list once per net.
            if (last_net[at] != i + 1) {
                last_net[at] = i + 1;
                touched.push_back(at);
            }
            // The lower end of the range comes from the summed idle capacitance of a net's loads
            // on the node, the upper end from the largest single used capacitance. The range only
            // fixes the two points of the linear model; a load may fall outside it and is then
            // extrapolated.
            cap[at] += mc[0];
            s.max_cap[at] = std::max(s.max_cap[at], mc[1]);
        }
        for (std::size_t at : touched) {
            s.min_cap[at] = std::min(s.min_cap[at], cap[at]);
            // Clearing only the touched nodes makes the scratch array zero again for the next net,
            // at a cost that follows the number of loads and not the number of nodes.
            cap[at] = 0.0f;
            ++nets_at[at];
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        // With three nets of which two have 2 fF and 3 fF on a node, the minimum found so far is 2
        // fF, but the third net has nothing there, so it becomes 0. This also replaces the start
        // value of nodes no net loads.
        if (nets_at[k] < nets.size()) s.min_cap[k] = std::min(s.min_cap[k], 0.0f);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (rc.elements[k] == nullptr) continue;
        // Keeps the two ends at least 0.1 fF apart. The range is a divisor in scale_elmore_delays,
        // and equal ends would also make the differences below zero.
        s.max_cap[k] = std::max(s.max_cap[k], s.min_cap[k] + 1e-16f);
        rc.circuit.change_value(rc.elements[k], s.min_cap[k]);
    }
    s.pi_model = dax_circuit_pi(rc.circuit);
    for (std::size_t k = 0; k < n; ++k) {
        if (rc.elements[k] != nullptr) s.load_delays[k] = static_cast<float>(rc.circuit.get_elmore_delay(rc.elements[k]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (rc.elements[i] == nullptr) continue;
        rc.circuit.change_value(rc.elements[i], s.max_cap[i]);
        for (std::size_t k = 0; k < n; ++k) {
            if (rc.elements[k] == nullptr) continue;
            // Row k is the node whose delay changes, column i the node raised from its minimum to
            // its maximum. The matrix is per circuit node and must be gathered to loads before
            // use.
            s.load_delta[k * n + i] = static_cast<float>(rc.circuit.get_elmore_delay(rc.elements[k]) - s.load_delays[k]);
        }
        s.load_pi_delta[i] = dax_pi_sub(dax_circuit_pi(rc.circuit), s.pi_model);
        // Back to the minimum, so that each column measures one node alone.
        rc.circuit.change_value(rc.elements[i], s.min_cap[i]);
    }
}

void DAX_RE_DELAY_ESTIMATOR_MODEL::scale_elmore_delays(ELMORE_DELAYS& rise, ELMORE_DELAYS& fall,
                                                       const SCALABLE_ELMORE_DELAYS& s, const DSPF_NET& net) const
{
    // Turns a group's node analysis into the delays of one net. Elmore delay is linear in each
    // capacitance, so a load's effect is the node's full-range difference times the fraction of
    // the range that the load's capacitance covers. The results have the same layout as those of
    // compute_elmore_delays, without solving a circuit.
    const int loads = dax_net_num_loads(net);
    const std::size_t L = static_cast<std::size_t>(std::max(loads, 0));
    const int n = s.rows;
    // The loads' circuit nodes and switch models, read once: the scaling
    // below visits every pair of loads.
    std::vector<std::pair<int, short>> at(L);
    std::vector<int> per_node(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (std::size_t j = 0; j < L; ++j) {
        at[j] = dax_net_load(net, static_cast<int>(j));
        // A node outside the analysed circuit is marked -1; such a load keeps zero delays and
        // contributes nothing to the others.
        if (at[j].first < 0 || at[j].first >= n) at[j].first = -1;
        else ++per_node[static_cast<std::size_t>(at[j].first)];
    }
    std::vector<float> base[2] = {std::vector<float>(L, 0.0f), std::vector<float>(L, 0.0f)};
    std::vector<float> used[2] = {base[0], base[0]};
    for (std::size_t j = 0; j < L; ++j) {
        const auto [node, model] = at[j];
        if (node < 0 || model < 0) continue;
        double r1 = 0, f1 = 0, r2 = 0, f2 = 0;
        m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_OFF, r1, f1);
        m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_ON, r2, f2);
        // The node's minimum is split evenly over its loads, so that their fractions add up to the
        // node's. With a minimum of 2 fF, a range of 4 fF and two loads of 1.5 fF and 2.5 fF idle,
        // the fractions are (1.5 - 1) / 4 = 0.125 and (2.5 - 1) / 4 = 0.375. Their sum, 0.5, is
        // what the node's 4 fF gives: (4 - 2) / 4.
        const double c = per_node[static_cast<std::size_t>(node)];
        const double lo = s.min_cap[static_cast<std::size_t>(node)];
        const double range = s.max_cap[static_cast<std::size_t>(node)] - lo;
        // A node with no range has no measured effect, so its fractions stay zero and the division
        // is avoided.
        if (range == 0.0) continue;
        base[0][j] = static_cast<float>((r1 - lo / c) / range);
        base[1][j] = static_cast<float>((f1 - lo / c) / range);
        // The step from idle to used as a fraction of the node's range. It is kept apart from the
        // idle fraction because it feeds the differences, while the idle fraction feeds the base
        // delays.
        used[0][j] = static_cast<float>((r2 - r1) / range);
        used[1][j] = static_cast<float>((f2 - f1) / range);
    }
    ELMORE_DELAYS* out[2] = {&rise, &fall};
    for (ELMORE_DELAYS* e : out) {
        e->load_delays.assign(L, 0.0f);
        // Filled row by row below, each row while it is in cache.
        e->load_delta.clear();
        e->load_delta.reserve(L * L);
        e->rows = e->cols = loads;
        e->load_pi_delta.assign(L, VUNE_PI_MODEL());
        e->avg_pi_delta = VUNE_PI_MODEL();
        // Only the starting point, the model with every node at its minimum. The loop below adds
        // each load's idle share to reach this net's idle model.
        e->pi_model = s.pi_model;
    }
    const std::size_t N = static_cast<std::size_t>(std::max(n, 0));
    // Row j of the node matrix gathered to the loads (0 for a load without
    // a node), so that the sums and products below run over plain arrays.
    std::vector<float> gathered(L, 0.0f);
    int counted = 0;
    for (std::size_t j = 0; j < L; ++j) {
        // The row is appended even for a load without a node, before the skip. Row j must start at
        // j * L, and a missing row would shift all later ones.
        for (ELMORE_DELAYS* e : out) e->load_delta.resize(e->load_delta.size() + L, 0.0f);
        if (at[j].first < 0) continue;
        const std::size_t l = static_cast<std::size_t>(at[j].first);
        const float* row = s.load_delta.data() + l * N;
        for (std::size_t k = 0; k < L; ++k) gathered[k] = at[k].first < 0 ? 0.0f : row[at[k].first];
        for (int p = 0; p < 2; ++p) {
            ELMORE_DELAYS& e = *out[p];
            float* delta_out = e.load_delta.data() + j * L;
            const float* b = base[p].data();
            const float* u = used[p].data();
            const float* g = gathered.data();
            for (std::size_t k = 0; k < L; ++k) delta_out[k] = g[k] * u[k];
            // Four partial sums keep the additions apart; their order is
            // fixed, so every thread count gives the same delays.
            double part[4] = {0.0, 0.0, 0.0, 0.0};
            std::size_t k = 0;
            // For six loads the first round takes k = 0 to 3, one product per partial sum, and the
            // loop after it adds k = 4 and 5 to the first.
            for (; k + 4 <= L; k += 4) {
                for (std::size_t q = 0; q < 4; ++q) part[q] += g[k + q] * b[k + q];
            }
            for (; k < L; ++k) part[0] += g[k] * b[k];
            // The delay at the node minimum plus the idle effect of every load in the net, which
            // gives this load's delay with the whole net idle.
            e.load_delays[j] = static_cast<float>(s.load_delays[l] + ((part[0] + part[1]) + (part[2] + part[3])));
            e.pi_model = dax_pi_add(e.pi_model, dax_pi_scale(s.load_pi_delta[l], b[j]));
            const VUNE_PI_MODEL delta = dax_pi_scale(s.load_pi_delta[l], u[j]);
            e.load_pi_delta[j] = delta;
            e.avg_pi_delta = dax_pi_add(e.avg_pi_delta, delta);
        }
        // Counted once per load, not per transition, because both results are divided by it below.
        ++counted;
    }
    if (counted > 0) {
        for (ELMORE_DELAYS* e : out) e->avg_pi_delta = dax_pi_scale(e->avg_pi_delta, 1.0 / counted);
    }
}

// ---- the build ---------------------------------------------------------------------

void DAX_RE_DELAY_ESTIMATOR_MODEL::build_estimates(DAX_RE_TREE_ANNOTATOR* annotator, bool sequential)
{
    // The source made here lives only for this call; the other overload reads it while building
    // and the estimator does not store it.
    std::unique_ptr<DAX_RE_CLASSIFICATION_SOURCE> source = dax_make_annotator_classification_source(annotator);
    build_estimates(*source, sequential);
}

void DAX_RE_DELAY_ESTIMATOR_MODEL::build_estimates(DAX_RE_CLASSIFICATION_SOURCE& source, bool sequential)
{
    dax_debug_printf("Building RE delay estimator (%s)", source.get_timing_model_string().c_str());
    m_detailed_timing = source.is_detailed_timing();
    // Sequential mode governs the slew passes and the fan-outs inside a class. The Elmore stage
    // below goes through dax_parallel_for in either mode.
    m_parallel_fanouts = !sequential;
    const auto start = std::chrono::steady_clock::now();
    const auto& circuits = m_graph->get_circuits();
    const auto& nodes = m_graph->get_nodes();
    const std::size_t count = nodes.size();
    // Starts every build from empty classes. The position of a class equals its node's position in
    // the graph, and the edges of the graph are used directly as indices into this array.
    m_classes.assign(count, WIRE_CLASS());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& circuit = circuits[static_cast<std::size_t>(nodes[i].circuit)];
        WIRE_CLASS& w = m_classes[i];
        w.input_slew = {DAX_RE_ESTIMATOR_START_SLEW, DAX_RE_ESTIMATOR_START_SLEW};
        w.dspf_net = m_graph->get_dspf_net(circuit.gid);
        w.dev_elem = circuit.dev_elem;
        w.driver_model = nodes[i].driver_model;
        w.unateness = m_engine->get_driver_unateness(w.driver_model);
        w.num_gids = circuit.num_gids;
        w.has_liberty_driver = circuit.has_liberty_driver;
    }
    std::vector<ELMORE_DELAYS> rise(count), fall(count);
    int elmores = 0;
    if (m_settings.use_scaled_elmores) {
        std::map<std::pair<int, int>, int> group_of;
        std::vector<std::vector<int>> groups;
        std::vector<int> group_index(count, -1);
        for (std::size_t i = 0; i < count; ++i) {
            const DSPF_NET& net = m_classes[i].dspf_net;
            if (!net.has_data()) continue;
            if (nodes[i].idriver < 0) DAX_INTERNAL_ERROR("nodes[src_node].idriver >= 0", DAX_RE_ESTIMATOR_SOURCE);
            // Two classes may share an analysis only if both the RC data and the driver's circuit
            // node agree, since the same wires seen from another driver have other delays. Classes
            // without RC data keep group index -1 and are left out of the scaling.
            const std::pair<int, int> key(net.get_rc_data_index(),
                                          net.get_driver_circuit_node_and_switch_model(nodes[i].idriver).first);
            auto [at, inserted] = group_of.emplace(key, static_cast<int>(groups.size()));
            if (inserted) groups.emplace_back();
            groups[static_cast<std::size_t>(at->second)].push_back(static_cast<int>(i));
            group_index[i] = at->second;
        }
        // One analysis per group, then the scaling per member: a group of
        // many members spreads over the cores like the small ones.
        std::vector<SCALABLE_ELMORE_DELAYS> scalable(groups.size());
        dax_parallel_for(std::size_t{0}, groups.size(), [&](std::size_t g) {
            const std::vector<int>& members = groups[g];
            std::vector<DSPF_NET> nets;
            nets.reserve(members.size());
            for (int m : members) nets.push_back(m_classes[static_cast<std::size_t>(m)].dspf_net);
            // Any member's driver would do, because the key puts all of them on the same circuit
            // node; the first one matches the first net, from which the circuit is built.
            compute_scalable_elmore_delays(scalable[g], nets, nodes[static_cast<std::size_t>(members.front())].idriver);
        });
        dax_parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            if (group_index[i] < 0) return;
            scale_elmore_delays(rise[i], fall[i], scalable[static_cast<std::size_t>(group_index[i])],
                                m_classes[i].dspf_net);
        });
        elmores = static_cast<int>(groups.size());
    } else {
        dax_parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            const DSPF_NET& net = m_classes[i].dspf_net;
            if (!net.has_data()) return;
            if (nodes[i].idriver < 0) DAX_INTERNAL_ERROR("nodes[src_node].idriver >= 0", DAX_RE_ESTIMATOR_SOURCE);
            if (m_settings.use_scaled_rise_fall_elmores) {
                SCALABLE_ELMORE_DELAYS s;
                // A group of one net: the range then comes from this net's own capacitances, and
                // the scaling supplies the separate rise and fall results.
                compute_scalable_elmore_delays(s, {net}, nodes[i].idriver);
                scale_elmore_delays(rise[i], fall[i], s, net);
            } else {
                compute_elmore_delays(rise[i], fall[i], net, nodes[i].idriver);
            }
        });
        elmores = static_cast<int>(count);
    }
    dax_debug_printf("%d elmores (%s)", elmores, dax_estimator_elapsed(start).c_str());

    for (int r = 0; r < m_settings.iter_count; ++r) {
        // The fan-out effects cost F x F entries per class, so they are computed only in the last
        // pass, from the most refined slews. Printing is limited to that pass too, and to
        // sequential runs.
        const bool last = r == m_settings.iter_count - 1;
        if (sequential) {
            // A class reads its own input slew and writes its own results, while input slews are
            // updated only after all classes are done. The outcome of a pass therefore does not
            // depend on the order of the classes.
            for (std::size_t i = 0; i < count; ++i) propagate_slew(static_cast<int>(i), rise, fall, source, last, last);
        } else {
            dax_parallel_for(std::size_t{0}, count, [&](std::size_t i) {
                propagate_slew(static_cast<int>(i), rise, fall, source, last, false);
            });
        }
        std::vector<int> reached(count, 0);
        for (std::size_t j = 0; j < count; ++j) {
            const auto& circuit = circuits[static_cast<std::size_t>(nodes[j].circuit)];
            const WIRE_CLASS& w = m_classes[j];
            for (std::size_t l = 0; l < circuit.fanouts.size() && l < w.slews.size(); ++l) {
                // The fan-out list holds start positions in the edge list, and a fan-out ends
                // where the next starts. With starts 0, 2, 5 and six edges, fan-out 1 covers edges
                // 2 to 4 and the last one covers edge 5.
                const std::size_t end = l + 1 < circuit.fanouts.size() ? static_cast<std::size_t>(circuit.fanouts[l + 1])
                                                                       : circuit.edges.size();
                for (std::size_t e = static_cast<std::size_t>(circuit.fanouts[l]); e < end; ++e) {
                    const std::size_t t = static_cast<std::size_t>(circuit.edges[e]);
                    // The first edge replaces the slew of the previous pass and later ones add to
                    // it, so the division below yields a plain mean per edge. Slews of 30 ps and
                    // 50 ps arriving at a class give 40 ps.
                    if (reached[t]++ == 0)
                        m_classes[t].input_slew = w.slews[l];
                    else {
                        m_classes[t].input_slew[0] += w.slews[l][0];
                        m_classes[t].input_slew[1] += w.slews[l][1];
                    }
                }
            }
        }
        double sum_rise = 0.0, sum_fall = 0.0;
        for (std::size_t t = 0; t < count; ++t) {
            if (reached[t] > 0) {
                m_classes[t].input_slew[0] /= static_cast<float>(reached[t]);
                m_classes[t].input_slew[1] /= static_cast<float>(reached[t]);
            }
            sum_rise += m_classes[t].input_slew[0];
            sum_fall += m_classes[t].input_slew[1];
        }
        dax_debug_printf("iteration %d avg slew %g %g (%s)", r, count ? sum_rise / count : 0.0,
                         count ? sum_fall / count : 0.0, dax_estimator_elapsed(start).c_str());
    }

    double sums[4][2] = {};
    long long entries = 0;
    for (const WIRE_CLASS& w : m_classes) {
        entries += static_cast<long long>(w.wire_delays.size());
        const std::vector<DAX_RISE_FALL>* lists[4] = {&w.wire_delays, &w.driver_delays, &w.fanout_delays,
                                                      &w.fanout_scales};
        for (int k = 0; k < 4; ++k) {
            for (const DAX_RISE_FALL& v : *lists[k]) {
                sums[k][0] += v[0];
                sums[k][1] += v[1];
            }
        }
    }
    // All four lists are sized together in propagate_slew, so the number of wire delays serves as
    // divisor for each. Without entries it is 1, which prints zeros.
    const double div = entries > 0 ? static_cast<double>(entries) : 1.0;
    dax_debug_printf("avg wire delay %g %g", sums[0][0] / div, sums[0][1] / div);
    dax_debug_printf("avg driver delay %g %g", sums[1][0] / div, sums[1][1] / div);
    dax_debug_printf("avg fanout delay %g %g", sums[2][0] / div, sums[2][1] / div);
    dax_debug_printf("avg fanout scale %g %g", sums[3][0] / div, sums[3][1] / div);
    dax_debug_printf("RE delay estimator memory use: %9llu bytes", static_cast<unsigned long long>(get_memory_usage()));
}

// One class for one pass. Per driver output transition, it looks up the driver's delay and
// waveform for each fan-out, passes the waveform through the wire, and derives the wire delay, the
// slew at the load and the delay of the switch behind it. On request it then computes how much
// each fan-out's use slows down the others.
void DAX_RE_DELAY_ESTIMATOR_MODEL::propagate_slew(int n, const std::vector<ELMORE_DELAYS>& rise_elmores,
                                                  const std::vector<ELMORE_DELAYS>& fall_elmores,
                                                  const DAX_RE_CLASSIFICATION_SOURCE& source, bool fanout_effects,
                                                  bool verbose)
{
    const auto& circuits = m_graph->get_circuits();
    const auto& nodes = m_graph->get_nodes();
    const auto& c = circuits[static_cast<std::size_t>(nodes[static_cast<std::size_t>(n)].circuit)];
    WIRE_CLASS& w = m_classes[static_cast<std::size_t>(n)];
    const std::size_t F = c.fanouts.size();
    w.slews.resize(F);
    // Without RC data the liberty driver supplies one delay and one output slew for the whole
    // class. The per-fan-out lists stay empty, and the queries recognise such a class by its
    // missing data. The call takes and returns nanoseconds, hence the factors.
    if (!w.dspf_net.has_data()) {
        DAX_RE_DELAYS delays;
        float out_rise = DAX_RE_ESTIMATOR_NO_SLEW, out_fall = DAX_RE_ESTIMATOR_NO_SLEW;
        source.get_liberty_driver_delay(delays, out_rise, out_fall, w.input_slew[0] * 1e9f, w.input_slew[1] * 1e9f,
                                        c.gid, 0xFFFFFFFFu);
        w.driver_delay = {delays.m_max_rise, delays.m_max_fall};
        for (DAX_RISE_FALL& s : w.slews) s = {out_rise * 1e-9f, out_fall * 1e-9f};
        return;
    }
    // Resizing keeps values from the previous pass and zeroes only new entries, so a fan-out that
    // returns early below leaves its entry at zero in every pass.
    w.wire_delays.resize(F, {0.0f, 0.0f});
    w.driver_delays.resize(F, {0.0f, 0.0f});
    w.fanout_delays.resize(F, {0.0f, 0.0f});
    w.fanout_scales.resize(F, {0.0f, 0.0f});
    if (m_settings.enable_fanout_matrix) {
        w.fanout_matrix.resize(F * F, {0.0f, 0.0f});
        w.fanout_matrix_rows = w.fanout_matrix_cols = static_cast<int>(F);
    }
    DAX_RISE_FALL s_in = w.input_slew;
    // The loop below counts output transitions. For an inverting driver a rising output is caused
    // by a falling input, so the two input slews change places.
    if (w.unateness == 1) std::swap(s_in[0], s_in[1]);
    const double vdd = static_cast<float>(m_engine->get_vdd_from_model());
    const int family = source.get_family_code();
    const bool mz = family == 15 || family == 47;
    const BLONT_CONVOLUTION convolution(5e-12, 5e-9);
    auto targets_of = [&](std::size_t k, std::size_t& begin, std::size_t& end) {
        begin = static_cast<std::size_t>(c.fanouts[k]);
        end = k + 1 < F ? static_cast<std::size_t>(c.fanouts[k + 1]) : c.edges.size();
    };
    for (int p = 0; p < 2; ++p) {
        const VUNE_TRANSITION t = p == 0 ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING;
        const ELMORE_DELAYS& E = (p == 0 ? rise_elmores : fall_elmores)[static_cast<std::size_t>(n)];
        short model = w.driver_model;
        bool built = false;
        const VUNE_NLDM_TABLE* T = m_engine->get_cached_driver_model(model, t, vdd, built);
        if (T == nullptr) DAX_INTERNAL_ERROR("src_table", DAX_RE_ESTIMATOR_SOURCE);
        const VUNE_NLDM_DRIVER_INFO info{m_engine, model, t, vdd, m_corner_index};
        // The driver's delay with all loads idle. Each fan-out's extra delay is measured against
        // it.
        const double base = T->interpolate(s_in[static_cast<std::size_t>(p)], E.pi_model, info).delay;
        std::vector<double> delay(F, 0.0), delta(F, 0.0), G(F, 0.0);
        // One fan-out: it writes only its own entries, so a wide class's
        // fan-outs may run at once.
        const auto fanout = [&](std::size_t k) {
            const VUNE_PI_MODEL P = k < E.load_pi_delta.size() ? dax_pi_add(E.pi_model, E.load_pi_delta[k]) : E.pi_model;
            // The quantized query gives the driver's delay along with its
            // waveform (a load beyond the table is simulated once, not twice).
            VUNE_WAVEFORM w_drv;
            const double d = T->interpolate_quantized(s_in[static_cast<std::size_t>(p)], P, info, w_drv).delay;
            w_drv.convert_waveform_to_blont_pwl(vdd);
            delay[k] = d;
            delta[k] = d - base;
            // The Elmore delay to this load with the load itself in use: its idle delay plus its
            // own effect. With 10 ps and 3 ps, g is 13 ps.
            const double g = k < E.load_delays.size()
                                 ? static_cast<double>(E.load_delays[k]) + E.load_delta[k * static_cast<std::size_t>(E.cols) + k]
                                 : 0.0;
            G[k] = g;
            VUNE_WAVEFORM w_out;
            if (g > 0.0) {
                // The wire acts as a single pole whose time constant is the Elmore delay; 20 ps
                // puts the pole at -5e10 per second. If no response can be computed, the driver's
                // waveform is used unchanged, which gives a wire delay of zero.
                if (!convolution.get_pwl_response({-1.0 / g}, {-1.0}, 1, w_drv, w_out, 0.001, 0.9)) w_out = w_drv;
            } else {
                w_out = w_drv;
            }
            // Measured between the points where the two waveforms cross half the swing. It is
            // stored before the edge check below, so a fan-out that leads to no class still has a
            // wire delay.
            w.wire_delays[k][static_cast<std::size_t>(p)] =
                g > 0.0 ? static_cast<float>(w_out.interpolate_time(0.5, true) - w_drv.interpolate_time(0.5, true)) : 0.0f;
            std::size_t begin = 0, end = 0;
            targets_of(k, begin, end);
            if (begin == end) return;
            const float slew = static_cast<float>(w_out.get_vune_slew(1.0, VUNE_WAVEFORM::s_default_low_limit,
                                                                      VUNE_WAVEFORM::s_default_high_limit));
            w.slews[k][static_cast<std::size_t>(p)] = slew;
            const short K = dax_net_load(w.dspf_net, static_cast<int>(k)).second;
            const bool invert = K >= 0 && m_engine->get_driver_unateness(K) == 1;
            // The wire's results are stored under the transition on the wire, those of the switch
            // behind it under that switch's output transition. A rising wire into an inverting
            // switch writes wire_delays[k][0] but driver_delays[k][1]. The two rounds of the outer
            // loop still fill different entries.
            const int p2 = invert ? 1 - p : p;
            const VUNE_TRANSITION t2 = p2 == 0 ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING;
            VUNE_PI_MODEL sum;
            std::size_t m = 0;
            for (std::size_t e = begin; e < end; ++e) {
                const std::size_t target = static_cast<std::size_t>(c.edges[e]);
                if (!m_classes[target].dspf_net.has_data()) continue;
                const ELMORE_DELAYS& TE = (p2 == 0 ? rise_elmores : fall_elmores)[target];
                // What the next switch has to drive is taken as the target's idle model plus the
                // average effect of one load in use, as it is not known here which of its loads
                // will be used.
                sum = dax_pi_add(sum, dax_pi_add(TE.pi_model, TE.avg_pi_delta));
                ++m;
            }
            const std::size_t total = end - begin;
            if (!mz && m == total && K == -1) DAX_INTERNAL_ERROR("dst_driver_model != -1", DAX_RE_ESTIMATOR_SOURCE);
            if (K == -1) return;
            // The next driver's delay is computed only if every target has RC data; otherwise it
            // stays zero. The summed load is divided by the number of targets, so two targets with
            // near capacitances of 10 fF and 20 fF are looked up as one of 15 fF.
            if (m == total) {
                short k_model = K;
                bool built2 = false;
                const VUNE_NLDM_TABLE* T2 = m_engine->get_cached_driver_model(k_model, t2, vdd, built2);
                // Without a table for the load's switch the fanout gets no
                // next-stage driver delay.
                if (T2 != nullptr) {
                    const VUNE_NLDM_DRIVER_INFO info2{m_engine, k_model, t2, vdd, m_corner_index};
                    w.driver_delays[k][static_cast<std::size_t>(p2)] =
                        static_cast<float>(T2->interpolate(slew, dax_pi_scale(sum, 1.0 / static_cast<double>(m)), info2).delay);
                }
            }
            if (verbose)
                dax_debug_printf("fanout %s (%s) %d: %g %g %g %g",
                                 m_graph->get_gid_string(circuits[static_cast<std::size_t>(nodes[static_cast<std::size_t>(c.edges[begin])].circuit)].gid).c_str(),
                                 m_graph->get_model_name(K).c_str(), static_cast<int>(k), G[k],
                                 static_cast<double>(w.wire_delays[k][static_cast<std::size_t>(p)]),
                                 static_cast<double>(w.driver_delays[k][static_cast<std::size_t>(p2)]), static_cast<double>(slew));
        };
        // A wide class's fan-outs, and below the rows of its fan-out matrix,
        // run at once: each writes only its own entries, and each sum keeps
        // its order, so every thread count gives the same delays. (Run one
        // by one, a wide class's matrix of F x F entries was the part of the
        // pass that kept every other core waiting.)
        const bool parallel = m_parallel_fanouts && !verbose && F >= DAX_RE_ESTIMATOR_PARALLEL_FANOUTS;
        // Classes with 15 fan-outs or fewer use the plain loop, and so does a verbose run, whose
        // lines must come out in fan-out order.
        const auto each_fanout = [&](const auto& body) {
            if (parallel) dax_parallel_for(std::size_t{0}, F, body);
            else for (std::size_t k = 0; k < F; ++k) body(k);
        };
        // Must finish before anything below, which reads the delays, Elmore values and wire delays
        // of all fan-outs.
        each_fanout(fanout);
        double driver_delay = 0.0;
        for (std::size_t k = 0; k < F; ++k) driver_delay += delay[k];
        w.driver_delay[static_cast<std::size_t>(p)] = F > 0 ? static_cast<float>(driver_delay / static_cast<double>(F)) : 0.0f;
        if (fanout_effects && F > 0) {
            std::vector<double> M(F * F, 0.0);
            each_fanout([&](std::size_t k) {
                // Converts Elmore time into measured delay: a wire delay of 7 ps at an Elmore
                // delay of 10 ps gives 0.7. Without an Elmore delay the factor is 1.
                const double e_k = G[k] > 0.0 ? w.wire_delays[k][static_cast<std::size_t>(p)] / G[k] : 1.0;
                for (std::size_t j = 0; j < F; ++j) {
                    const double ld = k < E.load_delays.size() ? E.load_delta[k * static_cast<std::size_t>(E.cols) + j] : 0.0;
                    // The slowdown of fan-out k when load j is used: the wire part, converted,
                    // plus the extra driver delay, which hits all fan-outs alike. With a factor of
                    // 0.7, an Elmore change of 4 ps and 1 ps at the driver, it is 3.8 ps.
                    M[k * F + j] = e_k * ld + delta[j];
                }
            });
            // The diagonal side by side, read once per row below.
            std::vector<double> diagonal(F, 0.0);
            for (std::size_t j = 0; j < F; ++j) diagonal[j] = M[j * F + j];
            each_fanout([&](std::size_t k) {
                if (!w.fanout_matrix.empty()) {
                    for (std::size_t j = 0; j < F; ++j) w.fanout_matrix[k * F + j][static_cast<std::size_t>(p)] = static_cast<float>(M[k * F + j]);
                }
                double S = 0.0, D = 0.0;
                for (std::size_t j = 0; j < F; ++j) {
                    if (j == k) continue;
                    S += M[k * F + j];
                    D += diagonal[j];
                }
                // Condenses the row into one scale, the ratio of the other loads' effects on this
                // fan-out to their effects on themselves. With effects of 2 ps and 4 ps on row k,
                // and 4 ps and 8 ps on themselves, the scale is 6 / 12 = 0.5. With a single
                // fan-out there are no other loads, so delay and scale both stay zero.
                if (D > 0.0) {
                    w.fanout_delays[k][static_cast<std::size_t>(p)] = static_cast<float>(M[k * F + k]);
                    w.fanout_scales[k][static_cast<std::size_t>(p)] = static_cast<float>(S / D);
                }
            });
            if (verbose && m_settings.debug_fanout_matrix) {
                std::printf("fanouts:\n");
                for (std::size_t k = 0; k < F; ++k) {
                    for (std::size_t j = 0; j < F; ++j) {
                        const double v = M[k * F + j];
                        const long long printed = v == static_cast<double>(DAX_RE_ESTIMATOR_NO_SLEW)
                                                      ? -2147483647LL
                                                      : static_cast<long long>(std::llround(v * 1e12));
                        std::printf("%4lld ", printed);
                    }
                    std::printf("\n");
                }
            }
        }
        if (verbose)
            dax_debug_printf("node %d %s (%s) (%d): %g %g", n, m_graph->get_gid_string(c.gid).c_str(),
                             m_graph->get_model_name(w.driver_model).c_str(), static_cast<int>(F),
                             static_cast<double>(w.driver_delay[static_cast<std::size_t>(p)]),
                             static_cast<double>(s_in[static_cast<std::size_t>(p)]));
    }
}

// ---- queries --------------------------------------------------------------------

short DAX_RE_DELAY_ESTIMATOR_MODEL::get_load_model(int wc, int fanout) const
{
    // The answer -1 covers a class or fan-out out of range, a class without RC data, and a load
    // that has no switch model.
    if (wc < 0 || wc >= get_num_wire_classes()) return -1;
    const WIRE_CLASS& w = m_classes[static_cast<std::size_t>(wc)];
    if (!w.dspf_net.has_data() || fanout < 0 || fanout >= get_num_fanouts(wc)) return -1;
    return dax_net_load(w.dspf_net, fanout).second;
}

DAX_RE_DELAYS DAX_RE_DELAY_ESTIMATOR_MODEL::get_driver_delay(int wc) const
{
    if (wc < 0 || wc >= get_num_wire_classes()) return DAX_RE_DELAYS(0.0f, 0.0f, 0.0f, 0.0f);
    const WIRE_CLASS& w = m_classes[static_cast<std::size_t>(wc)];
    // Only one rise and one fall value exist per class, so the same pair fills both halves of the
    // result.
    DAX_RE_DELAYS d(w.driver_delay[0], w.driver_delay[1], w.driver_delay[0], w.driver_delay[1],
                    static_cast<KRB_UNATENESS_ENUM>(w.unateness));
    if (m_detailed_timing) {
        const std::string name = w.driver_model <= 0 ? std::string("none") : m_graph->get_model_name(w.driver_model);
        const float r = w.input_slew[0] * 1e9f, f = w.input_slew[1] * 1e9f;
        d.set_detailed_arc("DE_VUNED2", name.c_str(), ROZ_SLEW(r, f, r, f), ROZ_SLEW(), 0.0f, 0.0f);
    }
    return d;
}

short DAX_RE_DELAY_ESTIMATOR_MODEL::get_fanout_wire_and_driver_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver,
                                                                     int wc, int fanout, int& next) const
{
    // The outputs are reset first, so every early return leaves zero delays and no next class. The
    // caller learns from the returned model, or -1, whether a switch was found.
    wire = DAX_RE_DELAYS(0.0f, 0.0f, 0.0f, 0.0f);
    driver = DAX_RE_DELAYS(0.0f, 0.0f, 0.0f, 0.0f);
    next = DAX_ILLEGAL_WIRE_CLASS;
    if (wc < 0 || wc >= get_num_wire_classes() || fanout < 0 || fanout >= get_num_fanouts(wc)) return -1;
    const WIRE_CLASS& w = m_classes[static_cast<std::size_t>(wc)];
    if (!w.dspf_net.has_data()) return -1;
    short m = get_load_model(wc, fanout);
    int used = fanout;
    // A fan-out without a switch of its own is routed through the net's first internal load, if
    // there is one. That load's results are read at the position after the matched loads, so with
    // three matched loads entry 3 is used. If the lists are shorter, the delays stay zero while
    // the model and the next class are still returned.
    if (m < 0 && w.dspf_net.get_num_internal_loads() > 0) {
        const int a = w.dspf_net.get_num_matched_loads();
        const DSPF_NET::LOAD& buffer = w.dspf_net.get_unmatched_load(0);
        m = buffer.switch_model;
        used = a;
        if (a < static_cast<int>(w.wire_delays.size())) {
            const DAX_RISE_FALL& wd = w.wire_delays[static_cast<std::size_t>(a)];
            const DAX_RISE_FALL& dd = w.driver_delays[static_cast<std::size_t>(a)];
            wire = DAX_RE_DELAYS(wd[0], wd[1], wd[0], wd[1]);
            driver = DAX_RE_DELAYS(dd[0], dd[1], dd[0], dd[1], static_cast<KRB_UNATENESS_ENUM>(m_engine->get_driver_unateness(m)));
        }
        next = m_graph->get_next_internal_buffer_wire_class(buffer.gid, m);
    } else if (m >= 0) {
        const DAX_RISE_FALL& wd = w.wire_delays[static_cast<std::size_t>(fanout)];
        const DAX_RISE_FALL& dd = w.driver_delays[static_cast<std::size_t>(fanout)];
        wire = DAX_RE_DELAYS(wd[0], wd[1], wd[0], wd[1]);
        // With both values zero, no next-stage delay was computed, and the driver result keeps its
        // default unateness.
        if (dd[0] != 0.0f || dd[1] != 0.0f)
            driver = DAX_RE_DELAYS(dd[0], dd[1], dd[0], dd[1], static_cast<KRB_UNATENESS_ENUM>(m_engine->get_driver_unateness(m)));
    }
    if (m_detailed_timing) {
        const std::string name = m < 0 ? std::string("none") : m_graph->get_model_name(m);
        ROZ_SLEW slew;
        if (used < static_cast<int>(w.slews.size())) {
            const DAX_RISE_FALL& s = w.slews[static_cast<std::size_t>(used)];
            slew = ROZ_SLEW(s[0] * 1e9f, s[1] * 1e9f, s[0] * 1e9f, s[1] * 1e9f);
        }
        // The slew at the load ends the wire's arc and starts the driver's, so the same value is
        // given to both, on opposite sides.
        wire.set_detailed_arc("DE_BLONT", name.c_str(), ROZ_SLEW(), slew, 0.0f, 0.0f);
        driver.set_detailed_arc("DE_VUNED", name.c_str(), slew, ROZ_SLEW(), 0.0f, 0.0f);
    }
    return m;
}

// Compares a model's used capacitance with that of its base model. With 3 fF against 2 fF, effects
// computed for the base grow by 1.5. A model without a base gets 1 for both transitions, which
// changes nothing.
DAX_RISE_FALL DAX_RE_DELAY_ESTIMATOR_MODEL::get_wm_load_scale_factor(short model) const
{
    if (model == -1) return {1.0f, 1.0f};
    const short base = m_graph->get_wm_load_base_model(model);
    if (base == -1) return {1.0f, 1.0f};
    double r = 0, f = 0, rb = 0, fb = 0;
    m_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_ON, r, f);
    m_engine->get_input_capacitance_for_vune_driver(base, VUNE_DRIVER_MODE_ON, rb, fb);
    if (!(rb > 0.0 && fb > 0.0)) DAX_INTERNAL_ERROR("crise_base > 0 && cfall_base > 0", DAX_RE_ESTIMATOR_SOURCE);
    return {static_cast<float>(r / rb), static_cast<float>(f / fb)};
}

// Adds up the effects of the given loads on the wire delay of one fan-out, per transition. The
// result is zero for a class without RC data, one with internal loads, or a column out of range.
// Loads with an index outside the stored lists are passed over.
DAX_RE_DELAYS DAX_RE_DELAY_ESTIMATOR_MODEL::get_fanout_effect_on_wire_delay(
    int wc, int col, const std::vector<DAX_FANOUT_LOAD>& loads) const
{
    if (wc == DAX_ILLEGAL_WIRE_CLASS) DAX_INTERNAL_ERROR("wc != DAX_ILLEGAL_WIRE_CLASS", DAX_RE_ESTIMATOR_SOURCE);
    const WIRE_CLASS& w = get_class(wc);
    double sum[2] = {0.0, 0.0};
    if (w.dspf_net.has_data() && w.dspf_net.get_num_internal_loads() == 0 && col >= 0 && col < get_num_fanouts(wc)) {
        const std::size_t F = w.fanout_delays.size();
        for (const DAX_FANOUT_LOAD& load : loads) {
            if (load.m_index < 0 || static_cast<std::size_t>(load.m_index) >= F) continue;
            const DAX_RISE_FALL s = get_wm_load_scale_factor(load.m_model);
            const std::size_t i = static_cast<std::size_t>(load.m_index);
            // The fan-out's own load is already in its stored delay at scale 1, so only the excess
            // counts: scale 1.5 on 4 ps adds 2 ps. Another load counts in full: scale 1 with a
            // fan-out scale of 0.5 on 8 ps adds 4 ps, 6 ps in total. When the full matrix was
            // kept, its exact entry replaces the product of fan-out scale and delay.
            for (std::size_t p = 0; p < 2; ++p) {
                if (i == static_cast<std::size_t>(col))
                    sum[p] += (s[p] - 1.0) * w.fanout_delays[i][p];
                else if (w.fanout_matrix.empty())
                    sum[p] += s[p] * (w.fanout_scales[static_cast<std::size_t>(col)][p] * w.fanout_delays[i][p]);
                else
                    sum[p] += s[p] * w.fanout_matrix[static_cast<std::size_t>(col) * F + i][p];
            }
        }
    }
    DAX_RE_DELAYS d(static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[0]),
                    static_cast<float>(sum[1]));
    if (m_detailed_timing) d.set_detailed_arc("DE_FANOUT", "", ROZ_SLEW(), ROZ_SLEW(), 0.0f, 0.0f);
    return d;
}

std::uint64_t DAX_RE_DELAY_ESTIMATOR_MODEL::get_memory_usage() const
{
    // Uses capacities, since reserved but unfilled room occupies memory as well. The 8 bytes below
    // are one rise and fall pair of floats.
    std::uint64_t bytes = m_classes.capacity() * sizeof(WIRE_CLASS);
    for (const WIRE_CLASS& w : m_classes)
        bytes += 8 * (w.wire_delays.capacity() + w.driver_delays.capacity() + w.fanout_delays.capacity() +
                      w.fanout_scales.capacity() + w.fanout_matrix.capacity());
    return bytes;
}

bool DAX_RE_DELAY_ESTIMATOR_MODEL::has_fanout_data(int wc) const
{
    if (wc < 0 || wc >= get_num_wire_classes()) return false;
    const WIRE_CLASS& w = m_classes[static_cast<std::size_t>(wc)];
    // The list is sized in propagate_slew, so this is false before the build, for a class without
    // fan-outs and for one timed by its liberty driver. True says that entries exist, not that
    // they differ from zero.
    return w.dspf_net.has_data() && !w.fanout_delays.empty();
}

void DAX_RE_DELAY_ESTIMATOR_MODEL::get_fanout_wire_classes(int wc, std::vector<int>& classes,
                                                           std::vector<int>& column_starts) const
{
    // Cleared before the checks, so an illegal class yields two empty lists and not the caller's
    // old content.
    classes.clear();
    column_starts.clear();
    const auto& nodes = m_graph->get_nodes();
    if (wc < 0 || static_cast<std::size_t>(wc) >= nodes.size()) return;
    const int circuit = nodes[static_cast<std::size_t>(wc)].circuit;
    if (circuit < 0) return;
    const DAX_RE_REDUCED_GRAPH_IMPL::CIRCUIT& c = m_graph->get_circuits()[static_cast<std::size_t>(circuit)];
    classes = c.edges;
    // One start per fan-out and no closing entry: the last column ends at the size of the class
    // list. With starts 0 and 2 and three classes, column 0 holds the first two and column 1 the
    // third.
    column_starts = c.fanouts;
}
