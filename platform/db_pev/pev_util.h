#pragma once
// Helpers of the design-source library that sit between the hierarchy
// namespace and the message library.

class MSG_POST;
class ZAL_INSTANCE_NAME;

class PEV_UTIL {
public:
    // Attaches to MSG a new instance-name location for INAME: a location whose
    // source is the name's hierarchical path, filed under that path. The full
    // path from the root is used, or the short path (without the root) when
    // SHORT_PATH is set. Every call adds a location of its own.
    static void add_iname_location_to_msg(MSG_POST* msg, const ZAL_INSTANCE_NAME* iname, bool short_path);
};
