/*
 * Builds, copies, edits, orders and prints the timing graph. Nodes and edges sit in tables indexed
 * by id, and an edge is also linked into its source's fan-out and its destination's fan-in list,
 * so creating, dropping and cloning must keep tables, lists and terminal map in step. A thread may
 * hold a reservation, which gives its creations ids from a run and queues new nodes until they are
 * filed with their atoms in batches. Nested reservations form a per-thread chain, unwound
 * innermost first. One depth-first walk serves both the topological order and the breaking of
 * combinational loops.
 */
#include "vrl_roz/roz_netlist.h"

#include "kfm_fio/fio_atomic_file.h"

#include <algorithm>
#include <sstream>
#include <utility>

// A node and its table word fill two cache lines, an edge and its word three.
static_assert(sizeof(ROZ_NODE) + sizeof(std::int64_t) <= 128, "a netlist node grew past two cache lines");
static_assert(sizeof(ROZ_EDGE) + sizeof(std::int64_t) <= 192, "a netlist edge grew past three cache lines");

void ROZ_EDGE::get_4_delays(int delays[4]) const { std::copy(m_delays, m_delays + 4, delays); }

// Replaces the plain delays only; those kept per corner stay as they were.
void ROZ_EDGE::set_4_delays(const int delays[4]) { std::copy(delays, delays + 4, m_delays); }

// Compares signed values, maxima and minima alike: -5, -7, -9 and -12 give -5.
int ROZ_EDGE::get_max_delay() const { return *std::max_element(m_delays, m_delays + 4); }

// Walks both tables slot by slot so that a copied item gets the id it had; maps and layouts that
// hold ids can then be copied unchanged. The callback manager is not carried over, so these
// creations notify nobody.
std::unique_ptr<ROZ_NETLIST> ROZ_NETLIST::clone() const
{
    auto copy = std::make_unique<ROZ_NETLIST>(m_family_code);
    copy->m_corners = m_corners;
    copy->m_retimer_mode = m_retimer_mode;
    copy->m_re_hops = m_re_hops->clone();
    copy->m_re_hop_delays = m_re_hop_delays;
    copy->m_sequential_dumps = m_sequential_dumps;
    copy->m_timing_model_name = m_timing_model_name;
    for (std::size_t id = 0; id < m_nodes.size(); ++id) {
        const ROZ_NODE* node = m_nodes.get(id);
        // Going through create_node also files the id with its atom, which rebuilds the copy's
        // lists by atom. An empty slot gets a nameless node of no atom, dropped at once, just to
        // use up the id: with slot 1 empty, node 2 still becomes node 2.
        ROZ_NODE* twin = copy->create_node(node ? node->m_name : std::string(), node ? node->m_atom_id : -1);
        if (!node) {
            copy->drop_node(twin);
            continue;
        }
        twin->m_kind = node->m_kind;
        twin->m_flags = node->m_flags;
        twin->m_flag_byte = node->m_flag_byte;
        twin->m_bcm_port_id = node->m_bcm_port_id;
        twin->m_extra = node->m_extra;
    }
    copy->m_snapshots = m_snapshots;
    for (const auto& detailed : m_detailed) copy->m_detailed.push_back(std::make_unique<ROZ_DETAILED_TIMING_MANAGER>(*detailed));
    copy->m_cell_order = m_cell_order;
    copy->m_latches = m_latches;
    copy->m_converted_latches = m_converted_latches;
    // Comes after the node loop: with the layout flag already on, create_node would append every
    // id to the layout as well.
    copy->m_node_layout = m_node_layout;
    copy->m_has_layout.store(m_has_layout.load());
    copy->m_cells = m_cells;
    copy->m_iterm_nodes = m_iterm_nodes;
    copy->m_oterm_nodes = m_oterm_nodes;
    for (std::size_t id = 0; id < m_edges.size(); ++id) {
        const ROZ_EDGE* edge = m_edges.get(id);
        std::size_t twin_id = 0;
        ROZ_EDGE* twin = copy->m_edges.create(twin_id);
        if (!edge) {
            copy->m_edges.free(twin_id);
            continue;
        }
        *twin = *edge;
        // The assignment above brought over pointers into the source netlist. They are swapped for
        // the copy's nodes of the same ids, which is why the nodes are made before the edges. The
        // fan-in and fan-out lists, left empty so far, fill up in edge id order.
        twin->m_src = copy->m_nodes.get(edge->m_src->m_id);
        twin->m_dst = copy->m_nodes.get(edge->m_dst->m_id);
        twin->m_src->m_fanout.push_back(twin);
        twin->m_dst->m_fanin.push_back(twin);
        if (twin->m_iterm != nullptr) copy->m_ic_edges[twin->m_iterm] = twin;
    }
    copy->m_output_bcm_nodes = m_output_bcm_nodes;
    copy->m_jitter = m_jitter;
    copy->m_added_delays = m_added_delays;
    // Clock infos name their input clock's edge: the copy's edge of that id.
    copy->m_pll_clock_infos = m_pll_clock_infos;
    copy->m_pll_clock_infos.rebind_in_clk_edges(
        [&](const ROZ_EDGE* edge) -> const ROZ_EDGE* { return edge ? copy->m_edges.get(edge->m_id) : nullptr; });
    return copy;
}

