/*
 * Answers which block ports an atom's port sits on by turning it into a logical port key and
 * asking the bound database. A terminal query first takes the node's id, the port type and the
 * literal index, then goes through the virtual per-atom query, which builds the key and ends in
 * lookup. A single process-wide object holds the binding. It has no lock, so binding and
 * destroying must not overlap with use in other threads.
 */
#include "db_j4h4_krb/j4h4_port_map_interface.h"

#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_blix/blix_scoped_symbol.h"

#include <memory>

namespace {

class PORT_MAP_DB_INTERFACE final : public J4H4_PORT_MAP_INTERFACE {
public:
    // The database is borrowed: it must outlive the interface, and destroying the interface
    // doesn't free it.
    explicit PORT_MAP_DB_INTERFACE(J4H4_PORT_MAP_DB* db) : m_db(db) {}

    J4H4_PORT_MAP_DB* get_port_map_db() const override { return m_db; }

    std::vector<std::string> get_input_block_ports(std::uint32_t atom_id, DB_INPUT_PORT_TYPE type, unsigned index,
                                                   bool top_level) const override
    {
        // The enum value becomes the symbol of its name in the input namespace, because the maps
        // are keyed by symbol and not by enum.
        return lookup({atom_id, BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, krb_input_port_symbol_name(type)),
                       static_cast<std::uint16_t>(index)},
                      top_level);
    }

    std::vector<std::string> get_output_block_ports(std::uint32_t atom_id, DB_OUTPUT_PORT_TYPE type, unsigned index,
                                                    bool top_level) const override
    {
        return lookup({atom_id, BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(type)),
                       static_cast<std::uint16_t>(index)},
                      top_level);
    }

private:
    std::vector<std::string> lookup(const KRB_ATOM_LOGICAL_PORT& port, bool top_level) const
    {
        return m_db->get_names(port, top_level ? J4H4_PORT_MAP_TOP_LEVEL : J4H4_PORT_MAP_TIMING);
    }

    J4H4_PORT_MAP_DB* m_db;
};

std::unique_ptr<PORT_MAP_DB_INTERFACE>& instance()
{
    static std::unique_ptr<PORT_MAP_DB_INTERFACE> s_instance;
    return s_instance;
}

} // namespace

J4H4_PORT_MAP_INTERFACE* J4H4_PORT_MAP_INTERFACE::get_instance(J4H4_PORT_MAP_DB* db)
{
    if (db == nullptr) return nullptr;
    std::unique_ptr<PORT_MAP_DB_INTERFACE>& current = instance();
    // Binding to another database destroys the former interface, so pointers got earlier must not
    // be used after that.
    if (current == nullptr || current->get_port_map_db() != db) current = std::make_unique<PORT_MAP_DB_INTERFACE>(db);
    return current.get();
}

void J4H4_PORT_MAP_INTERFACE::destroy_instance() { instance().reset(); }

std::vector<std::string> J4H4_PORT_MAP_INTERFACE::get_block_ports(const KRB_ATOM_ITERM* term, bool top_level) const
{
    if (term == nullptr || term->get_node() == nullptr) return {};
    return get_input_block_ports(static_cast<std::uint32_t>(term->get_node()->get_id()), term->get_port_type(),
                                 term->get_literal_index(), top_level);
}

std::vector<std::string> J4H4_PORT_MAP_INTERFACE::get_block_ports(const KRB_ATOM_OTERM* term, bool top_level) const
{
    if (term == nullptr || term->get_node() == nullptr) return {};
    return get_output_block_ports(static_cast<std::uint32_t>(term->get_node()->get_id()), term->get_port_type(),
                                  term->get_literal_index(), top_level);
}
