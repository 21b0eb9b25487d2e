// The retiming module. The utility works on the netlist of the environment
// it was made for: it picks the registers it may move, takes them out of
// their sites and marks them, puts them back on pipelining sites of the
// routing (element kind 282) and retimes registers backwards across
// single-input cells before placement.
#include "modules/vrl_nub/nub_env.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_kub/kub_util.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_timing_model.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int REGISTER_MODE = 392;
constexpr int PIPELINING_SITE_KIND = 282;

// Why the retimer may not move a register; null when it may.
const char* restriction_of(const KRB_ATOM_NODE* atom)
{
    if (!atom->is_modifiable()) return "Register cannot be modified";
    if (atom->get_mode() != REGISTER_MODE) return "Register is not in the ordinary register mode";
    if (!HEP_UTPL_UTIL::is_ff_atom_a_simple_ff(atom)) return "Register has asynchronous or synchronous clear or load";
    const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK);
    if (clock == nullptr || !clock->is_connected() || !clock->is_global()) return "Register clock is not global";
    if (atom->is_placed()) return "Register has a location";
    // Routes start on pipelining elements only from the cells of their own
    // LAB: a register fed from outside a LAB would find none on its route.
    const KRB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_DATA_IN);
    const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
    if (source != nullptr && !source->get_node()->is_lcell_comb() && !source->get_node()->is_ff())
        return "Register is not fed from a LAB";
    return nullptr;
}

void mark(KRB_ATOM_NODE* atom, MUV_ATOM_NETLIST_TAINT_MANAGER* taint)
{
    atom->clear_location();
    atom->set_bit(NUB_UTPL_MARKED_BIT);
    if (taint != nullptr) taint->indicate_that_atom_netlist_is_modified(atom->get_id());
}

bool is_marked(const KRB_ATOM_NODE* atom)
{
    return atom->is_ff() && atom->bit_is_legal(NUB_UTPL_MARKED_BIT) && atom->test_bit(NUB_UTPL_MARKED_BIT);
}

class UTILITY : public NUB_UTILITY {
public:
    explicit UTILITY(NUB_ENV* env) : m_env(env) {}
    NUB_ENV* get_env() const override { return m_env; }

