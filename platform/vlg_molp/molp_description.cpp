/*
 * Turns a part's JSON description into a MOLP_DESCRIPTION and refuses a document that breaks its
 * rules, pointing doc.fail at the offending member. MOLP_DESCRIPTION::read drives the work: the
 * read_ helpers convert entries and check them, while the check_ functions test references across
 * entries once the sections involved are complete. The order of sections matters, because columns,
 * banks and late entries look up block types already stored, tile positions need the grid size,
 * and late connections need the late ports.
 */
#include "vlg_molp/molp_description.h"

#include "vlg_dev/dev_json_document.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include "h/veltrim_source_dir.h"

namespace {

using pointer = nlohmann::json::json_pointer;

constexpr long long MAX_ELEMENT = 0xFFFF;
constexpr long long MAX_GRID = 30000; // coordinates are 16-bit signed

// An absent graph and an empty string both give the caller's fallback, which is BLC for ports and
// FCD for wires. The function relies on fail leaving by exception, as no value is returned after
// the last line.
int read_graph(const DEV_JSON_DOCUMENT& doc, const pointer& at, int fallback)
{
    const std::string text = doc.get_string(at, "graph", "");
    if (text.empty()) return fallback;
    if (text == "BLC") return MOLP_GRAPH_BLC;
    if (text == "CRF") return MOLP_GRAPH_CRF;
    if (text == "FCD") return MOLP_GRAPH_FCD;
    doc.fail(at / "graph", "\"" + text + "\" is not one of BLC, CRF, FCD");
}

// Callers test has_member first where an element is optional. An absent route_element is then
// stored as 0, which the later checks read as "no routing element".
MOLP_ELEMENT read_element(const DEV_JSON_DOCUMENT& doc, const pointer& at, const char* name)
{
    return static_cast<MOLP_ELEMENT>(doc.get_int(at, name, MOLP_MAX_LEVEL, MAX_ELEMENT));
}

// Reads a port of an implementation. Only checks that need nothing but the port itself are made
// here; name clashes are left to read_implementation and clashes with wire kinds to check_routing.
MOLP_DESC_PORT read_port(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"name", "type", "port_type", "width", "route_element", "graph", "rpi", "icd"});
    MOLP_DESC_PORT port;
    port.name = doc.get_string(at, "name");
    if (port.name.empty()) doc.fail(at / "name", "a port needs a name");
    const std::string type = doc.get_string(at, "type");
    if (type == "input") port.type = MOLP_PORT_INPUT;
    else if (type == "output") port.type = MOLP_PORT_OUTPUT;
    else doc.fail(at / "type", "\"" + type + "\" is not one of input, output");
    port.port_type = static_cast<int>(doc.get_int(at, "port_type", 0, 1000000));
    port.width = static_cast<int>(doc.get_int(at, "width", 1, 4096, 1));
    port.route_element = doc.has_member(at, "route_element") ? read_element(doc, at, "route_element") : 0;
    port.graph = read_graph(doc, at, MOLP_GRAPH_BLC);
    port.rpi = doc.get_bool(at, "rpi", false);
    // Both rpi and icd describe a port through its routing element, so either one on a port
    // without such an element is refused.
    if (port.rpi && port.route_element == 0) doc.fail(at / "rpi", "a route-programming port needs a routing element");
    if (doc.has_member(at, "icd")) {
        const auto& names = doc.get_array(at, "icd");
        // Fewer names than bits are accepted, more are not: a port of width 4 may list three names
        // but not five. As the width defaults to 1, a port that leaves it out can carry one name
        // at most.
        if (names.size() > static_cast<std::size_t>(port.width)) doc.fail(at / "icd", "more names than bits");
        if (port.route_element == 0) doc.fail(at / "icd", "a port named for the configuration bits needs a routing element");
        for (std::size_t i = 0; i < names.size(); ++i) port.icd.push_back(doc.as_string(at / "icd" / i));
    }
    return port;
}

// Reads one implementation with its ports and children. Children are only recorded, since a child
// may name a block type that comes later in the file; check_block_types resolves them after all
// types are read.
MOLP_DESC_IMPLEMENTATION read_implementation(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"kind", "name", "width", "height", "ports", "children"});
    MOLP_DESC_IMPLEMENTATION impl;
    // Kinds start at 1 because 0 in a child, column or entry means that no particular
    // implementation is asked for.
    impl.kind = static_cast<int>(doc.get_int(at, "kind", 1, MAX_ELEMENT));
    impl.name = doc.get_string(at, "name", "");
    impl.width = static_cast<int>(doc.get_int(at, "width", 1, 64, 1));
    impl.height = static_cast<int>(doc.get_int(at, "height", 1, 64, 1));
    if (doc.has_member(at, "ports")) {
        const auto& ports = doc.get_array(at, "ports");
        std::set<std::string> names;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            MOLP_DESC_PORT port = read_port(doc, at / "ports" / i);
            // The set keeps its own copy of the name, so the port can be moved into the list
            // afterwards. Uniqueness holds within this implementation only; other implementations
            // may reuse the name.
            if (!names.insert(port.name).second) doc.fail(at / "ports" / i, "port \"" + port.name + "\" appears twice");
            impl.ports.push_back(std::move(port));
        }
    }
    if (doc.has_member(at, "children")) {
        const auto& children = doc.get_array(at, "children");
        for (std::size_t i = 0; i < children.size(); ++i) {
            const pointer c = at / "children" / i;
            doc.check_members(c, {"element", "implementation", "count", "z"});
            MOLP_DESC_CHILD child;
            child.element = read_element(doc, c, "element");
            child.implementation = static_cast<int>(doc.get_int(c, "implementation", 0, MAX_ELEMENT, 0));
            child.count = static_cast<int>(doc.get_int(c, "count", 1, 1024, 1));
            // The default of -1 lies outside the accepted range, so a child without a z stays
            // distinct from one placed at z 0.
            child.z = static_cast<int>(doc.get_int(c, "z", 0, 4096, -1));
            child.line = doc.line_of(c);
            impl.children.push_back(child);
        }
    }
    return impl;
}

