// The automatic delay-chain optimiser on the example design io_delay_chains
// (KVS10): the steps that run it, its delay tables, the model of elements
// and groups, the slack bookkeeping and the group search, the writing of
// the chosen settings, the run and its files.
#include "fitter/holma/test/holma_delay_chain_support.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_auto_delay_chain_op.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Helpers and tests live in a namespace of their own: the unity build
// puts this file beside the delay-chain operation's tests.
namespace holma_adc_test {

using namespace holma_dc_test;

using OP = HOLMA_AUTO_DELAY_CHAIN_OP;
using KINDS = std::vector<LOF_UINT_DATA_ENUM>;
// Stands for a slack that was not measured. The file test near the end shows it printed as
// -2147483647.
constexpr int U = HOLMA_UNSET_SLACK;

LOF_UINT_DATA_ENUM kind(unsigned k) { return static_cast<LOF_UINT_DATA_ENUM>(k); }

// KVS10, on another family and at another speed grade when asked.
HUB_SETUP adc_setup(int family = 0, const char* speed_grade = nullptr)
{
    // Family 0 means that the standard delay-chain setup keeps its own family.
    HUB_SETUP setup = family == 0 ? delay_chain_setup() : delay_chain_setup_on_family(family);
    if (speed_grade != nullptr) {
        // The earlier edit is copied before the member is replaced, because the new function has
        // to run it first. It may be empty, hence the test before the call. The speed grade is
        // written last, over whatever that edit produced.
        auto edit = setup.edit_devices;
        setup.edit_devices = [edit, speed_grade](const std::filesystem::path& dir) {
            if (edit) edit(dir);
            edit_kvs10([speed_grade](nlohmann::json& p) { p["part"]["speed_grade"] = speed_grade; })(dir);
        };
    }
    return setup;
}

// Writes straight to the atom's data and bypasses the optimiser, so a test can plant a starting
// value, even one out of range.
void set_setting(const std::string& pin, unsigned k, unsigned value)
{
    lof_current_interface()->set_uint_data(atom_named(pin), kind(k), value);
}

// A delay table of a kind: setting s adds delays[s] in every row and corner.
std::unique_ptr<OP::AUTO_DELAY_CHAIN_INFO> table(unsigned k, const std::vector<int>& delays)
{
    // The index in the list is the setting number, so table(430, {0, 30, 70}) gives kind 430 three
    // settings, of which setting 2 adds 70.
    auto info = std::make_unique<OP::AUTO_DELAY_CHAIN_INFO>();
    info->kind = static_cast<int>(k);
    for (std::size_t s = 0; s < delays.size(); ++s) {
        auto value = std::make_unique<OP::AUTO_DELAY_CHAIN_VALUE>();
        value->setting = static_cast<unsigned>(s);
        for (auto& row : value->delay)
            for (int& d : row) d = delays[s];
        info->values.push_back(std::move(value));
    }
    return info;
}

// A hand-made element of the optimiser on an atom.
OPTIMIZATION_ELEMENT* element(OP& op, KRB_ATOM_NODE* atom, unsigned k, int max_setting)
{
    // The optimiser takes ownership and the returned pointer is only borrowed. The tests do not
    // use it after process_optimization_cleanup().
    auto e = std::make_unique<OPTIMIZATION_ELEMENT>();
    e->atom = atom;
    e->kind = kind(k);
    e->max_setting = max_setting;
    return op.add_optimization_element(std::move(e));
}

// A record with a setup slack in corner 0 (and hold, when given) linked to
// the elements, on their launching (pos) or capturing side.
ROZ_EDGE_SLACK_INFO* record(OP& op, int setup, int hold, std::vector<std::pair<OPTIMIZATION_ELEMENT*, bool>> links)
{
    // The link is made in both directions: the record lists its elements, and each element lists
    // the record on one side. Delay on the launching side lowers the setup slack and raises the
    // hold slack, and on the capturing side it does the opposite. Corners 1 and 2 stay unset.
    auto r = std::make_unique<ROZ_EDGE_SLACK_INFO>();
    r->slack[0][0] = setup;
    r->slack[1][0] = hold;
    ROZ_EDGE_SLACK_INFO* p = op.add_slack_info(std::move(r));
    for (auto [e, pos] : links) {
        p->opt_elements.emplace_back(e, -1);
        (pos ? e->pos_edges : e->neg_edges).push_back(p);
    }
    return p;
}

// The order of the elements matters: the search turns the first one fastest, as the odometer test
// below shows.
OPTIMIZATION_GROUP* group_of(OP& op, std::vector<OPTIMIZATION_ELEMENT*> elements)
{
    auto g = std::make_unique<OPTIMIZATION_GROUP>();
    g->optimization_elements = std::move(elements);
    return op.add_optimization_group(std::move(g));
}

// Brings the fitter up and builds the optimiser with the delay-chain operation it works on. A
// fatal assertion cannot be used in a constructor, so the outcome is kept in ok and each test
// asserts it before it touches op or dc.
struct ADC_FIXTURE : FIT_FIXTURE {
    explicit ADC_FIXTURE(const HUB_SETUP& setup = adc_setup()) : FIT_FIXTURE(setup)
    {
        ok = holma_initialize_fitter(cmp);
        if (ok) {
            dc = std::make_unique<HOLMA_DELAY_CHAIN_OP>(GANDE_ENV::get_env());
            op = std::make_unique<OP>(GANDE_ENV::get_env(), dc.get());
        }
    }
    ~ADC_FIXTURE() override
    {
        // The optimiser was given a raw pointer to the delay-chain operation, so it is destroyed
        // first.
        op.reset();
        dc.reset();
    }
    bool ok = false;
    std::unique_ptr<HOLMA_DELAY_CHAIN_OP> dc;
    std::unique_ptr<OP> op;
};

// ---- steps ---------------------------------------------------------------------------------------

TEST(HolmaAutoDelayChain, TheKorvelGateSkipsEveryStepAndTheEntry)
{
    HUB_SETUP setup = adc_setup();
    // With this option off, each of the steps 0 to 9 and the separate entry must return true and
    // leave the design as it is.
    setup.switch_off("enable_g10_io_delay_chain");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    // The banner is remembered across operation objects. The reset here keeps an earlier test from
    // having used it up, and the one at the end lets a later test see it again.
    holma_reset_delay_chain_banner_for_test();
    // An out-of-range value that step 2 would report.
    set_setting("din", 446, 40);
    const std::size_t before = f.capture.messages.size();
    const std::size_t banners = f.debug_lines_with("****** HACK WARNING ******").size();
    for (int step = 0; step <= 9; ++step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(HOLMA_DELAY_CHAIN_OP(GANDE_ENV::get_env()).work(static_cast<HOLMA_DELAY_CHAIN_OP::DELAY_CHAIN_STEP>(step)));
    }
    EXPECT_TRUE(holma_auto_delay_chain_work(GANDE_ENV::get_env()));
    EXPECT_EQ(f.capture.messages.size(), before);
    // Ten steps and one direct call make eleven runs, yet just one banner is added, although each
    // step used a new operation object.
    EXPECT_EQ(f.debug_lines_with("****** HACK WARNING ******").size(), banners + 1);
    // The planted 40 is still there, so no step clipped or reset it. The elements built for this
    // pin and kind have 15 as their maximum.
    EXPECT_EQ(setting_of("din", 446), 40u);
    holma_reset_delay_chain_banner_for_test();
}

TEST(HolmaAutoDelayChain, StepSevenRunsTheOptimiserOnlyWithTheDeviceDatum)
{
    for (bool datum : {true, false}) {
        SCOPED_TRACE(datum);
        HUB_SETUP setup = datum ? delay_chain_setup()
                                : delay_chain_setup([](nlohmann::json& p) { p["basic_info"]["bool"]["HAS_AUTO_DELAY_CHAIN"] = false; });
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        // Without option 855 the optimiser is built, says it is off and succeeds.
        EXPECT_TRUE(HOLMA_DELAY_CHAIN_OP(GANDE_ENV::get_env()).work(HOLMA_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN));
        EXPECT_TRUE(holma_auto_delay_chain_work(GANDE_ENV::get_env()));
        // Step 7 and the direct entry each print the line once, which makes two with the datum.
        // Without it both return true before the optimiser gets as far as printing.
        EXPECT_EQ(f.debug_lines_with("AUTO DELAY CHAIN: turned OFF by user").size(), datum ? 2u : 0u);
    }
}

// ---- delay tables ---------------------------------------------------------------------------------

TEST(HolmaAutoDelayChain, DelayTablesOfAFamilyWithoutCellDelays)
{
    ADC_FIXTURE f(adc_setup(12, "6"));
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    ASSERT_EQ(op.get_num_timing_corners(), 3);
    // Setting 3 of the output, output-enable and input chains in a slow
    // corner at speed grade 6: 3 x 72.0 x 1.125, truncated, in every row.
    for (unsigned k : {430u, 431u, 446u}) {
        // The builder returns a raw pointer that the caller owns, so the test wraps it at once.
        // The first index of delay is the row and the second is the timing corner.
        std::unique_ptr<OP::AUTO_DELAY_CHAIN_VALUE> v(op.build_delay_value(kind(k), 3));
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(v->delay[row][0], 243) << k;
            EXPECT_EQ(v->delay[row][1], 243) << k;
        }
    }
    // Kind 448 at setting 10 in the fast corner: 10 x 4.471 x 0.5.
    std::unique_ptr<OP::AUTO_DELAY_CHAIN_VALUE> fast(op.build_delay_value(kind(448), 10));
    // The product is 22.355, stored as 22. Column 2 is the fast corner, while the slow-corner
    // values above are in columns 0 and 1.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(fast->delay[row][2], 22);
    // Another kind adds nothing.
    std::unique_ptr<OP::AUTO_DELAY_CHAIN_VALUE> other(op.build_delay_value(kind(16), 1));
    EXPECT_EQ(other->delay[0][0], 0);
    // Kind 144 has settings 0 to 16 on families 8, 12 and 19.
    std::unique_ptr<OP::AUTO_DELAY_CHAIN_INFO> d1(op.build_delay_chain_info_vec_new(kind(144)));
    // Both ends of the range are included, so settings 0 to 16 make 17 entries, and the last entry
    // carries setting 16.
    EXPECT_EQ(d1->values.size(), 17u);
    EXPECT_EQ(d1->values.back()->setting, 16u);
}

