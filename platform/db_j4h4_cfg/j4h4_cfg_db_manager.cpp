#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"

#include <memory>

namespace {

std::unique_ptr<J4H4_CFG_DB_MANAGER>& instance()
{
    static std::unique_ptr<J4H4_CFG_DB_MANAGER> manager;
    return manager;
}

} // namespace

J4H4_CFG_DB_MANAGER* J4H4_CFG_DB_MANAGER::get() { return instance().get(); }

J4H4_CFG_DB_MANAGER* J4H4_CFG_DB_MANAGER::create()
{
    if (!instance()) instance() = std::make_unique<J4H4_CFG_DB_MANAGER>();
    return instance().get();
}

void J4H4_CFG_DB_MANAGER::destroy() { instance().reset(); }
