/*
 * Lets a test run the family annotators' decisions on a real compile while the test itself
 * supplies the answers about routing neighbours, power, clock and crosstalk. A test builds the
 * fixture for a part, asks it for an annotator, fills that annotator's public tables and then
 * drives it. Control leaves through the recording visitor, the timing double and the spread sink,
 * whose public members the test compares afterwards. Gids, or pairs of them, key most tables, and
 * a gid without an entry gets a fixed fallback instead of an error in nearly every query. The
 * fixture also clears the shared model caches at both ends, so it has to outlive the work done
 * with its annotators.
 */
#pragma once
// Helpers of the family annotator tests: a visitor that records the steps
// asked for, family annotators whose neighbour queries answer from tables,
// a physical-timing double, and a compile of one part with its
// configuration-bit chip.
#include "vlg_dspf/dspf_delay.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_tree_annotator_family.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl/dax/dax_re_xtalk.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Records "step(argument)" in order.
class DAX_RE_RECORDING_VISITOR final : public DAX_RE_TREE_VISITOR {
public:
    ~DAX_RE_RECORDING_VISITOR() = default;
    // Steps accumulate over the visitor's whole life; a test that visits twice with one visitor
    // must clear this in between to see the second visit alone.
    std::vector<std::string> steps;
    std::string text() const
    {
        std::string out;
        // The space goes in only once something has been written, so there is none at the front:
        // {"set_no_delay", "simulate_delay(2)"} gives "set_no_delay simulate_delay(2)", and no
        // steps give an empty string.
        for (const std::string& s : steps) out += (out.empty() ? "" : " ") + s;
        return out;
    }

    // A step without an argument is recorded as its bare method name, so the strings here are what
    // the tests' expected text must match, letter for letter.
    void setup_initial_driver_type() override { steps.push_back("setup_initial_driver_type"); }
    void set_no_delay() override { steps.push_back("set_no_delay"); }
    void set_fixed_slew_waveform() override { steps.push_back("set_fixed_slew_waveform"); }
    void set_fixed_slew_waveform_if_unset() override { steps.push_back("set_fixed_slew_waveform_if_unset"); }
    void simulate_delay(int a) override { steps.push_back("simulate_delay(" + std::to_string(a) + ")"); }
    void evaluate_liberty_driver_delay(int a) override
    {
        steps.push_back("evaluate_liberty_driver_delay(" + std::to_string(a) + ")");
    }
    void apply_vertical_redundancy_tax(unsigned a) override
    {
        steps.push_back("apply_vertical_redundancy_tax(" + std::to_string(a) + ")");
    }
    void propagate_vertical_redundancy_tax() override { steps.push_back("propagate_vertical_redundancy_tax"); }
    // The std::string around the first literal is needed because the conditional yields a
    // character pointer, and two pointers can't be added. True is recorded as "add_blc_delay(1)".
    void add_blc_delay(bool a) override { steps.push_back(std::string("add_blc_delay(") + (a ? "1" : "0") + ")"); }
    void evaluate_fcd_crf_delay() override { steps.push_back("evaluate_fcd_crf_delay"); }
    void apply_rpi_inversion() override { steps.push_back("apply_rpi_inversion"); }
    void evaluate_clock_tree_delay() override { steps.push_back("evaluate_clock_tree_delay"); }
    void evaluate_timing_routing_delay() override { steps.push_back("evaluate_timing_routing_delay"); }
    void evaluate_redundancy_chain_delay() override { steps.push_back("evaluate_redundancy_chain_delay"); }
    void dispatch_by_child_element() override { steps.push_back("dispatch_by_child_element"); }
    void add_xtalk_delay_pushout() override { steps.push_back("add_xtalk_delay_pushout"); }
    void set_gou_delay_only() override { steps.push_back("set_gou_delay_only"); }
    void invert_children_unateness(int u) override
    {
        steps.push_back("invert_children_unateness(" + std::to_string(u) + ")");
    }
    void evaluate_fcd_crf_crossing_delay() override { steps.push_back("evaluate_fcd_crf_crossing_delay"); }
};

