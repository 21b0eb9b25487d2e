// The PLL delay-chain model, the delay-chain operation's user assignments
// and PLL selection, and the feedback compensation on small timing graphs.
#include "fitter/gande/gande_pll_configurable_delay_model.h"
#include "fitter/gande/gande_pll_delay_chains_op.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "koj_lof/lof_interface.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using MODEL = GANDE_PLL_CONFIGURABLE_DELAY_MODEL;
// Stands for "no cell delay given"; the model then falls back to the chain's default increment.
constexpr float NO_GOU = 1e30f;

BIG_TIME ps(long long v) { return BIG_TIME(v, BIG_TIME_UNIT_PS); }
GANDE_LOF_PARAM_SYMBOL param(const std::string& name) { return GANDE_LOF_PARAM_SYMBOL::use(name); }

// `step` is the amount written to the parameter per setting, and `increment` the delay in ps that
// one setting is counted to give. They can differ: a chain may write 1000 ps steps that count as
// 300 ps at some corner. `max` limits the number of settings, the two `gou` values are in seconds,
// and `corners` overrides the increment for named corners.
GANDE_DELAY_CHAIN_INFO chain(const std::string& name, long long step, std::uint32_t max, int increment,
                             float gou_fast = NO_GOU, float gou_other = NO_GOU,
                             VEK_HASH_LITE<std::string, int> corners = {})
{
    return GANDE_DELAY_CHAIN_INFO(param(name), ps(step), max, increment, gou_fast, gou_other, std::move(corners));
}

// Chains named PREFIX0, PREFIX1, ... with the steps, maximum settings and
// increments given, finalized.
GANDE_DELAY_CHAIN_GROUP group(const std::string& prefix, const std::vector<long long>& steps,
                              const std::vector<std::uint32_t>& max, const std::vector<int>& increments,
                              const std::string& enable = "")
{
    // The three vectors run in parallel and must have equal length, with steps that do not grow
    // from one chain to the next. The enable key is set before finalize(), since a finalized group
    // refuses changes.
    GANDE_DELAY_CHAIN_GROUP g;
    for (std::size_t i = 0; i < steps.size(); ++i)
        g.add_delay_chain_info(chain(prefix + std::to_string(i), steps[i], max[i], increments[i]));
    if (!enable.empty()) g.set_enable_key(param(enable));
    g.finalize();
    return g;
}

GANDE_DELAY_CHAIN_GROUP three_chains(const std::string& prefix)
{
    // Reaches at most 5 * 1000 + 5 * 200 + 3 * 50 = 6150 ps, in steps of 50 ps.
    return group(prefix, {1000, 200, 50}, {5, 5, 3}, {1000, 200, 50});
}

// The condition of the internal error `run` raises; "" when none.
template <typename F>
std::string internal_error_of(F&& run)
{
    // Catches internal errors alone; any other exception passes through and fails the test.
    try {
        run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}

// An atom of its own (outside any netlist) whose attributes are forgotten
// with it.
struct LOOSE_ATOM {
    explicit LOOSE_ATOM(int type) : node(KRB_ATOM_FACTORY::create_node(type, false)) {}
    ~LOOSE_ATOM()
    {
        // Attributes are stored by atom address, so they are cleared before the memory is freed
        // and could be reused by a later atom. The tests declare the LOF_SCOPE first, so the
        // interface is still there when this runs.
        if (LOF_INTERFACE* lof = lof_current_interface()) lof->clear_data(node);
        delete node;
    }
    KRB_ATOM_NODE* node;
};

// The current attribute interface for the test; the one before comes back.
struct LOF_SCOPE {
    // `had` is read in the initializer, before lof_init_for() makes an interface current. The
    // destructor resets the current interface only if there was none to begin with.
    LOF_SCOPE() : had(lof_current_interface() != nullptr) { lof_init_for(45); }
    ~LOF_SCOPE()
    {
        if (!had) lof_reset_current();
    }
    bool had;
};

long long time_ps(const KRB_ATOM_NODE* atom, const std::string& name)
{
    BIG_TIME t("0 ps");
    // -1 marks a parameter that was not written, which lets the tests tell it from one written as
    // 0 ps.
    if (!lof_current_interface()->get_time_param(atom, param(name), &t)) return -1;
    return t.convert_to_vrl_delay();
}

// Reads PREFIX0 up to PREFIX(count - 1). The values are amounts in ps, not setting numbers: three
// settings of a 50 ps chain read 150.
std::vector<long long> settings(const KRB_ATOM_NODE* atom, const std::string& prefix, int count)
{
    std::vector<long long> out;
    for (int i = 0; i < count; ++i) out.push_back(time_ps(atom, prefix + std::to_string(i)));
    return out;
}

} // namespace

// ---- the model --------------------------------------------------------------------------------

