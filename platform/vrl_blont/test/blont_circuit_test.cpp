#include "vrl_blont/blont_circuit.h"
#include <gtest/gtest.h>
TEST(BlontCircuit, Placeholder) {}