TEST(HolmaAutoDelayChain, TheClockDelayControlTableAndRounding)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    std::unique_ptr<OP::AUTO_DELAY_CHAIN_INFO> info(f.op->build_delay_chain_info_vec_for_clk_delay_ctrl(kind(19)));
    // The entry for setting 9999 comes first and settings 0 to 63 follow, which makes 1 + 64 = 65
    // entries. Setting s is therefore at index s + 1 and not at index s. The 9999 entry has a
    // negative delay.
    ASSERT_EQ(info->values.size(), 65u);
    EXPECT_EQ(info->values.front()->setting, 9999u);
    EXPECT_EQ(info->values.front()->delay[3][2], -28);
    EXPECT_EQ(info->values[1]->setting, 0u);
    EXPECT_EQ(info->values.back()->setting, 63u);
    // The device timing model's delay of setting 63 (slow corner).
    EXPECT_EQ(info->values.back()->delay[0][0], 12 * 63 + 40);

    struct CASE {
        double seconds;
        int ps;
    };
    // Rounding goes to the nearest picosecond with halves away from zero: 4.5 gives 5 and -4.5
    // gives -5, where plain truncation would give 4 and -4. The -3e38 case lies far outside the
    // range of int and comes back as the unset marker, so it cannot be taken for a real delay.
    for (const CASE& c : {CASE{0.6e-12, 1}, CASE{0.4e-12, 0}, CASE{-0.6e-12, -1}, CASE{-0.4e-12, 0}, CASE{12.7e-12, 13},
                          CASE{-12.7e-12, -13}, CASE{4.5e-12, 5},
                          CASE{-4.5e-12, -5}, CASE{-3e38, U}})
        EXPECT_EQ(OP::round_delay_to_ps(c.seconds), c.ps) << c.seconds;
}

