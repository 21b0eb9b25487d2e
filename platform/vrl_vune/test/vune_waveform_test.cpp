#include "vrl_vune/vune_waveform.h"
#include <gtest/gtest.h>
TEST(VuneWaveform, Placeholder) { VUNE_WAVEFORM w; EXPECT_TRUE(w.empty()); }
