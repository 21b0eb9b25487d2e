#pragma once
// Ids the delay-calculation library gives ports and instances of its timing
// modules; -1 is the illegal id.
#include <cstdint>

using VIRSK_PORT_ID = std::int32_t;
using VIRSK_INSTANCE_ID = std::int32_t;
constexpr VIRSK_PORT_ID VIRSK_ILLEGAL_PORT_ID = -1;
constexpr VIRSK_INSTANCE_ID VIRSK_ILLEGAL_INSTANCE_ID = -1;