// On the Korvel family the whole chain's cell delay replaces the per-step
// delay: setting s of m adds s/m of half the cell delay.
TEST(HolmaAutoDelayChain, KorvelTablesComeFromTheCellDelays)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    // The cell delays are loaded first because the tables built on the next line are computed from
    // them.
    op.init_gou_cell_delays();
    op.build_auto_delay_chain_vec_new();
    const OP::AUTO_DELAY_CHAIN_INFO* out = op.get_delay_chain_info(430);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->values.size(), 16u);
    EXPECT_EQ(out->values[0]->delay[0][0], 0);
    const int full = out->values[15]->delay[0][0];
    EXPECT_GT(full, 0);
    // Setting 15 of 15 holds the full delay and setting 5 of 15 a third of it. The tolerance of 1
    // covers the conversion of each entry to a whole number.
    EXPECT_NEAR(out->values[5]->delay[0][0], full / 3.0, 1.0);
    // The per-step chain (448) keeps its step: 7 x 3.298 in a slow corner.
    EXPECT_EQ(op.get_delay_chain_info(448)->values[7]->delay[0][0], static_cast<int>(7 * 3.298));
}

TEST(HolmaAutoDelayChain, WritingTheHeldValueTaintsNothing)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    MUV_ATOM_NETLIST_TAINT_MANAGER* taints = muv_get_atom_netlist_taint_manager();
    // The manager is put into a state with no tainted atoms, so that whatever appears later comes
    // from the writes of this test.
    taints->indicate_muv_reflects_atom_netlist_exactly();
    taints->clear_tainted_atom_ids();
    // The value is planted after the clearing. As the set is still empty after the next write,
    // neither this direct write nor writing an equal value through the optimiser marks the atom.
    set_setting("dout", 430, 4);
    EXPECT_TRUE(f.op->set_delay_chain(atom_named("dout"), kind(430), 4));
    EXPECT_TRUE(taints->get_set_of_tainted_atom_ids().empty());
    // Going from 4 to 5 is a real change, so the atom's id must now be in the set.
    EXPECT_TRUE(f.op->set_delay_chain(atom_named("dout"), kind(430), 5));
    EXPECT_EQ(taints->get_set_of_tainted_atom_ids().count(atom_named("dout")->get_id()), 1u);
    EXPECT_EQ(setting_of("dout", 430), 5u);
}

// ---- elements and groups -------------------------------------------------------------------------------

TEST(HolmaAutoDelayChain, EdgesOfOnePinAndKindShareAnElement)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    EDGE_NETLIST t;
    op.set_timing_netlist_for_test(&t.netlist);
    // The two edges join the same nodes but have ids of their own. They must give two slack
    // records and a single element, since a pin has one setting per kind however many edges pass
    // through it.
    ROZ_EDGE* a = t.edge("din~ibuf", "din_reg", DB_DATA_IN);
    ROZ_EDGE* b = t.edge("din~ibuf", "din_reg", DB_DATA_IN);
    // An edge without a timing requirement gives neither a record nor an element, so sel does not
    // appear in the counts below.
    ROZ_EDGE* unconstrained = t.edge("sel~ibuf", "din_reg", DB_ENA, HOLMA_NO_REQUIREMENT_SLACK);
    for (ROZ_EDGE* e : {a, b, unconstrained}) op.build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, e, nullptr);
    // The elements' edge lists are filled by this call, so it has to come before pos_edges is
    // read.
    op.update_optimization_elements_roz_edge_lists();
    ASSERT_EQ(op.get_slack_infos().size(), 2u);
    ASSERT_EQ(op.get_optimization_elements().size(), 1u);
    const OPTIMIZATION_ELEMENT* e = op.get_optimization_elements().front().get();
    EXPECT_EQ(e->atom, atom_named("din"));
    EXPECT_EQ(e->kind, kind(446));
    EXPECT_EQ(e->max_setting, 15);
    ASSERT_EQ(e->pos_edges.size(), 2u);
    // The list keeps the order in which the edges were built, a before b.
    EXPECT_EQ(e->pos_edges[0]->edge_id, static_cast<int>(a->get_id()));
    EXPECT_EQ(e->pos_edges[1]->edge_id, static_cast<int>(b->get_id()));
    // The netlist t is declared after the fixture and is destroyed before it, so the cleanup runs
    // while its edges still exist.
    op.process_optimization_cleanup();
}

TEST(HolmaAutoDelayChain, ADqEdgeIsOnTheCapturingSideOfItsStrobe)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    // The DQ and DQS marks are set before any element is built, because they decide how the edge
    // and its clock are treated.
    lof_current_interface()->set_bool_data(atom_named("din"), LOF_BOOL_IO_DQ, true);
    lof_current_interface()->set_bool_data(atom_named("sel"), LOF_BOOL_IO_DQS, true);
    OP& op = *f.op;
    EDGE_NETLIST t;
    op.set_timing_netlist_for_test(&t.netlist);
    ROZ_EDGE* dq = t.edge("din~ibuf", "din_reg", DB_DATA_IN);
    t.clock_into("sel~ibuf", dq);
    // The accessories search the netlist of the view; this test's netlist
    // is searched directly.
    ASSERT_NE(muv_get_accessories()->find_clock_edge_of_io_edge(dq, false, false), nullptr);
    op.build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, dq, nullptr);
    op.update_optimization_elements_roz_edge_lists();
    op.build_optimization_groups();
    // One data edge gives two elements: the chain of the data pin and the chain of the strobe that
    // clocks it.
    ASSERT_EQ(op.get_optimization_elements().size(), 2u);
    const OPTIMIZATION_ELEMENT* dq_element = op.get_optimization_elements()[0].get();
    const OPTIMIZATION_ELEMENT* dqs_element = op.get_optimization_elements()[1].get();
    EXPECT_EQ(dq_element->atom, atom_named("din"));
    EXPECT_EQ(dqs_element->atom, atom_named("sel"));
    EXPECT_EQ(dqs_element->edge_type, HOLMA_ROZ_EDGE_DQS);
    // The DQ edge is on the strobe's capturing side.
    ASSERT_EQ(dqs_element->neg_edges.size(), 1u);
    EXPECT_EQ(dqs_element->neg_edges[0]->edge_id, static_cast<int>(dq->get_id()));
    EXPECT_TRUE(dqs_element->pos_edges.empty());
    // The data group and the strobe group are tied together in one pair, each holding the element
    // checked above.
    ASSERT_EQ(op.get_dq_dqs_optimization_groups().size(), 1u);
    const DQ_DQS_OPTIMIZATION_GROUP* d = op.get_dq_dqs_optimization_groups().front().get();
    ASSERT_EQ(d->dq_groups.size(), 1u);
    ASSERT_EQ(d->dqs_groups.size(), 1u);
    EXPECT_EQ(d->dq_groups[0]->optimization_elements[0], dq_element);
    EXPECT_EQ(d->dqs_groups[0]->optimization_elements[0], dqs_element);
    op.process_optimization_cleanup();
}

