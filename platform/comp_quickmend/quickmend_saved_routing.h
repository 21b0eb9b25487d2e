#pragma once
// The routing a fit leaves for the quickmend recompiles after it: the
// chip's routing trees with the atom terminals at their nodes, atoms by
// name (a recompile's atoms have other ids), as JSON in the database folder:
//   {"routes": [{"nodes": [[parent, route-graph id], ...],
//                "terms": [[node, "atom name", port type, index, "out" | "in"], ...]}]}
// A tree's nodes stand in pre-order: the first is its root (parent -1),
// every other one names an earlier node as its parent.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_RE_ROUTING;

struct QUICKMEND_SAVED_ROUTING {
    struct NODE {
        int parent = -1;
        int route_graph_id = -1;
    };
    struct TERM {
        int node = 0;
        std::string atom;
        int port_type = 0;
        std::uint32_t index = 0;
        bool output = false;
    };
    struct TREE {
        std::vector<NODE> nodes;
        std::vector<TERM> terms;
    };
    std::vector<TREE> trees;

    // The file: "<database folder>veltrim.qmroute", one per project folder
    // as the compile database's connection records.
    static std::string path();
    // The trees of ROUTING, its terminals named by the atoms of NETLIST
    // (terminals of atoms it lacks are left out).
    static QUICKMEND_SAVED_ROUTING of(const KRB_RE_ROUTING& routing, const KRB_ATOM_NETLIST& netlist);
    // Writes the file; false with *ERROR set when it can't be written.
    bool write(const std::string& path, std::string* error) const;
    // Reads what write wrote; false with *ERROR set ("line N: ...") on text
    // or content that is not such a file, leaving *this empty.
    bool read(std::istream& in, std::string* error);
    // The routing of the trees whose ends NETLIST still has: the driver's
    // atom and output terminal, and every sink's atom and input terminal,
    // fed by that driver. Other trees are dropped; *DROPPED counts them.
    std::unique_ptr<KRB_RE_ROUTING> rebuild(KRB_ATOM_NETLIST* netlist, int* dropped) const;
};
