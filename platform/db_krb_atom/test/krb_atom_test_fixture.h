#pragma once
// Small netlists for the atom netlist tests, built through the builder API,
// and a check that every connection is recorded on both of its sides.
#include "db_krb_atom/krb_atom_netlist_all.h"

#include <memory>
#include <string>
#include <vector>

namespace krb_test {

// An atom of `type` named `name`, added to `netlist`, with the type's
// preferred output (named after the atom).
inline KRB_ATOM_NODE* add_atom(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    atom->set_instance_name(name);
    if (!atom->get_type_info().outputs.empty() && !atom->is_box() && !atom->is_port())
        atom->create_oterm_by_type(atom->get_type_info().outputs.front())->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

inline KRB_ATOM_BOUNDARY_PORT* add_port(KRB_ATOM_NETLIST& netlist, const std::string& name, bool input)
{
    auto* port = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
    port->set_instance_name(name);
    port->set_direction(input, !input);
    if (input) port->create_oterm_by_type(DB_PORT_OUT);
    else port->create_iterm_by_type(DB_DATA_IN);
    netlist.add_node(port);
    return port;
}

// Connects `source`'s preferred output to input `port`[index] of `sink`
// (made when missing); returns the input terminal.
inline KRB_ATOM_ITERM* wire(KRB_ATOM_NODE* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, unsigned index = 0)
{
    KRB_ATOM_ITERM* iterm = sink->create_iterm_by_type(port, index);
    KRB_ATOM_OTERM* oterm = source->is_port() ? source->cast_to_boundary_port()->get_port_output()
                                              : source->get_preferred_oterm();
    oterm->insert_fanout(iterm);
    return iterm;
}

// Every input terminal is in its driver's fan-out exactly once; every
// fan-out list holds terminals that name it as driver; counts agree.
inline std::string check_consistency(const KRB_ATOM_NETLIST& netlist)
{
    for (KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm->get_node() != atom) return atom->get_string_hpath() + ": terminal of another atom";
            KRB_ATOM_OTERM* source = iterm->get_source();
            if (source == nullptr) continue;
            if (iterm->is_vcc_or_gnd()) return atom->get_string_hpath() + ": driven and tied";
            int seen = 0;
            for (KRB_ATOM_ITERM* f : source->fanout()) seen += f == iterm;
            if (seen != 1) return atom->get_string_hpath() + ": not once in its driver's fan-out";
        }
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            if (oterm->get_node() != atom) return atom->get_string_hpath() + ": terminal of another atom";
            int count = 0;
            for (KRB_ATOM_ITERM* f : oterm->fanout()) {
                ++count;
                if (f->get_source() != oterm) return atom->get_string_hpath() + ": fan-out with another driver";
                if (f->get_node() == nullptr || !f->get_node()->has_iterm(f))
                    return atom->get_string_hpath() + ": fan-out terminal without atom";
            }
            if (count != oterm->get_number_of_fanout()) return atom->get_string_hpath() + ": fan-out count";
        }
    }
    return "";
}

inline std::vector<std::string> names(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    std::vector<std::string> out;
    for (KRB_ATOM_NODE* a : atoms) out.push_back(a->get_string_hpath());
    return out;
}

inline std::vector<std::string> walk(const KRB_ATOM_NETLIST& netlist, KRB_TRAVERSE traverse, bool for_blackboxes = false)
{
    std::vector<std::string> out;
    for (auto it = netlist.begin_node_list(traverse, for_blackboxes); it != netlist.end_node_list(); ++it)
        out.push_back((*it)->get_string_hpath());
    return out;
}

inline std::vector<std::string> fanout_names(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse)
{
    std::vector<std::string> out;
    for (KRB_ATOM_ITERM* iterm : oterm->fanout(traverse)) out.push_back(iterm->get_node()->get_string_hpath());
    return out;
}

// A hierarchy of four netlists:
//   top:  in (input pad) -> buf (LCELL) -> box u_a (port "d") ; u_a port "q" -> out_ff (FF)
//         u_stub (blackbox without child, port "x" fed by buf) ; u_empty (blackbox, empty child)
//   a:    u_a|d (input port) -> u_a|r (FF) -> box u_a|u_b (port "d"); u_a|u_b port "q" -> u_a|q (output port)
//   b:    u_a|u_b|d -> u_a|u_b|r2 (FF) -> u_a|u_b|q
//   empty: no atoms
struct HIERARCHY {
    KRB_ATOM_NETLIST top, a, b, empty;
    KRB_ATOM_NODE *in = nullptr, *buf = nullptr, *out_ff = nullptr, *r = nullptr, *r2 = nullptr;
    KRB_ATOM_BLACKBOX *u_a = nullptr, *u_b = nullptr, *u_stub = nullptr, *u_empty = nullptr;

    static KRB_ATOM_BLACKBOX* box(KRB_ATOM_NETLIST& netlist, const std::string& name)
    {
        auto* b = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
        b->set_instance_name(name);
        netlist.add_node(b);
        return b;
    }
    static void bind(KRB_ATOM_BLACKBOX* b, const std::string& port, bool input)
    {
        if (input) b->set_port_by_name(port, b->create_input_term(DB_DATA_IN), nullptr);
        else b->set_port_by_name(port, nullptr, b->create_output_term(DB_PORT_OUT));
    }

    HIERARCHY()
    {
        top.set_instance_name("top");
        in = add_atom(top, KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "in");
        buf = add_atom(top, KRB_ATOM_LCELL_COMB_ENUM, "buf");
        wire(in, buf, DB_DATA_A);
        u_a = box(top, "u_a");
        bind(u_a, "d", true);
        bind(u_a, "q", false);
        buf->get_preferred_oterm()->insert_fanout(u_a->get_port_by_name("d"));
        out_ff = add_atom(top, KRB_ATOM_FF_ENUM, "out_ff");
        u_a->get_oterm_port_by_name("q")->insert_fanout(out_ff->create_iterm_by_type(DB_DATA_IN));
        u_stub = box(top, "u_stub");
        bind(u_stub, "x", true);
        buf->get_preferred_oterm()->insert_fanout(u_stub->get_port_by_name("x"));
        u_empty = box(top, "u_empty");
        u_empty->set_child_netlist(&empty);
        empty.set_parent_blackbox(u_empty);

        u_a->set_child_netlist(&a);
        a.set_parent_blackbox(u_a);
        KRB_ATOM_BOUNDARY_PORT* ad = add_port(a, "u_a|d", true);
        r = add_atom(a, KRB_ATOM_FF_ENUM, "u_a|r");
        wire(ad, r, DB_DATA_IN);
        u_b = box(a, "u_a|u_b");
        bind(u_b, "d", true);
        bind(u_b, "q", false);
        r->get_preferred_oterm()->insert_fanout(u_b->get_port_by_name("d"));
        KRB_ATOM_BOUNDARY_PORT* aq = add_port(a, "u_a|q", false);
        u_b->get_oterm_port_by_name("q")->insert_fanout(aq->get_port_input());

        u_b->set_child_netlist(&b);
        b.set_parent_blackbox(u_b);
        KRB_ATOM_BOUNDARY_PORT* bd = add_port(b, "u_a|u_b|d", true);
        r2 = add_atom(b, KRB_ATOM_FF_ENUM, "u_a|u_b|r2");
        wire(bd, r2, DB_DATA_IN);
        KRB_ATOM_BOUNDARY_PORT* bq = add_port(b, "u_a|u_b|q", false);
        r2->get_preferred_oterm()->insert_fanout(bq->get_port_input());
    }
};

} // namespace krb_test