TEST(HolmaAutoDelayChain, AHighFanoutInputPinIsMarkedAboveTheThreshold)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    // With a threshold of 2, a pin with two edges stays unmarked and a pin with three is marked,
    // so the test covers both sides of the limit.
    cfg_set_value("holma_high_fanout_input_pins_thershold", "2");
    OP& op = *f.op;
    OPTIMIZATION_ELEMENT* din = element(op, atom_named("din"), 446, 15);
    OPTIMIZATION_ELEMENT* sel = element(op, atom_named("sel"), 446, 15);
    OPTIMIZATION_ELEMENT* sel2 = element(op, atom_named("sel"), 448, 7);
    record(op, 10, U, {{din, true}});
    record(op, 10, U, {{din, true}});
    record(op, 10, U, {{sel, true}});
    record(op, 10, U, {{sel, true}, {sel2, true}});
    // This record brings sel to three edges, two launching and one capturing. Its launching edges
    // alone would only reach the threshold, so both sides have to count.
    record(op, 10, U, {{sel, false}, {sel2, false}});
    OPTIMIZATION_GROUP* at = group_of(op, {din});         // two edges: at the threshold
    OPTIMIZATION_GROUP* above = group_of(op, {sel, sel2}); // three and two
    op.identify_pin_to_core_optimization_groups_with_high_fanout_pins();
    EXPECT_FALSE(at->is_high_fanout_input_pin);
    EXPECT_TRUE(above->is_high_fanout_input_pin);
    const std::size_t before = f.capture.messages.size();
    // The messages are held until they are posted. Taking the count just before keeps earlier
    // messages out, and the single id shows that only the marked group was reported.
    op.get_msgr()->post();
    EXPECT_EQ(f.message_ids(before), std::vector<int>{16165});
    op.process_optimization_cleanup();
}

TEST(HolmaAutoDelayChain, FineChainsFollowTheirCoarseChainsOnThreeFamilies)
{
    for (int family : {7, 36, 59, 45}) {
        KINDS kinds = {kind(153), kind(144), kind(152)};
        OP::append_fine_chain_kinds(family, kinds);
        // The fine kinds are added at the end, in the order of their coarse kinds: 153 brings 300,
        // 144 brings 305 and 152 brings 301. Family 45 gets none, so its list must come back
        // unchanged.
        const KINDS expected = family == 45 ? KINDS{kind(153), kind(144), kind(152)}
                                            : KINDS{kind(153), kind(144), kind(152), kind(300), kind(305), kind(301)};
        EXPECT_EQ(kinds, expected) << family;
    }
}

// ---- slack bookkeeping and search ---------------------------------------------------------------------------

TEST(HolmaAutoDelayChain, PenaltiesAndTheIncrementalSlackUpdate)
{
    // The penalty is linear in the setting: 40 a step for kinds 414 and 415, and 2 a step for 416
    // and 417. A negative setting keeps its sign, so -1 of kind 417 gives -2. Kind 430 has no
    // penalty.
    EXPECT_EQ(OP::get_penalty_for_opt_element_setting(414, 3), 120);
    EXPECT_EQ(OP::get_penalty_for_opt_element_setting(415, 2), 80);
    EXPECT_EQ(OP::get_penalty_for_opt_element_setting(416, 3), 6);
    EXPECT_EQ(OP::get_penalty_for_opt_element_setting(417, -1), -2);
    EXPECT_EQ(OP::get_penalty_for_opt_element_setting(430, 9), 0);

    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    op.add_auto_delay_chain_info(table(430, {0, 30, 70}));
    OPTIMIZATION_ELEMENT* e = element(op, atom_named("dout"), 430, 2);
    ROZ_EDGE_SLACK_INFO* launch = record(op, 500, 40, {{e, true}});
    // The hold slack is left unset to show that an unmeasured value takes part neither in the
    // minimum nor in the later updates.
    ROZ_EDGE_SLACK_INFO* capture = record(op, 300, U, {{e, false}});
    ROZ_EDGE_SLACK_INFO* unmeasured = record(op, U, U, {{e, true}});
    // The worst setup slack is the smaller of 500 and 300. For hold only the launching record has
    // a value, so the result is 40.
    op.load_worse_case_slack_for_optimization_element(e);
    EXPECT_EQ(e->wc_slack[0], 300);
    EXPECT_EQ(e->wc_slack[1], 40);
    // Going from setting 0 to 2 adds 70 of delay. The launching edge goes from 500 to 430 in setup
    // and from 40 to 110 in hold, the capturing edge from 300 to 370 in setup. The element's worst
    // setup slack is worked out again as the smaller of 430 and 370.
    op.update_slack_info_for_optimization_group(e, 0, 2);
    EXPECT_EQ(launch->slack[0][0], 430);
    EXPECT_EQ(launch->slack[1][0], 110);
    EXPECT_EQ(capture->slack[0][0], 370);
    EXPECT_EQ(e->wc_slack[0], 370);
    // The update works on the difference between the two settings, so equal settings must change
    // nothing.
    op.update_slack_info_for_optimization_group(e, 2, 2);
    EXPECT_EQ(launch->slack[0][0], 430);
    // Going back takes the same 70 off again, so the slacks return exactly to their first values.
    // The search depends on this when it steps through settings and updates the slacks in place.
    op.update_slack_info_for_optimization_group(e, 2, 0);
    EXPECT_EQ(launch->slack[0][0], 500);
    EXPECT_EQ(launch->slack[1][0], 40);
    EXPECT_EQ(capture->slack[0][0], 300);
    // An unset slack must not have a delay added to it, since it would then look like a measured
    // one.
    EXPECT_EQ(capture->slack[1][0], U);
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(unmeasured->slack[k][c], U);
    // The bound with the element unfixed takes its best setting for each
    // slack: setup of the launching edge at setting 0, hold at 2.
    OP::SETTINGS_MAP settings;
    // Setting 0 leaves 500 for setup, and setting 2 gives 40 + 70 = 110 for hold. The bound is the
    // smaller of the two.
    EXPECT_EQ(op.get_worst_slack_for_edge(launch, settings), 110);
    settings[e] = 1;
    // With the element fixed at setting 1 both slacks use its delay of 30: setup 500 - 30 = 470
    // and hold 40 + 30 = 70, so the result is 70.
    EXPECT_EQ(op.get_worst_slack_for_edge(launch, settings), 70);
    op.process_optimization_cleanup();
}