// Reads one column entry. Whether the block type and implementation exist is checked by the
// caller, which also allows only one "rest" entry in the whole list.
MOLP_DESC_COLUMN read_column(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"block", "implementation", "per_tile", "at", "every", "first", "rest", "floorplan"});
    MOLP_DESC_COLUMN column;
    column.line = doc.line_of(at);
    column.block = read_element(doc, at, "block");
    column.implementation = static_cast<int>(doc.get_int(at, "implementation", 0, MAX_ELEMENT, 0));
    column.per_tile = static_cast<int>(doc.get_int(at, "per_tile", 1, 64, 1));
    if (doc.has_member(at, "at")) {
        const auto& list = doc.get_array(at, "at");
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Negative positions are accepted as well as positive ones and are stored as written.
            // They are not compared with the grid width here.
            column.at.push_back(static_cast<int>(doc.as_int(at / "at" / i, -MAX_GRID, MAX_GRID)));
        }
    }
    // The default of 0 cannot be written in the file, where the minimum is 1, so 0 reliably means
    // that "every" was not given. The count of placement ways below depends on this.
    column.every = static_cast<int>(doc.get_int(at, "every", 1, MAX_GRID, 0));
    column.first = static_cast<int>(doc.get_int(at, "first", 0, MAX_GRID, 0));
    column.rest = doc.get_bool(at, "rest", false);
    column.floorplan = doc.get_string(at, "floorplan", "");
    if (!column.floorplan.empty() && column.floorplan != "io_gap" && column.floorplan != "address_register") {
        doc.fail(at / "floorplan", "\"" + column.floorplan + "\" is not one of io_gap, address_register");
    }
    // An empty "at" list counts as not given. So "at": [3] with "every": 10 gives 2 ways and
    // fails, an empty "at" with "rest" set gives 1 and passes, and an entry with none of the three
    // gives 0 and fails. Note that "first" is not counted, so it cannot place a column without
    // "every".
    const int ways = (column.at.empty() ? 0 : 1) + (column.every > 0 ? 1 : 0) + (column.rest ? 1 : 0);
    if (ways != 1) doc.fail(at, "a column entry needs exactly one of \"at\", \"every\" or \"rest\"");
    return column;
}

// Reads one wire kind. That its element is unique and is not also a block type or a port's element
// can only be judged with all sections at hand, so check_routing does that.
MOLP_DESC_WIRE read_wire(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"element", "name", "span", "directions", "orientation", "length", "per_tile", "every",
                           "count", "metal_layer", "graph", "late"});
    MOLP_DESC_WIRE wire;
    wire.line = doc.line_of(at);
    wire.element = read_element(doc, at, "element");
    wire.name = doc.get_string(at, "name", "");
    wire.span = doc.get_string(at, "span", "tiles");
    if (wire.span != "tiles" && wire.span != "region" && wire.span != "global" && wire.span != "rows") {
        doc.fail(at / "span", "\"" + wire.span + "\" is not one of tiles, region, global, rows");
    }
    // Only wires spanning tiles have directions, and they need at least one. The other spans get
    // the single entry MOLP_DIRECTION_NONE, so the list is never empty whichever span was chosen;
    // a "directions" member given with them is accepted but not read.
    if (wire.span == "tiles") {
        const auto& directions = doc.get_array(at, "directions");
        if (directions.empty()) doc.fail(at / "directions", "at least one direction is needed");
        for (std::size_t i = 0; i < directions.size(); ++i) {
            const int d = static_cast<int>(doc.as_int(at / "directions" / i, 1, 8));
            // The range check lets 1 to 8 through, so 5, 6 and 7 have to be refused here.
            if (d > 4 && d != MOLP_DIRECTION_UNSUPPORTED) {
                doc.fail(at / "directions" / i, "a direction is 1, 2, 3, 4 or 8");
            }
            // A linear search is enough, as the list can hold no more than the few distinct values
            // accepted above.
            if (std::find(wire.directions.begin(), wire.directions.end(), d) != wire.directions.end()) {
                doc.fail(at / "directions" / i, "direction " + std::to_string(d) + " appears twice");
            }
            wire.directions.push_back(d);
        }
    } else {
        wire.directions.push_back(MOLP_DIRECTION_NONE);
    }
    const std::string orientation = doc.get_string(at, "orientation", "H");
    if (orientation != "H" && orientation != "V") doc.fail(at / "orientation", "the orientation is H or V");
    wire.orientation = orientation[0];
    wire.length = static_cast<int>(doc.get_int(at, "length", 1, 1024, 1));
    wire.per_tile = static_cast<int>(doc.get_int(at, "per_tile", 1, 4096, 1));
    wire.every = static_cast<int>(doc.get_int(at, "every", 1, MAX_GRID, 1));
    wire.count = static_cast<int>(doc.get_int(at, "count", 1, 4096, 1));
    wire.metal_layer = static_cast<int>(doc.get_int(at, "metal_layer", 0, 255, 0));
    wire.graph = read_graph(doc, at, MOLP_GRAPH_FCD);
    wire.late = doc.get_bool(at, "late", false);
    return wire;
}

