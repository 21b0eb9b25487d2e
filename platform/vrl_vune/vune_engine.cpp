/*
 * Computes the delay and slew of a driver and its RC wire by stepping the node voltages through
 * time. Loading scales the switch models for one corner and speed grade; build_circuit_netlist
 * turns a circuit into a tree with capacitances, which simulate or simulate_pair then runs. A run
 * goes through start, the stepping and finish, unless the simulation cache can replay it. Driver
 * tables are kept in the engine and in a process-wide store, each behind its own lock. Loading
 * replaces the models without a lock, so it must not overlap other use of the engine.
 */
#include "vrl_vune/vune_engine.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_messages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const char* const VUNE_ENGINE_SOURCE = "platform/vrl_vune/vune_engine";

// Time steps per shortest time constant of the run (input ramp or wire).
constexpr double VUNE_STEPS_PER_CONSTANT = 100.0;
constexpr long VUNE_MAX_STEPS = 400000;
constexpr double VUNE_FAST_EDGE_RATIO = 10.0;
constexpr double VUNE_SPANS_BEFORE_GIVING_UP = 8.0;
// A recorded waveform keeps the points a straight line cannot replace within
// this fraction of the swing.
constexpr double VUNE_RECORD_TOLERANCE = 2.0e-4;

// Driver tables shared by every engine of the process, keyed on what a
// table's build reads: the switch model's values (not its name), the
// transition, the supply and the corner's supply, bit for bit. The memory is
// bounded: past the bound the store is emptied (engines keep the tables they
// hold).
class VUNE_SHARED_DRIVER_TABLES {
public:
    std::shared_ptr<const VUNE_NLDM_TABLE> find(const std::vector<std::uint64_t>& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_tables.find(key);
        // The returned pointer shares ownership, so the table stays valid when another thread
        // empties the store right after the lock is released.
        return it == m_tables.end() ? nullptr : it->second;
    }
    void insert(const std::vector<std::uint64_t>& key, const std::shared_ptr<const VUNE_NLDM_TABLE>& table)
    {
        const std::size_t bytes = table->get_bytes() + key.size() * sizeof(std::uint64_t);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The bound is 64 MiB of tables and keys. With 63 MiB held, a 2 MiB table empties the
        // store and becomes its only entry; a table larger than the whole bound would still be
        // kept, alone.
        if (m_bytes + bytes > s_max_bytes) {
            m_tables.clear();
            m_bytes = 0;
        }
        // Two engines can build the same table at the same time, as building happens outside this
        // lock. The first to arrive stays in the store and is counted once; the later one lives on
        // only with the engine that built it.
        if (m_tables.emplace(key, table).second) m_bytes += bytes;
    }

private:
    static constexpr std::size_t s_max_bytes = std::size_t{64} << 20;
    mutable std::mutex m_mutex;
    std::map<std::vector<std::uint64_t>, std::shared_ptr<const VUNE_NLDM_TABLE>> m_tables;
    std::size_t m_bytes = 0;
};

// Never destroyed: an engine still working on another thread at exit may ask.
VUNE_SHARED_DRIVER_TABLES& vune_shared_driver_tables()
{
    static VUNE_SHARED_DRIVER_TABLES* const tables = new VUNE_SHARED_DRIVER_TABLES;
    return *tables;
}

std::vector<std::uint64_t> vune_driver_table_key(const VUNE_ENGINE& engine, short model, VUNE_TRANSITION transition,
                                                 double supply)
{
    std::vector<std::uint64_t> key;
    // Comparing bits makes the key exact: values that differ in the last digit get separate
    // tables, and the order in the map does not depend on floating-point comparison.
    const auto add = [&key](double value) { key.push_back(std::bit_cast<std::uint64_t>(value)); };
    key.push_back(static_cast<std::uint64_t>(static_cast<int>(transition)));
    add(supply);
    add(engine.get_vdd_from_model());
    // Without a driver the key ends after this word, at four words in all; with one, the flag is 1
    // and the model's values follow.
    key.push_back(model < 0 ? 0 : 1);
    if (model >= 0) {
        const VUNE_SWITCH_MODEL& m = engine.get_switch_model(model);
        key.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.unateness)));
        for (double v : m.drive_ohms) add(v);
        for (double v : m.intrinsic_delay) add(v);
        for (const auto& mode : m.input_cap) {
            for (double v : mode) add(v);
        }
        for (double v : m.correlation) add(v);
    }
    return key;
}

