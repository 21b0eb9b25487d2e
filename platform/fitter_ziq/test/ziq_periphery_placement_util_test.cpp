// The periphery placement utility as the flow library holds it: through the
// hub's periphery-flow interface, which it adds nothing to.
#include "fitter_ziq/ziq_periphery_placement_util.h"

#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ZiqPeripheryPlacementUtil, NeedsARunningCompile)
{
    MSG_CAPTURE capture;
    try {
        std::unique_ptr<GANDE_PERIPHERY_FLOW> flow = std::make_unique<ZIQ_PERIPHERY_PLACEMENT_UTIL>();
        ADD_FAILURE() << "made without a compile";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "m_gande != NULL");
    }
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
