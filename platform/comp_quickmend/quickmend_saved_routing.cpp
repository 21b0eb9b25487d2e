/*
 * Turns a routing into plain trees that can be stored as JSON, and turns such trees back into a
 * routing for a netlist. Nodes are kept as route-graph ids with the position of their parent, and
 * terminals name their atom by its hierarchical path. of() takes the trees from a live routing,
 * write() and read() move them to and from text, and rebuild() matches them against a netlist and
 * leaves out trees whose ends no longer fit. All of them depend on one order: a tree's root comes
 * first and every other node follows its parent.
 */
#include "comp_quickmend/quickmend_saved_routing.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "h/json/json_lined_value.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_project.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

using VALUE = json::LinedValue;

// What one file may hold: far beyond any device's routing, short of what
// would exhaust the memory.
constexpr std::size_t MAX_NODES = 50'000'000;

// Thrown by bad() anywhere in the checks and caught in read(), which turns it into the same "line
// N: ..." message as a syntax error.
struct BAD_CONTENT {
    int line;
    std::string what;
};

[[noreturn]] void bad(const VALUE& v, const std::string& what) { throw BAD_CONTENT{v.line, what}; }

// Both bounds are inclusive. The callers cast the result to narrower types, so the bounds they
// pass must fit those types.
std::int64_t integer_in(const VALUE& v, std::int64_t low, std::int64_t high, const char* what)
{
    if (!v.is_integer() || v.integer < low || v.integer > high)
        bad(v, std::string(what) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return v.integer;
}

const VALUE& array_member(const VALUE& v, const char* key)
{
    // A missing key and a value of the wrong type give the same message, placed at the line of the
    // enclosing object.
    const VALUE* member = v.find(key);
    if (member == nullptr || !member->is_array()) bad(v, std::string("\"") + key + "\" must be an array");
    return *member;
}

} // namespace

std::string QUICKMEND_SAVED_ROUTING::path() { return gen_get_db_dir_path_string() + "veltrim.qmroute"; }

QUICKMEND_SAVED_ROUTING QUICKMEND_SAVED_ROUTING::of(const KRB_RE_ROUTING& routing, const KRB_ATOM_NETLIST& netlist)
{
    std::unordered_map<int, const KRB_ATOM_NODE*> by_id;
    for (const KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr) by_id.emplace(atom->get_id(), atom);
    QUICKMEND_SAVED_ROUTING saved;
    for (const KRB_RE_ROUTING_NODE& root : routing.get_roots()) {
        TREE& tree = saved.trees.emplace_back();
        // Pre-order: each node after its parent.
        std::vector<std::pair<KRB_RE_ROUTING_NODE, int>> stack{{root, -1}};
        while (!stack.empty()) {
            const auto [node, parent] = stack.back();
            stack.pop_back();
            // The node's position is taken before it is added, and its children carry it as their
            // parent. A root with children A and B, where A has a child C, is stored as root (-1),
            // A (0), C (1), B (0).
            const int index = static_cast<int>(tree.nodes.size());
            tree.nodes.push_back({parent, node.get_route_graph_id()});
            for (const KRB_RE_TERM_REF& term : routing.get_terms(node)) {
                const auto atom = by_id.find(term.atom_id);
                // A terminal whose atom is not in the netlist has no path to be saved under, so it
                // is left out while its node stays.
                if (atom == by_id.end()) continue;
                tree.terms.push_back({index, atom->second->get_string_hpath(), term.port_type, term.index, term.is_output});
            }
            const std::vector<KRB_RE_ROUTING_NODE> children = routing.get_children(node);
            // Pushed in reverse because the stack hands out the last entry first; the children are
            // then visited in their own order.
            for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, index);
        }
    }
    return saved;
}