TEST(GandePllDelayModel, EngineeringValuesAreExactAndMimicDelaysGreedy)
{
    LOF_SCOPE lof;
    LOOSE_ATOM pll(790);
    const GANDE_DELAY_CHAIN_GROUP g = three_chains("TIME_T_");
    // Split from the coarsest chain down: 1250 = 1 * 1000 + 1 * 200 + 1 * 50, nothing left over.
    EXPECT_TRUE(g.set_delay_chains_to_engineering_value(pll.node, ps(1250)));
    EXPECT_EQ(settings(pll.node, "TIME_T_", 3), (std::vector<long long>{1000, 200, 50}));
    // 1260 splits into the same 1000, 200 and 50, so the chains read as before; the false result
    // is what reports the remainder.
    EXPECT_FALSE(g.set_delay_chains_to_engineering_value(pll.node, ps(1260))); // 10 ps remain
    EXPECT_EQ(settings(pll.node, "TIME_T_", 3), (std::vector<long long>{1000, 200, 50}));

    // The mimic setter returns the delay it achieved instead of failing: 1250 of the 1260 asked
    // for, and the full 6150 of the group when asked for 9000.
    EXPECT_EQ(g.set_delay_chains_to_mimic_delay(pll.node, 1260, ""), 1250);
    EXPECT_EQ(g.set_delay_chains_to_mimic_delay(pll.node, 9000, ""), 6150);
    EXPECT_EQ(settings(pll.node, "TIME_T_", 3), (std::vector<long long>{5000, 1000, 150})); // 5, 5, 3 steps
    EXPECT_EQ(g.get_maximum_possible_delay(""), 6150);
    EXPECT_EQ(internal_error_of([&] { g.set_delay_chains_to_engineering_value(pll.node, ps(-50)); }),
              "engineering_delay >= BIG_TIME(\"0 ps\")");

    // A parameter the atom refuses: the engineering setter says so, the
    // mimic setter achieves what the other chains give.
    lof_current_interface()->refuse_param_writes(pll.node, param("TIME_T_0"), true);
    // The refused chain still holds 5000 from the 9000 ps request above. For 1200 ps the finer
    // chains therefore take what they can, 5 * 200 and 3 * 50, and the returned sum includes the
    // old 5000.
    EXPECT_FALSE(g.set_delay_chains_to_engineering_value(pll.node, ps(2000)));
    EXPECT_EQ(g.set_delay_chains_to_mimic_delay(pll.node, 1200, ""), 5000 + 1000 + 150);
}

TEST(GandePllDelayModel, ChainsWithoutAUsableIncrementStayAtZero)
{
    LOF_SCOPE lof;
    LOOSE_ATOM pll(790);
    // With either value the first chain offers no delay to count with. It must be set to 0 and the
    // whole 1000 ps left to the second chain, as 5 * 200.
    for (int increment : {0, GANDE_UNDEFINED_DELAY_INCREMENT}) {
        SCOPED_TRACE(increment);
        const GANDE_DELAY_CHAIN_GROUP g = group("TIME_Z_", {1000, 200}, {5, 5}, {increment, 200});
        EXPECT_EQ(g.set_delay_chains_to_mimic_delay(pll.node, 1000, "c"), 1000);
        EXPECT_EQ(settings(pll.node, "TIME_Z_", 2), (std::vector<long long>{0, 1000}));
    }
    // A negative remainder sets nothing rather than saturating the chain.
    const GANDE_DELAY_CHAIN_GROUP g = three_chains("TIME_N_");
    // The settings read 0 and not the -1 of an unwritten parameter, so zeros really are written
    // for a negative request.
    EXPECT_EQ(g.set_delay_chains_to_mimic_delay(pll.node, -700, "c"), 0);
    EXPECT_EQ(settings(pll.node, "TIME_N_", 3), (std::vector<long long>{0, 0, 0}));
}

TEST(GandePllDelayModel, BuildingOrderAndFinalizingAreChecked)
{
    GANDE_DELAY_CHAIN_GROUP g;
    g.add_delay_chain_info(chain("TIME_B_0", 200, 5, 200));
    g.add_delay_chain_info(chain("TIME_B_1", 200, 5, 200)); // equal step accepted
    // Steps may repeat but not grow, because the greedy split relies on going from coarse to fine.
    EXPECT_EQ(internal_error_of([&] { g.add_delay_chain_info(chain("TIME_B_2", 1000, 5, 1000)); }),
              "Must add delay chains in order of decreasing granularity");
    MODEL model;
    // A model accepts finalized groups only, so that no chain can be added behind its back.
    EXPECT_EQ(internal_error_of([&] { model.set_input_delay_chains(g); }),
              "Please finalize delay chain group before adding to the model.");
    g.finalize();
    EXPECT_EQ(internal_error_of([&] { g.add_delay_chain_info(chain("TIME_B_3", 50, 3, 50)); }),
              "Cannot add delay chains to finalized delay chain group.");
    EXPECT_EQ(internal_error_of([&] { g.set_enable_key(param("BOOL_B")); }),
              "Cannot modify settings to finalized delay chain group.");
    // One output group and no LVDS group are in the model, so output index 1 and LVDS index 0 are
    // the first ones out of range below.
    model.add_output_delay_chains(g);
    model.finalize();
    EXPECT_EQ(internal_error_of([&] { model.set_feedback_delay_chains(g); }),
              "Cannot set delay chain group to finalized delay chain model.");
    EXPECT_EQ(internal_error_of([&] { model.add_lvds_delay_chains(g); }),
              "Cannot add delay chain group to finalized delay chain model.");
    // A null atom will do here, because the index is checked before the atom is needed.
    EXPECT_EQ(internal_error_of([&] { model.get_output_delay_from_current_settings(nullptr, 1); }),
              "0 <= index && index < m_output_delay_chains_vec.size()");
    EXPECT_EQ(internal_error_of([&] { model.get_maximum_possible_lvds_delay(0); }),
              "0 <= index && index < m_lvds_delay_chains_vec.size()");
}