// The key of a run: everything simulate reads besides constants. Nodes
// outside the tree are never read.
void vune_simulation_key(VUNE_SIMULATION_CACHE::KEY& key, const VUNE_RC_TREE& tree, double source_ohms,
                         double intrinsic_delay, bool inverting, bool input_rising, double supply,
                         const VUNE_WAVEFORM& input, const std::vector<std::pair<int, bool>>& points,
                         double end_fraction, double max_time)
{
    key.clear();
    const std::vector<int>& order = tree.order();
    key.add(static_cast<std::uint64_t>(tree.get_num_nodes()));
    // The length goes before the list, here as well as for the input points and the measuring
    // points, so that values of one list cannot be mistaken for those of the next.
    key.add(static_cast<std::uint64_t>(order.size()));
    const std::vector<double>& caps = tree.caps();
    for (int node : order) {
        // Node and parent share a word: node 5 under parent 3 becomes 0x0000000500000003. Casting
        // the parent to 32 bits first keeps a negative one from spreading its sign over the node.
        key.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 32) |
                static_cast<std::uint32_t>(tree.parent(node)));
        key.add(tree.conductance(node));
        key.add(caps[static_cast<std::size_t>(node)]);
    }
    key.add(source_ohms);
    key.add(intrinsic_delay);
    key.add(static_cast<std::uint64_t>((inverting ? 2 : 0) | (input_rising ? 1 : 0)));
    key.add(supply);
    key.add(end_fraction);
    key.add(max_time);
    key.add(static_cast<std::uint64_t>(input.size()));
    for (const VUNE_WAVEFORM::POINT& p : input.points()) {
        key.add((static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(p.first)) << 32) |
                std::bit_cast<std::uint32_t>(p.second));
    }
    key.add(static_cast<std::uint64_t>(points.size()));
    for (const auto& [node, record] : points) {
        // Whether a point records belongs in the key because a replay must supply the waveform as
        // well as the delay; a run stored without it cannot serve a point that wants it.
        key.add((static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 1) | (record ? 1u : 0u));
    }
    key.finish();
}

} // namespace

VUNE_ENGINE::VUNE_ENGINE() = default;
VUNE_ENGINE::~VUNE_ENGINE() = default;

bool VUNE_ENGINE::alloc_and_load_data(const std::string& part, int speed_grade, int corner, int model_type)
{
    return load_file(molp_description_path(part, ".vune.json"), speed_grade, corner, model_type);
}

bool VUNE_ENGINE::load_file(const std::string& path, int speed_grade, int corner, int model_type)
{
    try {
        // load_document changes the engine only after the whole description is read and scaled, so
        // a description error leaves the earlier data in place. Other exceptions pass through to
        // the caller.
        load_document(DEV_JSON_DOCUMENT::read_file(path), speed_grade, corner, model_type);
        return true;
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        molp_post_description_error(error);
        return false;
    }
}

void VUNE_ENGINE::load_document(const DEV_JSON_DOCUMENT& document, int speed_grade, int corner, int model_type)
{
    VUNE_MODEL_DATA data = VUNE_MODEL_DATA::read(document);
    const VUNE_MODEL_CORNER* found = data.find_corner(corner, model_type);
    if (found == nullptr) {
        document.fail(nlohmann::json::json_pointer("/corners"),
                      "no corner for timing model " + std::to_string(corner) + " and model type " +
                          std::to_string(model_type));
    }
    double drive_scale = found->drive_scale;
    for (const auto& grade : data.speed_grade_drive_scales) {
        // Factors multiply: a corner scale of 1.1 and a grade entry of 1.07 give 1.177. A speed
        // grade that is not listed leaves the corner's scale alone.
        if (grade.first == speed_grade) drive_scale *= grade.second;
    }
    std::map<std::string, short> ids;
    for (std::size_t i = 0; i < data.models.size(); ++i) {
        VUNE_SWITCH_MODEL& model = data.models[i];
        for (double& ohms : model.drive_ohms) ohms *= drive_scale;
        for (double& delay : model.intrinsic_delay) delay *= found->delay_scale;
        for (auto& mode : model.input_cap) {
            for (double& cap : mode) cap *= found->cap_scale;
        }
        // emplace keeps the first of two models with the same name; the later one stays reachable
        // by its index only.
        ids.emplace(model.name, static_cast<short>(i));
    }
    // The engine's table cache is keyed on model index, transition and supply, not on resistances,
    // so a table left from the old data would be handed out for a new model with the same index.
    clear_cached_driver_models();
    m_simulation_cache.clear();
    m_part = data.part;
    m_corner = *found;
    m_models = std::move(data.models);
    m_ids = std::move(ids);
    m_loaded = true;
}

short VUNE_ENGINE::get_switch_model_id(const std::string& name) const
{
    const auto it = m_ids.find(name);
    return it == m_ids.end() ? static_cast<short>(-1) : it->second;
}

