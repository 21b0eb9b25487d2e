#pragma once
// Routing constraints: for each net (an atom output terminal whose signal
// the routing carries) the routing elements it uses, in global-id order.
// One wrapper at a time is the process's current one, which the router
// would read; the factory makes a new, empty wrapper the current one, and
// deleting the current wrapper leaves none current.
#include "vlg_molp/molp_types.h"

#include <map>
#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_RE_NETLIST;

class KWF_WRAPPER {
public:
    int get_num_nets() const { return static_cast<int>(m_nets.size()); }
    // The routing elements of the net driven by the terminal named PATH;
    // empty when it is no net.
    std::vector<MOLP_GID> get_net(const std::string& path) const;

    // Replaces the constraints with the routing of RE_NETLIST: every output
    // terminal attached to a routing element is a net holding that element
    // (NETLIST is the atom netlist that routing belongs to). KIND and LEVEL
    // are recorded as what the constraints preserve; they do not change
    // what is built.
    // False (and no nets) without a netlist or a routing-element netlist.
    bool build_from_re_netlist(const KRB_ATOM_NETLIST* netlist, const KRB_RE_NETLIST* re_netlist, int kind,
                               int level);
    int get_kind() const { return m_kind; }
    int get_level() const { return m_level; }

    // The constraints as text, one net a line: "<terminal path>:" and the
    // routing elements' ids in hexadecimal, with a header naming the
    // number of nets. WITH_NAMES adds a line naming each net's atom when
    // NETLIST is given. The file is created new (an existing file is
    // replaced, a symbolic link at the name is refused); false when it
    // can't be written.
    bool write_text_file(const std::string& file, bool with_names, const KRB_ATOM_NETLIST* netlist) const;

private:
    std::map<std::string, std::vector<MOLP_GID>> m_nets;
    std::map<std::string, std::string> m_atoms; // net -> atom name
    int m_kind = 0;
    int m_level = 0;
};

// The process's current wrapper; null when there is none.
KWF_WRAPPER* kwf_drl_get_kwf_wrapper_ptr();
// Installs WRAPPER (owned from now on) as the current one; a current one
// before it is deleted.
void kwf_drl_set_kwf_wrapper_ptr(KWF_WRAPPER* wrapper);
// A new empty wrapper, installed as the current one.
KWF_WRAPPER* kwf_drl_kwf_wrapper_factory();
// Deletes WRAPPER; when it is the current one, none is current afterwards.
void kwf_drl_kwf_wrapper_delete(KWF_WRAPPER* wrapper);