TEST(GandePllDelayModel, GouCellDelaysAreUsedOnlyWhenPlausible)
{
    struct CASE {
        const char* name;
        float gou; // seconds
        int expected;
    };
    // The default increment is 100 ps, so 25e-12 s is 25 % of it and is taken as 25 ps, while 15 %
    // is judged implausible and gives the default. 1e30, 0 and 123 count as no usable value.
    const CASE cases[] = {
        {"none (1e30)", 1e30f, 100}, {"zero", 0.0f, 100},          {"the value 123", 123.0f, 100},
        {"15 % of the default", 15e-12f, 100}, {"25 %", 25e-12f, 25}, {"300 %", 300e-12f, 300},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The step is 50 and the increment 100, so a fallback of 100 shows that the increment is
        // used and not the step. The corner name picks between the two cell delays: a fast corner
        // reads the first, any other corner tried here the second.
        const GANDE_DELAY_CHAIN_INFO fast_only = chain("TIME_G", 50, 3, 100, c.gou, NO_GOU);
        EXPECT_EQ(fast_only.get_gou_cell_delay_increment("MIN_fast_900mv_100c"), c.expected);
        EXPECT_EQ(fast_only.get_gou_cell_delay_increment(""), 100); // an empty corner is not fast
        const GANDE_DELAY_CHAIN_INFO other_only = chain("TIME_G", 50, 3, 100, NO_GOU, c.gou);
        EXPECT_EQ(other_only.get_gou_cell_delay_increment("3_slow_900mv_100c"), c.expected);
    }
    VEK_HASH_LITE<std::string, int> corners;
    corners.insert("3_slow_900mv_100c", 88);
    const GANDE_DELAY_CHAIN_INFO mapped = chain("TIME_G", 50, 3, 100, NO_GOU, NO_GOU, corners);
    // An entry for the corner beats the default of 100. The lookup is case-sensitive, so the name
    // with "SLOW" misses and gets the default.
    EXPECT_EQ(mapped.get_delay_increment("3_slow_900mv_100c"), 88);
    EXPECT_EQ(mapped.get_delay_increment("3_SLOW_900mv_100c"), 100);
}

TEST(GandePllDelayModel, InputAndFeedbackActAsOneSignedDelayAtTheNetlistCorner)
{
    LOF_SCOPE lof;
    LOOSE_ATOM pll(790);
    // The model learns its corner from the manager's netlist, which therefore has to exist and be
    // named before the model is built.
    ROZ_MANAGER::reset();
    ROZ_MANAGER::get()->create_roz_netlist(nullptr)->set_timing_model_name("3_slow_900mv_100c");
    MODEL model;
    model.set_input_delay_chains(three_chains("TIME_IN_"));
    VEK_HASH_LITE<std::string, int> corners;
    corners.insert("3_slow_900mv_100c", 300); // the coarse feedback chain is slower at this corner
    GANDE_DELAY_CHAIN_GROUP feedback;
    feedback.add_delay_chain_info(chain("TIME_FB_0", 1000, 5, 1000, NO_GOU, NO_GOU, corners));
    feedback.add_delay_chain_info(chain("TIME_FB_1", 200, 5, 200));
    feedback.add_delay_chain_info(chain("TIME_FB_2", 50, 3, 50));
    feedback.finalize();
    model.set_feedback_delay_chains(feedback);
    model.finalize();
    // Dropped before the corner is read, which shows that the finalized model keeps the name
    // itself.
    ROZ_MANAGER::reset();
    EXPECT_EQ(model.get_timing_corner(), "3_slow_900mv_100c");

    // A negative amount goes to the feedback chains as its absolute value, 400 = 2 * 200, and the
    // input chains are set to 0.
    EXPECT_TRUE(model.set_delay_chains_to_engineering_value(pll.node, ps(-400)));
    EXPECT_EQ(settings(pll.node, "TIME_FB_", 3), (std::vector<long long>{0, 400, 0}));
    EXPECT_EQ(settings(pll.node, "TIME_IN_", 3), (std::vector<long long>{0, 0, 0}));
    // 650 ps of feedback: two coarse steps (300 ps each at this corner) and
    // one fine.
    EXPECT_EQ(model.adjust_delay_chains_by_amount(pll.node, -250), -250);
    EXPECT_EQ(settings(pll.node, "TIME_FB_", 3), (std::vector<long long>{2000, 0, 50}));
    EXPECT_EQ(model.get_feedback_delay_from_current_settings(pll.node), 650);
    // Adjusting starts from the current signed delay: -650 + 1600 = 950. That crosses zero, so the
    // feedback is cleared and the input takes 4 * 200 + 3 * 50.
    EXPECT_EQ(model.adjust_delay_chains_by_amount(pll.node, 1600), 1600); // input 950
    EXPECT_EQ(model.get_input_delay_from_current_settings(pll.node), 950);
    EXPECT_EQ(model.get_feedback_delay_from_current_settings(pll.node), 0);
}

// ---- the operation ------------------------------------------------------------------------------

namespace {

// An operation whose one model serves the I/O PLLs: input and feedback of a
// 1000 ps and a 1 ps chain (every amount is met exactly), two output
// counters and one LVDS group (whose counter port is LVDS output 0).
class TEST_PLL_OP : public GANDE_PLL_DELAY_CHAINS_OP {
public:
    // With `serve_plls` false the operation still fills its model but assigns it to no atom.
    explicit TEST_PLL_OP(GANDE_ENV* env, bool serve_plls = true) : GANDE_PLL_DELAY_CHAINS_OP(env), m_serve(serve_plls) {}

    using GANDE_PLL_DELAY_CHAINS_OP::get_required_outclk_oterms;
    using GANDE_PLL_DELAY_CHAINS_OP::perform_basic_optimization_on_kz_pll;
    using GANDE_PLL_DELAY_CHAINS_OP::perform_basic_optimization_on_mz_pll;
    using GANDE_PLL_DELAY_CHAINS_OP::set_user_assigned_delay_chains;
    using GANDE_PLL_DELAY_CHAINS_OP::update_desired_feedback_delay;
    using GANDE_PLL_DELAY_CHAINS_OP::m_refclk_input_buffer_fix;

