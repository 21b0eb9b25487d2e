// Whole-netlist tree building, hop queries and the text dump of the RE-hop
// manager.
#include "vrl_roz/roz_re_hop_manager.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "kfm_fio/fio_atomic_file.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <cmath>
#include <sys/stat.h>

int ROZ_RE_HOP_MANAGER::create_all_trees(const KRB_ATOM_NETLIST* netlist,
                                         const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks, bool pre_route, bool dem)
{
    // Clearing and setting both marks come before the null check, so a null netlist still leaves
    // an empty manager with the requested marks.
    clear();
    set_pre_route(pre_route);
    set_dem(dem);
    if (netlist == nullptr) return 0;
    // Built once for the whole walk, because its constructor indexes the roots of the networks;
    // each create_re_tree call below is handed the same index.
    const ROZ_RE_NETWORK_ATOM_MANAGER atom_networks(netlist, networks, pre_route, dem);
    int made = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            // A terminal without routing answers -1 and is not counted.
            if (create_re_tree(oterm, atom_networks) >= 0) ++made;
        }
    }
    return made;
}

std::vector<int> ROZ_RE_HOP_MANAGER::get_subtree_hops(int hop) const
{
    std::vector<int> hops;
    if (get_hop(hop).m_deleted) return hops;
    std::vector<int> pending{hop};
    // An explicit stack replaces recursion, so a long chain of hops cannot exhaust the call stack.
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        hops.push_back(at);
        std::vector<int> children;
        for (int child = get_hop(at).m_first_child; child >= 0; child = get_hop(child).m_next_sibling) {
            // Skipping a deleted child drops everything below it too, since its own children are
            // then never pushed.
            if (!get_hop(child).m_deleted) children.push_back(child);
        }
        // Pushed in reverse so that the first child is popped first: children 4 and 7 go on as 7,
        // 4, and hop 4 with its whole subtree comes out before 7.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return hops;
}

namespace {

// Follows the terminal and its atom, so both must still exist when the dump runs.
std::string terminal_text(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return "(none)";
    const KRB_ATOM_NODE* atom = oterm->get_node();
    return (atom != nullptr ? atom->get_string_hpath() : std::string()) + " port " +
           std::to_string(static_cast<int>(oterm->get_port_type())) + "[" +
           std::to_string(oterm->get_literal_index()) + "]";
}

std::string terminal_text(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return "";
    const KRB_ATOM_NODE* atom = iterm->get_node();
    return (atom != nullptr ? atom->get_string_hpath() : std::string()) + " port " +
           std::to_string(static_cast<int>(iterm->get_port_type())) + "[" +
           std::to_string(iterm->get_literal_index()) + "]";
}

} // namespace

bool ROZ_RE_HOP_MANAGER::dump(const std::string& path, const ROZ_RE_HOP_DELAYS& delays, int corner) const
{
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it. For a path that does not exist
    // yet the call fails and the dump goes on.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
    FIO_ATOMIC_FILE file(path);
    if (!file.open()) return false;
    std::ostream& out = file.stream();
    out << "RE hops of corner " << corner << ": " << m_num_live << " live of " << m_hops.size() << "\n";
    for (const KRB_ATOM_OTERM* oterm : m_oterm_order) {
        for (int root : get_re_hops_for_oterm(oterm)) {
            out << "tree " << terminal_text(oterm) << "\n";
            for (int hop : get_subtree_hops(root)) {
                int depth = 0;
                // A root has depth 0 and is indented by one space, its children by two.
                for (int up = get_hop(hop).m_parent; up >= 0; up = get_hop(up).m_parent) ++depth;
                out << std::string(static_cast<std::size_t>(depth + 1), ' ') << "hop " << hop << " gid "
                    << get_hop(hop).m_gid;
                if (const KRB_ATOM_ITERM* iterm = get_hop(hop).m_iterm) out << " -> " << terminal_text(iterm);
                if (static_cast<std::size_t>(hop) < delays.size()) {
                    const ROZ_RE_HOP& sum = delays.get_path_sum(hop);
                    // Delays are held in seconds: 2.5e-10 prints as 250, and lround takes halves
                    // away from zero.
                    for (float d : sum.m_delays) out << ' ' << std::lround(static_cast<double>(d) * 1e12);
                }
                out << "\n";
            }
        }
    }
    return file.commit();
}