TEST(HolmaAutoDelayChain, TheSearchWalksLikeAnOdometerAndKeepsTheEarlierTie)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    // With no delay at any setting the slacks do not move, so all combinations tie and only the
    // order of the walk decides which is kept.
    op.add_auto_delay_chain_info(table(430, {0, 0, 0}));
    op.add_auto_delay_chain_info(table(431, {0, 0}));
    OPTIMIZATION_ELEMENT* a = element(op, atom_named("dout"), 430, 2);
    OPTIMIZATION_ELEMENT* b = element(op, atom_named("dout"), 431, 1);
    record(op, 100, U, {{a, true}, {b, true}});
    OPTIMIZATION_GROUP* g = group_of(op, {a, b});
    for (OPTIMIZATION_ELEMENT* e : {a, b}) op.load_worse_case_slack_for_optimization_element(e);
    // The starting combination is recorded first, because each call moves on before the pair is
    // stored. The call that would pass the last combination returns false and ends the loop.
    std::vector<std::pair<int, int>> order = {{a->tmp_setting, b->tmp_setting}};
    while (op.process_optimization_group_change_setting(g, false, false)) order.emplace_back(a->tmp_setting, b->tmp_setting);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    // Every combination scores the same: the first one stays the best.
    a->tmp_setting = 2;
    op.process_optimization_group_exhaustive_search(g);
    // Three settings of one element times two of the other make six evaluations, so no combination
    // is skipped or scored twice.
    EXPECT_EQ(op.get_num_evaluations(), 6);
    // A later combination replaces the best only when it scores better, so on a tie the lower
    // settings found first remain.
    EXPECT_EQ(a->current_best_setting, 0);
    EXPECT_EQ(b->current_best_setting, 0);
    EXPECT_EQ(g->current_best_score1_wc_slack, 100);
    op.process_optimization_cleanup();
}

// Branch and bound against every combination on random groups of three
// elements: the same best worst slack.
TEST(HolmaAutoDelayChain, BranchAndBoundFindsTheExhaustiveOptimum)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    // The fixed seed makes a failing round repeat on the same toolchain. The engine's sequence is
    // set by the C++ standard, but the distributions' mapping is left to the library, so other
    // builds may draw other numbers.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> delay(0, 60);
    std::uniform_int_distribution<int> slack(-200, 400);
    std::uniform_int_distribution<int> coin(0, 1);
    const unsigned kinds[3] = {430, 431, 446};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // The tables of the last round are removed first, because this round adds new ones for the
        // same three kinds.
        op.delete_auto_delay_chain_vec();
        for (unsigned k : kinds) {
            // The delays are drawn independently, so they need not grow with the setting and
            // setting 0 may have one as well. The pruning must therefore not rely on ordered
            // tables. Four settings on three elements give 64 combinations.
            std::vector<int> delays(4);
            for (int& d : delays) d = delay(random);
            op.add_auto_delay_chain_info(table(k, delays));
        }
        std::vector<OPTIMIZATION_ELEMENT*> elements;
        for (unsigned k : kinds) elements.push_back(element(op, atom_named("dout"), k, 3));
        for (int r = 0; r < 5; ++r) {
            std::vector<std::pair<OPTIMIZATION_ELEMENT*, bool>> links;
            // The coin decides each link, but element r % 3 is linked in any case. No record is
            // left without an element, and the five records reach elements 0, 1, 2, 0 and 1, so
            // each element has at least one edge.
            for (std::size_t i = 0; i < elements.size(); ++i)
                if (coin(random) || static_cast<int>(i) == r % 3) links.emplace_back(elements[i], coin(random) == 1);
            record(op, slack(random), coin(random) ? slack(random) : U, links);
        }
        OPTIMIZATION_GROUP* g = group_of(op, elements);
        // The worst slacks of the elements are loaded before either search, as they are in the
        // odometer test.
        for (OPTIMIZATION_ELEMENT* e : elements) op.load_worse_case_slack_for_optimization_element(e);
        op.process_optimization_group_exhaustive_search(g);
        // Copied out now, because the second search writes its own result into the same group.
        const int exhaustive = g->current_best_score1_wc_slack;
        op.process_optimization_group_determine_best_settings(g);
        // Only the score is compared. Several combinations may share the best worst slack, and the
        // two searches may settle on different ones.
        EXPECT_EQ(g->current_best_score1_wc_slack, exhaustive);
        op.process_optimization_cleanup();
    }
}

// ---- writing the chosen settings -------------------------------------------------------------------------

