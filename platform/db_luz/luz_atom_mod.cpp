#include "db_luz/luz_atom_mod.h"

LUZ_ATOM_MOD_CALLBACK::~LUZ_ATOM_MOD_CALLBACK() = default;

LUZ_ATOM_MOD_UTILITY::~LUZ_ATOM_MOD_UTILITY()
{
    delete m_callback;
}

void LUZ_ATOM_MOD_UTILITY::register_callback(LUZ_ATOM_MOD_CALLBACK* callback)
{
    if (callback == m_callback) return;
    delete m_callback;
    m_callback = callback;
}

void LUZ_ATOM_MOD_UTILITY::notify_atom_created(KRB_ATOM_NODE* atom)
{
    if (m_report_changes && m_callback != nullptr) m_callback->atom_created(atom);
}