    int count_retimable_registers() const override
    {
        const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        if (netlist == nullptr) return 0;
        int count = 0;
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom->is_ff() && atom->is_modifiable()) ++count;
        return count;
    }

    bool early_retime(const NUB_ITERM_SET& keep_a, const NUB_ITERM_SET& keep_b) override;
    bool retime() override
    {
        for (const KRB_ATOM_NODE* atom : registers())
            if (is_marked(atom) && !atom->is_placed()) return false;
        return true;
    }
    void get_timing_models(std::vector<ROZ_TIMING_MODEL>& models) const override
    {
        models.clear();
        models.push_back(ROZ_TIMING_MODEL::create_default_timing_model(m_env->get_cmp(), DAT_SLOW_MODEL));
    }
    bool depopulate(MUV_ATOM_NETLIST_TAINT_MANAGER* taint) override
    {
        std::vector<KRB_ATOM_NODE*> candidates;
        collect_candidate_list(taint, &candidates);
        for (KRB_ATOM_NODE* atom : candidates) mark(atom, taint);
        return true;
    }
    bool collect_candidate_list(MUV_ATOM_NETLIST_TAINT_MANAGER*, std::vector<KRB_ATOM_NODE*>* candidates) override
    {
        if (candidates == nullptr) return false;
        for (KRB_ATOM_NODE* atom : registers())
            if (!is_marked(atom) && restriction_of(atom) == nullptr) candidates->push_back(atom);
        return true;
    }
    void fill_restriction_table(KUB_TABLE_OBJECT* table) override
    {
        if (table == nullptr) return;
        table->add_row(kub_create_row({"Register", "Reason", KUB_ROW_END}));
        for (KRB_ATOM_NODE* atom : registers()) {
            const char* reason = is_marked(atom) ? nullptr : restriction_of(atom);
            if (reason != nullptr) table->add_row(kub_create_row({atom->get_string_hpath().c_str(), reason, KUB_ROW_END}));
        }
    }
    bool force_depopulate(const std::vector<KRB_ATOM_NODE*>& atoms, MUV_ATOM_NETLIST_TAINT_MANAGER* taint) override
    {
        for (KRB_ATOM_NODE* atom : atoms) {
            if (atom == nullptr || !atom->is_ff()) return false;
            mark(atom, taint);
        }
        return true;
    }
    bool repopulate(std::vector<KRB_ATOM_NODE*>* created) override
    {
        std::vector<KRB_ATOM_NODE*> marked;
        for (KRB_ATOM_NODE* atom : registers())
            if (is_marked(atom) && !atom->is_placed()) marked.push_back(atom);
        return repopulate_list(marked, created);
    }
    bool repopulate_to_ports(const std::vector<KRB_ATOM_NODE*>& atoms, const std::unordered_map<KRB_ATOM_NODE*, int>& ports,
                             bool towards_loads) override
    {
        const MOLP_ROUTE_INFO* route = route_info();
        bool all = true;
        collect_taken();
        for (KRB_ATOM_NODE* atom : atoms) {
            const auto found = ports.find(atom);
            int x = 0, y = 0;
            if (found == ports.end() || route == nullptr ||
                !route->get_driver_location(static_cast<MOLP_GID>(found->second), &x, &y)) {
                all = false;
                continue;
            }
            // The free site the port's routing reaches first; without one,
            // the free site nearest the port.
            const MOLP_GID site = first_site_from(*route, static_cast<MOLP_GID>(found->second), towards_loads);
            if (site != MOLP_ILLEGAL_GID) {
                m_taken.insert(site);
                atom->set_location(PIPELINING_SITE_KIND, site);
                continue;
            }
            all = place_near(atom, {{x, y}}) && all;
        }
        return all;
    }
    void repopulate_uib_esram_c2p(std::vector<KRB_ATOM_NODE*>* created, const std::vector<KRB_ATOM_NODE*>& atoms) override
    {
        std::vector<KRB_ATOM_NODE*> marked;
        for (KRB_ATOM_NODE* atom : atoms)
            if (atom != nullptr && is_marked(atom) && !atom->is_placed()) marked.push_back(atom);
        repopulate_list(marked, created);
    }
    void prep_update_netlist() override { m_taken.clear(); }