void ROZ_NETLIST::prepare_for_writes()
{
    m_nodes.prepare_spare_chunk();
    m_edges.prepare_spare_chunk();
}

void ROZ_NETLIST::reserve_for_atoms(std::size_t atoms, std::size_t iterms, std::size_t oterms)
{
    m_atom_nodes.reserve(atoms);
    m_iterm_nodes.reserve(iterms);
    m_oterm_nodes.reserve(oterms);
}

void ROZ_NETLIST::reserve_for_atoms(const ATOM_KEYS& keys)
{
    m_atom_nodes.reserve(keys.m_atoms);
    m_iterm_nodes.reserve(keys.m_iterms);
    m_oterm_nodes.reserve(keys.m_oterms);
}

bool ROZ_NETLIST::takes_concurrent_writes() const
{
    // With a layout in use, create_node appends to m_node_layout, a plain vector without a lock,
    // so simultaneous writers would race on it.
    if (m_has_layout.load(std::memory_order_acquire)) return false;
    return m_callbacks == nullptr || m_callbacks->is_suppressed() ||
           !m_callbacks->any_observers_of_create_node_or_edge_events();
}

namespace {

// The innermost reserved ids of the calling thread, of whichever netlist.
thread_local ROZ_NETLIST::RESERVED_IDS* t_roz_reserved_ids = nullptr;

} // namespace

// Gives the node run back by hand when the edge run can't be taken, because no destructor runs for
// an object whose constructor threw. Joining the thread's chain comes last, so a failed
// construction leaves no dangling pointer in it.
ROZ_NETLIST::RESERVED_IDS::RESERVED_IDS(ROZ_NETLIST& netlist, std::size_t nodes, std::size_t edges)
    : m_netlist(netlist)
{
    netlist.m_nodes.take_run(m_nodes, nodes);
    try {
        netlist.m_edges.take_run(m_edges, edges);
    } catch (...) {
        netlist.m_nodes.release_run(m_nodes);
        throw;
    }
    m_outer = t_roz_reserved_ids;
    t_roz_reserved_ids = this;
}

// Filing comes first because it may throw: the flag is then still unset and the destructor can do
// the rest. The chain is reset to m_outer, so a thread's reservations must finish in reverse order
// of construction, on the thread that made them.
void ROZ_NETLIST::RESERVED_IDS::finish()
{
    if (m_finished) return;
    file_waiting();
    m_finished = true;
    t_roz_reserved_ids = m_outer;
    m_netlist.m_edges.release_run(m_edges);
    m_netlist.m_nodes.release_run(m_nodes);
}

ROZ_NETLIST::RESERVED_IDS::~RESERVED_IDS()
{
    try {
        file_waiting();
    } catch (...) {
        // Left by a writer that did not finish (an error on its way out):
        // only a list that could not grow misses the ids.
        m_num_waiting = 0;
    }
    finish();
}

// Groups the queue by atom so that each atom gets one append. With (7, 10), (9, 11), (7, 12)
// waiting, atom 7 receives nodes 10 and 12 together, then atom 9 receives 11.
void ROZ_NETLIST::RESERVED_IDS::file_waiting()
{
    // The thread's outer reservations in this netlist made their waiting
    // nodes first: filed first, so that every atom's list keeps the order
    // of creation.
    for (RESERVED_IDS* outer = m_outer; outer != nullptr; outer = outer->m_outer)
        if (&outer->m_netlist == &m_netlist) {
            outer->file_waiting();
            break;
        }
    // Atom by atom, in the order the nodes were made; a filed entry's atom
    // id becomes -1.
    for (std::size_t first = 0; first < m_num_waiting; ++first) {
        const int atom_id = m_waiting[first].first;
        // create_node queues only atom ids of 0 and up, which leaves -1 free to mark an entry as
        // filed.
        if (atom_id < 0) continue;
        std::array<std::size_t, WAITING> ids{};
        std::size_t count = 0;
        for (std::size_t k = first; k < m_num_waiting; ++k) {
            if (m_waiting[k].first != atom_id) continue;
            ids[count++] = m_waiting[k].second;
            m_waiting[k].first = -1;
        }
        try {
            m_netlist.file_atom_nodes(atom_id, ids.data(), count);
        } catch (...) {
            // The atoms not filed yet stay waiting.
            for (std::size_t k = first, i = 0; k < m_num_waiting && i < count; ++k)
                if (m_waiting[k].first == -1 && m_waiting[k].second == ids[i]) {
                    // Only the failed batch gets its atom id back. Entries filed earlier keep -1
                    // and the count is not reset, so a later call retries just what is missing.
                    // One pass is enough since ids holds the batch in queue order.
                    m_waiting[k].first = atom_id;
                    ++i;
                }
            throw;
        }
    }
    m_num_waiting = 0;
}

