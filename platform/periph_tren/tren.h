#pragma once
// The clock planner's partial-reconfiguration queries: the routing
// resources (route-graph ids) that partial reconfiguration must route
// itself, such as the clock spines entering reconfigurable regions. The
// planner that fills the set runs before the fitter's routing; here it is
// set through `pr_set_required_routing` (the planner, or a test).
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class MSG_POST;

class TREN {
public:
    static std::set<std::uint64_t> pr_get_all_required_routing();
    // Whether the resource is in the set; `include_children` also accepts
    // nothing more here (the set already lists every resource).
    static bool pr_is_routing_required(std::uint64_t gid, bool include_children);
    static void pr_set_required_routing(std::set<std::uint64_t> gids);
    static void reset();
    // Checks the partial-reconfiguration routing before a placer run: false
    // when the required routing holds the invalid resource id (all ones),
    // which no planner may name.
    static bool init_pr();

    // Periphery clock usage. A periphery register site (a global id) is
    // fed by one clock; the clock of an atom is the source of its clock
    // input. A site may take a register whose clock is the one already
    // reserved there, or any clock while none is; a refusal adds an
    // information message naming the register and the site to `messages`
    // (owned by the caller). use_clocks reserves the register's clock there.
    static bool can_use_clocks(const KRB_ATOM_NODE* reg, std::uint32_t site_gid, const KRB_ATOM_NODE* io_atom,
                               std::vector<MSG_POST*>& messages);
    static void use_clocks(const KRB_ATOM_NODE* reg, std::uint32_t site_gid);
    // Two atoms packed into one periphery block: their clocks must agree
    // (an atom without a clock agrees with any); use_clocks records the pair.
    static bool can_use_clocks(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second);
    static void use_clocks(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second);
    // How many reservations were made since the last reset.
    static int get_clock_reservation_count();
};