private:
    std::vector<KRB_ATOM_NODE*> registers() const
    {
        std::vector<KRB_ATOM_NODE*> out;
        KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        if (netlist == nullptr) return out;
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom->is_ff()) out.push_back(atom);
        return out;
    }

    const MOLP_ROUTE_INFO* route_info() const
    {
        const CMP_FACADE* cmp = m_env->get_cmp();
        const MOLP_DIE_INFO* die = cmp != nullptr ? MOLP_DIE_INFO::get_instance(cmp->get_part_name()) : nullptr;
        return die != nullptr ? die->get_route_info() : nullptr;
    }

    // Where an atom sits: the tile of its location, if it has one.
    bool location_of(const KRB_ATOM_NODE* atom, int* x, int* y) const
    {
        if (!atom->is_placed()) return false;
        const CMP_FACADE* cmp = m_env->get_cmp();
        const MOLP_DIE_INFO* die = cmp != nullptr ? MOLP_DIE_INFO::get_instance(cmp->get_part_name()) : nullptr;
        if (die == nullptr) return false;
        if (atom->get_location_element() == PIPELINING_SITE_KIND) {
            const MOLP_ROUTE_INFO* route = die->get_route_info();
            return route != nullptr && route->get_driver_location(atom->get_location_index(), x, y);
        }
        int z = 0;
        return die->get_location_of_gid(atom->get_location_index(), x, y, &z);
    }

    // The pipelining sites registers of the netlist already hold.
    void collect_taken()
    {
        for (KRB_ATOM_NODE* atom : registers())
            if (atom->is_placed() && atom->get_location_element() == PIPELINING_SITE_KIND)
                m_taken.insert(atom->get_location_index());
    }

    // Breadth-first from START (towards the loads or towards the driver,
    // late edges included): the first pipelining site not taken. The
    // search is bounded by the graph, each gid met once.
    MOLP_GID first_site_from(const MOLP_ROUTE_INFO& route, MOLP_GID start, bool towards_loads) const
    {
        std::deque<MOLP_GID> queue{start};
        std::unordered_set<MOLP_GID> seen{start};
        const auto visit = [&](MOLP_GID next) {
            if (seen.insert(next).second) queue.push_back(next);
        };
        while (!queue.empty()) {
            const MOLP_GID gid = queue.front();
            queue.pop_front();
            if (gid != start && m_taken.count(gid) == 0 && molp_is_router_id(gid)) {
                const MOLP_ROUTE_ELEMENT* element = route.get_route_element(gid);
                if (element != nullptr && static_cast<int>(element->get_element_enum()) == PIPELINING_SITE_KIND)
                    return gid;
            }
            if (towards_loads) {
                for (auto it = route.begin_fanout_gids(gid); it != route.end_fanout_gids(gid); ++it) visit(*it);
                const auto late = route.get_late_fanouts(gid);
                for (const MOLP_GID* it = late.first; it != late.second; ++it) visit(*it);
            } else {
                for (auto it = route.begin_fanin_gids(gid); it != route.end_fanin_gids(gid); ++it) visit(*it);
                const auto late = route.get_late_fanins(gid);
                for (const MOLP_GID* it = late.first; it != late.second; ++it) visit(*it);
            }
        }
        return MOLP_ILLEGAL_GID;
    }

    // The free pipelining site nearest to the mean of `points` (ties: the
    // lower gid); false when there is none.
    bool place_near(KRB_ATOM_NODE* atom, const std::vector<std::pair<int, int>>& points)
    {
        const MOLP_ROUTE_INFO* route = route_info();
        if (route == nullptr || points.empty()) return false;
        collect_taken();
        long sx = 0, sy = 0;
        for (const auto& [x, y] : points) {
            sx += x;
            sy += y;
        }
        const long cx = sx / static_cast<long>(points.size()), cy = sy / static_cast<long>(points.size());
        MOLP_GID best = 0;
        long best_distance = LONG_MAX;
        for (MOLP_GID gid : route->gids(static_cast<MOLP_ELEMENT>(PIPELINING_SITE_KIND))) {
            if (m_taken.count(gid) != 0) continue;
            int x = 0, y = 0;
            if (!route->get_driver_location(gid, &x, &y)) continue;
            const long distance = std::labs(x - cx) + std::labs(y - cy);
            if (distance < best_distance || (distance == best_distance && gid < best)) {
                best = gid;
                best_distance = distance;
            }
        }
        if (best_distance == LONG_MAX) return false;
        m_taken.insert(best);
        atom->set_location(PIPELINING_SITE_KIND, best);
        return true;
    }

    // Where the routing of each routed output starts: the element of the
    // root of its tree.
    void collect_routed_roots()
    {
        m_root_of.clear();
        m_clock_node_of.clear();
        const KRB_RE_ROUTING* routing = m_env->get_routing();
        if (routing == nullptr) return;
        for (const KRB_RE_ROUTING_NODE& root : routing->get_roots())
            for (const KRB_RE_TERM_REF& term : routing->get_terms(root))
                if (term.is_output) m_root_of.emplace(term, root.get_global_id());
        for (const KRB_RE_ROUTING_NODE& node : routing->nodes())
            for (const KRB_RE_TERM_REF& term : routing->get_terms(node))
                if (!term.is_output && term.port_type == DB_CLK) m_clock_node_of.emplace(term.atom_id, node);
    }

    // The clock reaches a pipelining element through the LAB it belongs to:
    // the register's clock input goes on the node of the clock's routing by
    // which that clock enters the LAB (where the clock input of a register
    // of the LAB on the same clock hangs), so that it is timed as one.
    // Nothing when no register of the LAB takes that clock.
    void attach_clock(KRB_ATOM_NODE* atom, MOLP_GID site)
    {
        KRB_RE_ROUTING* routing = m_env->get_routing();
        const MOLP_ROUTE_INFO* route = route_info();
        const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK);
        const KRB_ATOM_OTERM* source = clock != nullptr ? clock->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
        int x = 0, y = 0;
        if (routing == nullptr || route == nullptr || source == nullptr || !route->get_driver_location(site, &x, &y))
            return;
        for (const KRB_ATOM_ITERM* load : source->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            const KRB_ATOM_NODE* other = load->get_node();
            if (other == atom || load->get_port_type() != DB_CLK || !other->is_placed() ||
                other->get_location_element() == PIPELINING_SITE_KIND)
                continue;
            int ox = 0, oy = 0;
            if (!location_of(other, &ox, &oy) || ox != x || oy != y) continue;
            const auto found = m_clock_node_of.find(other->get_id());
            if (found == m_clock_node_of.end()) continue;
            KRB_RE_ROUTING_MODIFIER(routing, "vrl_nub").attach_term(found->second, KRB_RE_TERM_REF::of(*clock));
            return;
        }
    }

    // The pipelining site on the routed path of a register: the output
    // element its routing leaves its driver's block by (the router gave
    // that net an element of its own). False when its output is not routed
    // from a free pipelining site.
    bool place_on_route(KRB_ATOM_NODE* atom)
    {
        const MOLP_ROUTE_INFO* route = route_info();
        if (route == nullptr || m_root_of.empty()) return false;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            const auto found = m_root_of.find(KRB_RE_TERM_REF::of(*oterm));
            if (found == m_root_of.end()) continue;
            const MOLP_GID gid = found->second;
            if (!molp_is_router_id(gid) || static_cast<int>(route->get_dev_element_from_gid(gid)) != PIPELINING_SITE_KIND)
                return false;
            if (!m_taken.insert(gid).second) return false;
            atom->set_location(PIPELINING_SITE_KIND, gid);
            attach_clock(atom, gid);
            return true;
        }
        return false;
    }

    // The tiles of the placed atoms next to a register: its driver and its
    // loads, looking through unplaced registers of a chain.
    void neighbours(const KRB_ATOM_NODE* atom, std::vector<std::pair<int, int>>* points) const
    {
        int x = 0, y = 0;
        const KRB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_DATA_IN);
        if (const KRB_ATOM_OTERM* driver = data != nullptr ? data->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr)
            if (location_of(driver->get_node(), &x, &y)) points->push_back({x, y});
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            for (const KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL))
                if (location_of(load->get_node(), &x, &y)) points->push_back({x, y});
    }

    // Registers of a chain go in order from the driver's side, so that each
    // finds its placed predecessor; a register with no placed neighbour at
    // all takes the device's first free site.
    bool repopulate_list(std::vector<KRB_ATOM_NODE*> atoms, std::vector<KRB_ATOM_NODE*>*)
    {
        bool all = true;
        collect_routed_roots();
        collect_taken();
        std::erase_if(atoms, [this](KRB_ATOM_NODE* atom) { return place_on_route(atom); });
        std::unordered_set<const KRB_ATOM_NODE*> done;
        bool progress = true;
        while (!atoms.empty() && progress) {
            progress = false;
            std::vector<KRB_ATOM_NODE*> left;
            for (KRB_ATOM_NODE* atom : atoms) {
                std::vector<std::pair<int, int>> points;
                neighbours(atom, &points);
                if (points.empty()) {
                    left.push_back(atom);
                    continue;
                }
                if (!place_near(atom, points)) all = false;
                progress = true;
            }
            atoms.swap(left);
        }
        for (KRB_ATOM_NODE* atom : atoms)
            if (!place_near(atom, {{0, 0}})) all = false;
        return all;
    }

    NUB_ENV* m_env;
    std::unordered_set<MOLP_GID> m_taken;
    std::map<KRB_RE_TERM_REF, MOLP_GID> m_root_of;
    // By atom id: the routing node a routed clock input hangs on.
    std::unordered_map<int, KRB_RE_ROUTING_NODE> m_clock_node_of;
};

