/*
 * Turns an atom's input or output terminal into a logical port value made of the atom's id, a port
 * type symbol and the terminal's literal index. The overloads differ only in the symbol namespace
 * and name lookup they use.
 */
#include "db_j4h4_krb/j4h4_logical_port_factory.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_msg/msg_internal_error.h"

namespace {

constexpr const char* J4H4_LOGICAL_PORT_FACTORY_SOURCE = "platform/db_j4h4_krb/j4h4_logical_port_factory";

// A template so that both terminal classes share the checks; the terminal is tested first because
// the second test calls through it.
template <class TERM>
const KRB_ATOM_NODE* node_of(const TERM* term)
{
    if (term == nullptr) MSG_INTERNAL_ERROR::report("term != 0", "J4H4", J4H4_LOGICAL_PORT_FACTORY_SOURCE, __LINE__);
    if (term->get_node() == nullptr) MSG_INTERNAL_ERROR::report("term->get_node() != 0", "J4H4", J4H4_LOGICAL_PORT_FACTORY_SOURCE, __LINE__);
    return term->get_node();
}

} // namespace

KRB_ATOM_LOGICAL_PORT J4H4_LOGICAL_PORT_FACTORY::create(const KRB_ATOM_ITERM* term)
{
    const KRB_ATOM_NODE* node = node_of(term);
    // Braces reject implicit narrowing, hence the casts. The index is kept in 16 bits, so 65535 is
    // the largest it can hold.
    return {static_cast<std::uint32_t>(node->get_id()),
            BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, krb_input_port_symbol_name(term->get_port_type())),
            static_cast<std::uint16_t>(term->get_literal_index())};
}

KRB_ATOM_LOGICAL_PORT J4H4_LOGICAL_PORT_FACTORY::create(const KRB_ATOM_OTERM* term)
{
    const KRB_ATOM_NODE* node = node_of(term);
    return {static_cast<std::uint32_t>(node->get_id()),
            BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(term->get_port_type())),
            static_cast<std::uint16_t>(term->get_literal_index())};
}
