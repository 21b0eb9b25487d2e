/*
 * Turns the given names into enumerators, makes the device, loads the matching manager and prints
 * its result cache as text. dump takes these steps in a fixed order, because the family is read
 * from the device just made and the manager lookup needs the cache type. All output collects in a
 * local buffer, which reaches the caller's stream only after the last step. The aiot and ibis
 * writers differ in the cache class they expect and the enum blocks they print, and share
 * write_entries for the rest.
 */
#include "vrl/zeb/zeb_cache_dumper.h"

#include "kfm_gen/gen_time.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace {
const char* const ZEB_CACHE_DUMPER_SOURCE = "vrl/zeb/zeb_cache_dumper";

// One enum block: every enumerator in ascending value.
template <typename ENUM>
void write_enum_block(std::ostream& out, const char* type_name, int count)
{
    out << "enum " << type_name << " {" << std::endl;
    // COUNT is one past the last enumerator, so a count of 3 prints the values 0, 1 and 2. The
    // parser turns the keys of an entry back into names with these lines, so the blocks must come
    // before the entries.
    for (int k = 0; k < count; ++k)
        out << '\t' << zeb_get_debug_string(static_cast<ENUM>(k)) << " = " << k << std::endl;
    out << "};" << std::endl << std::endl;
}

void write_entries(std::ostream& out, const ZEB_SIMULATION_CACHE& cache)
{
    cache.get_results_hash().for_each([&](std::uint32_t hash, const ZEB_CACHED_RESULTS_ENTRY& entry) {
        const WERBO_SERIALIZED_WAVSIM_NETLIST netlist = entry.first;
        char line[64];
        // The line starts with '#', so the scanner skips it as a comment; hash and size are not
        // read back.
        std::snprintf(line, sizeof line, "# HASH=0x%x SIZE=%i\n", hash, netlist.size());
        out << line;
        out << "netlist " << netlist.get_netlist_string() << std::endl;
        entry.second->dump(out);
        // This word makes the parser store the entry. Without it the next netlist line would meet
        // an unfinished entry, which the parser refuses.
        out << "end\n\n";
    });
}
} // namespace

ZEB_CACHE_DUMPER::ZEB_CACHE_DUMPER() = default;
ZEB_CACHE_DUMPER::~ZEB_CACHE_DUMPER() = default;

// Returns false in every case, so that a caller can record the reason and leave in one statement.
bool ZEB_CACHE_DUMPER::fail(const std::string& message)
{
    m_error = message;
    std::cout << "Error: " << message << "\n";
    return false;
}

bool ZEB_CACHE_DUMPER::set_ibis_flow_flag(const std::string& cache_type)
{
    if (cache_type == "aiot") return false;
    if (cache_type == "ibis") return true;
    fail("Unsupported cache type");
    return false;
}