// Combinational depth: a register, a port or an atom without inputs ends a
// path. `arrival` counts cells from the path's start to the atom's output,
// `required` cells from the atom's inputs to the path's end. Both are
// memoised; an atom met again while its depth is being computed (a loop of
// combinational cells) counts 0 there, so the walk always ends.
class DEPTHS {
public:
    int arrival(const KRB_ATOM_NODE* atom)
    {
        if (atom == nullptr || !atom->is_lcell_comb()) return 0;
        const auto found = m_arrival.find(atom);
        if (found != m_arrival.end()) return found->second;
        m_arrival[atom] = 0;
        int depth = 0;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL))
                depth = std::max(depth, arrival(source->get_node()));
        return m_arrival[atom] = depth + 1;
    }
    int required(const KRB_ATOM_NODE* atom)
    {
        if (atom == nullptr || !atom->is_lcell_comb()) return 0;
        const auto found = m_required.find(atom);
        if (found != m_required.end()) return found->second;
        m_required[atom] = 0;
        int depth = 0;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            for (const KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL))
                depth = std::max(depth, required(load->get_node()));
        return m_required[atom] = depth + 1;
    }
    void clear()
    {
        m_arrival.clear();
        m_required.clear();
    }

private:
    std::unordered_map<const KRB_ATOM_NODE*, int> m_arrival;
    std::unordered_map<const KRB_ATOM_NODE*, int> m_required;
};

