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

LUZ_ATOM_MOD_MANAGER* LUZ_ATOM_MOD_MANAGER::get(bool)
{
    static LUZ_ATOM_MOD_MANAGER manager;
    return &manager;
}

LUZ_ATOM_MOD_UTILITY* LUZ_ATOM_MOD_MANAGER::create_atom_mod_utility(e_LUZ_ALGORITHM_TYPE_ENUM algorithm,
                                                                    LUZ_ATOM_MOD_CALLBACK* callback)
{
    ++m_created;
    auto* util = new LUZ_ATOM_MOD_UTILITY(algorithm);
    if (callback != nullptr) util->register_callback(callback);
    return util;
}