bool QUICKMEND_SAVED_ROUTING::write(const std::string& path, std::string* error) const
{
    nlohmann::ordered_json routes = nlohmann::ordered_json::array();
    for (const TREE& tree : trees) {
        nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
        for (const NODE& node : tree.nodes) nodes.push_back({node.parent, node.route_graph_id});
        nlohmann::ordered_json terms = nlohmann::ordered_json::array();
        for (const TERM& term : tree.terms)
            terms.push_back({term.node, term.atom, term.port_type, term.index, term.output ? "out" : "in"});
        // The library makes an object of this list because each inner pair begins with a string;
        // the number pairs pushed for the nodes become arrays.
        routes.push_back({{"nodes", std::move(nodes)}, {"terms", std::move(terms)}});
    }
    const nlohmann::ordered_json root = {{"routes", std::move(routes)}};
    // The replace handler puts a substitute character where a name holds invalid UTF-8; the
    // default handler would throw.
    const std::string text = root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return fio_write_file_atomically(path, text, error);
}

// Replaces whatever trees the object held. On success every tree satisfies what rebuild() depends
// on; on failure the trees are empty and the error, if wanted, names the line.
bool QUICKMEND_SAVED_ROUTING::read(std::istream& in, std::string* error)
{
    trees.clear();
    try {
        const VALUE root = json::LinedReader::read(in);
        if (!root.is_object()) bad(root, "the file must hold an object");
        std::size_t total = 0;
        for (const VALUE& route : array_member(root, "routes").elements) {
            if (!route.is_object()) bad(route, "a route must be an object");
            TREE& tree = trees.emplace_back();
            for (const VALUE& node : array_member(route, "nodes").elements) {
                if (!node.is_array() || node.elements.size() != 2) bad(node, "a node must be [parent, route-graph id]");
                // The total runs over all routes, so many small routes cannot add up past the
                // limit; the check comes before the node is stored.
                if (++total > MAX_NODES) bad(node, "the file holds more than " + std::to_string(MAX_NODES) + " nodes");
                const int index = static_cast<int>(tree.nodes.size());
                // The first node must give -1 and a later one an earlier position: node 3 may name
                // 0, 1 or 2. That rules out cycles and second roots, and lets rebuild() index the
                // parent directly.
                const int parent =
                    static_cast<int>(integer_in(node.elements[0], index == 0 ? -1 : 0, index == 0 ? -1 : index - 1,
                                                "a node's parent (-1 for the first node, else an earlier node)"));
                const int id = static_cast<int>(integer_in(node.elements[1], 0, INT32_MAX, "a route-graph id"));
                tree.nodes.push_back({parent, id});
            }
            // rebuild() takes the first node of each tree without asking whether there is one.
            if (tree.nodes.empty()) bad(route, "a route needs a node");
            for (const VALUE& term : array_member(route, "terms").elements) {
                // The size is tested first, so that elements 1 and 4 exist when they are looked
                // at.
                if (!term.is_array() || term.elements.size() != 5 || !term.elements[1].is_string() ||
                    !term.elements[4].is_string() || (term.elements[4].text != "out" && term.elements[4].text != "in"))
                    bad(term, "a terminal must be [node, \"atom name\", port type, index, \"out\" or \"in\"]");
                TERM t;
                // The nodes were read before the terminals, so the upper bound is known here: with
                // three nodes, 0 to 2 are accepted.
                t.node = static_cast<int>(
                    integer_in(term.elements[0], 0, static_cast<std::int64_t>(tree.nodes.size()) - 1, "a terminal's node"));
                t.atom = term.elements[1].text;
                t.port_type = static_cast<int>(integer_in(term.elements[2], 0, INT32_MAX, "a port type"));
                t.index = static_cast<std::uint32_t>(integer_in(term.elements[3], 0, UINT32_MAX, "a terminal's index"));
                t.output = term.elements[4].text == "out";
                tree.terms.push_back(std::move(t));
            }
        }
    } catch (const json::LineError& e) {
        trees.clear();
        if (error != nullptr) *error = "line " + std::to_string(e.line()) + ": " + e.what();
        return false;
    } catch (const BAD_CONTENT& e) {
        // Trees read before the bad value are dropped too, so a caller never sees half a file.
        trees.clear();
        if (error != nullptr) *error = "line " + std::to_string(e.line) + ": " + e.what;
        return false;
    }
    return true;
}

