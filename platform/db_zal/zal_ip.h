#pragma once
// Which IP instance a hierarchy name belongs to. A name is part of an IP
// when it, or (unless asked for the name alone) one of its enclosing
// levels, is the instance of an IP (ZAL_INSTANCE_NAME::set_ip_kind).
#include <string>

class ZAL_INSTANCE_NAME;

struct ZAL_BASIC_IP_INFO {
    bool is_ip = false;                    // the name lies in an IP instance
    ZAL_INSTANCE_NAME* ip_iname = nullptr; // that instance's own name (the nearest one)
    std::string ip_kind;                   // its kind
};

class ZAL_IP {
public:
    // The IP of the name; `exact_only` looks at the name alone. A null name
    // belongs to none.
    static ZAL_BASIC_IP_INFO get_basic_ip_info(const ZAL_INSTANCE_NAME* name, bool exact_only);
};
