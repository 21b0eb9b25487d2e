#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_config.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

namespace {

struct CONSTRAINT_HUB {
    explicit CONSTRAINT_HUB(const HUB_SETUP& setup) : fixture(setup) {}
    HUB_FIXTURE fixture;
    bool reloaded = (GANDE_CONFIG::reload_for_test(), true);
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    GANDE_DESIGN* design = env->get_design();
    std::size_t before = fixture.capture.messages.size();

    // The messages posted since the hub was made, as a user reads them,
    // without their locations.
    std::vector<std::string> posted() const
    {
        std::vector<std::string> lines;
        std::function<void(const MSG_RECORD&, const std::string&)> add = [&](const MSG_RECORD& r,
                                                                              const std::string& indent) {
            const char* kind = r.severity == 'E' ? "Error" : r.severity == 'W' ? "Warning" : "Info";
            lines.push_back(indent + kind + " (" + std::to_string(r.id) + "): " + r.text);
            for (const MSG_RECORD& sub : r.sub_messages) add(sub, indent + "    ");
        };
        for (std::size_t i = before; i < fixture.capture.messages.size(); ++i) add(fixture.capture.messages[i], "");
        return lines;
    }
    std::vector<int> posted_ids() const
    {
        std::vector<int> ids;
        for (std::size_t i = before; i < fixture.capture.messages.size(); ++i)
            ids.push_back(fixture.capture.messages[i].id);
        return ids;
    }
    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        for (KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (node->get_instance_name() != nullptr && design->get_atom_name(node->get_id()) == name) return node;
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    const BOXAL_LOCATION_CONSTRAINT& constraint_of(const std::string& name) const
    {
        return design->get_atom_location_constraint(atom(name)->get_id());
    }
    // The region-conflict rows of the current report folder, data rows only.
    std::vector<std::vector<std::string>> conflict_rows() const
    {
        std::vector<std::vector<std::string>> rows;
        KUB_FOLDER_OBJECT* folder = fixture.cmp->get_report()->get_current_folder();
        const KUB_TABLE_OBJECT* table =
            kub_get_table_by_name(folder, folder->get_name() + " " + KUB_ZRG_CONFLICT, false);
        for (int i = 1; table != nullptr && i < table->get_number_of_rows(); ++i)
            rows.push_back(table->get_row(i)->get_texts());
        return rows;
    }
};

HUB_SETUP regions_with(std::vector<std::string> switches)
{
    HUB_SETUP setup;
    setup.design = "regions";
    setup.switches_on = std::move(switches);
    return setup;
}

// What a user sees for the example design with Corral regions.
TEST(GandeUserConstraints, RegionsDesignEndToEnd)
{
    CONSTRAINT_HUB hub(regions_with({}));
    ASSERT_NE(hub.fixture.cmp, nullptr);
    EXPECT_FALSE(hub.design->load_user_constraints());
    EXPECT_EQ(hub.posted(),
              (std::vector<std::string>{
                  "Warning (171080): Node \"sum|lut\" has conflicting location assignments",
                  "    Warning (171081): Ignored location assignment LCCOMB_X6_Y6_N0 to node \"sum|grp|lut~sum\"",
                  "Error (171018): Can't place node \"clash\" -- node has multiple location assignments on output ports",
                  "    Info (171019): Output port clash assigned to location LCCOMB_X4_Y2_N0",
                  "    Info (171019): Output port clash~sum assigned to location LCCOMB_X9_Y2_N0",
                  "    Info (171019): Output port clash assigned to location LCCOMB_X4_Y2_N0",
                  "Warning (171008): Conflicting Constraints Found.  See Corral Region Conflict Panel in Fitter "
                  "Report for details.",
              }));

    const struct {
        const char* atom;
        const char* location;
        const char* sources;
        const char* soft;
    } expected[] = {
        {"fixed", "X6_Y2_N10", "User Location", "<empty>"},
        {"sum|lut", "X1_Y1_N0", "User Location", "<empty>"},
        {"clash", "<empty>", "None", "<empty>"},
        // Inside its locked region: narrowed to the region and kept in it.
        {"blk|inside", "X2_Y3_N10 in region 0", "User Region", "X1_Y1 to X4_Y6"},
        // Outside it, at equal specificity: the direct assignment wins.
        {"blk|outside", "X6_Y5_N10", "User Location", "<empty>"},
        {"blk|kept", "X1_Y1 to X4_Y6 in region 0", "User Region", "X1_Y1 to X4_Y6"},
        // A floating region nested in the locked one lends its rectangle.
        {"blk|free", "region 1", "User Region", "X1_Y1 to X4_Y6"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.atom);
        const BOXAL_LOCATION_CONSTRAINT& c = hub.constraint_of(e.atom);
        EXPECT_EQ(c.get_location_string(), e.location);
        EXPECT_EQ(c.get_source_string(), e.sources);
        EXPECT_EQ(c.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET).get_descriptive_location_string(), e.soft);
    }
    EXPECT_EQ(hub.conflict_rows(), (std::vector<std::vector<std::string>>{
                                       {"blk|outside", "X1_Y1 to X4_Y6 in region 0", "X6_Y5_N10", "User Location"}}));
    // The kept assignment is marked as honoured.
    const ZAL_OPTION* kept = ZAL_LOCATION_OPTION::get_option(hub.atom("sum|lut")->get_instance_name(), false);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->get_assignment()->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
}

// Without the bonus for an assignment on the very name, the exact and the
// enclosing assignment of "sum|lut" are equally deep and stay in conflict.
TEST(GandeUserConstraints, WithoutPreferringAbsoluteAssignmentsEqualDepthsConflict)
{
    CONSTRAINT_HUB hub(regions_with({}));
    cfg_set_off("gande_prefer_absolute_asgns");
    hub.env->recreate_design();
    GANDE_DESIGN* design = hub.env->get_design();
    BOXAL_LOCATION_CONSTRAINT constraint;
    int score = 0;
    bool ok = true;
    GANDE_MSGR msgr(hub.env.get());
    EXPECT_TRUE(design->load_atom_user_location_constraint(hub.atom("sum|lut"), constraint, score, ok, &msgr));
    msgr.post();
    EXPECT_FALSE(ok);
    EXPECT_EQ(score, 2);
    EXPECT_EQ(hub.posted(),
              (std::vector<std::string>{
                  "Error (171018): Can't place node \"sum|lut\" -- node has multiple location assignments on "
                  "output ports",
                  "    Info (171019): Output port sum|lut assigned to location LCCOMB_X1_Y1_N0",
                  "    Info (171019): Output port sum|grp|lut~sum assigned to location LCCOMB_X6_Y6_N0",
                  "    Info (171019): Output port sum|lut assigned to location LCCOMB_X1_Y1_N0",
              }));
}

} // namespace
