#pragma once
// The configuration creator of the routing model: before a routing-model
// build it is told which atoms' locations to take over from the chip
// database entry; an empty set keeps the model's locations as they are
// (a fast recompile that re-uses the previous model). It records the set
// it was handed and counts the calls.
#include "h/vek_hash_set_lite.h"

#include <cstdint>
#include <vector>

class KRB_CHIP_DB_ENTRY;

class J4H4_CONFIG_CREATOR_MODULE {
public:
    J4H4_CONFIG_CREATOR_MODULE() = delete;
    static void set_atom_locations(const VEK_HASH_SET_LITE<std::uint32_t>& atom_ids, KRB_CHIP_DB_ENTRY* entry);
    // The ids of the last call, sorted; the number of calls and the entry
    // of the last one.
    static const std::vector<std::uint32_t>& get_last_atom_ids();
    static int get_call_count();
    static const KRB_CHIP_DB_ENTRY* get_last_entry();
    static void reset_for_test();
};