// Reads a connection rule for both "connections" and "late_connections". It checks the form of the
// rule only: check_routing matches the ordinary rules against the existing kinds and ports, and
// read_late_connections puts narrower limits on the late ones.
MOLP_DESC_CONNECTION read_connection(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"from", "to", "at", "fanout", "redundant", "from_port", "to_port", "from_block",
                              "to_block", "offset"});
    MOLP_DESC_CONNECTION rule;
    rule.line = doc.line_of(at);
    rule.from = read_element(doc, at, "from");
    const auto& to = doc.get_array(at, "to");
    if (to.empty()) doc.fail(at / "to", "at least one target kind is needed");
    for (std::size_t i = 0; i < to.size(); ++i) {
        // Targets get the same range as read_element, which cannot be used here because it reads a
        // named member and not an array item.
        rule.to.push_back(static_cast<MOLP_ELEMENT>(doc.as_int(at / "to" / i, MOLP_MAX_LEVEL, MAX_ELEMENT)));
    }
    rule.at = doc.get_string(at, "at", "end");
    if (rule.at != "start" && rule.at != "end" && rule.at != "along" && rule.at != "next") {
        doc.fail(at / "at", "\"" + rule.at + "\" is not one of start, end, along, next");
    }
    rule.fanout = static_cast<int>(doc.get_int(at, "fanout", 1, 64, 1));
    rule.redundant = doc.get_bool(at, "redundant", false);
    rule.from_port = doc.get_string(at, "from_port", "");
    rule.to_port = doc.get_string(at, "to_port", "");
    // A rule with only from_port links that port's bits to elements outside
    // every port rule; one with only to_port links elements outside every
    // port rule to that port's bits.
    for (const auto& [member, port, block] : {std::tuple("from_block", &rule.from_port, &rule.from_block),
                                              std::tuple("to_block", &rule.to_port, &rule.to_block)}) {
        // The tuples hold pointers into rule, so one loop body serves both sides and writes
        // straight to from_block or to_block. The port names must have been read before this loop,
        // because a block type without a port name on the same side is refused.
        if (!doc.has_member(at, member)) continue;
        if (port->empty()) doc.fail(at / member, "only a port rule names a block type");
        *block = read_element(doc, at, member);
    }
    if (doc.has_member(at, "offset")) {
        // The offset hangs on from_port alone; a rule that names only to_port cannot have one.
        // Both parts may be negative, down to the grid limit.
        if (rule.from_port.empty()) doc.fail(at / "offset", "only a port rule has an offset");
        const auto& offset = doc.get_array(at, "offset");
        if (offset.size() != 2) doc.fail(at / "offset", "an offset is [dx, dy]");
        rule.dx = static_cast<int>(doc.as_int(at / "offset" / 0, -MAX_GRID, MAX_GRID));
        rule.dy = static_cast<int>(doc.as_int(at / "offset" / 1, -MAX_GRID, MAX_GRID));
    }
    return rule;
}

// Every child must name an existing block type and implementation, and no
// implementation may contain itself.
void check_block_types(const DEV_JSON_DOCUMENT& doc, const MOLP_DESCRIPTION& d)
{
    // This pass must finish before the walk below, which dereferences the result of
    // find_block_type without testing it. Once every child is known to name an existing type, that
    // lookup cannot give null.
    for (std::size_t t = 0; t < d.block_types.size(); ++t) {
        for (std::size_t i = 0; i < d.block_types[t].implementations.size(); ++i) {
            const auto& impl = d.block_types[t].implementations[i];
            for (std::size_t c = 0; c < impl.children.size(); ++c) {
                const pointer at = pointer("/block_types") / t / "implementations" / i / "children" / c;
                const MOLP_DESC_BLOCK_TYPE* child = d.find_block_type(impl.children[c].element);
                if (child == nullptr) {
                    doc.fail(at, "element " + std::to_string(impl.children[c].element) + " has no block type");
                }
                // An implementation of 0 asks for no particular one, so only other values are
                // looked up in the child type.
                const int kind = impl.children[c].implementation;
                if (kind != 0 && std::none_of(child->implementations.begin(), child->implementations.end(),
                                              [kind](const auto& x) { return x.kind == kind; })) {
                    doc.fail(at, "implementation " + std::to_string(kind) + " is not one of element " +
                                     std::to_string(child->element));
                }
            }
        }
    }
    // Containment must be acyclic: walk down from every block type.
    std::function<void(MOLP_ELEMENT, std::vector<MOLP_ELEMENT>&, std::size_t)> walk =
        [&](MOLP_ELEMENT element, std::vector<MOLP_ELEMENT>& path, std::size_t root) {
            // path holds only the chain from the starting type down to here, not all types seen so
            // far. If A contains B and C, and both contain D, D is reached twice and accepted; if
            // A contains B and B contains A, the chain A, B meets A again and fails.
            if (std::find(path.begin(), path.end(), element) != path.end()) {
                doc.fail(pointer("/block_types") / root, "block type " + std::to_string(element) + " contains itself");
            }
            path.push_back(element);
            // The walk follows all implementations of a type and ignores which one the child asks
            // for. The rule is therefore stricter than needed for single implementations: a type
            // may not contain itself even through a different implementation.
            for (const auto& impl : d.find_block_type(element)->implementations) {
                for (const auto& child : impl.children) walk(child.element, path, root);
            }
            // The element has to come off again before the caller goes on to its next child, or
            // siblings that share a type would look like a cycle.
            path.pop_back();
        };
    // Starting from every type covers those that no other type contains, and lets the error point
    // at a type that is itself on the cycle or leads into it.
    for (std::size_t t = 0; t < d.block_types.size(); ++t) {
        std::vector<MOLP_ELEMENT> path;
        walk(d.block_types[t].element, path, t);
    }
}

