// The flow library's PLL delay-chain operation: its two delay models, the
// counter delay lookup, the cell delays from the fast delay data, the models
// of atoms, the LVDS ports of the counters and the MDS20 corner case.
#include "fitter/holma/holma_pll_delay_chains_op.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "koj_lof/lof_interface.h"
#include "vlg_gou_data/gou_timing_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands back a copy of the internal error that the callable raises. Without one the result has an
// empty condition, so a test expecting a named condition fails on the comparison. Exceptions of
// other types pass through.
template <typename F>
MSG_INTERNAL_ERROR_EXCEPTION pll_internal_error_of(F&& run)
{
    try {
        run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e;
    }
    return MSG_INTERNAL_ERROR_EXCEPTION("", "", "", 0);
}

// The operation with its models counted.
class COUNTING_OP : public HOLMA_PLL_DELAY_CHAINS_OP {
public:
    using HOLMA_PLL_DELAY_CHAINS_OP::HOLMA_PLL_DELAY_CHAINS_OP;
    // Counts each build and then forwards to the real one, so the operation still gets usable
    // models and the count shows whether work() builds them again.
    void fill_delay_models() override
    {
        ++fills;
        HOLMA_PLL_DELAY_CHAINS_OP::fill_delay_models();
    }
    int fills = 0;
};

// A hub on a part, with an attribute interface of its family.
struct OP_HUB {
    explicit OP_HUB(HUB_SETUP setup = HUB_SETUP()) : fixture(setup)
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        lof_init_for(env->get_base_family_code());
    }
    // The body runs before the members are destroyed, so the environment and fixture still exist
    // here. An atom's settings are cleared first because clear_data needs the atom, which delete
    // then ends.
    ~OP_HUB()
    {
        for (KRB_ATOM_NODE* atom : atoms) {
            lof_current_interface()->clear_data(atom);
            delete atom;
        }
    }
    // The hub keeps the atom and deletes it in its destructor, so callers must not delete it or
    // hand it to another owner.
    KRB_ATOM_NODE* atom(int type)
    {
        atoms.push_back(KRB_ATOM_FACTORY::create_node(type, false));
        return atoms.back();
    }

    // The order of these members matters: env is built on fixture.cmp, and reverse destruction
    // releases env before the fixture.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    std::vector<KRB_ATOM_NODE*> atoms;
};

std::string name_of(const GANDE_DELAY_CHAIN_GROUP& group, std::size_t chain)
{
    // at() throws for a chain the group lacks, so a short group makes the test fail instead of
    // reading past the end.
    return group.get_chains().at(chain).get_setting_name().cname();
}

} // namespace

TEST(HolmaPllDelayChainsOp, TwoFinalizedModelsBuiltOnce)
{
    OP_HUB hub;
    COUNTING_OP op(hub.env.get());
    op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
    // The second call must reuse the models of the first, which is why fills stays at 1 below.
    op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
    EXPECT_EQ(op.fills, 1);
    const std::vector<GANDE_PLL_CONFIGURABLE_DELAY_MODEL>& models = op.get_delay_models();
    ASSERT_EQ(models.size(), 2u);
    const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& iopll = models[0];
    const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& fpll = models[1];
    EXPECT_TRUE(iopll.is_finalized() && fpll.is_finalized());
    // The counts are asserted, not just expected, because the lines below index up to the last
    // entry: output group 8 of 9 and LVDS group 3 of 4.
    ASSERT_EQ(iopll.get_number_of_output_delay_chains(), 9u);
    ASSERT_EQ(iopll.get_number_of_lvds_delay_chains(), 4u);
    ASSERT_EQ(fpll.get_number_of_output_delay_chains(), 4u);
    EXPECT_EQ(fpll.get_number_of_lvds_delay_chains(), 0u);
    EXPECT_EQ(name_of(iopll.get_output_delay_chains(8), 1), "TIME_IOPLL_C_CNT_8_FINE_DLY");
    EXPECT_EQ(name_of(iopll.get_lvds_delay_chains(3), 0), "TIME_IOPLL_PLL_COARSE_DLY_3");
    EXPECT_STREQ(iopll.get_lvds_delay_chains(0).get_enable_key().cname(), "BOOL_IOPLL_PLL_DLY_0_ENABLE");
    EXPECT_EQ(name_of(fpll.get_output_delay_chains(3), 0), "TIME_CMU_FPLL_C_CNT_3_COARSE_DLY");
    EXPECT_EQ(name_of(iopll.get_input_delay_chains(), 0), "time_28");
    EXPECT_EQ(name_of(fpll.get_feedback_delay_chains(), 2), "time_141");
    // Coarsest first in every group.
    for (const GANDE_PLL_CONFIGURABLE_DELAY_MODEL* model : {&iopll, &fpll}) {
        // Each chain is compared with the one before it, and equal steps pass. Starting at 1 means
        // a group with fewer than two chains has nothing to compare.
        std::vector<const GANDE_DELAY_CHAIN_GROUP*> groups{&model->get_input_delay_chains(),
                                                           &model->get_feedback_delay_chains()};
        for (std::size_t i = 0; i < model->get_number_of_output_delay_chains(); ++i)
            groups.push_back(&model->get_output_delay_chains(i));
        for (std::size_t i = 0; i < model->get_number_of_lvds_delay_chains(); ++i)
            groups.push_back(&model->get_lvds_delay_chains(i));
        for (const GANDE_DELAY_CHAIN_GROUP* group : groups)
            for (std::size_t c = 1; c < group->get_chains().size(); ++c)
                EXPECT_FALSE(group->get_chains()[c - 1].get_step() < group->get_chains()[c].get_step());
    }
    // KVS10 has no records in the counter table: the defaults apply.
    std::vector<int> defaults;
    for (const GANDE_DELAY_CHAIN_GROUP* group : {&iopll.get_input_delay_chains(), &iopll.get_feedback_delay_chains()})
        for (const GANDE_DELAY_CHAIN_INFO& chain : group->get_chains())
            defaults.push_back(chain.get_delay_increment("3_slow_900mv_100c"));
    // The first three figures belong to the input chains and the last three to the feedback
    // chains, each trio in chain order: buffer, coarse, fine.
    EXPECT_EQ(defaults, (std::vector<int>{1214, 303, 75, 1213, 322, 80}));
}

