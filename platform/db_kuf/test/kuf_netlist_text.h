/*
 * Prints atoms in the netlist's own order, each followed by its inputs, outputs and, for a
 * blackbox, its ports and child netlist, for which the function calls itself. Order is part of the
 * comparison: the same atoms, usages or sinks listed differently give a different text.
 * Connections are written as ids and positions rather than pointers, so a netlist and its copy can
 * be compared directly.
 */
#pragma once
// The whole content of an atom netlist as text, one line per atom and
// terminal, connections named by atom id and terminal position: two
// netlists are equal for the checkpoint tests when their texts are.
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

#include <sstream>
#include <string>

inline std::string kuf_netlist_text(const KRB_ATOM_NETLIST& netlist)
{
    std::ostringstream out;
    for (const KRB_ATOM_NODE* node : netlist.get_raw_node_list()) {
        out << "atom " << node->get_id() << " " << node->get_atom_type() << " '" << node->get_string_hpath()
            << "' mode " << node->get_mode() << " flags " << node->get_flags() << " at "
            << node->get_location_element() << ":" << node->get_location_index() << " (" << node->get_location_x()
            << "," << node->get_location_y() << ") mod " << node->is_modifiable();
        if (node->is_lcell())
            out << " lut " << node->get_lutmask().to_string() << "/" << node->get_carry_lutmask().to_string();
        // Legality is asked first, so test_bit is called only for bits the atom allows.
        for (int b = 0; b < 64; ++b)
            if (node->bit_is_legal(b) && node->test_bit(b)) out << " bit" << b;
        out << "\n";
        for (const KRB_ATOM_ITERM* iterm : node->iterms()) {
            out << "  in " << iterm->get_port_type() << "[" << iterm->get_literal_index() << "] flags "
                << iterm->get_flags() << " global " << iterm->get_global() << " usages";
            for (auto u = iterm->begin_usage(); u != iterm->end_usage(); ++u) out << " " << *u;
            // An input without a source prints no "from" part, which sets it apart from a
            // connected one.
            if (const KRB_ATOM_OTERM* source = iterm->get_source()) {
                // Counts the outputs ahead of the source on its atom: the third output of atom 5
                // prints as "from 5.2".
                int ordinal = 0;
                for (const KRB_ATOM_OTERM* o : source->get_node()->oterms()) {
                    if (o == source) break;
                    ++ordinal;
                }
                out << " from " << source->get_node()->get_id() << "." << ordinal;
            }
            out << "\n";
        }
        for (const KRB_ATOM_OTERM* oterm : node->oterms()) {
            out << "  out " << oterm->get_port_type() << "[" << oterm->get_literal_index() << "] '"
                << oterm->get_string_hpath() << "' flags " << oterm->get_flags() << " fanout";
            // One id per sink terminal, so an atom fed on two inputs appears twice; the "from"
            // part of its input lines tells which inputs they are.
            for (const KRB_ATOM_ITERM* sink : oterm->fanout()) out << " " << sink->get_node()->get_id();
            out << "\n";
        }
        // A blackbox's ports (by terminal position) and the netlist below it.
        if (const KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox()) {
            for (int p = 0; p < box->get_num_ports(); ++p) {
                const std::string& name = box->get_port_by_index(p);
                // Compares addresses as const void*, so one lambda serves inputs and outputs. A
                // terminal not in the list gives -1: a port with only an output prints "in -1 out
                // 0".
                const auto position = [](const auto& terms, const void* term) {
                    int at = 0;
                    for (const auto* t : terms) {
                        if (t == term) return at;
                        ++at;
                    }
                    return -1;
                };
                out << "  port '" << name << "' in " << position(node->iterms(), box->get_port_by_name(name))
                    << " out " << position(node->oterms(), box->get_oterm_port_by_name(name)) << "\n";
            }
            // Prints "this" only when the child's link back to its blackbox is right, so a link
            // restored wrongly shows up in the text. The recursion ends at blackboxes without a
            // child.
            if (const KRB_ATOM_NETLIST* child = box->get_child_netlist()) {
                out << "  child '" << child->get_string_hpath() << "' below "
                    << (child->get_parent_blackbox() == box ? "this" : "another") << " {\n"
                    << kuf_netlist_text(*child) << "  }\n";
            }
        }
    }
    return out.str();
}