// A register R fed by a cell C whose only load is R and which has exactly
// one driven input moves to C's input: R takes C's input source, C takes
// R's output, R's loads move to C. It moves when the cells before it
// outnumber those after it by two or more, which shortens the longer side.
bool UTILITY::early_retime(const NUB_ITERM_SET& keep_a, const NUB_ITERM_SET& keep_b)
{
    DEPTHS depths;
    bool moved = true;
    int rounds = 0;
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    const int limit = netlist != nullptr ? static_cast<int>(netlist->size()) : 0;
    while (moved && rounds++ < limit) {
        moved = false;
        for (KRB_ATOM_NODE* reg : registers()) {
            if (restriction_of(reg) != nullptr) continue;
            KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
            KRB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_REG_OUT);
            if (data == nullptr || q == nullptr || keep_a.contains(data) || keep_b.contains(data)) continue;
            KRB_ATOM_OTERM* c_out = data->get_source();
            KRB_ATOM_NODE* cell = c_out != nullptr ? c_out->get_node() : nullptr;
            if (cell == nullptr || !cell->is_lcell_comb() || !cell->is_modifiable() ||
                c_out->get_number_of_fanout() != 1 || cell->get_num_oterms() != 1)
                continue;
            KRB_ATOM_ITERM* c_in = nullptr;
            int driven = 0;
            for (KRB_ATOM_ITERM* iterm : cell->iterms())
                if (iterm->is_connected()) {
                    c_in = iterm;
                    ++driven;
                }
            if (driven != 1 || c_in->get_source() == nullptr || c_in->get_source()->get_node() == reg) continue;
            int after = 0;
            for (const KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::FULL_HIERARCHICAL))
                after = std::max(after, depths.required(load->get_node()));
            const int before = depths.arrival(cell);
            if (before < after + 2) continue;
            KRB_ATOM_OTERM* source = c_in->get_source();
            c_out->adopt_fanouts(q);      // the register's loads now hang off the cell
            data->disconnect_from_source();
            c_in->disconnect_from_source();
            source->insert_fanout(data); // the register takes the cell's input
            q->insert_fanout(c_in);      // the cell takes the register's output
            depths.clear();
            moved = true;
        }
    }
    return true;
}

} // namespace

// Null without an environment.
extern "C" __attribute__((visibility("default"))) NUB_UTILITY* nub_utility_factory(NUB_ENV* env)
{
    return env != nullptr ? new UTILITY(env) : nullptr;
}
