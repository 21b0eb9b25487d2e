// The timing netlist's atom nodes, routing-element hops, interconnect
// delays, callbacks and dumps.
#include "vrl_roz/roz_netlist.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <cmath>

namespace {

// The product is taken in double and rounded to the nearest integer, so a float holding slightly
// less than 150 ps still gives 150 where a plain cast would cut it to 149.
int seconds_to_ps(float seconds)
{
    return static_cast<int>(std::llround(static_cast<double>(seconds) * 1e12));
}

} // namespace

// The first INLINE_CORNERS corners live in the edge itself, later ones in m_more with the index
// shifted down. Nothing is grown here: for a later corner, m_more and its entry must already
// exist, which the getter checks and the setter arranges before calling.
std::array<int, 4>& ROZ_EDGE::four_slot(std::size_t corner)
{
    return corner < INLINE_CORNERS ? m_inline_four[corner] : m_more->m_four[corner - INLINE_CORNERS];
}

const std::array<int, 4>& ROZ_EDGE::four_slot(std::size_t corner) const
{
    return corner < INLINE_CORNERS ? m_inline_four[corner] : m_more->m_four[corner - INLINE_CORNERS];
}

void ROZ_EDGE::get_4_delays_for_corner(int corner, int delays[4]) const
{
    // A corner without values yields four zeros, so the output array is filled on both paths.
    if (!has_4_delays_for_corner(corner)) {
        std::fill(delays, delays + 4, 0);
        return;
    }
    const std::array<int, 4>& four = four_slot(static_cast<std::size_t>(corner));
    std::copy(four.begin(), four.end(), delays);
}

void ROZ_EDGE::set_4_delays_for_corner(int corner, const int delays[4])
{
    // A negative corner is ignored without a report.
    if (corner < 0) return;
    const auto c = static_cast<std::size_t>(corner);
    // m_four_corners is one past the highest corner set so far and never shrinks here. If
    // INLINE_CORNERS were 2, setting corner 4 on a fresh edge would size m_four to 3 and make the
    // count 5.
    if (c >= m_four_corners) {
        // The corners between take zeros (the inline ones hold zeros until set).
        if (c >= INLINE_CORNERS) m_more.make().m_four.resize(c + 1 - INLINE_CORNERS, std::array<int, 4>{0, 0, 0, 0});
        m_four_corners = static_cast<std::uint32_t>(c + 1);
    }
    std::array<int, 4>& four = four_slot(c);
    std::copy(delays, delays + 4, four.begin());
}

bool ROZ_NETLIST::delete_node(ROZ_NODE* node)
{
    std::size_t id = 0;
    // The lookup proves that the node belongs to this netlist before anything is torn down; an
    // unknown node changes nothing.
    if (!m_nodes.find(node, id)) return false;
    drop_node(node);
    return true;
}

// Edges go first, while the node they refer to still exists. Both loops rely on drop_edge taking
// the edge out of this node's lists; otherwise they would not end.
void ROZ_NETLIST::drop_node(ROZ_NODE* node)
{
    while (!node->m_fanout.empty()) drop_edge(node->m_fanout.back());
    while (!node->m_fanin.empty()) drop_edge(node->m_fanin.back());
    m_nodes.free(node->m_id);
}

void ROZ_NETLIST::delete_all_re_hops()
{
    m_re_hops->clear();
    // Emptied in place: whoever holds a corner's table keeps a valid one.
    for (ROZ_RE_HOP_DELAYS& delays : m_re_hop_delays) delays = ROZ_RE_HOP_DELAYS();
}

ROZ_RE_HOP_DELAYS& ROZ_NETLIST::get_re_hop_delays(int corner)
{
    if (corner < 0) MSG_INTERNAL_ERROR::report("corner >= 0", "ROZ", "platform/vrl_roz/roz_netlist", __LINE__);
    if (static_cast<std::size_t>(corner) >= m_re_hop_delays.size())
        m_re_hop_delays.resize(static_cast<std::size_t>(corner) + 1);
    ROZ_RE_HOP_DELAYS& delays = m_re_hop_delays[static_cast<std::size_t>(corner)];
    // Sized on every request, because hops may have been created since the table was last used.
    // Values already stored for existing hops are kept.
    delays.resize(m_re_hops->get_num_hops());
    return delays;
}

bool ROZ_NETLIST::delete_re_tree(KRB_ATOM_OTERM* oterm) { return m_re_hops->delete_re_tree(oterm); }

ROZ_EDGE* ROZ_NETLIST::get_ic_edge_to_iterm(const KRB_ATOM_ITERM* iterm) const
{
    const auto found = m_ic_edges.find(iterm);
    return found == m_ic_edges.end() ? nullptr : found->second;
}

