// Design snapshots: a saved design reloads into an equal one, damaged files
// are refused with their line, and the Parts' corner cases.
#include "vrl/dax/test/dax_snapshot_fixture.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"

#include <gtest/gtest.h>

#include <regex>

using namespace snapshot_test;

namespace {

// Saves the design to a file, tears its compile down, and loads the file
// into a fresh snapshot.
struct RELOADED {
    std::string path;
    std::string original;         // the save of the original design
    std::string original_stable;  // the same with stable output
    std::string hop_trees;        // the original's hop trees
    std::vector<BINDING> bindings;
    std::unique_ptr<DAX_DESIGN_SNAPSHOT> snapshot;
    bool loaded = false;
};

void reload(ROUTED_DESIGN& design, const TEMP_DIR& dir, RELOADED& r)
{
    r.path = dir.file("design.json");
    r.original = design.save();
    r.original_stable = design.save(true);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE networks{design.chip->get_blc_re_network(), design.chip->get_crf_re_network(),
                                                design.chip->get_fcd_re_network(), nullptr};
    r.hop_trees = hop_trees_text(design.chip->get_atom_netlist(), networks);
    r.bindings = design.bindings;
    TEMP_DIR::write(r.path, r.original);
    design.release();
    r.snapshot = std::make_unique<DAX_DESIGN_SNAPSHOT>();
    r.loaded = r.snapshot->load(r.path);
}

std::string save_of(const DAX_DESIGN_SNAPSHOT& s, bool stable)
{
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.stable_output = stable;
    std::ostringstream out;
    s.save_filtered(out, filter);
    return out.str();
}

std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "(no error)";
}

class DaxDesignSnapshotRoundTrip : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

} // namespace

TEST_P(DaxDesignSnapshotRoundTrip, ASavedDesignReloadsIntoAnEqualOne)
{
    const auto [file, part] = GetParam();
    TEMP_DIR dir;
    MSG_CAPTURE capture;
    RELOADED r;
    {
        ROUTED_DESIGN design(file, part);
        ASSERT_NE(design.cmp, nullptr);
        reload(design, dir, r);
    }
    ASSERT_TRUE(r.loaded);
    const DAX_DESIGN_SNAPSHOT& rebuilt = *r.snapshot;
    EXPECT_TRUE(rebuilt.owns_environment());
    EXPECT_EQ(save_of(rebuilt, true), r.original_stable);
    // Original ids travel: the full save, ids included, is the same too.
    EXPECT_EQ(save_of(rebuilt, false), r.original);
    ASSERT_EQ(rebuilt.get_timing_models().size(), 2u);
    EXPECT_EQ(rebuilt.get_timing_models()[0].get_id(), DAT_SLOW_MODEL);
    EXPECT_EQ(rebuilt.get_timing_models()[0].get_voltage(), 900);
    EXPECT_EQ(rebuilt.get_timing_models()[1].get_id(), DAT_FAST_MODEL);
    EXPECT_EQ(rebuilt.get_timing_models()[1].get_temperature(), 0);
    EXPECT_TRUE(rebuilt.get_pending_sources().empty());

    // The annotation of the rebuilt design sees the same routing trees.
    rebind(rebuilt, r.bindings);
    EXPECT_EQ(hop_trees_text(rebuilt.get_netlist(), rebuilt.get_re_networks()), r.hop_trees);
    EXPECT_NE(r.hop_trees, "");
}

INSTANTIATE_TEST_SUITE_P(Parts, DaxDesignSnapshotRoundTrip,
                         ::testing::Values(std::make_pair("counter.json", "KVS10"),
                                           std::make_pair("io_heavy.json", "MDS20")));