TEST(HolmaPllDelayChainsOp, CounterDelayLookup)
{
    const std::vector<HOLMA_PLL_COUNTER_DELAY> table = {
        {901, "n_buf", "MIN_fast_900mv_100c", 700}, {901, "n_buf", "3_slow_900mv_100c", 1300},
        {901, "n_buf", "MIN_fast_900mv_100c", 710}, {901, "m_buf", "MIN_fast_900mv_100c", 720},
        {902, "n_buf", "MIN_fast_900mv_100c", 730},
    };
    // 901 and 902 are no devices of the catalogue: each is its own base.
    const VEK_HASH_LITE<std::string, int> n_buf = lookup_counter_delays(table, 901, "n_buf");
    // Part 901 has three n_buf records but only two corners. The repeated fast corner keeps its
    // later value, 710 over 700, and the m_buf record and part 902 are filtered out.
    EXPECT_EQ(n_buf.size(), 2u);
    EXPECT_EQ(n_buf.find("MIN_fast_900mv_100c")->second, 710);
    EXPECT_EQ(n_buf.find("3_slow_900mv_100c")->second, 1300);
    EXPECT_TRUE(n_buf.find("min_fast_900mv_100c") == n_buf.end());
    EXPECT_EQ(lookup_counter_delays(table, 903, "n_buf").size(), 0u);
    EXPECT_EQ(lookup_counter_delays(table, 901, "N_BUF").size(), 0u);
    // The library's table: part 576 alone reads the last of its six records.
    EXPECT_EQ(lookup_counter_delays(576, "m_coarse").find("MIN_fast_900mv_100c")->second, 156);
}

