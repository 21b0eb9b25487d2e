#include "vlg_dspf/dspf_wrapper.h"
#include <gtest/gtest.h>
TEST(DspfWrapper, Placeholder) {}