void ROZ_NETLIST::file_waiting_atom_nodes() const
{
    // The innermost reservation in this netlist files the outer ones, too.
    for (RESERVED_IDS* reserved = t_roz_reserved_ids; reserved != nullptr; reserved = reserved->m_outer)
        if (&reserved->m_netlist == this) {
            reserved->file_waiting();
            return;
        }
}

ROZ_NETLIST::RESERVED_IDS* ROZ_NETLIST::reserved_ids() const
{
    RESERVED_IDS* reserved = t_roz_reserved_ids;
    // Looks at the innermost reservation only. While one for another netlist is on top, creations
    // here take single ids and are filed at once.
    return reserved != nullptr && &reserved->m_netlist == this ? reserved : nullptr;
}

ROZ_NODE* ROZ_NETLIST::create_node(const std::string& name) { return create_node(name, -1); }

ROZ_NODE* ROZ_NETLIST::create_node(std::string name, int atom_id)
{
    std::size_t id = 0;
    RESERVED_IDS* reserved = reserved_ids();
    ROZ_NODE* made = m_nodes.create(id, reserved != nullptr ? &reserved->m_nodes : nullptr);
    made->m_netlist = this;
    made->m_id = static_cast<std::uint32_t>(id);
    made->m_name = std::move(name);
    made->m_atom_id = atom_id;
    // Keeps the layout complete: a node made after a reorder goes to its end.
    if (m_has_layout.load(std::memory_order_acquire)) m_node_layout.push_back(id);
    if (atom_id >= 0) {
        if (reserved != nullptr) {
            // Filed with the writer's other nodes of the atom.
            if (reserved->m_num_waiting == RESERVED_IDS::WAITING) reserved->file_waiting();
            reserved->m_waiting[reserved->m_num_waiting++] = {atom_id, id};
        } else {
            file_atom_nodes(atom_id, &id, 1);
        }
    }
    // Observers are told last, when the node's id, name and atom are already set.
    if (m_callbacks) m_callbacks->notify_node_created(made);
    return made;
}

void ROZ_NETLIST::file_atom_nodes(int atom_id, const std::size_t* ids, std::size_t count)
{
    if (count != 0) m_atom_nodes.append(atom_id, ids, count);
}

void ROZ_NETLIST::reserve_edge_lists(ROZ_NODE* node, std::size_t fanins, std::size_t fanouts)
{
    if (node == nullptr) return;
    // The counts come on top of the edges already there: 3 fan-ins and a request for 2 reserve 5.
    if (fanins != 0) node->m_fanin.reserve(node->m_fanin.size() + fanins);
    if (fanouts != 0) node->m_fanout.reserve(node->m_fanout.size() + fanouts);
}

// Reads both nodes to check their owner, so they must still be alive. Parallel edges are allowed:
// the same pair given twice makes two edges with their own ids.
ROZ_EDGE* ROZ_NETLIST::create_edge(ROZ_NODE* src, ROZ_NODE* dst, const KRB_ATOM_ITERM* iterm, bool for_muv)
{
    if (src == nullptr || dst == nullptr || src->m_netlist != this || dst->m_netlist != this) return nullptr;
    std::size_t id = 0;
    RESERVED_IDS* reserved = reserved_ids();
    ROZ_EDGE* made = m_edges.create(id, reserved != nullptr ? &reserved->m_edges : nullptr);
    made->m_id = static_cast<std::uint32_t>(id);
    made->m_src = src;
    made->m_dst = dst;
    made->m_iterm = iterm;
    made->m_for_muv = for_muv;
    src->m_fanout.push_back(made);
    dst->m_fanin.push_back(made);
    // A later edge to the same terminal takes over the entry, which is why drop_edge compares the
    // pointer before it erases.
    if (iterm != nullptr) m_ic_edges[iterm] = made;
    if (m_callbacks) m_callbacks->notify_edge_created(made);
    return made;
}

// The pointer is matched against the live entries before it is read: an
// edge of another netlist may no longer exist.
bool ROZ_NETLIST::delete_edge(ROZ_EDGE* edge)
{
    std::size_t id = 0;
    if (!m_edges.find(edge, id)) return false;
    drop_edge(edge);
    return true;
}