TEST(HolmaPllDelayChainsOp, CellDelaysFromTheFastDelayData)
{
    const char* keys[] = {"n_fine", "n_coarse", "m_fine", "m_coarse", "n_buf", "m_buf"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(get_gou_cell_delay_id(keys[i]), 200 + i);
    // Names are matched with their case, and 206, one past the last known id of 205, is the answer
    // for a name that is not known.
    EXPECT_EQ(get_gou_cell_delay_id("N_FINE"), 206);
    EXPECT_EQ(get_gou_cell_delay_id(""), 206);

    OP_HUB hub;
    const int device = 460; // KVS10
    const std::shared_ptr<const GOU_TIMING_MODEL> fast = load_gou_timing_model(45, device, 1);
    ASSERT_TRUE(fast != nullptr);
    // The figure from the data file: the mean of the eight samples of cell
    // 204, scaled to the loaded fast corner.
    const nlohmann::json data =
        nlohmann::json::parse(std::ifstream(veltrim_source_dir() + "/platform/data/devices/KVS10.gou.json"));
    // Stays 0 if no corner matches the loaded timing model. The expected figure would then be 0
    // and a real delay would fail the comparison.
    double scale = 0.0;
    for (const auto& corner : data["corners"])
        if (corner["kind"] == 1 && corner["timing_model"] == static_cast<int>(YUST_UTILITY::get_loaded_timing_model_enum(1)))
            scale = corner["scale"].get<double>();
    double sum = 0.0;
    // Kind 204 is the id that n_buf maps to above (200 + 4). The divisor of 8 used below relies on
    // min and max holding eight samples between them.
    for (const auto& cell : data["cells"])
        if (cell["kind"] == 204)
            for (const char* point : {"min", "max"})
                for (const auto& v : cell[point]) sum += v.get<double>();
    EXPECT_NEAR(get_average_gou_cell_delay(fast, "n_buf"), sum / 8.0 * scale * 1e-12, 1e-15);

    HOLMA_PLL_DELAY_CHAINS_OP op(hub.env.get());
    op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
    const GANDE_DELAY_CHAIN_INFO& n_buf = op.get_delay_models()[0].get_input_delay_chains().get_chains()[0];
    // The first input chain is n_buf, so the operation must carry the same average that the direct
    // call gives for the fast model.
    EXPECT_FLOAT_EQ(n_buf.get_gou_cell_delay_fast(), get_average_gou_cell_delay(fast, "n_buf"));
    EXPECT_GT(n_buf.get_gou_cell_delay_other(), 0.0f);

    EXPECT_EQ(load_gou_timing_model(47, device, 1), nullptr);
    EXPECT_EQ(get_average_gou_cell_delay(nullptr, "n_buf"), 0.0f);
    // The switch takes effect through the reload. It is restored the same way before the last
    // check, which expects an error and not the null that a switched-off option gives.
    cfg_set_off("gande_iopll_use_gou_cell_delays");
    GANDE_CONFIG::reload_for_test();
    EXPECT_EQ(load_gou_timing_model(45, device, 1), nullptr);
    cfg_reset_for_test();
    GANDE_CONFIG::reload_for_test();
    YUST_UTILITY::reset_for_test(); // no device: no loaded timing model
    const MSG_INTERNAL_ERROR_EXCEPTION e = pll_internal_error_of([&] { load_gou_timing_model(45, device, 1); });
    EXPECT_EQ(e.condition(), "dev_timing_model_enum != DEV_TIMING_MODEL_INVALID");
}

TEST(HolmaPllDelayChainsOp, ModelsOfAtomsAndLvdsPorts)
{
    OP_HUB hub;
    HOLMA_PLL_DELAY_CHAINS_OP op(hub.env.get());
    // Index 0 is the I/O PLL model and 1 the FPLL model. Index 2 equals the number of models, so
    // it marks an atom without one and must not be used to index the list.
    const std::pair<int, std::size_t> types[] = {{790, 0}, {914, 0}, {831, 1}, {656, 2}, {787, 2}};
    for (const auto& [type, index] : types) EXPECT_EQ(op.get_delay_model_index(hub.atom(type)), index) << type;
    const MSG_INTERNAL_ERROR_EXCEPTION e = pll_internal_error_of([&] { op.get_delay_model_index(nullptr); });
    EXPECT_EQ(e.condition(), "atom");
    EXPECT_EQ(e.source(), "fitter/holma/holma_pll_delay_chains_op");

    // The port type alternates with the counter and the index is half of it: counter 2 gives 12640
    // with index 1, counter 3 gives 4379 with index 1.
    const std::pair<int, int> ports[] = {{12640, 0}, {4379, 0}, {12640, 1}, {4379, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        DB_OUTPUT_PORT_TYPE type{};
        std::uint16_t index = 99;
        ASSERT_TRUE(op.fill_in_lvds_port_type_and_index_for_c_counter(i, &type, &index));
        EXPECT_EQ(std::make_pair(static_cast<int>(type), static_cast<int>(index)), ports[i]);
    }
    // Distinct starting values show that a refused counter leaves both outputs untouched. Counter
    // 4 is the first one past the four that have LVDS ports.
    DB_OUTPUT_PORT_TYPE type = static_cast<DB_OUTPUT_PORT_TYPE>(7);
    std::uint16_t index = 99;
    EXPECT_FALSE(op.fill_in_lvds_port_type_and_index_for_c_counter(4, &type, &index));
    EXPECT_EQ(static_cast<int>(type), 7);
    EXPECT_EQ(index, 99);
    EXPECT_EQ(pll_internal_error_of([&] { op.fill_in_lvds_port_type_and_index_for_c_counter(0, nullptr, &index); }).condition(),
              "port");
    EXPECT_EQ(pll_internal_error_of([&] { op.fill_in_lvds_port_type_and_index_for_c_counter(0, &type, nullptr); }).condition(),
              "index");
}

TEST(HolmaPllDelayChainsOp, Mds20CompensationMode6TakesTheEngineeringValue)
{
    struct CASE {
        const char* part;
        int mode;
        bool done;
    };
    // Part and mode must both match: the second case changes only the mode, the third only the
    // part, and neither may trigger the override.
    for (const CASE& c : {CASE{"MDS20", 6, true}, CASE{"MDS20", 5, false}, CASE{"KVS10", 6, false}}) {
        SCOPED_TRACE(std::string(c.part) + " mode " + std::to_string(c.mode));
        HUB_SETUP setup;
        OP_HUB hub(setup.on_part(c.part));
        HOLMA_PLL_DELAY_CHAINS_OP op(hub.env.get());
        op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_MODE_2);
        KRB_ATOM_NODE* pll = hub.atom(914);
        const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model = op.get_delay_models()[0];
        // This first puts the delay on the input chains. The override has to clear them and move
        // to the feedback chains, while in the other two cases the input delay remains and
        // feedback stays 0.
        model.set_delay_chains_to_engineering_value(pll, BIG_TIME(1200, BIG_TIME_UNIT_PS));
        EXPECT_EQ(op.corner_case_override_done(pll, static_cast<KRB_PLL_COMPENSATION_MODE_ENUM>(c.mode), model), c.done);
        EXPECT_EQ(model.get_feedback_delay_from_current_settings(pll) != 0, c.done);
        EXPECT_EQ(model.get_input_delay_from_current_settings(pll) == 0, c.done);
        if (c.done) {
            BIG_TIME coarse("0 ps");
            lof_current_interface()->get_time_param(pll, model.get_feedback_delay_chains().get_chains()[1].get_setting_name(),
                                                    &coarse);
            EXPECT_EQ(coarse.convert_to_vrl_delay(), 400); // two 200 ps steps of m_coarse
        }
    }
}

TEST(HolmaPllDelayChainsOp, WorkRunsEndToEndOnMds20Designs)
{
    // An MDS20 design with an I/O PLL in compensation mode 6: the corner
    // case sets the chains and no compensation follows.
    {
        HUB_SETUP setup;
        OP_HUB hub(setup.on_part("MDS20"));
        // Created directly and not through hub.atom(), whose destructor would delete a node that
        // the netlist also holds.
        KRB_ATOM_NODE* pll = KRB_ATOM_FACTORY::create_node(914, false);
        pll->set_instance_name("pll_mode6");
        hub.env->get_atom_netlist()->add_node(pll, true);
        // The mode must be set before work() runs, since that is where the corner case reads it.
        lof_current_interface()->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8908), 6);
        HOLMA_PLL_DELAY_CHAINS_OP op(hub.env.get());
        EXPECT_TRUE(op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_BASIC));
        ASSERT_EQ(op.get_pll_list(), std::vector<KRB_ATOM_NODE*>{pll});
        const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model = op.get_delay_models()[0];
        std::vector<long long> feedback;
        for (const GANDE_DELAY_CHAIN_INFO& chain : model.get_feedback_delay_chains().get_chains()) {
            BIG_TIME t("0 ps");
            lof_current_interface()->get_time_param(pll, chain.get_setting_name(), &t);
            feedback.push_back(t.convert_to_vrl_delay());
        }
        // The chains come in the order buffer, coarse, fine, so only the coarse one carries delay:
        // two steps of 200 ps.
        EXPECT_EQ(feedback, (std::vector<long long>{0, 400, 0}));
        EXPECT_EQ(model.get_input_delay_from_current_settings(pll), 0);
        // The hub clears settings only for atoms in its own list, so this PLL's are cleared by
        // hand while the hub still exists.
        lof_current_interface()->clear_data(pll);
    }
    // io_heavy: its I/O PLL keeps the compensation mode's default, which is
    // not compensated; its chains stay as they were.
    {
        HUB_SETUP setup;
        setup.design = "io_heavy";
        OP_HUB hub(setup.on_part("MDS20"));
        HOLMA_PLL_DELAY_CHAINS_OP op(hub.env.get());
        EXPECT_TRUE(op.work(GANDE_PLL_DELAY_CHAINS_OP::PLL_OPTIMIZATION_BASIC));
        EXPECT_TRUE(op.get_pll_list().empty());
        // The operation's own list is empty here, so the PLL is looked up by name to show that it
        // exists and was passed over.
        const KRB_ATOM_NODE* pll = hub.env->get_atom_netlist()->get_atom("pll_main", KRB_TRAVERSE::FULL_HIERARCHICAL);
        ASSERT_NE(pll, nullptr);
        BIG_TIME t("0 ps");
        // A false return means no value is stored for the first feedback chain, so work() did not
        // write even a zero there.
        EXPECT_FALSE(lof_current_interface()->get_time_param(
            pll, op.get_delay_models()[0].get_feedback_delay_chains().get_chains()[0].get_setting_name(), &t));
    }
}
