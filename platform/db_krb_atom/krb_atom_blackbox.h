#pragma once
// A blackbox: an atom that stands for a netlist of its own (its child
// netlist, a partition below this one). Its terminals are the child
// netlist's boundary ports seen from outside: each named port binds an input
// terminal, an output terminal or both, and the boundary port of the child
// netlist with the same name is the other side (krb_hier.h).
#include "db_krb_atom/krb_atom_node.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KRB_ATOM_BLACKBOX : public KRB_ATOM_NODE {
public:
    KRB_ATOM_BLACKBOX();
    ~KRB_ATOM_BLACKBOX() override;

    // The child netlist is not owned; setting it does not touch the child's
    // parent blackbox (KRB_ATOM_NETLIST::set_parent_blackbox).
    KRB_ATOM_NETLIST* get_child_netlist() const { return m_child; }
    void set_child_netlist(KRB_ATOM_NETLIST* netlist) { m_child = netlist; }
    // Makes the netlist the child and owns it (it goes with the blackbox):
    // for netlists read back from a checkpoint, which nothing else holds.
    // The child's parent blackbox becomes this one.
    void adopt_child_netlist(std::unique_ptr<KRB_ATOM_NETLIST> netlist);

    // Binds the port `name` (made when new) to the given terminals; a null
    // terminal leaves that side as it was. A terminal the blackbox does not
    // hold yet is placed on it and owned from then on.
    void set_port_by_name(std::string_view name, KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm);
    // The input / output terminal of a port; null when the port or that side
    // does not exist.
    KRB_ATOM_ITERM* get_port_by_name(std::string_view name) const;
    KRB_ATOM_OTERM* get_oterm_port_by_name(std::string_view name) const;
    // The port name a terminal is bound to; "" when it is bound to none.
    const std::string& get_name(const KRB_ATOM_ITERM* iterm) const;
    const std::string& get_name(const KRB_ATOM_OTERM* oterm) const;
    // The index of the port a terminal is bound to; -1 when none.
    int get_index(const KRB_ATOM_ITERM* iterm) const;
    int get_index(const KRB_ATOM_OTERM* oterm) const;
    // The name of port `index` ("" when out of range).
    const std::string& get_port_by_index(int index) const;
    int get_num_ports() const { return static_cast<int>(m_ports.size()); }

    // Forgets the binding of a terminal that leaves the blackbox.
    void unbind(const KRB_ATOM_TERM* term);

private:
    struct PORT {
        std::string name;
        KRB_ATOM_ITERM* iterm = nullptr;
        KRB_ATOM_OTERM* oterm = nullptr;
    };
    const PORT* find(std::string_view name) const;
    int index_of(const KRB_ATOM_TERM* term) const;

    KRB_ATOM_NETLIST* m_child = nullptr;
    std::unique_ptr<KRB_ATOM_NETLIST> m_owned_child;
    std::vector<PORT> m_ports;
    std::unordered_map<std::string, int> m_port_index;
};
