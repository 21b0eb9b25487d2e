/*
 * Keeps two process-wide records: the gids whose routing is required, and the clock source last
 * recorded for each periphery site. Callers should ask can_use_clocks before use_clocks, which
 * records without checking. Both records last until reset() clears them, and nothing here locks
 * them against use from several threads.
 */
#include "periph_tren/tren.h"

#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg_factory.h"

namespace {
std::set<std::uint64_t>& required() {
    static std::set<std::uint64_t> gids;
    return gids;
}
} // namespace

std::set<std::uint64_t> TREN::pr_get_all_required_routing() { return required(); }

bool TREN::pr_is_routing_required(std::uint64_t gid, bool) { return required().count(gid) != 0; }

// Replaces the whole set; earlier gids are not merged in.
void TREN::pr_set_required_routing(std::set<std::uint64_t> gids) { required() = std::move(gids); }


namespace {
struct CLOCK_USE {
    std::map<std::uint32_t, const KRB_ATOM_OTERM*> site_clock;
    int reservations = 0;
};
CLOCK_USE& clock_use()
{
    static CLOCK_USE use;
    return use;
}
// Null when there is no atom or it has no clock input.
const KRB_ATOM_OTERM* clock_source(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return nullptr;
    const KRB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_CLK);
    return clk != nullptr ? clk->get_source() : nullptr;
}
} // namespace

bool TREN::can_use_clocks(const KRB_ATOM_NODE* reg, std::uint32_t site_gid, const KRB_ATOM_NODE* io_atom,
                          std::vector<MSG_POST*>& messages)
{
    const auto it = clock_use().site_clock.find(site_gid);
    // An unrecorded site accepts any register. A recorded one needs the identical source, so a
    // site recorded with a null source refuses a clocked register.
    if (it == clock_use().site_clock.end() || it->second == clock_source(reg)) return true;
    messages.push_back(msg_make_info(0, "Register %1!s! cannot use the clock of periphery site %2!u! beside %3!s!",
                                     reg->get_string_hpath(), site_gid,
                                     io_atom != nullptr ? io_atom->get_string_hpath() : std::string()));
    return false;
}

void TREN::use_clocks(const KRB_ATOM_NODE* reg, std::uint32_t site_gid)
{
    clock_use().site_clock[site_gid] = clock_source(reg);
    // Counts calls, not sites: using one site twice leaves one entry but adds 2.
    ++clock_use().reservations;
}

bool TREN::can_use_clocks(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second)
{
    const KRB_ATOM_OTERM* a = clock_source(first);
    const KRB_ATOM_OTERM* b = clock_source(second);
    // Unlike the site check, a missing clock fits any other.
    return a == nullptr || b == nullptr || a == b;
}

void TREN::use_clocks(const KRB_ATOM_NODE*, const KRB_ATOM_NODE*)
{
    // Only the count rises; later site checks are unaffected.
    ++clock_use().reservations;
}

bool TREN::init_pr()
{
    // Fails only when the all-ones gid is in the required set.
    return required().count(~std::uint64_t(0)) == 0;
}

int TREN::get_clock_reservation_count()
{
    return clock_use().reservations;
}

void TREN::reset()
{
    required().clear();
    clock_use() = {};
}
