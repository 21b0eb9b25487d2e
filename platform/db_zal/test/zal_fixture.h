#pragma once
// A small namespace for the assignment tests:
//   top
//   +-- cnt            (counter with a bus q[0..3])
//   |   +-- q[0] .. q[3]
//   +-- io
//       +-- pin_a
#include "db_zal/zal.h"

#include <memory>

struct ZAL_FIXTURE {
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    ZAL_INSTANCE_NAME* cnt = ns->create_instance_name_from_path("cnt");
    ZAL_INSTANCE_NAME* io = ns->create_instance_name_from_path("io");
    ZAL_INSTANCE_NAME* pin_a = ns->create_instance_name_from_path("io|pin_a");
    ZAL_INSTANCE_NAME* q[4] = {
        ns->create_instance_name_from_path("cnt|q[0]"), ns->create_instance_name_from_path("cnt|q[1]"),
        ns->create_instance_name_from_path("cnt|q[2]"), ns->create_instance_name_from_path("cnt|q[3]")};

    // An assignment in the chip section applied to `target` (null: the
    // project).
    ZAL_OPTION* assign(int variable, const std::string& value, ZAL_OPTION_TARGET* target, unsigned flags = 0)
    {
        ZAL_CREATE_ASGN_INFO info(target ? WOB_SECTION_TYPE_CHIP : WOB_SECTION_TYPE_PROJECT, variable, value);
        info.flags = flags;
        ZAL_ASSIGNMENT* a = ns->create_assignment(info);
        return a->create_option(target, ns.get());
    }
};
