/*
 * Owns the registered callback and filters the reports made here: notify passes one on only when
 * reporting is on, a callback is registered and an atom is given.
 */
#include "db_luz/luz_atom_mod.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

LUZ_UTILITY_CALLBACK::~LUZ_UTILITY_CALLBACK() = default;

LUZ_ATOM_MOD_UTILITY::~LUZ_ATOM_MOD_UTILITY()
{
    delete m_callback;
}

void LUZ_ATOM_MOD_UTILITY::register_callback(LUZ_UTILITY_CALLBACK* callback)
{
    // Registering the current callback again must do nothing, since deleting it first would leave
    // m_callback pointing at freed memory.
    if (callback == m_callback) return;
    delete m_callback;
    m_callback = callback;
}

void LUZ_ATOM_MOD_UTILITY::notify(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, LUZ_ATOM_MOD_ACTION_ENUM action,
                                  BLIX port)
{
    if (!m_report_changes || m_callback == nullptr || node == nullptr) return;
    m_callback->atom_modified(node, other, m_algorithm, action, &port);
}

void LUZ_ATOM_MOD_UTILITY::notify_atom_created(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return;
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    notify(atom, nullptr, LUZ_ATOM_MOD_CREATE,
           oterm != nullptr ? KIP_TRANSLATOR::get_oport_symbol_by_type(oterm->get_port_type())
                            : KIP_TRANSLATOR::get_max_oport_symbol());
}