    // Input and feedback reach 9 * 1000 + 999 = 9999 ps in 1 ps steps; the output and LVDS groups
    // reach 5 * 200 + 3 * 50 = 1150 ps. The model is finalized before it is copied into the list,
    // because the base class works with the copy.
    void fill_delay_models() override
    {
        MODEL model;
        model.set_input_delay_chains(group("TIME_IN_", {1000, 1}, {9, 999}, {1000, 1}));
        model.set_feedback_delay_chains(group("TIME_FB_", {1000, 1}, {9, 999}, {1000, 1}));
        model.add_output_delay_chains(group("TIME_C0_", {200, 50}, {5, 3}, {200, 50}));
        model.add_output_delay_chains(group("TIME_C1_", {200, 50}, {5, 3}, {200, 50}));
        model.add_lvds_delay_chains(group("TIME_L0_", {200, 50}, {5, 3}, {200, 50}, "BOOL_L0_ENABLE"));
        model.finalize();
        m_delay_models.push_back(model);
    }
    std::size_t get_delay_model_index(const KRB_ATOM_NODE* atom) const override
    {
        // Index 1 lies one past the single model and so means "no model for this atom".
        const int type = static_cast<int>(atom->get_atom_type());
        return m_serve && (type == 790 || type == 914) ? 0 : 1;
    }
    bool fill_in_lvds_port_type_and_index_for_c_counter(std::size_t index, DB_OUTPUT_PORT_TYPE* port_type,
                                                        std::uint16_t* port_index) const override
    {
        // Counter 0 alone has an LVDS port behind it. The port type must stay equal to OUT_LVDS,
        // under which add_pll() creates that terminal.
        if (index != 0) return false;
        *port_type = static_cast<DB_OUTPUT_PORT_TYPE>(12640);
        *port_index = 0;
        return true;
    }

private:
    bool m_serve;
};

constexpr auto OUT_COUNTER = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
constexpr auto OUT_LVDS = static_cast<DB_OUTPUT_PORT_TYPE>(12640);

// The counter design with I/O PLLs added to its netlist, and assignments on
// their names.
struct PLL_HUB {
    // Debug output is switched on for every PLL hub, so that a test can look for the operation's
    // debug lines.
    explicit PLL_HUB(HUB_SETUP setup = HUB_SETUP()) : fixture(setup.switch_on("msg_debug_GANDE"))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        // Has to come before add_pll(), which stores the mode through the current attribute
        // interface.
        lof_init_for(env->get_base_family_code());
    }
    ~PLL_HUB()
    {
        // Clears the attributes by atom address while the atoms still exist; after env.reset() the
        // pointers in `added` must not be used.
        for (KRB_ATOM_NODE* atom : added) lof_current_interface()->clear_data(atom);
        env.reset();
    }

    // A PLL of the type in mode `mode` (the family's mode attribute), with
    // counter outputs 0 and 1 and LVDS output 0, each named "<name>|c<i>" /
    // "<name>|lvds0".
    KRB_ATOM_NODE* add_pll(const std::string& name, int type, int mode)
    {
        KRB_ATOM_NODE* pll = KRB_ATOM_FACTORY::create_node(type, false);
        pll->set_instance_name(name);
        for (unsigned i = 0; i < 2; ++i)
            pll->create_oterm_by_type(OUT_COUNTER, i)->set_instance_name(name + "|c" + std::to_string(i));
        pll->create_oterm_by_type(OUT_LVDS, 0)->set_instance_name(name + "|lvds0");
        env->get_atom_netlist()->add_node(pll, true);
        added.push_back(pll);
        // The names exist before assignments are bound to them.
        pll->get_instance_name();
        for (KRB_ATOM_OTERM* oterm : pll->oterms()) oterm->get_instance_name();
        // The attribute that holds the mode depends on the PLL type: 8568 for type 790, 8908 for
        // the other type used here, 914.
        lof_current_interface()->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(type == 790 ? 8568 : 8908), mode);
        return pll;
    }
    KRB_ATOM_NODE* add_atom(int type)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        env->get_atom_netlist()->add_node(atom, true);
        added.push_back(atom);
        return atom;
    }
    void assign(int variable, const std::string& value, const std::string& target)
    {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
        info.target_text = target;
        fixture.cmp->get_cap_inst()->create_assignment(info);
        // Run after each assignment, so it also binds names of PLLs added since the last call.
        fixture.cmp->get_cap_inst()->post_process_wildcard(true);
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    std::vector<KRB_ATOM_NODE*> added;
};

// Sums the two chains of the test model. If neither was written the sum is -2, so an expected 0
// also proves that zeros were written.
long long input_delay(const KRB_ATOM_NODE* pll) { return time_ps(pll, "TIME_IN_0") + time_ps(pll, "TIME_IN_1"); }
long long feedback_delay(const KRB_ATOM_NODE* pll) { return time_ps(pll, "TIME_FB_0") + time_ps(pll, "TIME_FB_1"); }

} // namespace

TEST(GandePllDelayChainsOp, AtomsWithoutAModelAreLeftAlone)
{
    PLL_HUB hub;
    KRB_ATOM_NODE* pll = hub.add_pll("pll_a", 790, 0);
    hub.assign(1090, "8", "pll_a");
    TEST_PLL_OP op(hub.env.get(), false);
    // The pass succeeds and the model exists, yet the user assignment on "pll_a" is not applied
    // because no model serves the atom.
    EXPECT_TRUE(op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_BASIC));
    EXPECT_EQ(op.get_delay_models().size(), 1u);
    EXPECT_TRUE(op.get_pll_list().empty());
    EXPECT_EQ(lof_current_interface()->count_data(pll), 1u); // only its mode
}

