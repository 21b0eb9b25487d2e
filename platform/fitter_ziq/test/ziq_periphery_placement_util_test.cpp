// The periphery placement utility as the flow library holds it: through the
// hub's periphery-flow interface, which it adds nothing to.
#include "fitter_ziq/ziq_periphery_placement_util.h"

#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ZiqPeripheryPlacementUtil, ServesAsTheHubsPeripheryFlow)
{
    MSG_CAPTURE capture;
    std::unique_ptr<GANDE_PERIPHERY_FLOW> flow = std::make_unique<ZIQ_PERIPHERY_PLACEMENT_UTIL>();
    EXPECT_NE(dynamic_cast<ZIQ_PERIPHERY_PLACEMENT_UTIL*>(flow.get()), nullptr);
    flow->flush_atom_mod_report();
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(capture.debug_lines.empty());
}

} // namespace