// The physical timing interface as the tests see it: RPI bits from a table;
// every FCD/CRF arc 10 ps, output slew 0.05 ns, its calls recorded.
class DAX_RE_TEST_TIMING_SERVICES : public DAX_RE_FAMILY_TIMING_SERVICES {
public:
    // Serves both RPI queries below, so the answer doesn't show which of the two was asked. A gid
    // that is missing reads as false.
    std::map<unsigned, bool> rpi;
    std::vector<std::string> calls;
    // Handed back as netlist_loaded by each annotate call; set it before the call to exercise the
    // caller's other branch.
    bool loaded = false;

    // Testing count first keeps the lookup from inserting a false entry, which operator[] would do
    // for a missing gid.
    bool get_re_rpi_setting(const WAPL_CHIP&, unsigned gid) override { return rpi.count(gid) != 0 && rpi[gid]; }
    bool get_kz_re_rpi_setting(const WAPL_CHIP&, unsigned gid) override { return rpi.count(gid) != 0 && rpi[gid]; }
    // Succeeds for any arguments, so a caller's failure path can't be reached through this double.
    // The chip, the input slew and the unnamed flag have no effect on the result.
    bool annotate_fcd_crf_re_timing(const WAPL_CHIP&, unsigned source, unsigned destination, DAX_RE_DELAYS& delays,
                                    const ROZ_SLEW&, ROZ_SLEW& output_slew, bool& netlist_loaded, bool,
                                    DEV_ELEMENT_ENUM source_element, DEV_ELEMENT_ENUM destination_element) override
    {
        // The format is gids first, then element codes: source 12 of kind 3 to destination 40 of
        // kind 5 is recorded as "12->40 3:5".
        calls.push_back(std::to_string(source) + "->" + std::to_string(destination) + " " +
                        std::to_string(static_cast<int>(source_element)) + ":" +
                        std::to_string(static_cast<int>(destination_element)));
        // The delays are in seconds, 1e-11 being 10 ps, while the slew below is in ns. The arc is
        // appended to what the caller already holds, whereas the slew replaces the caller's value.
        delays.append(DAX_RE_DELAYS(1e-11f, 1e-11f, 1e-11f, 1e-11f));
        output_slew = ROZ_SLEW(0.05f, 0.05f, 0.05f, 0.05f);
        netlist_loaded = loaded;
        return true;
    }
};

// Lets tests write element kinds as plain numbers, the form the tables hold them in; the code
// isn't range checked.
inline DEV_ELEMENT_ENUM dax_re_el(int code) { return static_cast<DEV_ELEMENT_ENUM>(code); }

// An internal error whose condition text contains `text`.
#define EXPECT_INTERNAL_ERROR(call, text)                                                                    \
    EXPECT_NE(dax_test_internal_error([&] { (void)(call); }).find(text), std::string::npos)                   \
        << dax_test_internal_error([&] { (void)(call); })

// True when every entry of `found` is `wanted` (false for none).
inline bool dax_re_test_all_are(const std::vector<int>& found, const std::vector<int>& wanted)
{
    // Without this an empty list would pass the loop and match anything, making a gid with no
    // neighbours look as if all of them were of the wanted kind.
    if (found.empty()) return false;
    for (int e : found) {
        bool ok = false;
        // With wanted {3, 5}, found {3, 3, 5} is accepted, while {3, 9} is rejected at the 9. Not
        // every wanted kind has to occur in found.
        for (int w : wanted) ok = ok || e == w;
        if (!ok) return false;
    }
    return true;
}