TEST(GandePllDelayChainsOp, UserSettingsApplyAndSelectionFollowsTheFamilyModes)
{
    PLL_HUB hub;
    KRB_ATOM_NODE* plus = hub.add_pll("pll_plus", 790, 0);
    KRB_ATOM_NODE* minus = hub.add_pll("pll_minus", 790, 0);
    // One unit of this assignment is worth 50 ps, so 8 gives 400 ps. The sign picks the side:
    // positive for input, negative for feedback.
    hub.assign(1090, "8", "pll_plus");
    hub.assign(1090, "-8", "pll_minus");
    struct LISTED {
        const char* name;
        int type;
        int mode;
        bool listed;
    };
    // The modes left out differ by type: 0 is optimized for type 790 but not for 914. The list is
    // expected in the order in which the PLLs were added.
    const LISTED cases[] = {{"kz0", 790, 0, true},  {"kz5", 790, 5, false}, {"kz6", 790, 6, false},
                            {"mz0", 914, 0, false}, {"mz8", 914, 8, false}, {"mz3", 914, 3, true}};
    std::vector<KRB_ATOM_NODE*> plls;
    for (const LISTED& c : cases) plls.push_back(hub.add_pll(c.name, c.type, c.mode));
    hub.assign(1089, "5", "kz0|c1");    // counter 1: 250 ps
    hub.assign(1091, "3", "kz0|c0");    // LVDS group 0 through the counter terminal ...
    hub.assign(1091, "4", "kz0|lvds0"); // ... replaced by the family's LVDS port: 200 ps

    TEST_PLL_OP op(hub.env.get());
    // Mode 2 applies user settings and builds the list without compensating anything, so the
    // values read below come from the assignments alone.
    EXPECT_TRUE(op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2));
    EXPECT_EQ(input_delay(plus), 400);
    EXPECT_EQ(feedback_delay(plus), 0);
    EXPECT_EQ(input_delay(minus), 0);
    EXPECT_EQ(feedback_delay(minus), 400);
    std::vector<std::string> listed;
    for (const KRB_ATOM_NODE* pll : op.get_pll_list()) listed.push_back(pll->get_string_hpath());
    // "pll_plus" and "pll_minus" are in mode 0 like "kz0" but are missing here, because a user
    // setting of the input or feedback delay takes a PLL out of the optimization. The counter and
    // LVDS settings on "kz0" do not.
    EXPECT_EQ(listed, (std::vector<std::string>{"kz0", "mz3"}));
    // Mode 2 wrote the user settings and nothing else.
    EXPECT_EQ(time_ps(plls[0], "TIME_C1_0") + time_ps(plls[0], "TIME_C1_1"), 250);
    EXPECT_EQ(time_ps(plls[0], "TIME_L0_0") + time_ps(plls[0], "TIME_L0_1"), 200);
    bool enabled = false;
    // Setting an LVDS group also switches on its enable parameter.
    EXPECT_TRUE(lof_current_interface()->get_bool_param(plls[0], param("BOOL_L0_ENABLE"), &enabled) && enabled);
    // Checks the two listed PLLs, "kz0" and "mz3", whose input chains must still be unwritten.
    EXPECT_EQ(time_ps(plls[0], "TIME_IN_0"), -1);
    EXPECT_EQ(time_ps(plls[5], "TIME_IN_0"), -1);
    EXPECT_EQ(internal_error_of([&] { op.work(static_cast<GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE>(3)); }),
              "Unknown PLL delay chain optimization mode");
}

TEST(GandePllDelayChainsOp, AnUnmetAssignmentBlocksTheLaterOnes)
{
    PLL_HUB hub;
    KRB_ATOM_NODE* pll = hub.add_pll("pll_u", 790, 0);
    // At 50 ps per unit this asks for 1 ps more than 9 * 1000 + 999 can give, the smallest miss
    // possible in whole units.
    hub.assign(1090, "200", "pll_u"); // 10000 ps, beyond the chains' 9999
    hub.assign(1089, "4", "pll_u|c0");
    const std::size_t posted = hub.fixture.capture.messages.size();
    TEST_PLL_OP op(hub.env.get());
    // Run first because it fills the delay models that the direct call below needs.
    op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
    bool optimize = true;
    EXPECT_FALSE(op.set_user_assigned_delay_chains(pll, &optimize));
    EXPECT_FALSE(optimize);
    // The counter assignment alone could be met, but it comes after the failed one and is
    // therefore not written.
    EXPECT_EQ(time_ps(pll, "TIME_C0_0"), -1);
    EXPECT_EQ(hub.fixture.capture.messages.size(), posted); // no message is issued for it
}

TEST(GandePllDelayChainsOp, TheCompensatedOutputIsTheMarkedOne)
{
    PLL_HUB hub;
    KRB_ATOM_NODE* pll = hub.add_pll("pll_m", 914, 3);
    KRB_ATOM_NODE* sink = hub.add_atom(787);
    // Both counter outputs drive the sink, so without a mark both are returned.
    for (unsigned i = 0; i < 2; ++i)
        sink->create_iterm_by_type(DB_CLK, i)->insert_fanin(pll->get_output_term_by_type(OUT_COUNTER, i));
    TEST_PLL_OP op(hub.env.get());
    EXPECT_EQ(op.get_required_outclk_oterms(pll, OUT_COUNTER).size(), 2u);
    hub.assign(625, "ON", "pll_m|c1");
    const std::vector<KRB_ATOM_OTERM*> marked = op.get_required_outclk_oterms(pll, OUT_COUNTER);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0], pll->get_output_term_by_type(OUT_COUNTER, 1));
    // A second mark makes the choice ambiguous, which is an internal error rather than a pick of
    // the first.
    hub.assign(625, "ON", "pll_m|c0");
    EXPECT_EQ(internal_error_of([&] { op.get_required_outclk_oterms(pll, OUT_COUNTER); }),
              "specified_oterms.size() == 1");
    EXPECT_EQ(internal_error_of([&] { op.get_required_outclk_oterms(nullptr, OUT_COUNTER); }), "pll_atom");
}

// ---- compensation ---------------------------------------------------------------------------------