const VUNE_SWITCH_MODEL& VUNE_ENGINE::get_switch_model(short id) const
{
    if (id < 0 || id >= get_num_switch_models())
        MSG_INTERNAL_ERROR::report("id >= 0 && id < get_num_switch_models()", "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    return m_models[static_cast<std::size_t>(id)];
}

const std::string& VUNE_ENGINE::get_switch_model_name(short id) const
{
    return get_switch_model(id).name;
}

int VUNE_ENGINE::get_driver_unateness(short model) const
{
    return model < 0 ? 0 : get_switch_model(model).unateness;
}

void VUNE_ENGINE::get_correlation_cor_factor(short model, double& a, double& b, double& c, double& d) const
{
    if (model == -1) {
        a = b = c = d = 1.0;
        return;
    }
    const VUNE_SWITCH_MODEL& m = get_switch_model(model);
    a = m.correlation[0];
    b = m.correlation[1];
    c = m.correlation[2];
    d = m.correlation[3];
}

void VUNE_ENGINE::get_input_capacitance_for_vune_driver(short model, VUNE_DRIVER_MODE mode, double& rise,
                                                        double& fall) const
{
    if (mode < 0 || mode >= VUNE_NUM_DRIVER_MODES)
        MSG_INTERNAL_ERROR::report("mode < VUNE_NUM_DRIVER_MODES", "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    const VUNE_SWITCH_MODEL& m = get_switch_model(model);
    rise = m.input_cap[mode][0];
    fall = m.input_cap[mode][1];
}

// Derives what a run needs to know of the wire: the tree, its node capacitances, and the driver's
// resistance and delay. Changing the net, loads, driver or temperature afterwards does not mark
// the netlist stale, so it has to be built again before the next run.
void VUNE_ENGINE::build_circuit_netlist(VUNE_CIRCUIT& circuit, VUNE_TRANSITION transition) const
{
    if (transition != VUNE_TRANSITION_RISING && transition != VUNE_TRANSITION_FALLING)
        MSG_INTERNAL_ERROR::report("transition must be either VUNE_TRANSITION_RISING or VUNE_TRANSITION_FALLING",
                                   "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    const VUNE_PARASITIC_NET& net = circuit.m_net;
    if (!net.has_data()) MSG_INTERNAL_ERROR::report("circuit has a net", "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    std::vector<VUNE_RC_TREE_RESISTOR> resistors;
    resistors.reserve(net.get_resistors().size());
    for (const VUNE_RC_RECORD& r : net.get_resistors()) {
        resistors.push_back({r.node1, r.node2, net.get_resistance(r, circuit.m_temperature)});
    }
    std::string error;
    if (!circuit.m_tree.build(net.get_num_nodes(), resistors, circuit.m_driver_node, error)) {
        MSG_INTERNAL_ERROR::report("parasitic net: " + error, "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    }
    const short driver = circuit.m_driver_model;
    circuit.m_inverting = get_driver_unateness(driver) == 1;
    const bool input_rising = transition == VUNE_TRANSITION_RISING;
    // Drive, delay and capacitance pairs are indexed by the output's direction. A rising input to
    // an inverter gives a falling output, so side is 1 and, for a drive of 1000 and 800 Ohm, 800
    // Ohm drives the wire.
    const bool output_rising = input_rising != circuit.m_inverting;
    const int side = output_rising ? 0 : 1;
    std::vector<double>& caps = circuit.m_tree.caps();
    for (const VUNE_RC_RECORD& c : net.get_capacitors()) {
        // Node 0 is ground. A capacitor between two wire nodes is counted at its first node, as if
        // its other end were grounded.
        const int node = c.node1 != 0 ? c.node1 : c.node2;
        if (circuit.m_tree.in_tree(node)) caps[node] += c.value;
    }
    for (const VUNE_LOAD& load : circuit.m_loads) {
        if (load.get_switch_model() < 0 || !circuit.m_tree.in_tree(load.get_circuit_node())) continue;
        caps[load.get_circuit_node()] += get_switch_model(load.get_switch_model()).input_cap[load.get_mode()][side];
    }
    // With no driver both values stay 0 and the input waveform acts directly on the root.
    circuit.m_source_ohms = 0.0;
    circuit.m_intrinsic_delay = 0.0;
    if (driver >= 0) {
        const VUNE_SWITCH_MODEL& model = get_switch_model(driver);
        caps[circuit.m_driver_node] += model.input_cap[VUNE_DRIVER_MODE_DRIVER][side];
        circuit.m_source_ohms = model.drive_ohms[side];
        circuit.m_intrinsic_delay = model.intrinsic_delay[side];
    }
    circuit.m_output_capacitance = circuit.m_tree.total_cap();
    circuit.m_input_transition = transition;
    circuit.m_built = true;
}

// One transient run of a built circuit: its set-up (a replay when the cache
// holds it), its steps and its results.
struct VUNE_ENGINE::RUN {
    // Follows one node during a run: its crossings of the low, middle and high
    // levels, and its waveform thinned to the points that matter.
    struct TRACKER {
        double levels[3] = {0.0, 0.0, 0.0};
        double crossed[3] = {-1.0, -1.0, -1.0};
        double end_level = 0.0;
        bool rising = true;
        bool done = false;
        VUNE_WAVEFORM* record = nullptr;
        double tolerance = 0.0;
        VUNE_WAVEFORM_THINNER thinner;
        // With the levels in the order the swing passes them, a sample past
        // one level is past every level before it: the levels crossed are
        // always the first `next_level`, and a sample looks at the next one
        // only. A crossing that came out negative (looked at again, as an
        // uncrossed level) ends that short cut for the run.
        bool ordered = false;
        int next_level = 0;

        void start(double t, double v)
        {
            ordered = rising ? levels[0] <= levels[1] && levels[1] <= levels[2]
                             : levels[0] >= levels[1] && levels[1] >= levels[2];
            next_level = 0;
            if (record) thinner.start(record, tolerance, t, v);
        }
        bool passed(double v, int k) const { return rising ? v >= levels[k] : v <= levels[k]; }
        // Takes a straight line between two samples: from 0.1 V at 10 ps to 0.3 V at 12 ps, the
        // 0.2 V level is crossed at 11 ps. Equal samples give the later time and avoid a division
        // by zero.
        double crossing(double t0, double v0, double t, double v, int k) const
        {
            return v == v0 ? t : t0 + (levels[k] - v0) / (v - v0) * (t - t0);
        }
        void sample(double t0, double v0, double t, double v)
        {
            while (ordered && next_level < 3 && passed(v, next_level)) {
                crossed[next_level] = crossing(t0, v0, t, v, next_level);
                if (crossed[next_level] >= 0.0) ++next_level;
                else ordered = false;
            }
            if (!ordered) {
                for (int k = 0; k < 3; ++k) {
                    if (crossed[k] >= 0.0) continue;
                    if (passed(v, k)) crossed[k] = crossing(t0, v0, t, v, k);
                }
            }
            if (!done) done = rising ? v >= end_level : v <= end_level;
            if (record) thinner.add(t, v);
        }
        void finish()
        {
            if (record) thinner.finish();
        }
    };

    VUNE_CIRCUIT* circuit = nullptr;
    const VUNE_WAVEFORM* input = nullptr;
    double end_fraction = 0.0;
    double max_time = 0.0;
    double supply = 0.0;
    bool input_rising = true;
    bool output_rising = true;
    bool inverting = false;
    double input_middle = 0.0;
    bool cached = false;
    VUNE_SIMULATION_CACHE::KEY key;
    VUNE_SIMULATION_RESULT result;
    std::vector<std::pair<int, bool>> point_list;
    std::vector<std::vector<double>> moments;
    double step = 0.0;
    double give_up = 0.0;
    double input_end = 0.0;
    double input_last = 0.0;
    double rail = 0.0;
    double initial = 0.0;
    double t = 0.0;
    long steps = 0;
    bool finished = false;
    bool stopped = false;
    const std::vector<VUNE_WAVEFORM::POINT>* input_points = nullptr;
    std::size_t input_at = 0;
    std::vector<TRACKER> trackers;
    std::vector<std::size_t> at;

    enum START { NOT_RUN, REPLAYED, TO_STEP };

    // The input waveform's value at a time, held flat outside its points
    // (the times asked never go back).
    double input_at_time(double time)
    {
        // input_at only moves forward, so all lookups of a run together cost one pass over the
        // points. The check of the span avoids a division by zero when two points share a time.
        const std::vector<VUNE_WAVEFORM::POINT>& points = *input_points;
        if (time <= points.front().first) return points.front().second;
        if (time >= points.back().first) return points.back().second;
        while (input_at + 1 < points.size() && points[input_at + 1].first < time) ++input_at;
        const auto& a = points[input_at];
        const auto& b = points[input_at + 1];
        const double span = b.first - a.first;
        return span > 0.0 ? a.second + (b.second - a.second) * (time - a.first) / span : b.second;
    }

    // A waveform recorded up to its end level stops short of the rail; the
    // driver it feeds completes the swing once the waveform ends, so the
    // net settles at the rail instead of creeping towards the end level
    // for ever.
    double source_at(double time)
    {
        // The driver's intrinsic delay is applied by reading the input earlier: with 20 ps, the
        // source at 50 ps follows the input at 30 ps.
        const double from = time - circuit->m_intrinsic_delay;
        const double v = from > input_last ? rail : input_at_time(from);
        return inverting ? supply - v : v;
    }

    START start(const VUNE_ENGINE& engine, double fraction, VUNE_CIRCUIT& c, const VUNE_WAVEFORM& waveform,
                VUNE_PROFILER_STATS* stats, double limit);
    // Takes the node voltages of the step to `t_next` (position k of the
    // order at index k * stride of `before` and `after`); true when the run
    // stops there.
    bool advance(double t_next, const double* before, const double* after, std::size_t stride)
    {
        ++steps;
        bool all_done = true;
        for (std::size_t k = 0; k < trackers.size(); ++k) {
            trackers[k].sample(t, before[at[k] * stride], t_next, after[at[k] * stride]);
            all_done = all_done && trackers[k].done;
        }
        t = t_next;
        // The input must have ended as well, since a point may reach its level before the input
        // has settled. Without measuring points the root is compared with the source instead, to
        // within end_fraction of the supply.
        if (t >= input_end && all_done) {
            if (!trackers.empty() || std::fabs(after[0] - source_at(t)) < end_fraction * supply) {
                finished = true;
                stopped = true;
                return true;
            }
        }
        // Both limits stop the run without marking it finished. A max_time of 0 or less means no
        // limit, and giving up waits for the input to end.
        if ((max_time > 0.0 && t >= max_time) || (t >= give_up && t >= input_end)) stopped = true;
        return stopped;
    }
    bool running() const { return !stopped && steps < VUNE_MAX_STEPS; }
    bool finish(const VUNE_ENGINE& engine, VUNE_PROFILER_STATS* stats);
};

// Prepares a run and says how to go on: NOT_RUN when the input gives no usable half-swing time,
// REPLAYED when the results are already filled in from the cache, TO_STEP when the caller must
// step and then call finish.
VUNE_ENGINE::RUN::START VUNE_ENGINE::RUN::start(const VUNE_ENGINE& engine, double fraction, VUNE_CIRCUIT& c,
                                                const VUNE_WAVEFORM& waveform, VUNE_PROFILER_STATS* stats,
                                                double limit)
{
    if (!c.m_built)
        MSG_INTERNAL_ERROR::report("build_circuit_netlist before simulate", "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    if (waveform.empty()) MSG_INTERNAL_ERROR::report("!input.empty()", "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
    circuit = &c;
    input = &waveform;
    end_fraction = fraction;
    max_time = limit;
    supply = c.m_supply > 0.0 ? c.m_supply : engine.m_corner.vdd;
    input_rising = c.m_input_transition == VUNE_TRANSITION_RISING;
    output_rising = input_rising != c.m_inverting;
    inverting = c.m_inverting;
    const VUNE_RC_TREE& tree = c.m_tree;
    for (auto& point : c.m_points) {
        // Cleared before the early return below, so that a run that does not take place leaves no
        // results of the previous one.
        point.delay = -1.0;
        point.slew = -1.0;
    }
    input_middle = waveform.interpolate_time(0.5 * supply, input_rising);
    if (input_middle < 0.0) return NOT_RUN;

    // A run that repeats an earlier one exactly is replayed from the cache.
    // Points that record into one waveform, or into the input, are run.
    cached = engine.m_simulation_cache.get_max_bytes() > 0;
    point_list.clear();
    for (std::size_t k = 0; k < c.m_points.size() && cached; ++k) {
        const VUNE_WAVEFORM* record = c.m_points[k].record;
        point_list.emplace_back(c.m_points[k].node, record != nullptr);
        if (record == nullptr) continue;
        if (record == &waveform) cached = false;
        for (std::size_t j = 0; j < k; ++j) cached = cached && c.m_points[j].record != record;
    }
    if (cached) {
        vune_simulation_key(key, tree, c.m_source_ohms, c.m_intrinsic_delay, inverting, input_rising, supply,
                            waveform, point_list, end_fraction, max_time);
        if (engine.m_simulation_cache.find(key, result)) {
            std::size_t recorded = 0;
            for (std::size_t k = 0; k < c.m_points.size(); ++k) {
                auto& point = c.m_points[k];
                point.delay = result.delays[k];
                point.slew = result.slews[k];
                if (point.record == nullptr) continue;
                // Stored waveforms exist for recording points alone, in the order of the points,
                // so they have a counter of their own. With points 0 and 2 recording, records[1]
                // belongs to point 2.
                const auto& points = result.records[recorded++];
                point.record->clear();
                point.record->reserve(points.size());
                for (const VUNE_WAVEFORM::POINT& p : points) point.record->add_point(p.first, p.second);
                point.record->set_transition(output_rising ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING);
            }
            if (stats) {
                ++stats->simulations;
                stats->time_steps += result.steps;
            }
            finished = result.finished;
            return REPLAYED;
        }
    }

    // The step: a fraction of the shortest of the input's ramp and the
    // slowest time constant of the wire behind its driver.
    tree.voltage_moments(2, moments);
    // The first moment is minus the Elmore delay, hence the sign. The driver's share is added to
    // the slowest node's delay: 30 ps of wire and 45 fF behind 1000 Ohm make 30 + 45 = 75 ps.
    double elmore = 0.0;
    for (double m : moments[1]) elmore = std::max(elmore, -m);
    const double total_cap = tree.total_cap();
    const double wire_constant = elmore + c.m_source_ohms * total_cap;
    const double t_begin = waveform.points().front().first;
    const double ramp = waveform.points().back().first - t_begin;
    // A ramp much faster than the wire is an edge: resolving it below a
    // tenth of the wire's time constant changes the delays by less than a
    // step, yet costs a step count that grows with the ratio.
    double shortest = wire_constant;
    // With a wire constant of 75 ps, a 1 ps ramp is taken as 7.5 ps and a 20 ps ramp as itself,
    // which gives steps of 0.075 ps and 0.2 ps. An input without a ramp uses the wire constant.
    if (ramp > 0.0 && (shortest <= 0.0 || ramp < shortest))
        shortest = wire_constant > 0.0 ? std::max(ramp, wire_constant / VUNE_FAST_EDGE_RATIO) : ramp;
    // No wire constant and no ramp would give a step of zero, and time would stand still.
    if (shortest <= 0.0) shortest = 1.0e-12;
    const double span = ramp + c.m_intrinsic_delay + 12.0 * wire_constant;
    // The second term is a floor that lets one span fit in 200000 steps, half the limit, however
    // short the ramp or wire constant is compared with the intrinsic delay.
    step = std::max(shortest / VUNE_STEPS_PER_CONSTANT, span / (0.5 * VUNE_MAX_STEPS));
    // A waveform that never settles is given up after a few spans, not
    // after the step limit.
    give_up = t_begin + VUNE_SPANS_BEFORE_GIVING_UP * span;
    input_end = waveform.points().back().first + c.m_intrinsic_delay;
    // source_at reads all of these, so they must be set before the initial voltage is taken. The
    // run object is reused, so the position in the input has to be rewound too.
    input_points = &waveform.points();
    input_at = 0;
    input_last = waveform.points().back().first;
    rail = input_rising ? supply : 0.0;
    initial = source_at(t_begin);

    const std::vector<int>& order = tree.order();
    trackers.assign(c.m_points.size(), TRACKER());
    at.assign(trackers.size(), 0);
    for (std::size_t k = 0; k < trackers.size(); ++k) {
        TRACKER& tracker = trackers[k];
        const int node = c.m_points[k].node;
        if (!tree.in_tree(node))
            MSG_INTERNAL_ERROR::report("measuring point on a node of the net", "VUNE", VUNE_ENGINE_SOURCE, __LINE__);
        // The voltage arrays follow the tree's order, not the node numbers, so each point
        // remembers its node's position there.
        at[k] = static_cast<std::size_t>(std::find(order.begin(), order.end(), node) - order.begin());
        tracker.rising = output_rising;
        const double low = VUNE_WAVEFORM::s_default_low_limit, high = VUNE_WAVEFORM::s_default_high_limit;
        // Levels are listed in the order the output passes them, low first when rising and high
        // first when falling; crossed[0] and crossed[2] are thus the start and end of the slew in
        // both directions.
        tracker.levels[0] = (output_rising ? low : high) * supply;
        tracker.levels[1] = 0.5 * supply;
        tracker.levels[2] = (output_rising ? high : low) * supply;
        tracker.end_level = (output_rising ? 1.0 - end_fraction : end_fraction) * supply;
        tracker.record = c.m_points[k].record;
        tracker.tolerance = VUNE_RECORD_TOLERANCE * supply;
        tracker.start(t_begin, initial);
    }
    c.m_tree.begin_transient(step, c.m_source_ohms);
    t = t_begin;
    steps = 0;
    finished = false;
    stopped = false;
    return TO_STEP;
}

bool VUNE_ENGINE::RUN::finish(const VUNE_ENGINE& engine, VUNE_PROFILER_STATS* stats)
{
    VUNE_CIRCUIT& c = *circuit;
    for (std::size_t k = 0; k < trackers.size(); ++k) {
        TRACKER& tracker = trackers[k];
        tracker.finish();
        if (tracker.record) {
            tracker.record->set_transition(output_rising ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING);
        }
        if (tracker.crossed[1] >= 0.0) c.m_points[k].delay = tracker.crossed[1] - input_middle;
        if (tracker.crossed[0] >= 0.0 && tracker.crossed[2] >= 0.0) {
            // The time between the limits is scaled to the full swing: with limits of 0.2 and 0.8,
            // 24 ps between them is a slew of 40 ps.
            c.m_points[k].slew = (tracker.crossed[2] - tracker.crossed[0]) /
                                 (VUNE_WAVEFORM::s_default_high_limit - VUNE_WAVEFORM::s_default_low_limit);
        }
        finished = finished && tracker.done;
    }
    if (stats) {
        ++stats->simulations;
        stats->time_steps += steps;
    }
    if (cached) {
        result.finished = finished;
        result.steps = steps;
        result.delays.clear();
        result.slews.clear();
        std::size_t recorded = 0;
        for (const auto& point : c.m_points) {
            result.delays.push_back(point.delay);
            result.slews.push_back(point.slew);
            if (point.record == nullptr) continue;
            // The result is reused from run to run on the thread, so its record buffers are
            // overwritten in place, and the resize below drops those left over from a run with
            // more recording points.
            if (result.records.size() <= recorded) result.records.resize(recorded + 1);
            result.records[recorded++] = point.record->points();
        }
        result.records.resize(recorded);
        engine.m_simulation_cache.insert(key, result);
    }
    return finished;
}

void VUNE_ENGINE::step_alone(RUN& run) const
{
    // The voltages of the tree's nodes in its order (the root first).
    const VUNE_RC_TREE& tree = run.circuit->m_tree;
    const std::size_t count = tree.order().size();
    thread_local std::vector<double> before, previous, next;
    // Each step works from the last two time points; starting both at the initial voltage means
    // the wire is at rest.
    before.assign(count, run.initial);
    previous.assign(count, run.initial);
    next.assign(count, 0.0);
    while (run.running()) {
        const double t_next = run.t + run.step;
        tree.step(run.source_at(t_next), previous.data(), before.data(), next.data());
        if (run.advance(t_next, previous.data(), next.data(), 1)) break;
        // Rotates the three buffers without copying: the newest becomes previous, the previous
        // becomes before, and the oldest is overwritten by the next step.
        before.swap(previous);
        previous.swap(next);
    }
}

bool VUNE_ENGINE::simulate(double end_fraction, VUNE_CIRCUIT& circuit, const VUNE_WAVEFORM& input,
                           VUNE_PROFILER_STATS* stats, double max_time) const
{
    // Kept per thread so that its vectors hold their memory between runs. Nothing called between
    // start and finish may simulate on the same thread, as it would overwrite this run.
    thread_local RUN run;
    const RUN::START start = run.start(*this, end_fraction, circuit, input, stats, max_time);
    if (start != RUN::TO_STEP) return start == RUN::REPLAYED && run.finished;
    step_alone(run);
    return run.finish(*this, stats);
}

void VUNE_ENGINE::simulate_pair(double end_fraction, VUNE_CIRCUIT& a, const VUNE_WAVEFORM& input_a,
                                VUNE_CIRCUIT& b, const VUNE_WAVEFORM& input_b, VUNE_PROFILER_STATS* stats,
                                double max_time, bool finished[2]) const
{
    // A run that writes where the other reads or writes runs on its own.
    bool apart = &a == &b;
    for (const auto& p : a.m_points) {
        if (p.record == nullptr) continue;
        apart = apart || p.record == &input_b;
        for (const auto& q : b.m_points) apart = apart || p.record == q.record;
    }
    for (const auto& q : b.m_points) apart = apart || (q.record != nullptr && q.record == &input_a);
    if (apart) {
        // Doing a before b settles the overlaps: b can read the waveform a has recorded, and a has
        // read its input before b writes over it.
        finished[0] = simulate(end_fraction, a, input_a, stats, max_time);
        finished[1] = simulate(end_fraction, b, input_b, stats, max_time);
        return;
    }
    thread_local RUN runs[2];
    RUN& ra = runs[0];
    RUN& rb = runs[1];
    const RUN::START start_a = ra.start(*this, end_fraction, a, input_a, stats, max_time);
    const RUN::START start_b = rb.start(*this, end_fraction, b, input_b, stats, max_time);
    thread_local VUNE_RC_TREE_PAIR pair;
    if (start_a == RUN::TO_STEP && start_b == RUN::TO_STEP && pair.begin(a.m_tree, b.m_tree)) {
        // Both lanes step until both runs stop; a lane whose run stopped
        // steps on unread.
        const std::size_t count = a.m_tree.order().size();
        thread_local std::vector<double> before, previous, next;
        before.resize(2 * count);
        previous.resize(2 * count);
        next.assign(2 * count, 0.0);
        for (std::size_t k = 0; k < count; ++k) {
            // The lanes are interleaved: position k of a lies at 2k and of b at 2k + 1, which is
            // why advance gets a stride of 2 and, for b, pointers moved by one.
            before[2 * k] = previous[2 * k] = ra.initial;
            before[2 * k + 1] = previous[2 * k + 1] = rb.initial;
        }
        double source_a = ra.initial, source_b = rb.initial;
        bool run_a = ra.running(), run_b = rb.running();
        while (run_a || run_b) {
            const double t_a = ra.t + ra.step, t_b = rb.t + rb.step;
            if (run_a) source_a = ra.source_at(t_a);
            if (run_b) source_b = rb.source_at(t_b);
            pair.step(source_a, source_b, previous.data(), before.data(), next.data());
            if (run_a) run_a = !ra.advance(t_a, previous.data(), next.data(), 2) && ra.running();
            if (run_b) run_b = !rb.advance(t_b, previous.data() + 1, next.data() + 1, 2) && rb.running();
            before.swap(previous);
            previous.swap(next);
        }
        finished[0] = ra.finish(*this, stats);
        finished[1] = rb.finish(*this, stats);
        return;
    }
    // One of them replayed (or the trees differ): each steps alone.
    const RUN::START starts[2] = {start_a, start_b};
    for (int lane = 0; lane < 2; ++lane) {
        RUN& run = runs[lane];
        finished[lane] = starts[lane] == RUN::REPLAYED && run.finished;
        if (starts[lane] != RUN::TO_STEP) continue;
        step_alone(run);
        finished[lane] = run.finish(*this, stats);
    }
}

void VUNE_ENGINE::calculate_pi_model(const VUNE_CIRCUIT& circuit, VUNE_PI_MODEL& pi) const
{
    if (!circuit.m_built)
        MSG_INTERNAL_ERROR::report("build_circuit_netlist before calculate_pi_model", "VUNE", VUNE_ENGINE_SOURCE,
                                   __LINE__);
    double y[3];
    circuit.m_tree.admittance_moments(y);
    pi = VUNE_PI_MODEL();
    // y1 = C1 + C2, y2 = -R C2^2, y3 = R^2 C2^3.
    if (y[1] >= 0.0 || y[2] <= 0.0) {
        // Without resistance behind the root the higher moments vanish, and dividing by them below
        // would fail; the whole load is one capacitance.
        pi.c_near = y[0];
        return;
    }
    // Solved from the relations above. With C1 = 2 fF, C2 = 3 fF and R = 100 Ohm, the moments are
    // 5, -900 and 270000 in those units; 810000 / 270000 returns 3 fF and 270000^2 / 900^3 returns
    // 100 Ohm.
    pi.c_far = y[1] * y[1] / y[2];
    pi.r = -y[2] * y[2] / (y[1] * y[1] * y[1]);
    pi.c_near = y[0] - pi.c_far;
    // A deficit of less than a millionth of the total is taken as rounding and set to 0.
    if (pi.c_near > -1.0e-6 * y[0]) {
        pi.c_near = std::max(pi.c_near, 0.0);
    } else {
        // Not an RC tree's admittance: keep the total, lump it.
        pi = VUNE_PI_MODEL();
        pi.c_near = y[0];
    }
}

void VUNE_ENGINE::evaluate_driver_delay(const VUNE_CIRCUIT& circuit, const VUNE_PI_MODEL& pi,
                                        VUNE_TRANSITION transition, double input_slew, VUNE_DELAY_SLEW& result,
                                        VUNE_WAVEFORM* output) const
{
    const double supply = circuit.get_supply() > 0.0 ? circuit.get_supply() : m_corner.vdd;
    evaluate_driver_delay(circuit.get_driver_type(), supply, pi, transition, input_slew, result, output);
}

void VUNE_ENGINE::evaluate_driver_delay(short model, double supply, const VUNE_PI_MODEL& pi,
                                        VUNE_TRANSITION transition, double input_slew, VUNE_DELAY_SLEW& result,
                                        VUNE_WAVEFORM* output) const
{
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    network->num_nodes = 3;
    network->capacitors.push_back({1, 0, static_cast<float>(pi.c_near)});
    if (pi.r > 0.0) {
        network->resistors.push_back({1, 2, static_cast<float>(pi.r)});
        network->capacitors.push_back({2, 0, static_cast<float>(pi.c_far)});
    } else {
        // Without resistance node 2 would not be connected to the driver, so both capacitances are
        // put on node 1.
        network->capacitors.back().value = static_cast<float>(pi.c_near + pi.c_far);
    }
    VUNE_CIRCUIT circuit(this);
    circuit.set_dspf_net(VUNE_PARASITIC_NET(network));
    circuit.set_driver_circuit_node(1);
    circuit.set_driver_type(model);
    circuit.set_supply(supply);
    VUNE_WAVEFORM input;
    input.set_linear_waveform(supply, input_slew, transition);
    VUNE_WAVEFORM local;
    // The point records even if the caller wants no waveform, so both kinds of call have the same
    // simulation key and can replay each other.
    circuit.add_measuring_point(1, output ? output : &local, false);
    build_circuit_netlist(circuit, transition);
    // The run aims for the node to come within 2 percent of its final level and has no max_time.
    // Its return value is not needed: a level that was not crossed shows as -1 in the result.
    simulate(0.02, circuit, input, nullptr, -1.0);
    result.delay = circuit.get_measure_delay(0);
    result.slew = circuit.get_measure_slew(0);
}

const VUNE_NLDM_TABLE* VUNE_ENGINE::get_cached_driver_model(short& model, VUNE_TRANSITION transition,
                                                            double supply, bool& built_now) const
{
    built_now = false;
    std::shared_ptr<CACHED_TABLE> entry;
    {
        // The lock covers only finding or making the slot, so a slow build does not hold up
        // callers asking for other tables.
        std::lock_guard<std::mutex> lock(m_cache_mutex);
        // Supplies are compared in whole microvolts: 0.9 V and 0.9000001 V both become 900000 and
        // share a slot.
        std::shared_ptr<CACHED_TABLE>& slot = m_cache[CACHE_KEY(model, static_cast<int>(transition),
                                                                std::llround(supply * 1.0e6))];
        if (!slot) slot = std::make_shared<CACHED_TABLE>();
        // An owned copy keeps the entry alive if the cache is cleared while this thread is
        // building it.
        entry = slot;
    }
    // One caller runs the body; others asking for the same slot wait for it and, with TBB, can
    // join its parallel work meanwhile.
    tbb::collaborative_call_once(entry->once, [&] {
        const std::vector<std::uint64_t> key = vune_driver_table_key(*this, model, transition, supply);
        std::shared_ptr<const VUNE_NLDM_TABLE> table = vune_shared_driver_tables().find(key);
        if (!table) {
            auto built = std::make_shared<VUNE_NLDM_TABLE>();
            built->build(*this, model, transition, supply);
            table = std::move(built);
            vune_shared_driver_tables().insert(key, table);
        }
        entry->table = std::move(table);
        // Set for the one caller that fills the slot, also when the table was found in the shared
        // store.
        built_now = true;
    });
    // The cache keeps the entry until it is cleared; callers must not hold
    // tables across clear_cached_driver_models.
    return entry->table.get();
}

void VUNE_ENGINE::clear_cached_driver_models()
{
    std::lock_guard<std::mutex> lock(m_cache_mutex);
    // The process-wide store is left as it is, so an engine that asks again can get the same table
    // back without a build.
    m_cache.clear();
}
