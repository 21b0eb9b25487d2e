#include "periph_tren/tren.h"

namespace {
std::set<std::uint64_t>& required() {
    static std::set<std::uint64_t> gids;
    return gids;
}
} // namespace

std::set<std::uint64_t> TREN::pr_get_all_required_routing() { return required(); }

bool TREN::pr_is_routing_required(std::uint64_t gid, bool) { return required().count(gid) != 0; }

void TREN::pr_set_required_routing(std::set<std::uint64_t> gids) { required() = std::move(gids); }

void TREN::reset() { required().clear(); }