namespace {

// A PLL's timing graph: the reference pin through the VCO edge to the
// counter and LVDS outputs (the feedback path, VCO edge `vco` ps), each
// output clocking a register (`clock` ps) and an output pin; the register's
// data comes from an input pin (`data` ps) through its DATA_IN terminal.
struct PLL_GRAPH {
    // With these edges the delay from the reference to the register or the output pin is `vco` +
    // `clock`, through either PLL output, and the data arrives after `data`. Compensation
    // therefore has simple sums to work with.
    PLL_GRAPH(PLL_HUB& hub, KRB_ATOM_NODE* pll, int vco, int clock, int data)
    {
        // The corner comes first, since every edge made below stores its delays under it.
        corner = netlist.get_corner_manager()->insert_corner(ROZ_TIMING_MODEL(DAT_SLOW_MODEL, "KVS10"), &netlist);
        KRB_ATOM_NODE* reg_atom = hub.add_atom(787);
        KRB_ATOM_NODE* din_atom = hub.add_atom(787);
        KRB_ATOM_ITERM* clk = reg_atom->create_iterm_by_type(DB_CLK, 0);
        clk->insert_fanin(pll->get_output_term_by_type(OUT_LVDS, 0));
        KRB_ATOM_ITERM* d = reg_atom->create_iterm_by_type(DB_DATA_IN, 0);
        d->insert_fanin(din_atom->create_oterm_by_type(DB_PLL_CLK_OUT, 0));

        ROZ_NODE* ref = node("refclk", 0x1);
        ROZ_NODE* vctrl = node("pll~vctrl", 0);
        ROZ_NODE* vcoph = node("pll~vcoph[0]", 0);
        reg = node("reg~mcntr_reg", 0x8000);
        ROZ_NODE* outpin = node("outpin", 0x2);
        ROZ_NODE* din = node("din", 0x1);
        // Bound to the register's DATA_IN terminal, so that the data path can be recognized by the
        // terminal it runs through.
        ROZ_NODE* data_node = netlist.create_node(0, d);
        edge(ref, vctrl, 0);
        vco_edge = edge(vctrl, vcoph, vco);
        for (ROZ_NODE* out : {netlist.create_node(2, pll->get_output_term_by_type(OUT_COUNTER, 0)),
                              netlist.create_node(2, pll->get_output_term_by_type(OUT_LVDS, 0))}) {
            edge(vcoph, out, 0);
            // Only the clock edges into the register are kept, so a test can spoil the register's
            // clock delay and leave the output pin's alone.
            clock_edges.push_back(edge(out, reg, clock));
            edge(out, outpin, clock);
        }
        edge(din, data_node, data);
        set(netlist.create_edge_in_fanin_group(data_node, reg, 1), 0);
    }
    ROZ_NODE* node(const std::string& name, std::uint32_t flags)
    {
        ROZ_NODE* n = netlist.create_node(name);
        n->set_flags(flags);
        return n;
    }
    void set(ROZ_EDGE* e, int delay)
    {
        // The same value for rise and fall, latest and earliest, so the result does not depend on
        // which of the four is read.
        const int four[4] = {delay, delay, delay, delay};
        e->set_4_delays_for_corner(corner, four);
    }
    ROZ_EDGE* edge(ROZ_NODE* src, ROZ_NODE* dst, int delay)
    {
        ROZ_EDGE* e = netlist.create_edge(src, dst, nullptr);
        set(e, delay);
        return e;
    }

    ROZ_NETLIST netlist{45};
    int corner = 0;
    ROZ_NODE* reg = nullptr;
    ROZ_EDGE* vco_edge = nullptr;
    std::vector<ROZ_EDGE*> clock_edges;
};

// A KORVEL PLL compensating counter 0 in feedback mode `mode`.
KRB_ATOM_NODE* korvel_pll(PLL_HUB& hub, int mode, const std::string& name = "")
{
    // Numbers the default names across tests, so several PLLs can share one hub without a name
    // clash that would confuse name-based assignments.
    static int serial = 0;
    KRB_ATOM_NODE* pll = hub.add_pll(name.empty() ? "kz_pll_" + std::to_string(serial++) : name, 790, mode);
    // Selects counter 0 as the compensated output, the one PLL_GRAPH has a node for.
    lof_current_interface()->set_uint_data(pll, static_cast<LOF_UINT_DATA_ENUM>(505), 0);
    return pll;
}

} // namespace

TEST(GandePllCompensation, KorvelFeedbackIsLimitedForStability)
{
    PLL_HUB hub;
    struct CASE {
        int clock;
        int feedback;
        bool warned;
    };
    // 100 + 1900 = 2000 ps fits and is used whole. 100 + 7400 = 7500 ps exceeds the limit of 7100
    // ps that holds for a 100 ps VCO edge, so it is cut and a warning gives both numbers.
    for (const CASE& c : {CASE{1900, 2000, false}, CASE{7400, 7100, true}}) {
        SCOPED_TRACE(c.clock);
        KRB_ATOM_NODE* pll = korvel_pll(hub, 0);
        PLL_GRAPH graph(hub, pll, 100, c.clock, 0);
        TEST_PLL_OP op(hub.env.get());
        // Fills the models; with no user assignment on this PLL it leaves the chains for the
        // direct call.
        op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
        const std::size_t before = hub.fixture.capture.messages.size();
        EXPECT_EQ(op.perform_basic_optimization_on_kz_pll(pll, &graph.netlist), GANDE_PLL_DELAY_CHAINS_OP::PLL_COMPENSATION_DONE);
        EXPECT_EQ(feedback_delay(pll), c.feedback);
        EXPECT_EQ(input_delay(pll), 0);
        const std::vector<int> ids = hub.fixture.message_ids(before);
        if (c.warned) {
            ASSERT_EQ(ids, std::vector<int>{19166});
            EXPECT_NE(hub.fixture.capture.messages.back().text.find("from \"7500\" to \"7100\""), std::string::npos);
        } else {
            EXPECT_TRUE(ids.empty());
        }
    }
}