// Returns false only for a null edge or input. An input that no hop reaches returns true with
// `hop` at -1 and leaves the edge as it was. The path sums must be filled beforehand, by
// compute_partial_sums or set_path_sum, since a fresh slot reads as zero delay.
bool ROZ_NETLIST::set_ic_delay_from_re_hops(ROZ_EDGE* edge, const KRB_ATOM_ITERM* iterm, unsigned unateness, int& hop,
                                            int corner)
{
    hop = -1;
    if (edge == nullptr || iterm == nullptr) return false;
    hop = m_re_hops->get_hop_for_iterm(iterm);
    if (hop < 0) return true;
    ROZ_RE_HOP_DELAYS& delays = get_re_hop_delays(corner);
    const ROZ_RE_HOP& path = delays.get_path_sum(hop);
    int ps[4];
    for (int i = 0; i < 4; ++i) ps[i] = seconds_to_ps(path.m_delays[i]);
    // Codes above ROZ_NON_UNATE are taken as non-unate, so the cast stays within the enumeration.
    const ROZ_UNATENESS sense = unateness <= unsigned(ROZ_NON_UNATE) ? ROZ_UNATENESS(unateness) : ROZ_NON_UNATE;
    // Slots run max rise, max fall, min rise, min fall, so an inverting edge exchanges its values
    // within each pair: {100, 120, 80, 90} becomes {120, 100, 90, 80}.
    if (sense == ROZ_NEG_UNATE) {
        std::swap(ps[0], ps[1]);
        std::swap(ps[2], ps[3]);
    }
    edge->set_unateness(sense);
    edge->set_4_delays_for_corner(corner, ps);
    // The edge also holds four delays without a corner, which follow the netlist's current
    // internal corner and must change along with it.
    if (corner == m_corners.get_current_internal_corner()) edge->set_4_delays(ps);
    return true;
}

ROZ_CALLBACK_MGR* ROZ_NETLIST::create_callback_mgr()
{
    // Created on the first call and owned by the netlist; later calls return the same object.
    if (!m_callbacks) m_callbacks = std::make_unique<ROZ_CALLBACK_MGR>();
    return m_callbacks.get();
}

bool ROZ_NETLIST::dump_netlist(const std::string& path, int corner, int /*flags*/) const
{
    FIO_ATOMIC_FILE file(path);
    if (!file.open()) return false;
    std::ostream& out = file.stream();
    out << get_sorted_text();
    out << "corner " << corner << '\n';
    for (std::size_t id = 0; id < m_edges.size(); ++id) {
        const ROZ_EDGE* edge = m_edges.get(id);
        // Ids can have gaps, and only edges that carry an input terminal are printed as
        // interconnect.
        if (!edge || edge->m_iterm == nullptr) continue;
        int ps[4];
        edge->get_4_delays_for_corner(corner, ps);
        out << "ic " << edge->m_src->m_name << " -> " << edge->m_dst->m_name;
        for (int d : ps) out << ' ' << d;
        out << '\n';
    }
    // A corner without a table is not given one here, unlike in get_re_hop_delays; its hops are
    // then listed without delays.
    const ROZ_RE_HOP_DELAYS* delays =
        corner >= 0 && static_cast<std::size_t>(corner) < m_re_hop_delays.size()
            ? &m_re_hop_delays[static_cast<std::size_t>(corner)]
            : nullptr;
    for (std::size_t h = 0; h < m_re_hops->get_num_hops(); ++h) {
        const ROZ_RE_HOP_INFO& info = m_re_hops->get_hop(static_cast<int>(h));
        if (info.m_deleted) continue;
        out << "hop " << h << " gid " << info.m_gid << " parent " << info.m_parent;
        // The table can be shorter than the hop list when hops were added after it was last sized.
        if (delays != nullptr && h < delays->size()) {
            const ROZ_RE_HOP& path = delays->get_path_sum(static_cast<int>(h));
            for (float d : path.m_delays) out << ' ' << seconds_to_ps(d);
            out << " u" << int(delays->get_path_unateness(static_cast<int>(h)));
        }
        out << '\n';
    }
    return file.commit();
}

std::string ROZ_NETLIST::dump_sequential_netlist(const std::string& name, int corner, int flags)
{
    // The counter keeps dumps of the same name apart: at 3, "top" gives top_3.roz_netlist, and the
    // next call uses 4.
    const std::string path = name + "_" + std::to_string(m_sequential_dumps++) + ".roz_netlist";
    dump_netlist(path, corner, flags);
    return path;
}