// Checks the routing section against itself and the block types. It first gathers the kinds that
// wires and ports define, then tests the connection rules against that set. It runs even when the
// document has no routing section, in which case the wire and connection loops do nothing.
void check_routing(const DEV_JSON_DOCUMENT& doc, const MOLP_DESCRIPTION& d)
{
    // An element code is a wire kind or a port kind, never both.
    std::set<MOLP_ELEMENT> wire_kinds;
    for (std::size_t i = 0; i < d.wires.size(); ++i) {
        if (!wire_kinds.insert(d.wires[i].element).second) {
            doc.fail(pointer("/routing/wires") / i, "wire kind " + std::to_string(d.wires[i].element) + " appears twice");
        }
        if (d.find_block_type(d.wires[i].element) != nullptr) {
            doc.fail(pointer("/routing/wires") / i, "element " + std::to_string(d.wires[i].element) +
                                                         " is a block type, not a wire kind");
        }
    }
    // Starts from the wires and gains the ports' elements below. Late ports are read after this
    // check and are not in the set, so an ordinary connection cannot use a kind that only a late
    // port carries.
    std::set<MOLP_ELEMENT> route_kinds = wire_kinds;
    for (std::size_t t = 0; t < d.block_types.size(); ++t) {
        for (std::size_t i = 0; i < d.block_types[t].implementations.size(); ++i) {
            const auto& ports = d.block_types[t].implementations[i].ports;
            for (std::size_t p = 0; p < ports.size(); ++p) {
                // A port without a routing element takes no part in routing and must not add 0 to
                // the set as if it were a kind.
                if (ports[p].route_element == 0) continue;
                if (wire_kinds.count(ports[p].route_element) != 0) {
                    doc.fail(pointer("/block_types") / t / "implementations" / i / "ports" / p,
                             "element " + std::to_string(ports[p].route_element) + " is a wire kind");
                }
                // Several ports may share an element, so a repeated insert is no error here,
                // unlike for wires.
                route_kinds.insert(ports[p].route_element);
            }
        }
    }
    for (std::size_t r = 0; r < d.connections.size(); ++r) {
        const pointer at = pointer("/routing/connections") / r;
        const MOLP_DESC_CONNECTION& rule = d.connections[r];
        if (!rule.from_port.empty() || !rule.to_port.empty()) {
            // The ports it names exist, on elements of the rule's kinds.
            bool from_found = rule.from_port.empty();
            // A side that names no port counts as found from the start, so the search can only
            // fail for a side that does name one.
            bool to_found = rule.to_port.empty();
            for (const auto& type : d.block_types) {
                for (const auto& impl : type.implementations) {
                    for (const auto& port : impl.ports) {
                        // The port name alone is not enough: the port must carry the rule's source
                        // element and, if from_block is given, sit on that block type. A port of
                        // the right name on another element leaves from_found false.
                        if (port.name == rule.from_port && port.route_element == rule.from &&
                            (rule.from_block == 0 || rule.from_block == type.element))
                            from_found = true;
                        // For the target side one match is enough. With targets 300 and 301, a
                        // port of the right name on element 301 satisfies the rule even if none
                        // carries 300; that each target is a known kind is tested separately
                        // below.
                        if (port.name == rule.to_port && (rule.to_block == 0 || rule.to_block == type.element) &&
                            std::find(rule.to.begin(), rule.to.end(), port.route_element) != rule.to.end())
                            to_found = true;
                    }
                }
            }
            // Adds the block type to the message only when the rule restricts it.
            const auto on_block = [](MOLP_ELEMENT block) {
                return block == 0 ? std::string() : " of block type " + std::to_string(block);
            };
            if (!from_found)
                doc.fail(at / "from_port", "no block port " + rule.from_port + on_block(rule.from_block) +
                                               " on element " + std::to_string(rule.from));
            if (!to_found)
                doc.fail(at / "to_port",
                         "no block port " + rule.to_port + on_block(rule.to_block) + " on the target kinds");
        }
        if (route_kinds.count(d.connections[r].from) == 0) {
            doc.fail(at / "from", "element " + std::to_string(d.connections[r].from) + " is no routing element kind");
        }
        for (std::size_t i = 0; i < d.connections[r].to.size(); ++i) {
            if (route_kinds.count(d.connections[r].to[i]) == 0) {
                doc.fail(at / "to" / i, "element " + std::to_string(d.connections[r].to[i]) +
                                            " is no routing element kind");
            }
        }
    }
}

