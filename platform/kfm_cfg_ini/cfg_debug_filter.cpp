// Debug lines are shown when the ini switch "msg_debug" (every module) or
// "msg_debug_<module>" is on, up to the level "msg_debug_level" (default 2).
#include "kfm_cfg_ini/cfg_ini.h"

#include "kfm_msg/msg_sink.h"

namespace {

bool cfg_debug_filter(const char* module, int level)
{
    if (level > cfg_get_int_value("msg_debug_level", 2)) return false;
    if (cfg_is_on("msg_debug", false)) return true;
    return module != nullptr && *module != '\0' && cfg_is_on(std::string("msg_debug_") + module, false);
}

struct CFG_DEBUG_FILTER_INSTALLER {
    CFG_DEBUG_FILTER_INSTALLER() { msg_set_debug_filter(&cfg_debug_filter); }
} s_installer;

} // namespace
