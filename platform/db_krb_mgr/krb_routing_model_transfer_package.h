#pragma once
// The routing-element networks handed to delay annotation: the chip entry's
// three forests (node data are routing-element ids) or replacements for
// them, and optionally the set of routing-element global ids whose delays
// come from fast delay data. Nothing here is owned.
#include "h/fom_forest.h"
#include "h/vek_hash_set_lite.h"

#include <cstdint>

struct KRB_ROUTING_MODEL_TRANSFER_PACKAGE {
    using RE_NETWORK = FOM::FOREST<int, int>;
    using RE_GID_SET = VEK_HASH_SET_LITE<std::uint32_t>;

    RE_NETWORK* m_blc_network = nullptr;
    RE_NETWORK* m_crf_network = nullptr;
    RE_NETWORK* m_fcd_network = nullptr;
    // Null unless some routing elements are flagged for fast delay data.
    const RE_GID_SET* m_fast_delay_data_re_gids = nullptr;
};
