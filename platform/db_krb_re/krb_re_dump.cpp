/*
 * Renders forests as text, one node per line indented by depth, and writes the result through an
 * atomic file. Both entry points build the complete string before write_file opens anything, and
 * report its success as their own.
 */
#include "db_krb_re/krb_re_dump.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_fio/fio_atomic_file.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool write_file(const std::string& path, const std::string& text)
{
    // The && chain stops at the first failure, so commit is reached only after the whole text was
    // written.
    FIO_ATOMIC_FILE file(path);
    return file.open() && file.write(text) && file.commit();
}

// Pre-order lines of a forest, without recursion.
template <typename DATA, typename LINE>
void pre_order(const FOM::FOREST<DATA, int>& forest, std::string& out, LINE line)
{
    std::vector<std::pair<int, int>> pending; // (node, depth), next on top
    // Roots, like children below, are pushed last to first so that the first sibling is popped and
    // printed first.
    for (int root = forest.last_root(); root != FOM::INVALID_ID; root = forest.prev_sibling(root))
        pending.emplace_back(root, 0);
    while (!pending.empty()) {
        // Taken by value, since pop_back destroys the entry.
        auto [node, depth] = pending.back();
        pending.pop_back();
        out.append(std::size_t(depth) * 2, ' ');
        out += line(forest.data(node));
        out += '\n';
        for (int child = forest.last_child(node); child != FOM::INVALID_ID; child = forest.prev_sibling(child))
            pending.emplace_back(child, depth + 1);
    }
}

} // namespace

bool krb_re_dump_networks(const FOM::FOREST<int, int>* crf, const FOM::FOREST<int, int>* blc,
                          const FOM::FOREST<int, int>* fcd, const std::string& pattern)
{
    bool ok = true;
    const std::pair<const char*, const FOM::FOREST<int, int>*> networks[] = {{"crf", crf}, {"blc", blc}, {"fcd", fcd}};
    for (const auto& [name, forest] : networks) {
        std::string path = pattern;
        const std::size_t at = path.find("%s");
        // Only the first %s is replaced: "net_%s.txt" gives net_crf.txt, net_blc.txt and
        // net_fcd.txt.
        if (at != std::string::npos) path.replace(at, 2, name);
        std::string text;
        // Keeps a null network distinguishable from an empty forest, which yields an empty file.
        if (forest == nullptr) text = "(none)\n";
        else pre_order(*forest, text, [](int id) { return std::to_string(id); });
        // write_file stands left of && so that one failure doesn't skip the remaining networks,
        // while ok still stays false.
        ok = write_file(path, text) && ok;
    }
    return ok;
}

bool krb_re_dump_stitched_network(const KRB_RE_STITCHED_NETWORK* network, const std::string& path,
                                  const KRB_ATOM_NETLIST* netlist)
{
    std::unordered_map<int, const KRB_ATOM_NODE*> atoms;
    // Without a netlist the map stays empty and atom_name falls back to printing the numeric id.
    if (netlist != nullptr)
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) atoms.emplace(atom->get_id(), atom);
    auto atom_name = [&](int id) {
        auto it = atoms.find(id);
        return it != atoms.end() ? it->second->get_string_hpath() : std::to_string(id);
    };
    std::string text;
    // A null network leaves the text empty, but the file is still written.
    if (network != nullptr)
        pre_order(*network, text, [&](const KRB_RE_STITCHED_NETWORK_NODE& n) {
            if (n.is_routing_element()) return "RE " + std::to_string(n.low());
            if (n.is_atom_output_port())
                return "OUT " + atom_name(n.get_atom_id()) + " type " + std::to_string(n.get_output_port_type()) +
                       " index " + std::to_string(n.get_port_index());
            if (n.is_atom_input_port())
                return "IN " + atom_name(n.get_atom_id()) + " type " + std::to_string(n.get_input_port_type()) +
                       " index " + std::to_string(n.get_port_index());
            return std::string("?");
        });
    return write_file(path, text);
}