bool ZEB_CACHE_DUMPER::dump(const std::string& part, const std::string& process, const std::string& voltage,
                            const std::string& temperature, const std::string& corner,
                            const std::string& cache_type, std::ostream* out)
{
    m_error.clear();
    if (out == nullptr) ZEB_INTERNAL_ERROR("out != NULL", ZEB_CACHE_DUMPER_SOURCE);
    const DEV_PART_ENUM part_enum = kolv_get_dev_part_enum_by_string(part.c_str());
    if (part_enum == DEV_PART_INVALID || !YUST_UTILITY::create_device(part_enum))
        return fail("Could not create device");
    // The family is that of the current device, so this has to follow create_device. A failure
    // further down leaves that device current.
    const DEV_FAMILY_ENUM family = ZEB_VALUE_UTILS::get_family();
    if (family == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", ZEB_CACHE_DUMPER_SOURCE);
    const std::string family_name = kolv_get_debug_string(family);

    const ZEB_CORNER_ENUM corner_enum = zeb_get_zeb_corner_enum_by_string(corner.c_str());
    const ZEB_TEMPERATURE_ENUM temperature_enum = zeb_get_zeb_temperature_enum_by_string(temperature.c_str());
    const ZEB_VOLTAGE_ENUM voltage_enum = zeb_get_zeb_voltage_enum_by_string(voltage.c_str());
    const ZEB_PROCESS_ENUM process_enum = zeb_get_zeb_process_enum_by_string(process.c_str());
    // A negative value marks a name the lookup does not know; all four are tested before a manager
    // is loaded.
    if (corner_enum < 0 || temperature_enum < 0 || voltage_enum < 0 || process_enum < 0)
        return fail("Unknown process, voltage, temperature or corner");

    const bool ibis_flow = set_ibis_flow_flag(cache_type);
    // The false result alone cannot tell "aiot" from an unknown type. m_error was empty up to that
    // call, so text in it now means the type was refused.
    if (!m_error.empty()) return false;

    ZEB_DB_MANAGER* db_manager = zeb_get_db_manager("zeb_cache_builder", ibis_flow);
    if (db_manager == nullptr) ZEB_INTERNAL_ERROR("db_manager != NULL", ZEB_CACHE_DUMPER_SOURCE);
    ZEB_PROCESS_MODEL* model =
        ZEB_FACTORY::allocate_process_model(process_enum, voltage_enum, temperature_enum, corner_enum);
    ZEB_MANAGER* manager = db_manager->load_manager(model, nullptr);
    ZEB_FACTORY::destroy(model);
    // The test for a body has to come before the static_cast below, which checks nothing itself.
    if (manager == nullptr || !manager->can_cast_to_body()) return fail("Could not load ZEB manager");
    auto* body = static_cast<ZEB_MANAGER_BODY*>(manager);

    // Written whole or not at all.
    std::ostringstream text;
    const std::string rule(78, '#');
    text << rule << "\n#\n# ZEB Cache Dumper\n#\n# Header: $Header$\n"
         << gen_format_current_date_and_time("# Generated on %A %B %d %Y at %I:%M %p (%Z)") << "\n#\n"
         << rule << "\n\n";
    text << "setup\n{\n";
    // The family is written and not the part, so reading the file back makes a typical device of
    // that family.
    text << "\tfamily      " << family_name << std::endl;
    text << "\tprocess     " << process << std::endl;
    text << "\tvoltage     " << voltage << std::endl;
    text << "\ttemperature " << temperature << std::endl;
    text << "\tcorner      " << corner << std::endl;
    if (ibis_flow) text << "\tcache_type      ibis" << std::endl;
    // The scanner leaves the setup block at the semicolon and not at the brace, so both characters
    // are needed.
    text << "};\n\n";
    if (ibis_flow) {
        dump_ibis_cache(body, &text);
    } else {
        dump_aiot_cache(body, &text);
    }
    *out << text.str() << std::flush;
    return true;
}

void ZEB_CACHE_DUMPER::dump_aiot_cache(ZEB_MANAGER_BODY* manager, std::ostream* out)
{
    const auto* cache = dynamic_cast<const ZEB_WAVSIM_SIMULATION_CACHE*>(manager->get_simulation_cache());
    if (cache == nullptr) ZEB_INTERNAL_ERROR("cache != NULL", ZEB_CACHE_DUMPER_SOURCE);
    // parse_double_data and parse_integer_data look their keys up under exactly these two block
    // names.
    write_enum_block<ZEB_DOUBLE_DATA_ENUM>(*out, "ZEB_DOUBLE_DATA_ENUM", ZEB_DOUBLE_DATA_COUNT);
    write_enum_block<ZEB_INTEGER_DATA_ENUM>(*out, "ZEB_INTEGER_DATA_ENUM", ZEB_INTEGER_DATA_COUNT);
    write_entries(*out, *cache);
}

void ZEB_CACHE_DUMPER::dump_ibis_cache(ZEB_MANAGER_BODY* manager, std::ostream* out)
{
    // The cast gives null for a cache of another class, so the flow used to look up the manager
    // must match the method called here.
    const auto* cache = dynamic_cast<const ZEB_WAVSIM_IBIS_SIMULATION_CACHE*>(manager->get_simulation_cache());
    if (cache == nullptr) ZEB_INTERNAL_ERROR("cache != NULL", ZEB_CACHE_DUMPER_SOURCE);
    write_enum_block<ZEB_WAVEFORM_DATA_ENUM>(*out, "ZEB_WAVEFORM_DATA_ENUM", ZEB_WAVEFORM_DATA_COUNT);
    write_entries(*out, *cache);
}
