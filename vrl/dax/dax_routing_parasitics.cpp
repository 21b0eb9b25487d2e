// The used-routing side of the parasitic information: which hop uses each
// routing gid, the crosstalk aggressors of a victim, and the trees that
// depend on changed routing while tracking is on.
#include "vrl/dax/dax_parasitic_info.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>

#define DAX_ROUTING_PARASITICS_SOURCE "vrl/dax/dax_parasitic_info"

// Gives -1 for a gid no known hop uses. Callers treat that as unused routing and skip it, so -1
// has to stay distinct from every real hop id.
int DAX_PARASITIC_INFO::get_roz_re_hop_for_gid(std::uint32_t gid) const
{
    const auto it = m_gid_to_hop.find(gid);
    return it == m_gid_to_hop.end() ? -1 : it->second;
}

// Appends two kinds of record to out without clearing it: aggressors of a whose driving gid also
// couples to b, then the capacitance aggressors of a. Without crosstalk data it returns early and
// leaves both out and victim untouched. The second kind holds pointers into victim, so the caller
// must keep victim alive and unchanged for as long as it reads those records.
void DAX_PARASITIC_INFO::get_crosstalk_aggressors(std::vector<DAX_CROSSTALK_AGGRESSOR>& out,
                                                  MOLP_VICTIM_INFO& victim, const ROZ_RE_HOP_MANAGER& manager,
                                                  std::uint32_t a, std::uint32_t b) const
{
    const MOLP_DIE_INFO* die = molp_die();
    const MOLP_CROSSTALK_INFO* xtalk = die != nullptr ? die->get_crosstalk_info() : nullptr;
    if (xtalk == nullptr || !xtalk->has_data()) return;
    const std::vector<MOLP_AGGRESSOR_INFO> aggressors = xtalk->get_aggressor_info_vector(a);
    const std::vector<MOLP_AGGRESSOR_INFO> driver_aggressors = xtalk->get_aggressor_info_vector(b);
    for (const MOLP_AGGRESSOR_INFO& aggressor : aggressors) {
        const int hop = get_roz_re_hop_for_gid(aggressor.gid);
        if (hop == -1) continue;
        // An aggressor is paired through the gid that drives it, so a hop at the root of a tree
        // has nothing to pair with and is reported as an internal error.
        const int parent = manager.get_parent(hop);
        if (parent == -1) {
            const std::string text = "XTALK: Invalid parent for aggressor " + gid_name(aggressor.gid);
            DAX_INTERNAL_ERROR(text.c_str(), DAX_ROUTING_PARASITICS_SOURCE);
        }
        const std::uint32_t parent_gid = manager.get_gid(parent);
        // Keeps the aggressor if its parent runs beside b as well. With gid 10 next to a, driven
        // by gid 20, one record results if 20 is among b's aggressors and none if it is not. The
        // loop does not stop at a match, so a gid listed twice for b gives two records.
        for (const MOLP_AGGRESSOR_INFO& driver_aggressor : driver_aggressors) {
            if (driver_aggressor.gid != parent_gid) continue;
            DAX_CROSSTALK_AGGRESSOR record;
            record.has_aggressor_info = true;
            record.aggressor_info = aggressor;
            record.parent_aggressor_info = driver_aggressor;
            record.parent_hop = parent;
            record.parent_gid = parent_gid;
            record.hop = hop;
            record.gid = aggressor.gid;
            out.push_back(record);
        }
    }
    // Assigned before the loop because the records below take addresses of elements inside victim;
    // assigning it again afterwards would leave them dangling.
    victim = xtalk->get_victim_cap_info(a);
    for (const MOLP_AGGRESSOR_CAP_INFO& cap : victim.get_aggressors()) {
        const int hop = get_roz_re_hop_for_gid(cap.gid);
        if (hop == -1) continue;
        DAX_CROSSTALK_AGGRESSOR record;
        // has_aggressor_info and the parent fields are not set here, so a reader tells this kind
        // of record by its capacitance pointer.
        record.cap_aggressor_info = &cap;
        record.hop = hop;
        record.gid = cap.gid;
        out.push_back(record);
    }
}

// ---- dependency tracking ---------------------------------------------------------------

void DAX_PARASITIC_INFO::enable_dependency_tracking()
{
    // Turning tracking on takes in what is already known in two steps: the redundant fan-ins of
    // the gids in use, then the trees built so far.
    m_tracking = true;
    for (const auto& used : m_gid_to_hop) map_redundant_fanin(used.first);
    if (m_debug) {
        std::size_t count = 0;
        for (const auto& fanin : m_redundant_fanin) count += fanin.second.size();
        dax_debug_printf("Redundant fanins: %d gids, %d count, %d bytes", static_cast<int>(m_redundant_fanin.size()),
                         static_cast<int>(count),
                         static_cast<int>(8 * (m_redundant_fanin.bucket_count() + 5 * m_redundant_fanin.size())));
    }
    // Trees already known are taken in without recording: only routing made
    // while tracking is on counts as changed.
    std::vector<std::pair<ROZ_RE_HOP_MANAGER*, int>> live;
    for (const auto& [manager, root] : m_known_trees) {
        // A tree may have gone since it was noted. A root past the end of the manager's hops, a
        // negative one included because the cast makes it huge, is rejected before get_hop is
        // called on it.
        if (static_cast<std::size_t>(root) >= manager->get_num_hops() || manager->get_hop(root).m_deleted) continue;
        live.emplace_back(manager, root);
        traverse_re_tree(manager, root, false);
    }
    // The list shrinks to the trees that still exist, so a stale root is not looked at again on
    // the next enable.
    m_known_trees.swap(live);
}

