#pragma once
// Helpers of the design-source library that sit between the hierarchy
// namespace, the message library and the compiler facade.
#include <string>

class CMP_FACADE;
class MSG_POST;
class ZAL_INSTANCE_NAME;
class ZAL_NAMESPACE;

class PEV_UTIL {
public:
    // Attaches to MSG a new instance-name location for INAME: a location whose
    // source is the name's hierarchical path, filed under that path. The full
    // path from the root is used, or the short path (without the root) when
    // SHORT_PATH is set. Every call adds a location of its own.
    static void add_iname_location_to_msg(MSG_POST* msg, const ZAL_INSTANCE_NAME* iname, bool short_path);

    // The cap instance (the compile's hierarchy namespace) stored under a
    // name of the database folder, as the namespace segment of the archive
    // of that name; false when it can't be written.
    static bool save_cap_inst_to_yem(ZAL_NAMESPACE* cap_inst, const std::string& name);
    // Reads the namespace stored under the name and installs it as the
    // facade's cap instance (install_cap_inst); false, nothing changed, when
    // the file is missing or damaged.
    static bool restore_cap_inst_from_yem(CMP_FACADE* facade, const std::string& name, int file_type);
    // Makes CAP_INST the current cap instance of the name manager in place
    // of the facade's, post-processes it (its assignments bound to its
    // names) and hands it to the facade, which owns it from then on.
    static void install_cap_inst(CMP_FACADE* facade, ZAL_NAMESPACE* cap_inst, int file_type);
};
