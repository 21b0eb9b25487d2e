/*
 * Turns a stitched network into indented text for debugging and counts the trees of a
 * routing-element network. The dump first maps atom ids to nodes, then walks the trees root by
 * root, depth first, printing each node by its kind. The text is gathered in memory and handed to
 * the file writer in one go at the end, so a null network returns before the path is touched.
 */
#include "db_krb_re/krb_re_stitched_network_dump.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_fio/fio_atomic_file.h"

#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Roots are chained as siblings, so stepping from the first root through its siblings meets each
// tree once; an empty forest gives 0.
template <typename FOREST>
int count_trees(const FOREST& forest)
{
    int trees = 0;
    for (auto id = forest.first_root(); id != FOREST::NONE; id = forest.next_sibling(id)) ++trees;
    return trees;
}

} // namespace

int krb_re_count_live_trees(const FOM::FOREST<int, int>* network) { return network != nullptr ? count_trees(*network) : 0; }

bool krb_re_dump_stitched_network(const KRB_RE_STITCHED_NETWORK* network, const KRB_ATOM_NETLIST* netlist,
                                  const std::string& path, std::string* error)
{
    if (network == nullptr) {
        if (error != nullptr) *error = "no stitched network";
        return false;
    }
    // Nodes carry only atom ids, so names need this map. With a null netlist it stays empty and
    // atom 7 prints as "#7".
    std::unordered_map<int, const KRB_ATOM_NODE*> atoms;
    if (netlist != nullptr)
        for (const KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.emplace(node->get_id(), node);
    auto atom_text = [&](int id) {
        auto it = atoms.find(id);
        return it != atoms.end() ? it->second->get_string_hpath() : "#" + std::to_string(id);
    };
    using ID = int;
    std::ostringstream out;
    int tree = 0;
    for (ID root = network->first_root(); root != KRB_RE_STITCHED_NETWORK::NONE; root = network->next_sibling(root)) {
        out << "tree " << tree++ << "\n";
        // An explicit stack replaces recursion, so a long routing chain cannot exhaust the call
        // stack. Depth starts at 1: the root is indented by 2 spaces and its children by 4, under
        // the unindented tree line.
        std::vector<std::pair<ID, int>> pending{{root, 1}};
        while (!pending.empty()) {
            const auto [id, depth] = pending.back();
            pending.pop_back();
            const KRB_RE_STITCHED_NETWORK_NODE& node = network->data(id);
            out << std::string(std::size_t(depth) * 2, ' ');
            if (node.is_routing_element())
                out << "re " << node.low() << "\n";
            else if (node.is_atom_output_port())
                out << "out " << atom_text(node.get_atom_id()) << " " << node.get_output_port_type() << "["
                    << node.get_port_index() << "]\n";
            else if (node.is_atom_input_port())
                out << "in " << atom_text(node.get_atom_id()) << " " << node.get_input_port_type() << "["
                    << node.get_port_index() << "]\n";
            else
                out << "? " << node.key << "\n";
            // Children pushed last-first so that they come out in order.
            std::vector<ID> children;
            for (ID c = network->first_child(id); c != KRB_RE_STITCHED_NETWORK::NONE; c = network->next_sibling(c))
                children.push_back(c);
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
        }
    }
    return fio_write_file_atomically(path, out.str(), error);
}
