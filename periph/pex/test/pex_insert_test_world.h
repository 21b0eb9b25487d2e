/*
 * Builds small netlists in memory and runs the insertion operation on them. Builders take nodes
 * from the atom factory and add them to one netlist, wire() joins them, and virtual_pin() and
 * assign() put settings into the namespace given to that netlist. A test fills the world first,
 * then calls run(), then reads the result back by name, by kind or by tracing an input to its
 * driver. Teardown resets the configuration and the port capabilities, which would otherwise
 * outlive the world.
 */
#pragma once
// The fixture of the I/O insertion tests: a top netlist named in the
// namespace "top", an atom-modification utility, and builders of ports,
// registers, logic cells and assignments.
#include "periph/pex/pex_insert_op.h"
#include "periph/pex/pex_insert_util.h"

#include "comp_zof_facade/zof_name_binder.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_port_caps.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr int PEX_IOT_VIRTUAL_PIN = 2004;

// A top netlist named in the namespace "top", an atom-modification
// utility, and builders of ports, registers and logic cells.
struct PEX_INSERT_WORLD {
    // Declared before netlist, which gets its raw pointer: members are destroyed in reverse order,
    // so the namespace outlives the netlist.
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    KRB_ATOM_NETLIST netlist;
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};

    PEX_INSERT_WORLD()
    {
        ZOF_NAME_BINDER::install();
        // The builders return raw pointers and delete nothing, so the netlist has to own its
        // nodes.
        netlist.set_own_all_nodes(true);
        netlist.set_namespace(ns.get());
    }
    ~PEX_INSERT_WORLD()
    {
        cfg_reset_for_test();
        krb_reset_port_capabilities();
    }

    KRB_ATOM_BOUNDARY_PORT* port(const std::string& name, bool input, bool output)
    {
        ns->create_instance_name_from_path(name);
        auto* p = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
        p->set_instance_name(name);
        p->set_direction(input, output);
        // Terminals are seen from inside the design: an input port drives logic and gets an output
        // terminal, an output port receives a value on an input terminal. With both flags set it
        // has both.
        if (input) p->create_oterm_by_type(DB_PORT_OUT);
        if (output) p->create_iterm_by_type(DB_DATA_IN);
        netlist.add_node(p, true);
        return p;
    }
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(static_cast<KRB_ATOM_TYPE>(type), false);
        a->set_instance_name(name);
        // Only the first output type gets a terminal, named like the node; a type without outputs
        // gets none here.
        if (!a->get_type_info().outputs.empty())
            a->create_oterm_by_type(a->get_type_info().outputs.front())->set_instance_name(name);
        netlist.add_node(a, true);
        return a;
    }
    KRB_ATOM_NODE* reg(const std::string& name) { return atom(KRB_ATOM_FF_ENUM, name); }
    KRB_ATOM_NODE* lut(const std::string& name, std::uint64_t mask, int inputs)
    {
        KRB_ATOM_NODE* cell = atom(KRB_ATOM_LCELL_COMB_ENUM, name);
        amu.set_lut_mask(cell, mask, inputs);
        return cell;
    }
    static KRB_ATOM_OTERM* out_of(KRB_ATOM_NODE* a)
    {
        return a->is_port() ? a->cast_to_boundary_port()->get_port_output() : a->get_preferred_oterm();
    }
    static KRB_ATOM_ITERM* wire(KRB_ATOM_NODE* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port)
    {
        // Index 0 of the port type is also where source_node() looks. The source must already have
        // an output terminal for the new input to hang on.
        KRB_ATOM_ITERM* iterm = sink->create_iterm_by_type(port, 0);
        out_of(source)->insert_fanout(iterm);
        return iterm;
    }
    void virtual_pin(const std::string& name)
    {
        ZAL_CREATE_ASGN_INFO info(1, PEX_IOT_VIRTUAL_PIN, "ON");
        info.section_name = "1";
        // The name is looked up here, whereas assign() creates it, so build the port first: port()
        // registers its name in the namespace.
        ns->create_assignment(info)->create_option(ns->get_instance_name(name), ns.get());
    }
    // An applied assignment of the variable to the name, in a section of
    // the type (the chip section unless told).
    ZAL_ASSIGNMENT* assign(const std::string& name, int variable, const std::string& value, int section_type = 25)
    {
        ZAL_CREATE_ASGN_INFO info(section_type, variable, value);
        info.target_text = name;
        ZAL_ASSIGNMENT* a = ns->create_assignment(info);
        a->create_option(ns->create_instance_name_from_path(name), ns.get());
        return a;
    }
    bool run(bool logical = false)
    {
        // Each call makes a fresh operation over the same netlist, so a second run starts from
        // what the first one left.
        PEX_INSERT_OP op(17, &netlist, &amu, logical);
        return op.work();
    }
    KRB_ATOM_NODE* find(const std::string& name) const { return netlist.get_atom(name); }
    std::vector<std::string> names_of_kind(bool (KRB_ATOM_NODE::*kind)() const) const
    {
        std::vector<std::string> out;
        for (KRB_ATOM_NODE* a : netlist.nodes(KRB_TRAVERSE::LOCAL))
            if ((a->*kind)()) out.push_back(a->get_string_hpath());
        return out;
    }
    static KRB_ATOM_NODE* source_node(const KRB_ATOM_NODE* a, DB_INPUT_PORT_TYPE port)
    {
        KRB_ATOM_ITERM* iterm = a->get_input_term_by_type(port, 0);
        KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
        return source != nullptr ? source->get_node() : nullptr;
    }
    // Blackbox "u" whose port "d" the top port `top` feeds; `child` becomes
    // its netlist, with the boundary port "u|d" feeding register "u|r".
    // Answers the boundary port.
    KRB_ATOM_NODE* add_partition_with_register(KRB_ATOM_NETLIST& child, KRB_ATOM_NODE* top, KRB_ATOM_BLACKBOX*& box)
    {
        box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
        box->set_instance_name("u");
        netlist.add_node(box, true);
        KRB_ATOM_ITERM* d = box->create_input_term(DB_DATA_IN);
        box->set_port_by_name("d", d, nullptr);
        // `top` must have been built as an input, since port() creates this terminal only then.
        top->get_output_term_by_type(DB_PORT_OUT, 0)->insert_fanout(d);
        auto* p = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
        p->set_instance_name("u|d");
        p->set_direction(true, false);
        p->create_oterm_by_type(DB_PORT_OUT);
        child.add_node(p, true);
        // Made through the factory because the reg() builder would add the node to the top netlist
        // instead of `child`.
        KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
        reg->set_instance_name("u|r");
        child.add_node(reg, true);
        wire(p, reg, DB_DATA_IN);
        box->set_child_netlist(&child);
        child.set_parent_blackbox(box);
        return p;
    }
};

// Gives the ids of the top-level messages in captured order, repeats kept; sub-messages are not
// included.
inline std::vector<int> pex_iot_ids(const MSG_CAPTURE& capture)
{
    std::vector<int> out;
    for (const auto& m : capture.messages) out.push_back(static_cast<int>(m.id));
    return out;
}