TEST(HolmaAutoDelayChain, ChosenSettingsAndTheChainsThatFollowThem)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    OPTIMIZATION_ELEMENT* d5 = element(op, atom_named("dout"), 152, 7);
    OPTIMIZATION_ELEMENT* d6 = element(op, atom_named("dout"), 153, 7);
    OPTIMIZATION_ELEMENT* fine = element(op, atom_named("dout"), 301, 7);
    OPTIMIZATION_ELEMENT* tco = element(op, atom_named("dout"), 14, 3);
    d5->current_best_setting = 3;
    d6->current_best_setting = 4;
    fine->current_best_setting = 5;
    tco->current_best_setting = 0;
    OPTIMIZATION_GROUP* g = group_of(op, {d5, d6, fine, tco});
    // The family is set directly on the optimiser, so the rules of family 50 can be tried on the
    // KVS10 example design.
    op.m_family = 50;
    op.process_optimization_group_enforce_restrictions(g);
    // Kind 14 may not stay at 0 here and is raised to 1. This has to happen before the settings
    // are assigned, since the assignment writes the value held in current_best_setting.
    EXPECT_EQ(tco->current_best_setting, 1);
    op.process_optimization_group_assign_optimized_settings(g);
    EXPECT_EQ(setting_of("dout", 152), 3u);
    // A second chain follows each chosen one and takes the same value: 298 follows 152, 299
    // follows 153 and 303 follows 301. Kinds 298, 299 and 303 have no element of their own in this
    // group.
    EXPECT_EQ(setting_of("dout", 298), 3u);
    EXPECT_EQ(setting_of("dout", 153), 4u);
    EXPECT_EQ(setting_of("dout", 299), 4u);
    EXPECT_EQ(setting_of("dout", 301), 5u);
    EXPECT_EQ(setting_of("dout", 303), 5u);
    EXPECT_EQ(setting_of("dout", 14), 1u);
    op.process_optimization_cleanup();
}

TEST(HolmaAutoDelayChain, APllCompensatedPinIsReportedNotWritten)
{
    struct CASE {
        bool compensated;
        int hold;
        int message;
    };
    // A compensated pin gives message 16161 when its worst hold slack is negative and 16160 when
    // it is not. An ordinary pin with the same negative slack gives no message and gets its
    // setting.
    for (const CASE& c : {CASE{true, -5, 16161}, CASE{true, 5, 16160}, CASE{false, -5, 0}}) {
        SCOPED_TRACE(c.message);
        // A new fixture for each case keeps the pin's mark, its written setting and the waiting
        // messages from reaching the next one.
        ADC_FIXTURE f;
        ASSERT_TRUE(f.ok);
        lof_current_interface()->set_bool_data(atom_named("din"), LOF_BOOL_IO_PLL_COMPENSATED, c.compensated);
        OP& op = *f.op;
        OPTIMIZATION_ELEMENT* e = element(op, atom_named("din"), 446, 15);
        e->current_best_setting = 6;
        // Index 1 is the hold slack, set by hand because the element has no edges to load it from.
        e->wc_slack[1] = c.hold;
        op.process_optimization_group_assign_optimized_settings(group_of(op, {e}));
        const std::size_t before = f.capture.messages.size();
        op.get_msgr()->post();
        EXPECT_EQ(f.message_ids(before), c.message != 0 ? std::vector<int>{c.message} : std::vector<int>{});
        // The compensated pin stays at 0 although 6 was chosen, while the ordinary pin takes the
        // 6.
        EXPECT_EQ(setting_of("din", 446), c.compensated ? 0u : 6u);
        op.process_optimization_cleanup();
    }
}

// ---- the run and its files ------------------------------------------------------------------------------------

TEST(HolmaAutoDelayChain, ADisabledRunAppendsItsTimeWithoutALineEnd)
{
    HUB_SETUP setup = adc_setup();
    setup.switch_on("holma_write_auto_delay_chain_time_file");
    ADC_FIXTURE f(setup);
    ASSERT_TRUE(f.ok);
    // The time file is written to the working folder, so the temporary folder has to exist before
    // the first run. Both runs then write to the same file.
    VELTRIM_TEMP_WORKING_FOLDER folder("holma_auto_delay_time");
    // Option 855 was not set, so the optimiser is off. It must still return true and record its
    // time.
    EXPECT_FALSE(f.op->is_enabled());
    EXPECT_TRUE(f.op->work_new());
    EXPECT_TRUE(f.op->work_new());
    EXPECT_EQ(f.debug_lines_with("AUTO DELAY CHAIN: turned OFF by user").size(), 2u);
    const std::string text = VELTRIM_TEMP_WORKING_FOLDER::read(folder.file("auto_delay_time"));
    const std::string head = "Time spent in AUTO DELAY CHAIN: ";
    EXPECT_EQ(text.rfind(head, 0), 0u);
    // The search starts just past the first heading, so a match proves that the second run
    // appended to the file and did not replace it.
    EXPECT_NE(text.find(head, head.size()), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(HolmaAutoDelayChain, CollectingTwiceKeepsTheSmallerSlack)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    EDGE_NETLIST t;
    op.set_timing_netlist_for_test(&t.netlist);
    ROZ_EDGE* edge = t.edge("din~ibuf", "din_reg", DB_DATA_IN, 300);
    op.build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, edge, nullptr);
    // The record is fetched once and read at the end, so the collections below must update it in
    // place.
    ROZ_EDGE_SLACK_INFO* r = op.get_slack_infos().front().get();
    // The last two arguments select the slack to fill: 0 for setup and corner 1, which is
    // slack[0][1]. The edge offers 300, then 200, then 250 for it.
    op.collect_slack_new(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, 0, 1);
    edge->set_wc_slack(200);
    op.collect_slack_new(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, 0, 1);
    edge->set_wc_slack(250);
    // 250 is larger than the stored 200 and must not replace it, so the record keeps the worst
    // value seen and not the latest.
    op.collect_slack_new(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, 0, 1);
    // Unconstrained now: nothing is stored.
    edge->set_wc_slack(HOLMA_NO_REQUIREMENT_SLACK);
    op.collect_slack_new(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, 1, 1);
    // This collects for the other group type, in corner 0, where the record must stay unset too.
    op.collect_slack_new(HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, 0, 0);
    EXPECT_EQ(r->slack[0][1], 200);
    EXPECT_EQ(r->slack[1][1], U);
    EXPECT_EQ(r->slack[0][0], U);
    op.process_optimization_cleanup();
}