// Drops the collected dependents, so they must be read before this call. The gid map and the known
// trees are kept, which lets a later enable rebuild the fan-in map from them.
void DAX_PARASITIC_INFO::disable_dependency_tracking()
{
    m_tracking = false;
    m_dependent.clear();
    m_working.clear();
    m_redundant_fanin.clear();
}

// Inverts the redundant fan-out lists: each load gets the list of gids that reach it over such an
// edge. Gids that are not router ids, or have no route element, add nothing.
void DAX_PARASITIC_INFO::map_redundant_fanin(std::uint32_t gid)
{
    if (m_route_info == nullptr || !molp_is_router_id(gid)) return;
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
    if (element == nullptr) return;
    for (auto it = element->begin_redundant_fanout(); it != element->end_redundant_fanout(); ++it) {
        // Keys carry the top bit, so fan-out 0x12 is stored under 0x80000012. The lookup in
        // add_parasitic_dependencies uses its load gid as it stands and finds nothing if that bit
        // is missing.
        const std::uint32_t fanout = element->get_fanout_incl_purely_redundant_edges(*it) | 0x80000000u;
        std::vector<std::uint32_t>& fanin = m_redundant_fanin[fanout];
        // Mapping the same gid again, for instance when tracking is enabled twice, must not list
        // it twice.
        if (std::find(fanin.begin(), fanin.end(), gid) == fanin.end()) fanin.push_back(gid);
    }
}

// Finds the other used fan-ins of load b whose trees depend on the connection from a to b. The
// values first and second are the bits of that connection, against which each rival fan-in is
// compared.
void DAX_PARASITIC_INFO::add_parasitic_dependencies(const ROZ_RE_HOP_MANAGER& manager, std::uint32_t a,
                                                    std::uint32_t b, int first, int second)
{
    if (m_route_info == nullptr || !molp_is_router_id(b)) return;
    for (auto it = m_route_info->begin_fanin_gids(b); it != m_route_info->end_fanin_gids(b); ++it) {
        const std::uint32_t e = *it | 0x80000000u;
        // The driver itself is no rival of its own connection.
        if (e == a) continue;
        // A fan-in that reaches the load only over a purely redundant edge
        // sets none of the load's bits; the redundant fan-ins are followed
        // below.
        const MOLP_ROUTE_ELEMENT* source = m_route_info->get_route_element(e);
        const int edge = source != nullptr ? source->find_fanout_edge(b) : -1;
        // A missing route element gives edge -1, and the test order then keeps the null source
        // from being dereferenced.
        if (edge < 0 || source->is_purely_redundant_edge(edge)) continue;
        int x = 0;
        int y = 0;
        get_sram_bits_for_connected_gids(e, b, x, y);
        // A rival counts if it shares the first value and differs in the second. For a connection
        // with bits 3 and 1, a fan-in with 3 and 2 is kept, while 3 and 1 or 4 and 2 are skipped.
        if (x != first || y == second) continue;
        const int hop = get_roz_re_hop_for_gid(e);
        if (hop == -1) continue;
        if (m_debug) dax_debug_printf("DEP PARA %s -> %s", gid_name(e).c_str(), gid_name(b).c_str());
        add_dependency(manager, hop);
    }
    // Redundant fan-ins are taken without the bit comparison: being in use is enough.
    const auto found = m_redundant_fanin.find(b);
    if (found == m_redundant_fanin.end()) return;
    for (std::uint32_t f : found->second) {
        const int hop = get_roz_re_hop_for_gid(f);
        if (hop == -1) continue;
        if (m_debug) dax_debug_printf("DEP RED %s -> %s", gid_name(f).c_str(), gid_name(b).c_str());
        add_dependency(manager, hop);
    }
}

// Both kinds of aggressor record count, since each carries a hop. An aggressor found both ways is
// passed on twice.
void DAX_PARASITIC_INFO::add_crosstalk_dependencies(const ROZ_RE_HOP_MANAGER& manager, std::uint32_t a,
                                                    std::uint32_t b)
{
    const MOLP_DIE_INFO* die = molp_die();
    if (die == nullptr || die->get_crosstalk_info() == nullptr || !die->get_crosstalk_info()->has_data()) return;
    std::vector<DAX_CROSSTALK_AGGRESSOR> aggressors;
    MOLP_VICTIM_INFO victim(0.0f, 0.0f);
    get_crosstalk_aggressors(aggressors, victim, manager, a, b);
    for (const DAX_CROSSTALK_AGGRESSOR& aggressor : aggressors) {
        if (m_debug) dax_debug_printf("DEP XTALK %s -> %s", gid_name(aggressor.gid).c_str(), gid_name(a).c_str());
        add_dependency(manager, aggressor.hop);
    }
}

// Climbs from the hop to the root of its tree, as in 7 to 3 to 0 where 0 has parent -1, and
// records the oterm that drives it. The hop must be an id of the given manager, because the
// parents are looked up there. A root without an oterm adds nothing.
void DAX_PARASITIC_INFO::add_dependency(const ROZ_RE_HOP_MANAGER& manager, int hop)
{
    int root = hop;
    while (manager.get_parent(root) != -1) root = manager.get_parent(root);
    KRB_ATOM_OTERM* oterm = manager.get_oterm_for_re_hop(root);
    if (oterm == nullptr) return;
    if (m_debug) dax_debug_printf("DEP oterm %s", oterm->get_node()->get_string_hpath().c_str());
    m_dependent.insert(oterm);
}