// An MZ annotator whose overridden queries read the tables below instead of the device. The
// constructors are inherited, so it is made from the same arguments as its base.
class DAX_RE_MZ_TEST_ANNOTATOR : public DAX_RE_TREE_ANNOTATOR_MZ {
public:
    using DAX_RE_TREE_ANNOTATOR_MZ::DAX_RE_TREE_ANNOTATOR_MZ;
    std::map<unsigned, std::string> names;
    std::map<unsigned, std::vector<int>> fanins;
    std::map<unsigned, int> power;
    std::map<unsigned, int> ys;
    // The answer for any pair of gids, since the query ignores both of its arguments.
    int mixed_answer = 163;

    void set_chip(WAPL_CHIP* chip) { set_wapl_chip_for_test(chip); }
    // Writes the base's crossing state directly, so a test can start in the middle of a crossing
    // without visiting the nodes that would set it.
    void set_crossing_for_test(bool on, DEV_DEVICE_ENUM device)
    {
        m_annotate_io48_crossing = on;
        m_crossing_device = device;
    }

protected:
    std::string get_route_element_name(unsigned gid) const override
    {
        // The method is const, so it uses find; an unknown gid gives an empty name and leaves the
        // table unchanged.
        auto it = names.find(gid);
        return it == names.end() ? std::string() : it->second;
    }
    // The count test must come first because at() throws for a missing key. A gid entered with an
    // empty list counts as having no fan-ins.
    bool gid_has_fanins(unsigned gid) const override { return fanins.count(gid) != 0 && !fanins.at(gid).empty(); }
    bool fanin_equals(unsigned gid, DEV_ELEMENT_ENUM element) const override
    {
        // All fan-ins must be of the kind: {4, 4} equals 4, but {4, 5} equals neither 4 nor 5.
        return fanins.count(gid) != 0 && dax_re_test_all_are(fanins.at(gid), {static_cast<int>(element)});
    }
    int get_power_state(unsigned gid) const override { return power.count(gid) != 0 ? power.at(gid) : 161; }
    int get_mixed_power_state(unsigned, unsigned) const override { return mixed_answer; }
    int get_route_element_y(unsigned gid) const override { return ys.count(gid) != 0 ? ys.at(gid) : -1; }
};

// The KZ counterpart, with many more queries answered from tables. Tables are independent of one
// another, so a test has to keep related entries consistent itself.
class DAX_RE_KZ_TEST_ANNOTATOR : public DAX_RE_TREE_ANNOTATOR_KZ {
public:
    using DAX_RE_TREE_ANNOTATOR_KZ::DAX_RE_TREE_ANNOTATOR_KZ;
    std::map<unsigned, std::string> names;
    // Fan-in and fan-out element kinds, and fan-in and fan-out gids.
    std::map<unsigned, std::vector<int>> fanins, fanouts;
    // Separate from the kinds above: fanin_equals looks at kinds and get_fanins at gids, and
    // neither is derived from the other or from elements. Fill both when the code under test asks
    // both.
    std::map<unsigned, std::vector<unsigned>> fanin_gids, fanout_gids;
    std::map<unsigned, int> elements;
    std::set<unsigned> dspf_gids;
    // Matched by node address, so insert the very node objects the annotator will be given, not
    // equal copies.
    std::set<const DAX_RE_TREE_NODE*> pr_able_iterms;
    // Mutable because the query that counts itself is const; it lets a test check how often the
    // partition was asked for.
    mutable int partition_queries = 0;
    // Clock block answers and route element coordinates.
    std::map<unsigned, int> node_types, planes, directions;
    std::map<unsigned, std::pair<int, int>> xy;
    int region = 4;
    // TRD answers: data modes by edge, delays by (edge, mode), unscaled
    // delays likewise; each factor list is {1}.
    std::map<std::pair<unsigned, unsigned>, int> trd_modes;
    std::map<std::tuple<unsigned, unsigned, int>, DSPF_DELAY> trd_delays, trd_unscaled;
    std::vector<float> trd_factor_list{1.0f};
    // Crosstalk: the aggressors, their (max, min) factors by gid and the
    // TRD crosstalk arcs by connection.
    bool xtalk_data = true;
    std::vector<DAX_RE_XTALK_AGGRESSOR> aggressors;
    // Needs an entry for each aggressor whose scale factor is asked for, because that lookup uses
    // at() and throws on a missing gid.
    std::map<unsigned, std::pair<float, float>> xtalk_factors;
    std::map<std::pair<unsigned, unsigned>, DSPF_DELAY> trd_xtalk;

