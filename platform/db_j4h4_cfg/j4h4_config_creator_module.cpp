/*
 * Records the latest request and the number of calls in one static state that the getters read
 * back; nothing is built here.
 */
#include "db_j4h4_cfg/j4h4_config_creator_module.h"

#include <algorithm>

namespace {

struct CREATOR_STATE {
    std::vector<std::uint32_t> ids;
    int calls = 0;
    const KRB_CHIP_DB_ENTRY* entry = nullptr;
};

CREATOR_STATE& state()
{
    static CREATOR_STATE s;
    return s;
}

} // namespace

void J4H4_CONFIG_CREATOR_MODULE::set_atom_locations(const VEK_HASH_SET_LITE<std::uint32_t>& atom_ids,
                                                    KRB_CHIP_DB_ENTRY* entry)
{
    CREATOR_STATE& s = state();
    s.ids.assign(atom_ids.begin(), atom_ids.end());
    // Hash set order is not dependable; sorting makes equal sets give equal lists.
    std::sort(s.ids.begin(), s.ids.end());
    ++s.calls;
    // Only the pointer is kept, so the entry's owner decides how long it may be used.
    s.entry = entry;
}

const std::vector<std::uint32_t>& J4H4_CONFIG_CREATOR_MODULE::get_last_atom_ids() { return state().ids; }
int J4H4_CONFIG_CREATOR_MODULE::get_call_count() { return state().calls; }
const KRB_CHIP_DB_ENTRY* J4H4_CONFIG_CREATOR_MODULE::get_last_entry() { return state().entry; }
void J4H4_CONFIG_CREATOR_MODULE::reset_for_test() { state() = CREATOR_STATE{}; }