// Reads one area of a bank: a single x with inclusive ranges of y and z. The x may be negative
// while y and z may not, and none of them is compared with the grid size here.
MOLP_DESC_AREA read_io_bank_area(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"x", "y", "z"});
    MOLP_DESC_AREA area;
    area.x = static_cast<int>(doc.get_int(at, "x", -MAX_GRID, MAX_GRID));
    auto range = [&](const char* name, int& first, int& last) {
        const auto& list = doc.get_array(at, name);
        if (list.size() != 2) doc.fail(at / name, std::string("\"") + name + "\" needs [first, last]");
        first = static_cast<int>(doc.as_int(at / name / 0, 0, MAX_GRID));
        // The lower limit is the first value just read, so a range cannot run backwards: [3, 5]
        // and [3, 3] pass, [5, 3] fails. This fixes the order of the two reads.
        last = static_cast<int>(doc.as_int(at / name / 1, first, MAX_GRID));
    };
    range("y", area.y_first, area.y_last);
    range("z", area.z_first, area.z_last);
    return area;
}

// The block and implementation an entry names, and the entry's line: the
// implementation's description.
const MOLP_DESC_IMPLEMENTATION& read_entry_block(const DEV_JSON_DOCUMENT& doc, const MOLP_DESCRIPTION& d,
                                                 const pointer& at, MOLP_DESC_BLOCK_AT& entry)
{
    // The returned reference points into d.block_types and stays valid only while that list is
    // unchanged.
    entry.line = doc.line_of(at);
    entry.block = read_element(doc, at, "block");
    entry.implementation = static_cast<int>(doc.get_int(at, "implementation", 0, MAX_ELEMENT, 0));
    const MOLP_DESC_BLOCK_TYPE* type = d.find_block_type(entry.block);
    if (type == nullptr) doc.fail(at / "block", "no block type has this element");
    // With implementation 0 the first one listed is taken, while entry.implementation itself stays
    // 0. An implementation is found in that case because read refuses block types without one.
    const auto impl = std::find_if(type->implementations.begin(), type->implementations.end(), [&](const auto& x) {
        return entry.implementation == 0 || x.kind == entry.implementation;
    });
    if (impl == type->implementations.end()) doc.fail(at / "implementation", "not an implementation of the block type");
    return *impl;
}

// The tile an entry's "at" [x, y] names on the grid.
void read_entry_tile(const DEV_JSON_DOCUMENT& doc, const MOLP_DESCRIPTION& d, const pointer& at,
                     MOLP_DESC_BLOCK_AT& entry)
{
    // Needs d.nx and d.ny, so the grid must have been read before. On a grid of 10 by 8 the last
    // accepted tile is [9, 7].
    const auto& tile = doc.get_array(at, "at");
    if (tile.size() != 2) doc.fail(at / "at", "\"at\" is [x, y]");
    entry.at_x = static_cast<int>(doc.as_int(at / "at" / 0, 0, d.nx - 1));
    entry.at_y = static_cast<int>(doc.as_int(at / "at" / 1, 0, d.ny - 1));
}

// Reads the bank blocks, which come in two forms: with areas, or placed at one tile. The lookup in
// read_entry_block is made for its checks and the fields it fills; the description it returns is
// not used here.
void read_io_banks(const DEV_JSON_DOCUMENT& doc, MOLP_DESCRIPTION& d)
{
    const pointer root;
    const auto& banks = doc.get_array(root, "io_banks");
    for (std::size_t b = 0; b < banks.size(); ++b) {
        const pointer at = root / "io_banks" / b;
        doc.check_members(at, {"block", "implementation", "areas", "at", "top_level"});
        MOLP_DESC_IO_BANK bank;
        read_entry_block(doc, d, at, bank);
        bank.top_level = doc.get_bool(at, "top_level", false);
        if (doc.has_member(at, "at")) {
            // A block of its own at one tile, holding no top-level block.
            if (doc.has_member(at, "areas")) doc.fail(at / "at", "a bank block has areas or a tile, not both");
            // Placing at a tile ends this entry with the continue below, so has_at is set exactly
            // for banks without areas. The duplicate search looks only at banks with has_at,
            // because at_x and at_y are read for no others.
            read_entry_tile(doc, d, at, bank);
            bank.has_at = true;
            // Blocks of one element at one tile could not be told apart.
            for (const MOLP_DESC_IO_BANK& other : d.io_banks)
                if (other.has_at && other.block == bank.block && other.at_x == bank.at_x && other.at_y == bank.at_y)
                    doc.fail(at / "at", "a second block of element " + std::to_string(bank.block) + " at this tile");
            d.io_banks.push_back(std::move(bank));
            continue;
        }
        const auto& areas = doc.get_array(at, "areas");
        if (areas.empty()) doc.fail(at / "areas", "a bank block needs an area");
        for (std::size_t a = 0; a < areas.size(); ++a) bank.areas.push_back(read_io_bank_area(doc, at / "areas" / a));
        d.io_banks.push_back(std::move(bank));
    }
}

