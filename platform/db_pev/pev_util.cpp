#include "db_pev/pev_util.h"

#include "db_zal/zal_instance_name.h"
#include "kfm_msg/msg.h"

#include <string>

namespace {

constexpr const char* SOURCE = "platform/db_pev/pev_util";

} // namespace

void PEV_UTIL::add_iname_location_to_msg(MSG_POST* msg, const ZAL_INSTANCE_NAME* iname, bool short_path)
{
    if (msg == nullptr) MSG_INTERNAL_ERROR::report("msg != NULL", "PEV", SOURCE, __LINE__);
    if (iname == nullptr) MSG_INTERNAL_ERROR::report("iname != NULL", "PEV", SOURCE, __LINE__);
    const std::string path = short_path ? iname->get_short_hpath(0) : iname->get_hierarchy_path();
    MSG_LOCATION_SCHEMA location(path);
    msg->add_location(path, &location, "", "");
}