TEST(HolmaAutoDelayChain, TheInformationAndTimingFilesOfASmallModel)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    OP& op = *f.op;
    OPTIMIZATION_ELEMENT* e = element(op, atom_named("dout"), 430, 15);
    // All three settings get the same value, so the settings block of the expected text is the
    // same in both files.
    e->initial_setting = e->current_best_setting = e->tmp_setting = 2;
    ROZ_EDGE_SLACK_INFO* r = record(op, 120, -7, {{e, true}});
    // The record has no edge in a netlist behind it, so its id and group type are filled in by
    // hand. They appear in the files as "4" and as the group type line.
    r->edge_id = 4;
    r->group_type = HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN;
    e->optimization_element_group_type = HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN;
    // Fills the worst slacks 120 and -7 that both files print for the element.
    op.load_worse_case_slack_for_optimization_element(e);
    group_of(op, {e});
    VELTRIM_TEMP_WORKING_FOLDER folder("holma_auto_delay_files");
    op.dump_optimization_info();
    op.dump_optimization_timing_info("before_core_to_pin_0");
    // The atom's id depends on the design, so the expected text takes it at run time.
    const int id = atom_named("dout")->get_id();
    const std::string atom = "dout (" + std::to_string(id) + ")";
    const std::string settings = "\t\t\tinitial_setting:2\n\t\t\tcurrent_best_setting:2\n\t\t\ttmp_setting:2\n"
                                 "\t\t\tmin_setting:0\n\t\t\tmax_setting:15\n";
    // The whole file is compared, so blank lines, tabs and empty sections count too. The element
    // type reads "Illegal" because the helper that made the element does not set one. The group
    // was not searched, so its scores still have their starting values.
    const std::string info =
        "\n\nVEC_OF_DQ_DQS_OPTIMIZATION_GROUP:\n"
        "\n\nVEC_OF_OPTIMIZATION_GROUP:\n"
        "\tOptimization Group #0 - Is DQ_DQS: NO - Is high fanout input pin: NO\n"
        "\t\tOpt Element Group Type: HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN\n"
        "\t\tOpt Element Atom Id Name (Id): " + atom + " - Opt Element Type Illegal - Edge Type:DATA\n"
        "\t\tOptimization Group Data:\n"
        "\t\t\tcurrent_best_score1_wc_slack:-2147483647\n"
        "\t\t\tcurrent_best_score2_sum_of_wc_slack:0\n"
        "\t\t\ttmp_score1_wc_slack:-2147483647\n"
        "\t\t\ttmp_score2_sum_of_wc_slack:0\n"
        "\n"
        "\n\nVEC_OF_OPTIMIZATION_ELEMENT:\n"
        "\tOptimization Element #0\n"
        "\t\tOpt Element Element Type:Illegal\n"
        "\t\tOpt Element Group Type: HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN\n"
        "\t\tAtom Identifier Name (Id): " + atom + "\n"
        "\t\tOptimization Element Pos Edge Ids (Num. of Edges = 1):\n"
        "\t\t\t4\n"
        "\t\tOptimization Element Neg Edge Ids (Num. of Edges = 0):\n"
        "\t\tOptimization Element Data:\n"
        "\t\t\twc_slack[0]:120\n"
        "\t\t\twc_slack[1]:-7\n" + settings +
        "\n\nVEC_OF_ROZ_EDGE_SLACK_INFO:\n"
        "\tROZ Edge ID: #4\n"
        "\t\tOpt Element Group Type: HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN\n"
        "\t\tOptimization Elements Types:\n"
        "\t\t\tIllegal\n"
        "\t\tROZ Edge Slack Info Data:\n"
        "\t\t\tSetup(slack[0][0]):120\t\t\t\tHold(slack[1][0]):-7\n"
        "\t\t\tSetup(slack[0][1]):-2147483647\t\t\t\tHold(slack[1][1]):-2147483647\n"
        "\t\t\tSetup(slack[0][2]):-2147483647\t\t\t\tHold(slack[1][2]):-2147483647\n";
    EXPECT_EQ(VELTRIM_TEMP_WORKING_FOLDER::read(folder.file("holma_opt_elements_info.out")), info);
    // The timing file differs from the information file in small ways: a blank follows the colon
    // of each group score, and the slacks are listed beside each edge id. Index 0 is labelled tsu
    // and index 1 th, and the three corners are Slow, Slow Cold and Fast.
    const std::string timing =
        "\n\nVEC_OF_OPTIMIZATION_GROUP:\n"
        "\tOptimization Group #0\n"
        "\t\tOptimization Group Data:\n"
        "\t\t\tcurrent_best_score1_wc_slack: -2147483647\n"
        "\t\t\tcurrent_best_score2_sum_of_wc_slack: 0\n"
        "\t\t\ttmp_score1_wc_slack: -2147483647\n"
        "\t\t\ttmp_score2_sum_of_wc_slack: 0\n"
        "\n"
        "\n\nVEC_OF_OPTIMIZATION_ELEMENT:\n"
        "\tOptimization Element #0\n"
        "\t\tOpt Element Element Type:Illegal\n"
        "\t\tOpt Element Group Type: HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN\n"
        "\t\tAtom Identifier Name (Id): " + atom + "\n"
        "\t\tOptimization Element Pos Edge Ids:\n"
        "\t\t\t4 - slack: slack[tsu][Slow]):120 slack[tsu][Slow Cold]):-2147483647 slack[tsu][Fast]):-2147483647 "
        "slack[th][Slow]):-7 slack[th][Slow Cold]):-2147483647 slack[th][Fast]):-2147483647 \n"
        "\t\tOptimization Element Neg Edge Ids:\n"
        "\t\tOptimization Element Data:\n"
        "\t\t\twc_slack[tsu]:120\n"
        "\t\t\twc_slack[th]:-7\n" + settings;
    // The text given to the dump call becomes the end of the file name, so dumps from different
    // stages do not overwrite each other.
    EXPECT_EQ(VELTRIM_TEMP_WORKING_FOLDER::read(folder.file("holma_opt_elements_timing_info_before_core_to_pin_0.out")),
              timing);
    op.process_optimization_cleanup();
}

