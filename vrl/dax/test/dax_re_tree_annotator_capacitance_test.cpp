// The capacitance below a routing element: which source each node takes
// and how records of the routing-delay tables are merged.
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Input capacitances by terminal (1 fF for any other), counted.
struct DAX_RE_CAP_TIMING final : DAX_RE_LIBERTY_TIMING {
    WAPL_INSTANCE get_instance_given_blc_re_gid(const WAPL_CHIP&, unsigned) const override { return WAPL_INSTANCE(); }
    // Adds to the four values instead of assigning them, so the capacitances of several
    // destinations pile up in one total. The caller has to start from a zeroed ROZ_CAP.
    void get_input_cap_for_atom(KRB_ATOM_ITERM* iterm, ROZ_CAP& cap) const override
    {
        ++atom_calls;
        auto it = caps.find(iterm);
        // A terminal that a test leaves out still gives 1 fF, so a destination visited by surprise
        // shows up in the sum as well as in the counter.
        const float c = it == caps.end() ? 1e-15f : it->second;
        for (int i = 0; i < 4; ++i) cap.m_values[i] += c;
    }
    void get_input_cap_for_re(const WAPL_INSTANCE&, const WAPL_INSTANCE&, const std::string&, ROZ_CAP&) const override
    {
    }
    void annotate_bcm_re_timing(const WAPL_INSTANCE&, const WAPL_INSTANCE&, unsigned, unsigned, const std::string&,
                                const std::string&, DAX_RE_DELAYS&, const ROZ_SLEW&, const ROZ_CAP&,
                                const VUNE_PI_MODEL_PAIR*, ROZ_SLEW&, DAX_BLOCK_SCALE_FACTORS&, bool&, bool,
                                bool) const override
    {
    }
    std::map<KRB_ATOM_ITERM*, float> caps;
    // Mutable because the counting happens in a const override. Tests read it to tell whether the
    // walk asked a destination at all, which the total alone cannot always show.
    mutable int atom_calls = 0;
};

// Classification by element: 282 simulated, 318 and 319 from the delay
// records, 283 liberty driver; parasitic nets and delay records from
// tables; atoms with a liberty driver listed.
struct DAX_RE_CAP_ANNOTATOR : DAX_RE_TREE_ANNOTATOR_KZ {
    using DAX_RE_TREE_ANNOTATOR_KZ::DAX_RE_TREE_ANNOTATOR_KZ;
    using DAX_RE_TREE_ANNOTATOR_KZ::get_trd_data_mode;
    // Picks the visitor call from the element number alone. An element outside the four, such as
    // the 284 used below for plain wires, makes no call, so its capacitance has to come from
    // elsewhere in the walk.
    void accept(unsigned, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor) override
    {
        const int e = static_cast<int>(element);
        if (e == 282) visitor.simulate_delay(0);
        if (e == 318 || e == 319) visitor.evaluate_timing_routing_delay();
        if (e == 283) visitor.evaluate_liberty_driver_delay(0);
    }
    bool has_dspf_data() const override { return true; }
    DSPF_NET get_dspf_net_of_gid(std::uint32_t gid) const override
    {
        auto it = nets.find(gid);
        return it == nets.end() ? DSPF_NET() : it->second;
    }
    int get_trd_data_mode(unsigned from, unsigned to, int) const override
    {
        // The key is the ordered pair (from, to), so a record added for one direction is not found
        // for the other.
        return records.count({from, to}) != 0 ? 2 : 0;
    }
    DSPF_DELAY get_trd_routing_delay(unsigned from, unsigned to, int, int) const override
    {
        auto it = records.find({from, to});
        return it == records.end() ? DSPF_DELAY::no_arc() : it->second;
    }
    bool uses_liberty_driver_model(const KRB_ATOM_NODE* atom) const override { return liberty_atoms.count(atom) != 0; }

