/*
 * Finds the IP a name lies in by climbing from the name towards its root until a level has a
 * non-empty IP kind.
 */
#include "db_zal/zal_ip.h"

#include "db_zal/zal_instance_name.h"

ZAL_BASIC_IP_INFO ZAL_IP::get_basic_ip_info(const ZAL_INSTANCE_NAME* name, bool exact_only)
{
    ZAL_BASIC_IP_INFO info;
    for (const ZAL_INSTANCE_NAME* level = name; level != nullptr; level = exact_only ? nullptr : level->get_parent()) {
        if (level->get_ip_kind().empty()) continue;
        info.is_ip = true;
        info.ip_iname = const_cast<ZAL_INSTANCE_NAME*>(level);
        info.ip_kind = level->get_ip_kind();
        break;
    }
    return info;
}