std::unique_ptr<KRB_RE_ROUTING> QUICKMEND_SAVED_ROUTING::rebuild(KRB_ATOM_NETLIST* netlist, int* dropped) const
{
    auto routing = std::make_unique<KRB_RE_ROUTING>();
    int left_out = 0;
    std::unordered_map<std::string, KRB_ATOM_NODE*> by_name;
    if (netlist != nullptr)
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom != nullptr) by_name.emplace(atom->get_string_hpath(), atom);
    auto atom_named = [&](const std::string& name) -> KRB_ATOM_NODE* {
        const auto found = by_name.find(name);
        return found != by_name.end() ? found->second : nullptr;
    };
    std::unordered_set<int> roots;
    {
        // The inner block ends the modifier's life before the routing is returned.
        KRB_RE_ROUTING_MODIFIER modifier(routing.get(), "quickmend_previous_routing");
        for (const TREE& tree : trees) {
            // The ends: one driver, and sinks it still feeds.
            const KRB_ATOM_OTERM* driver = nullptr;
            bool matches = true;
            std::vector<KRB_RE_TERM_REF> refs;
            for (const TERM& term : tree.terms) {
                if (!term.output) continue;
                const KRB_ATOM_NODE* atom = atom_named(term.atom);
                const KRB_ATOM_OTERM* oterm =
                    atom != nullptr ? atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(term.port_type), term.index)
                                    : nullptr;
                // Several output terminals are accepted only if they all resolve to the same one.
                // Once matches is false nothing sets it back, so a null driver left by a failed
                // lookup does no harm.
                if (oterm == nullptr || (driver != nullptr && driver != oterm)) matches = false;
                driver = oterm;
            }
            // A tree per root element: a second one leaving by the same
            // element is no route of its own.
            matches = matches && driver != nullptr && roots.insert(tree.nodes.front().route_graph_id).second;
            for (std::size_t i = 0; i < tree.terms.size() && matches; ++i) {
                const TERM& term = tree.terms[i];
                const KRB_ATOM_NODE* atom = atom_named(term.atom);
                if (term.output) {
                    // Every output terminal was resolved to this one driver above, so no second
                    // lookup is needed.
                    refs.push_back(KRB_RE_TERM_REF::of(*driver));
                    continue;
                }
                // A sink has to exist and still be fed by the tree's driver; if the netlist now
                // connects it to another source, the whole tree is left out.
                const KRB_ATOM_ITERM* iterm =
                    atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(term.port_type), term.index)
                                    : nullptr;
                if (iterm == nullptr || iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != driver) matches = false;
                else refs.push_back(KRB_RE_TERM_REF::of(*iterm));
            }
            // Nothing of this tree has reached the routing yet, so skipping it here leaves no
            // partial route behind.
            if (!matches) {
                ++left_out;
                continue;
            }
            // Runs parallel to tree.nodes; since a parent always comes earlier, its new node is
            // already here when a child asks for it.
            std::vector<KRB_RE_ROUTING_NODE> made;
            made.reserve(tree.nodes.size());
            for (const NODE& node : tree.nodes)
                made.push_back(node.parent < 0 ? modifier.append_root(node.route_graph_id)
                                               : modifier.append_child(made[std::size_t(node.parent)], node.route_graph_id));
            // A tree that gets this far added exactly one reference for each terminal, so refs[i]
            // belongs to terms[i].
            for (std::size_t i = 0; i < tree.terms.size(); ++i) modifier.attach_term(made[std::size_t(tree.terms[i].node)], refs[i]);
        }
    }
    if (dropped != nullptr) *dropped = left_out;
    return routing;
}