    // Builds a two-node network with one capacitor, given in farads, and one driver at node 0. The
    // driver is what lets the net serve a simulated element as well as a liberty driver root.
    void add_net(unsigned gid, float cap)
    {
        auto network = std::make_shared<VUNE_RC_NETWORK>();
        network->num_nodes = 2;
        network->capacitors.push_back(VUNE_RC_RECORD{1, 0, cap});
        network->resistors.push_back(VUNE_RC_RECORD{0, 1, 10.0f});
        DSPF_NET net(network, gid);
        net.add_driver(0, 0);
        nets[gid] = net;
    }
    // Capacitances are in femtofarads, ordered max rise, max fall, min rise, min fall: 4.0f here
    // is expected as 4e-15f in a total. The other three delays stay at 1, so a record without data
    // is expressed through max_rise_delay alone.
    void add_record(unsigned from, unsigned to, float max_rise_delay, std::array<float, 4> caps_ff)
    {
        DSPF_DELAY d;
        d.set_delays({max_rise_delay, 1.0f, 1.0f, 1.0f});
        d.set_caps(caps_ff);
        records[{from, to}] = d;
    }

    std::map<unsigned, DSPF_NET> nets;
    std::map<std::pair<unsigned, unsigned>, DSPF_DELAY> records;
    std::set<const KRB_ATOM_NODE*> liberty_atoms;
};

class DaxReCapacitance : public ::testing::Test {
protected:
    // The annotator gets the address of the fixture's timing object, so it must not outlive the
    // test. The option is switched off here because with fixed routing delays the collection adds
    // nothing.
    std::unique_ptr<DAX_RE_CAP_ANNOTATOR> make()
    {
        x.f.set("dax_use_fixed_routing_delays", "off");
        auto args = x.args();
        auto a = std::make_unique<DAX_RE_CAP_ANNOTATOR>(args);
        a->set_liberty_timing(&timing);
        return a;
    }
    // The node is handed to the parent and the returned pointer is just for further setup; the
    // tests never delete it. A later child comes earlier in the parent's list.
    static DAX_RE_TREE_NODE* child(DAX_RE_TREE_NODE& parent, unsigned gid, int element)
    {
        auto* c = new DAX_RE_TREE_NODE(gid, static_cast<DEV_ELEMENT_ENUM>(element));
        parent.push_child(c);
        return c;
    }
    // Destinations share one gid and element 282, so the terminal is what tells them apart and
    // selects the capacitance.
    static DAX_RE_TREE_NODE* destination(DAX_RE_TREE_NODE& parent, KRB_ATOM_ITERM* iterm)
    {
        auto* c = new DAX_RE_TREE_NODE(0x80000F00u, static_cast<DEV_ELEMENT_ENUM>(282));
        c->set_destination(iterm);
        parent.push_child(c);
        return c;
    }
    static ROZ_CAP zero()
    {
        ROZ_CAP c;
        for (float& v : c.m_values) v = 0.0f;
        return c;
    }
    // The tolerance is a millionth of a femtofarad. Near 15 fF neighbouring floats lie about
    // 1.7e-21 apart, so there the sum has to hit the expected float exactly.
    static void expect_cap(const ROZ_CAP& c, float mr, float mf, float nr, float nf, const char* what)
    {
        EXPECT_NEAR(c.m_values[0], mr, 1e-21f) << what;
        EXPECT_NEAR(c.m_values[1], mf, 1e-21f) << what;
        EXPECT_NEAR(c.m_values[2], nr, 1e-21f) << what;
        EXPECT_NEAR(c.m_values[3], nf, 1e-21f) << what;
    }

    DAX_RE_ANNOTATOR_FIXTURE x{true};
    DAX_RE_CAP_TIMING timing;
};

