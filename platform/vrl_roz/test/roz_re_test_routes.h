#pragma once
// Small routed designs for the tests of the timing netlist and of delay
// annotation: logic cells connected through their preferred outputs, and
// routing trees written into a routing-element forest and bound to the
// terminals in the process's terminal map.
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace roz_test {

inline KRB_ATOM_NODE* add_lcell(KRB_ATOM_NETLIST& netlist, const std::string& name)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    atom->set_instance_name(name);
    atom->create_oterm_by_type(atom->get_type_info().outputs.front())->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

// Connects the source's preferred output to data input `index` of the sink.
inline KRB_ATOM_ITERM* connect(KRB_ATOM_NODE* source, KRB_ATOM_NODE* sink, unsigned index = 0)
{
    KRB_ATOM_ITERM* iterm = sink->create_iterm_by_type(DB_DATA_A, index);
    source->get_preferred_oterm()->insert_fanout(iterm);
    return iterm;
}

// A tree rooted at `root_gid` driven by `oterm`: one child per sink, each
// reaching its input terminal. Answers the root's node id.
inline int route(KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK& forest, KRB_ATOM_OTERM* oterm,
                 std::uint32_t root_gid, const std::vector<std::pair<std::uint32_t, KRB_ATOM_ITERM*>>& sinks)
{
    ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
    const int root = forest.append_root(static_cast<int>(root_gid));
    map.bind_source(root_gid, oterm);
    for (const auto& [gid, iterm] : sinks) {
        forest.append_child(root, static_cast<int>(gid));
        map.bind_sink(gid, iterm);
    }
    return root;
}

} // namespace roz_test