    void set_chip(WAPL_CHIP* chip) { set_wapl_chip_for_test(chip); }
    using DAX_RE_TREE_ANNOTATOR::set_redtax_scheme_for_test;
    using DAX_RE_TREE_ANNOTATOR::set_trd_flags_for_test;
    using DAX_RE_TREE_ANNOTATOR::set_detailed_timing_for_test;
    using DAX_RE_TREE_ANNOTATOR::set_dspf_corner_for_test;
    using DAX_RE_TREE_ANNOTATOR::set_use_fixed_routing_delays_for_test;
    using DAX_RE_TREE_ANNOTATOR::set_re_manager_for_test;
    using DAX_RE_TREE_ANNOTATOR::get_xtalk_nets_checked;
    using DAX_RE_TREE_ANNOTATOR::get_xtalk_nets_stitched;

protected:
    std::string get_route_element_name(unsigned gid) const override
    {
        auto it = names.find(gid);
        return it == names.end() ? std::string() : it->second;
    }
    bool gid_has_fanins(unsigned gid) const override
    {
        // Either table is enough, so a test that lists only fan-in gids, without kinds, still has
        // fan-ins here.
        return (fanins.count(gid) != 0 && !fanins.at(gid).empty()) || !get_fanins(gid).empty();
    }
    bool fanin_equals(unsigned gid, DEV_ELEMENT_ENUM element) const override
    {
        return fanins.count(gid) != 0 && dax_re_test_all_are(fanins.at(gid), {static_cast<int>(element)});
    }
    bool fanin_is_any_of(unsigned gid, const std::vector<DEV_ELEMENT_ENUM>& wanted) const override
    {
        // The enum values are copied to int so that the same helper serves the single-kind and the
        // many-kind queries.
        std::vector<int> w(wanted.begin(), wanted.end());
        return fanins.count(gid) != 0 && dax_re_test_all_are(fanins.at(gid), w);
    }
    bool fanout_equals(unsigned gid, DEV_ELEMENT_ENUM element) const override
    {
        return fanouts.count(gid) != 0 && dax_re_test_all_are(fanouts.at(gid), {static_cast<int>(element)});
    }
    bool has_dspf_net_with_data(unsigned gid) const override { return dspf_gids.count(gid) != 0; }
    std::vector<unsigned> get_fanins(unsigned gid) const override
    {
        return fanin_gids.count(gid) != 0 ? fanin_gids.at(gid) : std::vector<unsigned>();
    }
    std::vector<unsigned> get_fanouts(unsigned gid) const override
    {
        return fanout_gids.count(gid) != 0 ? fanout_gids.at(gid) : std::vector<unsigned>();
    }
    DEV_ELEMENT_ENUM get_element_of_gid(unsigned gid) const override
    {
        // An unlisted gid is reported as element kind 0, so list a gid explicitly when its kind
        // matters to the test.
        return elements.count(gid) != 0 ? static_cast<DEV_ELEMENT_ENUM>(elements.at(gid)) : dax_re_el(0);
    }
    bool is_iterm_in_pr_able_partition(const DAX_RE_TREE_NODE* node) const override
    {
        // Counts each query, including those answered false.
        ++partition_queries;
        return pr_able_iterms.count(node) != 0;
    }
    bool get_route_element_xy(unsigned gid, int& x, int& y) const override
    {
        auto it = xy.find(gid);
        // On a missing gid x and y keep the caller's values, so they mean something only when the
        // result is true.
        if (it == xy.end()) return false;
        x = it->second.first;
        y = it->second.second;
        return true;
    }
    // An unlisted gid is type 3, on plane 0, with direction -1 in the next two queries.
    int get_clock_node_type(unsigned gid) const override { return node_types.count(gid) ? node_types.at(gid) : 3; }
    int get_clock_node_plane(unsigned gid) const override { return planes.count(gid) ? planes.at(gid) : 0; }
    int get_clock_node_direction(unsigned gid) const override
    {
        return directions.count(gid) ? directions.at(gid) : -1;
    }
    int get_sclk_region_for_xy(int, int) const override { return region; }
    bool has_clock_block_db() const override { return true; }
    int get_trd_data_mode(unsigned s, unsigned d) const override
    {
        // The pair is ordered: an entry for {1, 2} does not answer the edge from 2 to 1. No entry
        // gives mode -1.
        auto it = trd_modes.find({s, d});
        return it == trd_modes.end() ? -1 : it->second;
    }
    DSPF_DELAY get_trd_delay(unsigned s, unsigned d, int mode, bool unscaled) const override
    {
        // The two tables don't back each other up. With only trd_delays[{1, 2, 0}] filled, asking
        // for the unscaled delay of that edge and mode returns no_arc().
        const auto& table = unscaled ? trd_unscaled : trd_delays;
        auto it = table.find({s, d, mode});
        return it == table.end() ? DSPF_DELAY::no_arc() : it->second;
    }
    std::vector<float> get_trd_factors(int, int) const override { return trd_factor_list; }
    bool has_xtalk_data() const override { return xtalk_data; }
    void get_xtalk_aggressors(std::vector<DAX_RE_XTALK_AGGRESSOR>& out, MOLP_VICTIM_INFO&, DAX_PARASITIC_INFO&,
                              unsigned, unsigned) const override
    {
        // Replaces whatever the caller's list held; the victim and parasitic arguments are left
        // untouched.
        out = aggressors;
    }
    float get_xtalk_scale_factor(const DAX_RE_XTALK_AGGRESSOR& a, unsigned, const MOLP_VICTIM_INFO&,
                                 int max_min) const override
    {
        const auto& f = xtalk_factors.at(a.m_gid);
        // Zero selects the max factor and any other value the min: with {1.5, 0.5} stored, max_min
        // 0 gives 1.5 and 1 gives 0.5.
        return max_min == 0 ? f.first : f.second;
    }
    bool get_trd_xtalk_delay(unsigned v, unsigned c, DSPF_DELAY& out) const override
    {
        auto it = trd_xtalk.find({v, c});
        // When there is no arc, out is left as the caller passed it.
        if (it == trd_xtalk.end()) return false;
        out = it->second;
        return true;
    }
};