TEST(GandePllCompensation, KorvelCounterTermMovesTheStabilityLimit)
{
    PLL_HUB hub;
    KRB_ATOM_NODE* pll = korvel_pll(hub, 7);
    PLL_GRAPH graph(hub, pll, 100, 0, 0);
    LOF_INTERFACE* lof = lof_current_interface();
    lof->set_time_data(pll, static_cast<LOF_TIME_DATA_ENUM>(82), ps(1000));
    // The counter has to be out of bypass for its high and low counts to enter the limit.
    lof->set_bool_param(pll, param("BOOL_IOPLL_C_CNT_0_BYPASS_EN"), false);
    lof->set_int_param(pll, param("INT_IOPLL_C_CNT_0_HI_DIV"), 3);
    lof->set_int_param(pll, param("INT_IOPLL_C_CNT_0_LO_DIV"), 2);
    TEST_PLL_OP op(hub.env.get());
    op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
    const std::vector<ROZ_EDGE*> path{graph.vco_edge};
    const ROZ_UTILITY utility;
    // Base -100 - 15000: 22100 ps of feedback is the most that stays put.
    EXPECT_EQ(op.update_desired_feedback_delay(-22100, utility, path, pll), -22100);
    EXPECT_EQ(op.update_desired_feedback_delay(-22101, utility, path, pll), -22100);
    lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8568), 0); // no counter term
    // Leaving mode 7 takes away 15000 ps of room, and the limit drops from 22100 to the 7100 ps of
    // the test before.
    EXPECT_EQ(op.update_desired_feedback_delay(-22101, utility, path, pll), -7100);
    // A positive value asks for input delay and passes unchanged.
    EXPECT_EQ(op.update_desired_feedback_delay(300, utility, path, pll), 300);
    // The VCO edge is looked up in the path given, so an empty path is an error even for a request
    // of 1 ps.
    EXPECT_EQ(internal_error_of([&] { op.update_desired_feedback_delay(-1, utility, {}, pll); }),
              "edge_iter != pll_edges.end()");
}

TEST(GandePllCompensation, DataPathsAndTheReferenceClockFix)
{
    PLL_HUB hub;
    struct CASE {
        const char* name;
        int mode;
        bool fix;
        long long input;
        long long feedback;
    };
    // Feedback path 100 ps, clock 900 ps, data 3000 ps.
    const CASE cases[] = {
        {"mode 4 without the fix: data - clock", 4, false, 2000, 0},
        {"mode 4 with the fix: 75 ps more", 4, true, 2075, 0},
        {"mode 8: through the counter register", 8, true, 2000, 0},
        {"mode 2: an output pin, no data path", 2, true, 0, 1000},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        KRB_ATOM_NODE* pll = korvel_pll(hub, c.mode);
        PLL_GRAPH graph(hub, pll, 100, 900, 3000);
        TEST_PLL_OP op(hub.env.get());
        op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
        // Set after work(), so that the value of the case is the one the compensation sees.
        op.m_refclk_input_buffer_fix = c.fix;
        EXPECT_EQ(op.perform_basic_optimization_on_kz_pll(pll, &graph.netlist), GANDE_PLL_DELAY_CHAINS_OP::PLL_COMPENSATION_DONE);
        EXPECT_EQ(input_delay(pll), c.input);
        EXPECT_EQ(feedback_delay(pll), c.feedback);
    }
}

TEST(GandePllCompensation, MissingOrUnknownPathsZeroThePll)
{
    PLL_HUB hub;
    using OP = GANDE_PLL_DELAY_CHAINS_OP;
    struct CASE {
        const char* name;
        int mode;
        // Longest path, in edges, that the search may follow. The graph has three edges from the
        // reference to a PLL output, so 2 is too few and 20 is ample.
        int hops;
        bool undefined_clock;
        bool no_data;
        OP::PLL_COMPENSATION_STATUS status;
    };
    const CASE cases[] = {
        {"undefined clock delay", 0, 20, true, false, OP::PLL_COMPENSATION_NO_CLOCK_PATH},
        {"too few hops for the feedback path", 0, 2, false, false, OP::PLL_COMPENSATION_NO_CLOCK_PATH},
        {"no data into the register", 4, 20, false, true, OP::PLL_COMPENSATION_NO_DATA_PATH},
        {"mode 5 is not compensated", 5, 20, false, false, OP::PLL_COMPENSATION_DONE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the operation is built, so that it works with this case's limit.
        cfg_set_value("gande_pll_delay_chains_max_hops", std::to_string(c.hops));
        KRB_ATOM_NODE* pll = korvel_pll(hub, c.mode);
        PLL_GRAPH graph(hub, pll, 100, 900, 3000);
        if (c.undefined_clock)
            for (ROZ_EDGE* e : graph.clock_edges) {
                // The lowest int plus one stands for a delay that is not defined. It is put on
                // both clock edges into the register, so no usable clock path is left there.
                const int unset[4] = {-2147483647, -2147483647, -2147483647, -2147483647};
                e->set_4_delays_for_corner(graph.corner, unset);
            }
        if (c.no_data)
            for (ROZ_EDGE* e : std::vector<ROZ_EDGE*>(graph.reg->get_fanin_edges()))
                if (e->get_fanin_type() == 1) graph.netlist.delete_edge(e);
        TEST_PLL_OP op(hub.env.get());
        op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
        ASSERT_EQ(op.get_delay_models().size(), 1u);
        // Starts with 3000 ps of feedback, so the zeros expected below prove that the chains were
        // cleared and not merely left unset.
        op.get_delay_models()[0].set_delay_chains_to_engineering_value(pll, ps(-3000));
        EXPECT_EQ(op.perform_basic_optimization_on_kz_pll(pll, &graph.netlist), c.status);
        EXPECT_EQ(input_delay(pll), 0);
        EXPECT_EQ(feedback_delay(pll), 0);
    }
    // Puts the hop limit back, so that later tests do not inherit 2 or 20.
    cfg_reset_for_test();
}

TEST(GandePllCompensation, SwitchedOffForKorvelKeepsOnlyUserSettings)
{
    HUB_SETUP setup;
    PLL_HUB hub(setup.switch_on("gande_pll_delay_chains_disable_kz"));
    KRB_ATOM_NODE* pll = korvel_pll(hub, 0, "pll");
    hub.assign(1089, "2", "pll|c0");
    TEST_PLL_OP op(hub.env.get());
    EXPECT_TRUE(op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_BASIC));
    EXPECT_EQ(op.get_pll_list().size(), 1u);
    // The user's 2 * 50 ps on counter 0 is written and the PLL is still listed; the input chain
    // stays unwritten because only the compensation is skipped.
    EXPECT_EQ(time_ps(pll, "TIME_C0_0") + time_ps(pll, "TIME_C0_1"), 100);
    EXPECT_EQ(time_ps(pll, "TIME_IN_0"), -1);
    EXPECT_EQ(hub.fixture.debug_lines_with("Skipping PLL delay chain optimization code").size(), 1u);
}