// Reads ports that are added to block types beside those listed in their implementations. Each
// must have a routing element. The members graph, rpi and icd are not accepted here, so those
// fields keep the defaults of the port structure.
void read_late_ports(const DEV_JSON_DOCUMENT& doc, MOLP_DESCRIPTION& d)
{
    const pointer root("");
    const auto& ports = doc.get_array(root, "late_ports");
    // Holds block type, implementation kind and port name for every implementation a late port
    // applies to, so that clashes between late ports can be seen across entries.
    std::set<std::tuple<MOLP_ELEMENT, int, std::string>> names;
    for (std::size_t p = 0; p < ports.size(); ++p) {
        const pointer at = root / "late_ports" / p;
        doc.check_members(at, {"block", "implementation", "name", "type", "port_type", "width", "route_element",
                               "first_index", "index_step"});
        MOLP_DESC_LATE_PORT late;
        late.line = doc.line_of(at);
        late.block = read_element(doc, at, "block");
        late.implementation = static_cast<int>(doc.get_int(at, "implementation", 0, 1000000, 0));
        const MOLP_DESC_BLOCK_TYPE* type = d.find_block_type(late.block);
        if (type == nullptr) doc.fail(at / "block", "element " + std::to_string(late.block) + " has no block type");
        if (late.implementation != 0 &&
            std::none_of(type->implementations.begin(), type->implementations.end(),
                         [&](const auto& impl) { return impl.kind == late.implementation; }))
            doc.fail(at / "implementation", "implementation " + std::to_string(late.implementation) +
                                                " is not one of element " + std::to_string(late.block));
        late.port.name = doc.get_string(at, "name");
        if (late.port.name.empty()) doc.fail(at / "name", "a port needs a name");
        const std::string kind = doc.get_string(at, "type");
        if (kind == "input") late.port.type = MOLP_PORT_INPUT;
        else if (kind == "output") late.port.type = MOLP_PORT_OUTPUT;
        else doc.fail(at / "type", "\"" + kind + "\" is not one of input, output");
        late.port.port_type = static_cast<int>(doc.get_int(at, "port_type", 0, 1000000));
        late.port.width = static_cast<int>(doc.get_int(at, "width", 1, 4096, 1));
        late.port.route_element = read_element(doc, at, "route_element");
        late.first_index = static_cast<int>(doc.get_int(at, "first_index", 0, 65535));
        late.index_step = static_cast<int>(doc.get_int(at, "index_step", 1, 4096, 1));
        // Bit b of the port takes index first_index + b × index_step, and the last one must stay
        // within 65535. Starting at 65000 with step 16, a width of 34 ends at 65528 and passes; a
        // width of 35 would end at 65544 and fails.
        if (late.first_index + static_cast<long long>(late.index_step) * (late.port.width - 1) > 65535)
            doc.fail(at / "width", "the port's last bit passes index 65535");
        if (std::any_of(d.wires.begin(), d.wires.end(),
                        [&](const MOLP_DESC_WIRE& w) { return w.element == late.port.route_element; }))
            doc.fail(at / "route_element", "element " + std::to_string(late.port.route_element) + " is a wire kind");
        // An entry for implementation 0 is spread over all implementations before the names are
        // compared. On a block type with kinds 1 and 2, a port for 0 and a port of the same name
        // for 2 therefore clash at kind 2. A name already used by an ordinary port of the
        // implementation is refused as well.
        for (const auto& impl : type->implementations) {
            if (late.implementation != 0 && impl.kind != late.implementation) continue;
            if (!names.emplace(late.block, impl.kind, late.port.name).second ||
                std::any_of(impl.ports.begin(), impl.ports.end(),
                            [&](const MOLP_DESC_PORT& port) { return port.name == late.port.name; }))
                doc.fail(at / "name", "port " + late.port.name + " is named twice on implementation " +
                                          std::to_string(impl.kind));
        }
        d.late_ports.push_back(std::move(late));
    }
    // Two late ports of one kind on one implementation must not share an index.
    for (std::size_t a = 0; a < d.late_ports.size(); ++a) {
        for (std::size_t b = a + 1; b < d.late_ports.size(); ++b) {
            const MOLP_DESC_LATE_PORT& x = d.late_ports[a];
            const MOLP_DESC_LATE_PORT& y = d.late_ports[b];
            // Pairs on different block types, with different elements, or on two different named
            // implementations cannot meet and are skipped. An implementation of 0 overlaps with
            // any, so such a pair is still compared.
            if (x.block != y.block || x.port.route_element != y.port.route_element ||
                (x.implementation != 0 && y.implementation != 0 && x.implementation != y.implementation))
                continue;
            // The indices are listed one by one because different steps can interleave without
            // touching. First index 0, step 2, width 4 takes 0, 2, 4 and 6; a port at 1 with step
            // 2 and width 3 takes 1, 3 and 5 and passes, while one at 5 with step 1 and width 2
            // takes 5 and 6 and fails.
            std::set<int> taken;
            for (int bit = 0; bit < x.port.width; ++bit) taken.insert(x.first_index + bit * x.index_step);
            for (int bit = 0; bit < y.port.width; ++bit)
                if (taken.count(y.first_index + bit * y.index_step) != 0)
                    doc.fail(root / "late_ports" / b, "port " + y.port.name + " takes an index of port " + x.port.name);
        }
    }
}

