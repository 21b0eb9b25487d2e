#include "db_jex/jex_empty_util.h"

#include <memory>

namespace {
std::unique_ptr<JEX_EMPTY_UTIL>& instance()
{
    static std::unique_ptr<JEX_EMPTY_UTIL> util;
    return util;
}
} // namespace

JEX_EMPTY_UTIL* JEX_EMPTY_UTIL::get_instance() { return instance().get(); }

JEX_EMPTY_UTIL* JEX_EMPTY_UTIL::create_instance()
{
    instance() = std::make_unique<JEX_EMPTY_UTIL>();
    return instance().get();
}

void JEX_EMPTY_UTIL::destroy_instance() { instance().reset(); }