// A looked-up arc: delays and transitions in ps.
inline DSPF_DELAY dax_re_test_arc(float max_rise, float max_fall, float min_rise, float min_fall,
                                  float transition = 30.0f, int unateness = 0)
{
    DSPF_DELAY d;
    // The order is max rise, max fall, min rise, min fall, the same as the parameters; swapping
    // two would still compile.
    d.set_delays({max_rise, max_fall, min_rise, min_fall});
    // One transition fills all four slots, and the caps below are fixed, so results that differ
    // between corners of this arc come from the delays.
    d.set_transitions({transition, transition, transition, transition});
    d.set_caps({2.0f, 2.0f, 2.0f, 2.0f});
    d.set_unateness(unateness);
    return d;
}

// Records spreads by (hop, kind) and slews by hop.
class DAX_RE_SPREAD_SINK : public DAX_RE_DELAY_SINK {
public:
    // Hop delays are dropped, so a test using this sink can check spreads and slews but not the
    // delays themselves.
    void store_hop_delays(int, const ROZ_RE_HOP&, KRB_UNATENESS_ENUM, const KEVO_DETAILED_TIMING_GRAPH&) override {}
    void set_min_max_spread(int hop, int kind, const ROZ_RE_MIN_MAX_SPREAD& spread) override
    {
        // A second spread for the same hop and kind overwrites the first; the map shows the last
        // value stored, not how many times it was stored.
        spreads[{hop, kind}] = {spread.m_first, spread.m_second};
    }
    void set_slew(int hop, const ROZ_SLEW& slew) override { slews[hop] = slew; }
    DAX_PARASITIC_INFO* get_parasitic_info(const DAX_RE_TREE_NODE*, VUNE_CIRCUIT*, const DSPF_NET*) override
    {
        return parasitic;
    }
    std::map<std::pair<int, int>, std::pair<float, float>> spreads;
    std::map<int, ROZ_SLEW> slews;
    // Returned for any node, circuit and net. The sink doesn't delete it, and it stays null unless
    // the test sets it.
    DAX_PARASITIC_INFO* parasitic = nullptr;
};