// ---- the path search --------------------------------------------------------------------------------

TEST(RozUtilityTrace, DepthBoundsThePathAndTheMemoKeepsTheFirstPath)
{
    ROZ_NETLIST netlist;
    auto node = [&](const std::string& name, std::uint32_t flags = 0) {
        ROZ_NODE* n = netlist.create_node(name);
        n->set_flags(flags);
        return n;
    };
    ROZ_NODE* start = node("start");
    ROZ_NODE* pin = node("pin", 0x1);
    ROZ_NODE* mid = node("mid");
    // A reconvergent ladder of 16 rungs under the first fan-in, leading
    // nowhere; the pin is two edges away behind it.
    ROZ_NODE* rung[2] = {node("a0"), node("b0")};
    // Created before the edge from `mid`, so a search in edge order enters the ladder first and
    // has to come back from it.
    netlist.create_edge(rung[0], start, nullptr);
    netlist.create_edge(rung[1], start, nullptr);
    for (int i = 1; i < 16; ++i) {
        ROZ_NODE* next[2] = {node("a" + std::to_string(i)), node("b" + std::to_string(i))};
        // Each rung is fully connected to the next, which doubles the number of ways at every
        // level while adding just two nodes.
        for (ROZ_NODE* to : rung)
            for (ROZ_NODE* from : next) netlist.create_edge(from, to, nullptr);
        rung[0] = next[0];
        rung[1] = next[1];
    }
    ROZ_EDGE* first = netlist.create_edge(pin, mid, nullptr);
    ROZ_EDGE* second = netlist.create_edge(mid, start, nullptr);
    const ROZ_KIND_TERMINAL input_pin(0x1);

    ROZ_UTILITY shallow(1);
    // The pin is two edges from the start, so a depth of 1 finds nothing and returns an empty
    // path.
    EXPECT_TRUE(shallow.trace(start, ROZ_UTILITY::TRACE_FANIN, input_pin, false, false).empty());
    ROZ_UTILITY plain(20);
    // Both searches must return the same path; remembering failed nodes may save work but must not
    // change the answer.
    plain.set_remember_failures(false);
    ROZ_UTILITY memo(20);
    // The path is listed from the far end to the start node, even though the trace walks backwards
    // through the fan-ins.
    const std::vector<ROZ_EDGE*> expected{first, second};
    EXPECT_EQ(plain.trace(start, ROZ_UTILITY::TRACE_FANIN, input_pin, false, false), expected);
    EXPECT_EQ(memo.trace(start, ROZ_UTILITY::TRACE_FANIN, input_pin, false, false), expected);
    // Without the memo every way through the ladder is walked.
    EXPECT_GT(plain.get_num_trace_expansions(), 65536u);
    // With the memo a node is expanded about once: 32 ladder nodes plus the start, `mid` and the
    // pin make 35.
    EXPECT_LT(memo.get_num_trace_expansions(), 40u);
    EXPECT_EQ(internal_error_of([&] { memo.trace(nullptr, 0, input_pin, false, false); }), "src");
    EXPECT_EQ(internal_error_of([&] { memo.trace(start, 2, input_pin, false, false); }), "Unknown trace direction");
}

TEST(RozUtilityTrace, PathDelaysCombineInSeries)
{
    ROZ_NETLIST netlist;
    const int corner = netlist.get_corner_manager()->insert_corner(ROZ_TIMING_MODEL(DAT_SLOW_MODEL, "p"), &netlist);
    ROZ_NODE* a = netlist.create_node("a");
    ROZ_NODE* b = netlist.create_node("b");
    ROZ_NODE* c = netlist.create_node("c");
    ROZ_EDGE* ab = netlist.create_edge(a, b, nullptr);
    ROZ_EDGE* bc = netlist.create_edge(b, c, nullptr);
    const int d1[4] = {300, 200, 100, 50}; // max rise, max fall, min rise, min fall
    const int d2[4] = {30, 20, 10, 5};
    ab->set_4_delays_for_corner(corner, d1);
    bc->set_4_delays_for_corner(corner, d2);
    // Corresponding delays of the edges are added: the latest is 300 + 30 = 330 ps and the
    // earliest 50 + 5 = 55 ps. The results are in seconds although the edges take ps.
    const KEVO_TIMING_EDGE_DELAYS sum = ROZ_UTILITY::sum_delays_on_path({ab, bc}, corner, nullptr);
    EXPECT_NEAR(kevo_get_latest(sum), 330e-12f, 1e-15f);
    EXPECT_NEAR(kevo_get_earliest(sum), 55e-12f, 1e-15f);
    const KEVO_TIMING_EDGE_DELAYS none = ROZ_UTILITY::sum_delays_on_path({}, corner, nullptr);
    // A path without edges must add nothing in series: its RR slot is 0, while the RF slot stays
    // unset instead of claiming a delay of 0.
    EXPECT_EQ(none.m_slots[KEVO_TIMING_EDGE_DELAYS::MIN_RR], 0.0f);
    EXPECT_EQ(none.m_slots[KEVO_TIMING_EDGE_DELAYS::MIN_RF], KEVO_TIMING_EDGE_DELAYS::UNSET);
}