// Must run after read_late_ports, since each rule is matched against d.late_ports. Without late
// ports in the description, any late connection is refused.
void read_late_connections(const DEV_JSON_DOCUMENT& doc, MOLP_DESCRIPTION& d, const pointer& routing)
{
    const auto& rules = doc.get_array(routing, "late_connections");
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const pointer at = routing / "late_connections" / i;
        MOLP_DESC_CONNECTION rule = read_connection(doc, at);
        // Matches by name and element only, whatever block type or implementation the late port
        // belongs to.
        const auto late_port = [&](const std::string& name, MOLP_ELEMENT kind) {
            return std::any_of(d.late_ports.begin(), d.late_ports.end(), [&](const MOLP_DESC_LATE_PORT& late) {
                return late.port.name == name && late.port.route_element == kind;
            });
        };
        // Comparing the two empty() results catches both wrong cases at once: a rule naming no
        // port and a rule naming a port on each side.
        if (rule.from_port.empty() == rule.to_port.empty())
            doc.fail(at, "a late connection names a late port on exactly one side");
        if (!rule.from_port.empty() && !late_port(rule.from_port, rule.from))
            doc.fail(at / "from_port", "no late port " + rule.from_port + " on element " + std::to_string(rule.from));
        // A rule ending at a late port may list one target kind only, which must be that port's
        // element; ordinary rules may list several.
        if (!rule.to_port.empty() && (rule.to.size() != 1 || !late_port(rule.to_port, rule.to[0])))
            doc.fail(at / "to_port", "no late port " + rule.to_port + " on the one target kind");
        // The test looks at the values, not at which members are present, so "redundant": false or
        // an offset of [0, 0] passes.
        if (rule.redundant || rule.from_block != 0 || rule.to_block != 0 || rule.dx != 0 || rule.dy != 0)
            doc.fail(at, "a late connection has no redundant edges, block types or offset");
        d.late_connections.push_back(std::move(rule));
    }
}

void read_late_blocks(const DEV_JSON_DOCUMENT& doc, MOLP_DESCRIPTION& d)
{
    const pointer root;
    const auto& blocks = doc.get_array(root, "late_blocks");
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const pointer at = root / "late_blocks" / b;
        doc.check_members(at, {"block", "implementation", "at"});
        MOLP_DESC_LATE_BLOCK block;
        // Binding the implementation by reference is fine here because the loop appends to
        // d.late_blocks only and leaves the block types alone.
        const MOLP_DESC_IMPLEMENTATION& impl = read_entry_block(doc, d, at, block);
        read_entry_tile(doc, d, at, block);
        // read_entry_tile has already put the first tile on the grid; this adds the block's size.
        // With nx 10 and a width of 2, x 8 covers columns 8 and 9 and passes, while x 9 would
        // reach column 10 and fails.
        if (block.at_x + impl.width > d.nx || block.at_y + impl.height > d.ny)
            doc.fail(at / "at", "the block does not fit the grid at this tile");
        d.late_blocks.push_back(block);
    }
}

} // namespace

// Searches the list in order; as read refuses a repeated element, there is at most one match. The
// pointer is into block_types and is lost when that list grows. Null means that no type has the
// element, which the readers use to detect both duplicates and unknown references.
const MOLP_DESC_BLOCK_TYPE* MOLP_DESCRIPTION::find_block_type(MOLP_ELEMENT element) const
{
    for (const auto& type : block_types) {
        if (type.element == element) return &type;
    }
    return nullptr;
}

// An element without a name gets "E" and its code, for example "E300" for 300, so a caller always
// has text to show.
std::string MOLP_DESCRIPTION::element_name(MOLP_ELEMENT element) const
{
    const auto found = element_names.find(element);
    return found != element_names.end() ? found->second : "E" + std::to_string(element);
}