TEST_F(DaxReCapacitance, NothingWithoutCapacitanceLookup)
{
    x.f.set("dax_use_fixed_routing_delays", "on");
    DAX_RE_CAP_ANNOTATOR fixed(x.args());
    fixed.set_liberty_timing(&timing);
    // The net and the destination would both contribute if they were looked up, so a zero total
    // shows that the lookup is skipped and not that the tree is empty.
    fixed.add_net(0x80000001u, 10e-15f);
    DAX_RE_TREE_NODE node(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    destination(node, x.f.a_to_b);
    ROZ_CAP total = zero();
    fixed.collect_downstream_capacitance(&node, nullptr, total);
    expect_cap(total, 0, 0, 0, 0, "fixed routing delays");
    EXPECT_EQ(timing.atom_calls, 0);
}

TEST_F(DaxReCapacitance, LibertyDriverRootTakesItsNetScaledAndEverythingBelow)
{
    auto a = make();
    DAX_RE_TREE_NODE source(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    // The source's output terminal leads to atom a, and a's entry in liberty_atoms then selects
    // the liberty driver path for the root.
    source.set_source(x.f.a->get_preferred_oterm());
    a->liberty_atoms.insert(x.f.a);
    a->add_net(0x80000001u, 10e-15f);
    DAX_RE_TREE_NODE node(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    destination(node, x.f.a_to_b);
    // A wire below with one destination of its own.
    DAX_RE_TREE_NODE* wire = child(node, 0x8FFFFF01u, 284);
    destination(*wire, x.f.a_to_c);
    timing.caps = {{x.f.a_to_b, 2e-15f}, {x.f.a_to_c, 3e-15f}};

    ROZ_CAP total = zero();
    // The min values take 0.85 of the net, 10 fF giving 8.5 fF, while input capacitances count in
    // full for max and min: 10 + 2 + 3 = 15 and 8.5 + 2 + 3 = 13.5.
    a->collect_downstream_capacitance(&node, &source, total);
    // (10, 10, 8.5, 8.5) fF of the net, then 2 fF and 3 fF of the inputs.
    expect_cap(total, 15e-15f, 15e-15f, 13.5e-15f, 13.5e-15f, "liberty driver root");

    // Any other source atom: the simulated driver's input capacitance (the
    // net has one) and nothing further down.
    a->liberty_atoms.clear();
    ROZ_CAP other = zero();
    // The first collection asked both destinations, so the counter has to restart for the zero
    // below to mean anything.
    timing.atom_calls = 0;
    a->collect_downstream_capacitance(&node, &source, other);
    EXPECT_EQ(timing.atom_calls, 0);
}

TEST_F(DaxReCapacitance, DelayRecordsAgreeWithinTolerance)
{
    auto a = make();
    const unsigned n = 0x8FFFFF10u;
    DAX_RE_TREE_NODE node(n, static_cast<DEV_ELEMENT_ENUM>(318));
    child(node, n + 1, 284);
    child(node, n + 2, 284);
    child(node, n + 3, 284);
    a->add_record(n, n + 1, 5.0f, {4.0f, 5.0f, 3.0f, 3.5f});
    // In float, 1 + 1e-7f rounds to the next value above 1, so this record lies one float step
    // above 4. An exact comparison would reject it.
    a->add_record(n, n + 2, 5.0f, {4.0f * (1 + 1e-7f), 5.0f, 3.0f, 3.5f});
    // The 99 fF values would spoil the result if the record were read; its max rise delay marks it
    // as having no data.
    a->add_record(n, n + 3, DSPF_DELAY_NO_ARC, {99.0f, 99.0f, 99.0f, 99.0f});
    ROZ_CAP total = zero();
    a->collect_downstream_capacitance(&node, nullptr, total);
    expect_cap(total, 4e-15f, 5e-15f, 3e-15f, 3.5e-15f, "equal records count once, missing data is skipped");

    // One percent apart stops the run, naming both sets and every child
    // (element 318 of the part's family 45 would merge them instead).
    ASSERT_EQ(static_cast<int>(a->get_family_enum()), 45);
    // Same gid and child gids as the first node, so both find the same records and the element
    // number alone changes the outcome.
    DAX_RE_TREE_NODE other(n, static_cast<DEV_ELEMENT_ENUM>(319));
    child(other, n + 1, 284);
    child(other, n + 2, 284);
    child(other, n + 3, 284);
    a->add_record(n, n + 2, 5.0f, {4.04f, 5.0f, 3.0f, 3.5f});
    const std::string text = dax_test_internal_error([&] {
        ROZ_CAP t = zero();
        a->collect_downstream_capacitance(&other, nullptr, t);
    });
    // Children in list order: the last pushed comes first.
    EXPECT_EQ(text.rfind("DSPF CAPACITANCES R:4.040000e-15, F:5.000000e-15, r:3.000000e-15, f:3.500000e-15 AND "
                         "R:4.000000e-15, F:5.000000e-15, r:3.000000e-15, f:3.500000e-15 ARE NOT THE SAME",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("ARE NOT THE SAME FOR THE FOLLOWING PAIRS: SRC NODE: "), std::string::npos);
    EXPECT_NE(text.find(" | DST NODE: "), std::string::npos);
    EXPECT_NE(text.find(std::to_string(n + 3)), std::string::npos) << "every child is named";

    // Family 45 merges the records of element 318: max of the max values,
    // min of the min values.
    a->add_record(n, n + 2, 5.0f, {4.04f, 4.0f, 2.5f, 4.0f});
    ROZ_CAP merged = zero();
    a->collect_downstream_capacitance(&node, nullptr, merged);
    expect_cap(merged, 4.04e-15f, 5e-15f, 2.5e-15f, 3.5e-15f, "merged");
}

TEST_F(DaxReCapacitance, FanoutRecordOnlyForASingleFanoutAndFirstDestinationOnly)
{
    auto a = make();
    const MOLP_ROUTE_INFO* info = a->get_molp_route_info();
    // An element of two fan-outs ignores the record of its first.
    MOLP_GID two = MOLP_ILLEGAL_GID;
    MOLP_GID one = MOLP_ILLEGAL_GID; // a LAB's carry-out into the next LAB
    for (MOLP_ELEMENT kind : info->get_element_kinds()) {
        for (MOLP_GID g : info->gids(kind)) {
            // Counts come from the routing graph, not from the children a test attaches. The scan
            // keeps the last element with two fan-outs and the first with one; the asserts below
            // stop the test if the graph lacks either.
            const auto fanouts = std::distance(info->begin_fanout_gids(g), info->end_fanout_gids(g));
            if (fanouts == 2) two = g;
            if (fanouts == 1 && one == MOLP_ILLEGAL_GID) one = g;
        }
    }
    ASSERT_NE(two, MOLP_ILLEGAL_GID);
    ASSERT_NE(one, MOLP_ILLEGAL_GID);
    // The record of a fan-out is stored under 0xFFFFFFFF as its target. Its 6 and 5 fF match no
    // input capacitance, so using it by mistake would be visible.
    a->add_record(two, 0xFFFFFFFFu, 5.0f, {6.0f, 6.0f, 5.0f, 5.0f});
    DAX_RE_TREE_NODE node(two, static_cast<DEV_ELEMENT_ENUM>(284));
    destination(node, x.f.a_to_b);
    destination(node, x.f.a_to_c);
    destination(node, x.f.b_to_c);
    timing.caps = {{x.f.a_to_b, 2e-15f}, {x.f.a_to_c, 3e-15f}, {x.f.b_to_c, 4e-15f}};
    ROZ_CAP total = zero();
    // Adding up the three destinations would give 2 + 3 + 4 = 9 fF; the expected 4 fF belongs to
    // b_to_c, pushed last.
    a->collect_downstream_capacitance(&node, nullptr, total);
    // Of three destinations only the first in list order (the last pushed).
    expect_cap(total, 4e-15f, 4e-15f, 4e-15f, 4e-15f, "first destination");
    EXPECT_EQ(timing.atom_calls, 1);

    // One routing fan-out with a record: its capacitance, and nothing below
    // is asked.
    a->add_record(one, 0xFFFFFFFFu, 5.0f, {2.0f, 2.5f, 1.5f, 1.0f});
    DAX_RE_TREE_NODE single(one, static_cast<DEV_ELEMENT_ENUM>(284));
    destination(single, x.f.a_to_b);
    total = zero();
    a->collect_downstream_capacitance(&single, nullptr, total);
    expect_cap(total, 2e-15f, 2.5e-15f, 1.5e-15f, 1e-15f, "the fan-out's record");
    // The counter was not reset, so the 1 is still the call from the first part.
    EXPECT_EQ(timing.atom_calls, 1);
    // A record without data leaves it to the destinations.
    a->add_record(one, 0xFFFFFFFFu, -2.9e38f, {2.0f, 2.5f, 1.5f, 1.0f});
    total = zero();
    a->collect_downstream_capacitance(&single, nullptr, total);
    expect_cap(total, 2e-15f, 2e-15f, 2e-15f, 2e-15f, "no record: the destination");
}
