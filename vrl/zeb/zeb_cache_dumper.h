#pragma once
// Writes the result cache of one manager body as a text cache file: a header
// comment, the setup block (family, process, voltage, temperature, corner and,
// for the IBIS flow, the cache type), the numbering of the measurement
// enumerations the entries use, and one entry per cached netlist key with
// its data block. ZEB_CACHE_PARSER reads such files back.
//
// Nothing here ends the process: a part that makes no device, an unknown
// corner name, a cache type other than "aiot" or "ibis" and a manager that
// does not load make dump return false with the reason in get_error(); the
// stream then holds nothing of the call.
#include "vrl/zeb/zeb_export.h"

#include <ostream>
#include <string>

class ZEB_MANAGER_BODY;

class ZEB_EXPORT ZEB_CACHE_DUMPER {
public:
    ZEB_CACHE_DUMPER();
    virtual ~ZEB_CACHE_DUMPER();

    // The cache of the manager of PART at the given corner names, of type
    // CACHE_TYPE ("aiot" or "ibis", case counts), written to OUT. The device
    // becomes current and the manager stays loaded.
    bool dump(const std::string& part, const std::string& process, const std::string& voltage,
              const std::string& temperature, const std::string& corner, const std::string& cache_type,
              std::ostream* out);
    // Why the last dump failed (empty after a success).
    const std::string& get_error() const { return m_error; }

private:
    void dump_aiot_cache(ZEB_MANAGER_BODY* manager, std::ostream* out);
    void dump_ibis_cache(ZEB_MANAGER_BODY* manager, std::ostream* out);
    // True for "ibis", false for "aiot"; false with the error set otherwise.
    bool set_ibis_flow_flag(const std::string& cache_type);
    bool fail(const std::string& message);

    std::string m_error;
};