// Expects a live edge of this netlist: the lambda erases whatever std::find returns, and erasing
// the end iterator is undefined. The remaining edges keep their order.
void ROZ_NETLIST::drop_edge(ROZ_EDGE* edge)
{
    auto drop = [edge](std::vector<ROZ_EDGE*>& list) { list.erase(std::find(list.begin(), list.end(), edge)); };
    drop(edge->m_src->m_fanout);
    drop(edge->m_dst->m_fanin);
    if (edge->m_iterm != nullptr) {
        const auto ic = m_ic_edges.find(edge->m_iterm);
        if (ic != m_ic_edges.end() && ic->second == edge) m_ic_edges.erase(ic);
    }
    m_re_hops->erase_re_hop_for_edge(edge);
    // Freed last, since the steps above still read the edge's ends and terminal and pass its
    // address to the hop manager.
    m_edges.free(edge->m_id);
}

std::vector<ROZ_NODE*> ROZ_NETLIST::get_topological_order(std::vector<ROZ_EDGE*>* loop_edges) const
{
    return walk_in_depth(loop_edges, false);
}

// Keeps its own stack instead of recursing, so a long path can't exhaust the call stack. State is
// indexed by node id, with room for empty slots too. Register-like nodes still appear in the
// result when only combinational edges are followed.
std::vector<ROZ_NODE*> ROZ_NETLIST::walk_in_depth(std::vector<ROZ_EDGE*>* loop_edges, bool combinational_only) const
{
    enum : unsigned char { UNSEEN, OPEN, DONE };
    std::vector<unsigned char> state(m_nodes.size(), UNSEEN);
    std::vector<ROZ_NODE*> finished;
    finished.reserve(m_nodes.size());
    // Each frame: a node and the index of its next fan-out edge to follow.
    std::vector<std::pair<ROZ_NODE*, std::size_t>> stack;
    for (std::size_t id = 0; id < m_nodes.size(); ++id) {
        ROZ_NODE* root = m_nodes.get(id);
        if (!root || state[id] != UNSEEN) continue;
        state[id] = OPEN;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            // These are references into the stack's last frame. The index is advanced before
            // emplace_back, which may move the frames, and neither name may be used after it.
            auto& [node, next] = stack.back();
            if (next == node->m_fanout.size()) {
                state[node->m_id] = DONE;
                finished.push_back(node);
                stack.pop_back();
                continue;
            }
            ROZ_EDGE* edge = node->m_fanout[next++];
            ROZ_NODE* dst = edge->m_dst;
            // A register ends every path into it and starts new ones.
            if (combinational_only && (node->is_register_like() || dst->is_register_like())) continue;
            // An open destination is still on the stack, so this edge closes a cycle; an edge from
            // a node to itself counts too. A destination already done needs nothing more.
            if (state[dst->m_id] == OPEN) {
                if (loop_edges != nullptr) loop_edges->push_back(edge);
            } else if (state[dst->m_id] == UNSEEN) {
                state[dst->m_id] = OPEN;
                stack.emplace_back(dst, 0);
            }
        }
    }
    // A node finishes after everything reached from it, so reversing puts sources first. For A ->
    // B and a separate D, with ids 0, 1 and 2, the finishing order B, A, D becomes D, A, B.
    std::reverse(finished.begin(), finished.end());
    return finished;
}

std::size_t ROZ_NETLIST::remove_scc()
{
    std::vector<ROZ_EDGE*> loop_edges;
    walk_in_depth(&loop_edges, true);
    // Dropped only after the walk, because erasing from a fan-out list would shift the indexes its
    // frames hold. The walk follows an edge at most once, so none is dropped twice. For A -> B ->
    // A, walked from A, only B -> A goes.
    for (ROZ_EDGE* edge : loop_edges) drop_edge(edge);
    return loop_edges.size();
}

std::string ROZ_NETLIST::get_sorted_text() const
{
    std::vector<std::string> lines;
    lines.reserve(m_nodes.size() + m_edges.size());
    for (std::size_t id = 0; id < m_nodes.size(); ++id)
        if (const ROZ_NODE* node = m_nodes.get(id)) lines.push_back("node " + node->m_name);
    for (std::size_t id = 0; id < m_edges.size(); ++id) {
        const ROZ_EDGE* edge = m_edges.get(id);
        if (!edge) continue;
        std::ostringstream line;
        line << "edge " << edge->m_src->m_name << " -> " << edge->m_dst->m_name;
        for (int delay : edge->m_delays) line << ' ' << delay;
        lines.push_back(line.str());
    }
    // Plain text order: edge lines come before node lines, and a delay of 100 sorts before 90.
    // Equal lines are all kept, so parallel edges with the same delays still show as several.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

bool ROZ_NETLIST::dump_to_file(const std::string& path) const
{
    // The whole text is built in memory before any writing starts.
    return fio_write_file_atomically(path, get_sorted_text(), nullptr);
}
