/*
 * Marks first and copies afterwards. Each atom input port of the stitched network is matched
 * against the wanted terminals by atom id, port type and literal index, and the ancestors of a
 * chosen port are marked up to its root. The marked nodes are then walked from the top, and only
 * the routing elements among them are copied to the CRF output.
 */
#include "db_krb_re/krb_re_network_filter.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_internal_error.h"

#include <tuple>
#include <vector>

namespace {

constexpr const char* KRB_RE_NETWORK_FILTER_SOURCE = "db_krb_re/krb_re_network_filter";
using KEY = std::tuple<int, int, unsigned>; // atom id, input port type, literal index

} // namespace

unsigned KRB_RE_NETWORK_FILTER::filter_by_connection(const KRB_RE_STITCHED_NETWORK& stitched,
                                                     const std::set<KRB_ATOM_ITERM*>& connections, NETWORK* blc,
                                                     NETWORK* fcd, NETWORK* crf, bool invert, const char* name,
                                                     bool verbose)
{
    if (blc == nullptr || fcd == nullptr || crf == nullptr)
        MSG_INTERNAL_ERROR::report("blc != NULL && fcd != NULL && crf != NULL", "KRB", KRB_RE_NETWORK_FILTER_SOURCE, __LINE__);
    blc->clear();
    fcd->clear();
    crf->clear();
    std::set<KEY> wanted;
    for (const KRB_ATOM_ITERM* iterm : connections)
        if (iterm != nullptr)
            wanted.emplace(iterm->get_node()->get_id(), static_cast<int>(iterm->get_port_type()),
                           iterm->get_literal_index());

    constexpr int NONE = KRB_RE_STITCHED_NETWORK::NONE;
    // Sized by node ids rather than by live nodes, because the ids index it directly.
    std::vector<char> keep(stitched.num_node_ids(), 0);
    unsigned kept = 0;
    for (int id : stitched) {
        const KRB_RE_STITCHED_NETWORK_NODE& data = stitched.data(id);
        if (!data.is_atom_input_port()) continue;
        const bool listed =
            wanted.count(KEY(data.get_atom_id(), data.get_input_port_type(), data.get_port_index())) != 0;
        // Skips a port that is unlisted in a normal call or listed in an inverted one; in both
        // cases the two flags are equal.
        if (listed == invert) continue;
        ++kept;
        if (verbose)
            msg_local_debug("KRB", 1, "%s: keeps the connection to atom %d port %d[%u]", name ? name : "",
                            data.get_atom_id(), data.get_input_port_type(), data.get_port_index());
        // The climb can stop at a marked ancestor, since everything above it was marked along with
        // it. It starts at the parent, so a port is not marked by its own match.
        for (int up = stitched.parent(id); up != NONE && !keep[std::size_t(up)]; up = stitched.parent(up))
            keep[std::size_t(up)] = 1;
    }

    // Copies the kept routing elements of each tree, in root and sibling
    // order, without recursion: a kept element goes below its nearest kept
    // element ancestor, or becomes a root.
    for (int root = stitched.first_root(); root != NONE; root = stitched.next_sibling(root)) {
        if (!keep[std::size_t(root)]) continue;
        std::vector<std::pair<int, int>> stack{{root, NONE}}; // node, copy of its nearest kept element
        while (!stack.empty()) {
            auto [id, above] = stack.back();
            stack.pop_back();
            const KRB_RE_STITCHED_NETWORK_NODE& data = stitched.data(id);
            // A marked node that is no routing element hands on the copy it was given. With a port
            // above element 5 and element 5 above element 7, the port adds nothing, 5 becomes a
            // root and 7 its child.
            int here = above;
            if (data.is_routing_element()) {
                const int element = static_cast<int>(data.low());
                here = above == NONE ? crf->append_root(element) : crf->append_child(above, element);
            }
            std::vector<int> children;
            for (int c = stitched.first_child(id); c != NONE; c = stitched.next_sibling(c))
                if (keep[std::size_t(c)]) children.push_back(c);
            // Pushed in reverse so that the first child is popped first and the copy keeps the
            // sibling order.
            for (auto c = children.rbegin(); c != children.rend(); ++c) stack.emplace_back(*c, here);
        }
    }
    return kept;
}