// Builds the description section by section. The steps that follow use what earlier ones stored in
// d, so a section can be moved only if the lookups it makes are still served.
MOLP_DESCRIPTION MOLP_DESCRIPTION::read(const DEV_JSON_DOCUMENT& doc)
{
    const pointer root;
    doc.check_members(root, {"format", "part", "grid", "power_tiles", "elements", "block_types", "columns",
                             "clock_regions", "routing", "io_banks", "late_blocks", "late_ports"});
    MOLP_DESCRIPTION d;
    d.file = doc.get_file();
    if (doc.get_int(root, "format", 1, 1) != 1) doc.fail(root / "format", "unsupported format");
    d.part = doc.get_string(root, "part");

    const pointer grid = root / "grid";
    doc.get_object(root, "grid");
    doc.check_members(grid, {"nx", "ny"});
    d.nx = static_cast<int>(doc.get_int(grid, "nx", 1, MAX_GRID));
    d.ny = static_cast<int>(doc.get_int(grid, "ny", 1, MAX_GRID));

    if (doc.has_member(root, "power_tiles")) {
        const pointer tiles = root / "power_tiles";
        doc.get_object(root, "power_tiles");
        doc.check_members(tiles, {"width", "height"});
        d.tile_width = static_cast<int>(doc.get_int(tiles, "width", 1, MAX_GRID));
        d.tile_height = static_cast<int>(doc.get_int(tiles, "height", 1, MAX_GRID));
    }

    // Explicit names are read before the wires on purpose of precedence: a wire's own name is
    // added later and does not replace one given here.
    if (doc.has_member(root, "elements")) {
        const auto& elements = doc.get_array(root, "elements");
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const pointer at = root / "elements" / i;
            doc.check_members(at, {"code", "name"});
            const MOLP_ELEMENT code = read_element(doc, at, "code");
            if (!d.element_names.emplace(code, doc.get_string(at, "name")).second) {
                doc.fail(at, "element " + std::to_string(code) + " is named twice");
            }
        }
    }

    const auto& types = doc.get_array(root, "block_types");
    for (std::size_t t = 0; t < types.size(); ++t) {
        const pointer at = root / "block_types" / t;
        doc.check_members(at, {"element", "implementations"});
        MOLP_DESC_BLOCK_TYPE type;
        type.element = read_element(doc, at, "element");
        // The type is compared with those stored so far and appended only at the end of the loop
        // body, so it cannot match itself.
        if (d.find_block_type(type.element) != nullptr) {
            doc.fail(at, "block type " + std::to_string(type.element) + " appears twice");
        }
        const auto& impls = doc.get_array(at, "implementations");
        // read_entry_block counts on this when it takes the first implementation for an entry that
        // names none.
        if (impls.empty()) doc.fail(at / "implementations", "a block type needs an implementation");
        for (std::size_t i = 0; i < impls.size(); ++i) {
            MOLP_DESC_IMPLEMENTATION impl = read_implementation(doc, at / "implementations" / i);
            for (const auto& other : type.implementations) {
                if (other.kind == impl.kind) {
                    doc.fail(at / "implementations" / i, "implementation " + std::to_string(impl.kind) + " appears twice");
                }
            }
            type.implementations.push_back(std::move(impl));
        }
        d.block_types.push_back(std::move(type));
    }
    // Has to wait until the loop above is done, because a child may name a type listed after its
    // parent.
    check_block_types(doc, d);

    const auto& columns = doc.get_array(root, "columns");
    int rest = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        MOLP_DESC_COLUMN column = read_column(doc, root / "columns" / c);
        const MOLP_DESC_BLOCK_TYPE* type = d.find_block_type(column.block);
        if (type == nullptr) doc.fail(root / "columns" / c / "block", "no block type has this element");
        if (column.implementation != 0 &&
            std::none_of(type->implementations.begin(), type->implementations.end(),
                         [&](const auto& x) { return x.kind == column.implementation; })) {
            doc.fail(root / "columns" / c / "implementation", "not an implementation of the block type");
        }
        // The counter rises only for "rest" entries, since the test of column.rest comes first and
        // stops the expression otherwise.
        if (column.rest && ++rest > 1) doc.fail(root / "columns" / c, "only one column entry may be \"rest\"");
        d.columns.push_back(std::move(column));
    }

    if (doc.has_member(root, "clock_regions")) {
        const auto& regions = doc.get_array(root, "clock_regions");
        for (std::size_t r = 0; r < regions.size(); ++r) {
            const pointer at = root / "clock_regions" / r;
            doc.check_members(at, {"type", "width", "height"});
            MOLP_DESC_CLOCK_REGIONS region;
            region.type = static_cast<int>(doc.get_int(at, "type", 0, 255));
            // Here 0 may also be written in the file, so a width or height of 0 and an absent one
            // end up the same.
            region.width = static_cast<int>(doc.get_int(at, "width", 0, MAX_GRID, 0));
            region.height = static_cast<int>(doc.get_int(at, "height", 0, MAX_GRID, 0));
            d.clock_regions.push_back(region);
        }
    }

    if (doc.has_member(root, "routing")) {
        const pointer routing = root / "routing";
        doc.get_object(root, "routing");
        doc.check_members(routing, {"wires", "connections", "variants", "late_connections"});
        const auto& wires = doc.get_array(routing, "wires");
        for (std::size_t i = 0; i < wires.size(); ++i) {
            d.wires.push_back(read_wire(doc, routing / "wires" / i));
            // emplace leaves an existing name in place, so the "elements" section wins over the
            // wire's name. A wire without a name adds nothing, and element_name then falls back to
            // the code.
            if (!d.wires.back().name.empty()) d.element_names.emplace(d.wires.back().element, d.wires.back().name);
        }
        if (doc.has_member(routing, "connections")) {
            const auto& rules = doc.get_array(routing, "connections");
            for (std::size_t i = 0; i < rules.size(); ++i) {
                d.connections.push_back(read_connection(doc, routing / "connections" / i));
            }
        }
        // Each list gives one value per index for an element, from 0 to 255, and an element may
        // have one list only. The element is not compared with the known routing kinds.
        if (doc.has_member(routing, "variants")) {
            const auto& lists = doc.get_array(routing, "variants");
            for (std::size_t i = 0; i < lists.size(); ++i) {
                const pointer at = routing / "variants" / i;
                doc.check_members(at, {"element", "by_index"});
                const MOLP_ELEMENT element = read_element(doc, at, "element");
                const auto& values = doc.get_array(at, "by_index");
                std::vector<int> variants;
                for (std::size_t k = 0; k < values.size(); ++k)
                    variants.push_back(static_cast<int>(doc.as_int(at / "by_index" / k, 0, 255)));
                if (!d.element_variants.emplace(element, std::move(variants)).second)
                    doc.fail(at, "variants of element " + std::to_string(element) + " are given twice");
            }
        }
    }
    // Comes after both the block types and the routing section, whose kinds it compares with each
    // other, and before the late sections, which it does not cover.
    check_routing(doc, d);
    if (doc.has_member(root, "io_banks")) read_io_banks(doc, d);
    if (doc.has_member(root, "late_blocks")) read_late_blocks(doc, d);
    if (doc.has_member(root, "late_ports")) read_late_ports(doc, d);
    // The presence of "routing" is tested first so that the second lookup is made only where that
    // member exists. This step stays last because it needs the late ports read just before.
    if (doc.has_member(root, "routing") && doc.has_member(root / "routing", "late_connections"))
        read_late_connections(doc, d, root / "routing");
    return d;
}

// The suffix is appended without a separator, so it has to bring its own dot, as ".xtalk.json"
// does for the crosstalk file. Nothing here tests whether the file exists.
std::string molp_description_path(const std::string& part_name, const char* suffix)
{
    return veltrim_source_dir() + "/platform/data/devices/" + part_name + suffix;
}
