/*
 * Fills the running compile's directives from the bundle's port maps. It walks the placed atoms of
 * the chip entry's netlist, turns each terminal into a logical port, looks up its block ports and
 * records them as symbols in the shared R9W_INTERFACE. Since mapped terminals are skipped, a
 * second run over unchanged inputs adds nothing and returns 0.
 */
#include "db_r9w/r9w_directive_generator.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "vlg_wapl/wapl_bundle.h"

#include <string>
#include <unordered_map>

std::unique_ptr<R9W_DIRECTIVE_GENERATOR> R9W_DIRECTIVE_GENERATOR::create(int base_family,
                                                                         KRB_CHIP_DB_ENTRY* chip_entry,
                                                                         WAPL_BUNDLE* bundle)
{
    // The generator holds a plain pointer to the process-wide directives, so it must not be used
    // after R9W_INTERFACE::create_instance or destroy_instance has replaced or freed them.
    return std::unique_ptr<R9W_DIRECTIVE_GENERATOR>(
        new R9W_DIRECTIVE_GENERATOR(base_family, chip_entry, bundle, R9W_INTERFACE::get_or_create_instance()));
}

int R9W_DIRECTIVE_GENERATOR::generate()
{
    const KRB_ATOM_NETLIST* netlist = m_chip_entry != nullptr ? m_chip_entry->get_atom_netlist() : nullptr;
    const J4H4_PORT_MAP_DB* port_maps = m_bundle != nullptr ? m_bundle->get_port_map_db() : nullptr;
    if (netlist == nullptr || port_maps == nullptr || m_r9w == nullptr) return 0;
    // Block ports are symbols of the configuration-bit model's namespace.
    std::unordered_map<std::string, BLIX> symbols;
    const auto symbol_of = [&](const std::string& name) {
        // One lookup both finds and reserves the slot, so a symbol is made once per name however
        // many terminals share it.
        auto [entry, inserted] = symbols.try_emplace(name);
        if (inserted) entry->second = BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>::use(name);
        return entry->second;
    };
    int mapped = 0;
    // A terminal mapped already (a wire-LUT's input by its insertion, a
    // locked port) keeps its mapping.
    const auto map_terminal = [&](const KRB_ATOM_LOGICAL_PORT& port) {
        if (!m_r9w->get_atom_mapping(port).empty()) return;
        const J4H4_PORT_MAP_DB::BLOCK_PORTS& block_ports = port_maps->get(port);
        if (block_ports.empty()) return;
        // The list is known to be empty here, so appending keeps exactly the port-map order;
        // replacing would leave only the last port.
        for (const std::string& block_port : block_ports) m_r9w->set_atom_mapping(port, symbol_of(block_port), true);
        // Counts terminals, not ports: a terminal placed on two block ports gets two symbols but
        // adds 1.
        ++mapped;
    };
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        const KRB_ATOM_NETLIST* parent = atom->get_parent_netlist();
        if (parent != nullptr && !parent->is_modifiable()) continue;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) map_terminal(J4H4_LOGICAL_PORT_FACTORY::create(oterm));
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) map_terminal(J4H4_LOGICAL_PORT_FACTORY::create(iterm));
    }
    return mapped;
}
