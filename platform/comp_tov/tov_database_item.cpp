/*
 * Opens an item's database on first request; the item owns and reuses it.
 */
#include "comp_tov/tov_database_item.h"

#include "comp_tov/tov_root.h"

WIF_DATABASE* TOV_DATABASE_ITEM::get_database()
{
    if (!m_database) m_database = std::make_unique<WIF_DATABASE>(TOV_ROOT::get()->get_wif_manager(), m_path);
    return m_database.get();
}