// With the PLL chains switched on, the PLL edges get elements and groups
// that the information dump shows, but the run searches only the I/O
// groups: the PLL chains keep their settings.
TEST(HolmaAutoDelayChain, PllGroupsAreDumpedButKeepTheirSettings)
{
    ADC_FIXTURE f;
    ASSERT_TRUE(f.ok);
    // The PLL atom is made on the stack and does not belong to the example design.
    KRB_ATOM_NODE fpll(KRB_ATOM_KORVEL_CMU_FPLL_ENUM);
    ROZ_NETLIST t;
    ROZ_NODE* pll = t.create_node("pll");
    ROZ_NODE* buf = t.create_node("buf");
    ROZ_NODE* reg = t.create_node("reg");
    reg->set_flags(1u << 15);
    ROZ_NODE* d = t.create_node("d");
    // The PLL node reaches reg through buf in fan-in group 0, and d feeds reg in group 3.
    t.create_edge(pll, buf, nullptr);
    t.create_edge_in_fanin_group(buf, reg, 0);
    t.create_edge_in_fanin_group(d, reg, 3);
    // The PLL edges are collected by the delay-chain operation. The optimiser was built with a
    // pointer to it and takes them from there, so they have to be in place before the elements are
    // built.
    ASSERT_TRUE(f.dc->add_edges_that_node_can_affect(pll, &fpll, HOLMA_PLL_EDGE_FORWARD, HOLMA_REG_NODE_FANOUT));
    f.dc->remove_invalid_relationships(false);
    ASSERT_FALSE(f.dc->get_pll_edges()->empty());
    OP& op = *f.op;
    op.set_timing_netlist_for_test(&t);
    // Set directly on the optimiser. It must be on before the elements are built for the PLL edges
    // to get any.
    op.m_set_pll_delay_chains = true;
    op.build_optimization_elements();
    op.build_optimization_groups();
    ASSERT_EQ(op.get_optimization_elements().size(), 4u); // kinds 414 to 417 of the one PLL
    ASSERT_EQ(op.get_optimization_groups().size(), 1u);
    for (const auto& e : op.get_optimization_elements()) {
        EXPECT_EQ(e->atom, &fpll);
        EXPECT_EQ(e->optimization_element_group_type, HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN);
        // Each of the four elements is linked to every collected PLL edge, on one side or the
        // other.
        EXPECT_EQ(e->pos_edges.size() + e->neg_edges.size(), f.dc->get_pll_edges()->size());
    }
    {
        VELTRIM_TEMP_WORKING_FOLDER folder("holma_auto_delay_pll");
        op.dump_optimization_info();
        const std::string info = VELTRIM_TEMP_WORKING_FOLDER::read(folder.file("holma_opt_elements_info.out"));
        // The dump has no name for the PLL group type and prints this text, which shows that the
        // group is in the file.
        EXPECT_NE(info.find("\t\tOpt Element Group Type: Illegal Group Type\n"), std::string::npos);
    }
    EXPECT_TRUE(op.process_optimization_groups(HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, true));
    EXPECT_TRUE(op.process_optimization_groups(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, true));
    // The two calls above cover the two I/O group types. A group exists, but it is of neither
    // type, so both calls succeed without evaluating anything.
    EXPECT_EQ(op.get_num_evaluations(), 0);
    for (unsigned k = 414; k <= 417; ++k) EXPECT_EQ(op.get_delay_chain_setting(&fpll, kind(k)), 0u) << k;
    op.process_optimization_cleanup();
    // The atom goes away with this test, so the settings data kept for it is cleared first.
    lof_current_interface()->clear_data(&fpll);
}

// The fit with option 855 on: the optimiser runs after routing, measures
// the routed design's I/O edges and searches them; the ia2t diagnostic
// without the fast corner stops it after the searches.
TEST(HolmaAutoDelayChain, TheFitRunsTheOptimiserAfterRouting)
{
    HUB_SETUP setup = adc_setup();
    setup.switch_on("holma_fit_timing");
    // This turns the optimiser on. The tests above leave the option unset and call its parts by
    // hand.
    setup.set(855, "ON");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    // Counting exactly one line for each direction shows that the fit ran the optimiser once.
    EXPECT_EQ(f.debug_lines_with("AUTO DELAY CHAIN: process core to pin edges (0)").size(), 1u);
    EXPECT_EQ(f.debug_lines_with("AUTO DELAY CHAIN: process pin to core edges").size(), 1u);
    EXPECT_FALSE(f.debug_lines_with("Optimizing Group: Atom Id: dout").empty());

    // The two options are changed only after the fit has passed, so the stop is met in the direct
    // call below and not inside the fit.
    cfg_set_on("holma_test_incremental_a2t_updates");
    cfg_set_off("holma_auto_dc_multi_corner");
    // The log already holds the line from the fit, so the later check compares against this count.
    const std::size_t searched = f.debug_lines_with("AUTO DELAY CHAIN: process pin to core edges").size();
    try {
        holma_auto_delay_chain_work(GANDE_ENV::get_env());
        // Reached only if the call returns normally, which would mean that the diagnostic did not
        // stop the run.
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), std::string("Testing fitter ia2t requires fast corner optimization"));
    }
    // One more line than before shows that the stopped run had already reached the pin-to-core
    // search, so the error did not come from an early check.
    EXPECT_EQ(f.debug_lines_with("AUTO DELAY CHAIN: process pin to core edges").size(), searched + 1);
}

} // namespace holma_adc_test