// A compile of one part whose family annotators the tests make (with any
// family code), with the part's configuration-bit chip; the model caches
// are emptied before and after.
class DAX_RE_FAMILY_FIXTURE {
public:
    // The compile in f is built before this body runs. The model caches are static and outlive a
    // fixture, so models left by an earlier test are dropped here.
    explicit DAX_RE_FAMILY_FIXTURE(const std::string& part) : f(part), m_part(part)
    {
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
    }
    // The body runs before f is destroyed, so the caches are emptied while the compile still
    // exists. The database instance is destroyed only if any_chip() created one.
    ~DAX_RE_FAMILY_FIXTURE()
    {
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
        if (m_wapl != nullptr) WAPL_DB_MANAGER::destroy_instance();
    }
    // Copying is barred because each copy's destructor would destroy the same database instance.
    DAX_RE_FAMILY_FIXTURE(const DAX_RE_FAMILY_FIXTURE&) = delete;
    DAX_RE_FAMILY_FIXTURE& operator=(const DAX_RE_FAMILY_FIXTURE&) = delete;

    DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS args(int family = -1) const
    {
        DAX_RE_TREE_ANNOTATOR::CONSTRUCTOR_ARGS a;
        // A negative family means that of the current device; 0 and above are cast as given. So
        // args() follows the part, and args(5) poses as family code 5 on the same compile.
        a.m_family = family >= 0 ? static_cast<DEV_FAMILY_ENUM>(family)
                                 : YUST_UTILITY::get_current_device()->get_family_enum();
        a.m_chip_entry = f.chip;
        a.m_timing_model = f.model(DAT_SLOW_MODEL);
        a.m_cmp_facade = f.cmp;
        return a;
    }
    // Each call makes a new annotator with empty tables, owned by the caller. Its arguments come
    // from f, so keep the fixture alive while the annotator is in use.
    std::unique_ptr<DAX_RE_MZ_TEST_ANNOTATOR> mz() const { return std::make_unique<DAX_RE_MZ_TEST_ANNOTATOR>(args()); }
    std::unique_ptr<DAX_RE_KZ_TEST_ANNOTATOR> kz(int family = -1) const
    {
        return std::make_unique<DAX_RE_KZ_TEST_ANNOTATOR>(args(family));
    }
    // The part's configuration-bit chip (made on first use).
    WAPL_CHIP* any_chip()
    {
        // Later calls return the same chip, so bits a test sets on it are still there the next
        // time it is asked for.
        if (m_wapl == nullptr) {
            m_wapl = WAPL_DB_MANAGER::create_instance("compile");
            m_chip = m_wapl->create_chip(WAPL_DEVICE::get_device(m_part));
        }
        return m_chip;
    }

    // Declared first, so it is constructed before the other members and destroyed after them;
    // args() reads its chip, model and facade.
    DAX_FIXTURE f;

private:
    std::string m_part;
    WAPL_DB_MANAGER* m_wapl = nullptr;
    WAPL_CHIP* m_chip = nullptr;
};
