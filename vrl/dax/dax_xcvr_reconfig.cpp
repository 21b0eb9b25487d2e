// Reading transceiver reconfiguration-settings documents: from the design's
// source database or from a file inside the project folder, bounded in size,
// checked before anything reaches the store.
#include "vrl/dax/dax_xcvr_reconfig.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_source_database.h"
#include "db_krb_atom/krb_atom_node.h"
#include "h/json/json_reader.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_project.h"
#include "kfm_vek/vek_zifstream.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* DAX_XCVR_RECONFIG_SOURCE = "vrl/dax/dax_physical_timing_mz_hssi";

// `where` names the place that was searched, the source database or the disk. The atom is
// dereferenced here and must not be null.
void dax_xcvr_not_found(const char* where, const KRB_ATOM_NODE* atom, const std::string& file_name)
{
    dax_debug_printf("MZ_HSSI: CRITICAL_WARNING: reconfig_settings file not found (%s) for atom %d %s: %s", where,
                     atom->get_id(), atom->get_string_hpath().c_str(), file_name.c_str());
}

// For a file that was named but fails one of the checks made before it is opened; `reason` says
// which one.
void dax_xcvr_refused(const char* reason, const KRB_ATOM_NODE* atom, const std::string& file_name)
{
    dax_debug_printf("MZ_HSSI: CRITICAL_WARNING: reconfig_settings file refused (%s) for atom %d %s: %s", reason,
                     atom->get_id(), atom->get_string_hpath().c_str(), file_name.c_str());
}

void dax_xcvr_parse_failed(const std::string& file_name, const std::string& reason)
{
    dax_debug_printf("MZ_HSSI: CRITICAL_WARNING: Failed to parse JSON file %s (%s)", file_name.c_str(),
                     reason.c_str());
}

// The source database's copy of the atom's file. 1: read, 0: the model or
// its file is absent or unreadable (the disk is tried next).
bool dax_xcvr_load_from_source_database(const KRB_ATOM_NODE* atom, const std::string& file_name,
                                        json::Object& document)
{
    TOV_ROOT* root = TOV_ROOT::get();
    // No database is an ordinary case: it gives false without a message and the caller goes on to
    // the disk.
    if (!root->has_source_database()) return false;
    const std::string& iname = atom->get_string_hpath();
    if (iname.empty()) DAX_INTERNAL_ERROR("iname != nullptr", DAX_XCVR_RECONFIG_SOURCE);
    const std::string& model_name = TOV_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name;
    if (model_name.empty()) DAX_INTERNAL_ERROR("!model_name.empty()", DAX_XCVR_RECONFIG_SOURCE);
    const TOV_SOURCE_DATABASE_MODEL* model = root->get_source_database()->get_model(iname, model_name);
    // A missing model, or one that does not hold a string, is passed over quietly as well. From
    // here on the model exists, so a failure is reported even though the disk may still supply the
    // file.
    if (model == nullptr || model->get_type() != TOV_SOURCE_DATABASE_MODEL::s_model_type_string) return false;

    dax_debug_printf("MZ_HSSI: loading reconfig settings from source model for atom : %s", iname.c_str());
    TOV_SOURCE_STREAM stream;
    if (!model->get_file_stream(file_name, stream)) {
        dax_xcvr_not_found("HSSI Source Database", atom, file_name);
        return false;
    }
    std::string error;
    if (!dax_mz_hssi_parse_reconfig_document(stream, document, &error)) {
        dax_xcvr_parse_failed(file_name, error);
        return false;
    }
    return true;
}

// Whether `inner` lies inside `outer` (both canonical).
bool dax_xcvr_is_inside(const std::filesystem::path& outer, const std::filesystem::path& inner)
{
    // Compares whole path components, not characters: /work/proj2/a.json is not inside /work/proj,
    // because proj2 differs from proj, although the text begins the same. The folder counts as
    // inside itself; the caller's test for a regular file turns that case away.
    const auto [stop, ignored] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return stop == outer.end();
}

// The file from disk: a relative path naming a regular file inside the
// project folder (after following links and ".."), of bounded size.
bool dax_xcvr_load_from_disk(const KRB_ATOM_NODE* atom, const std::string& file_name, json::Object& document)
{
    namespace fs = std::filesystem;
    dax_debug_printf("MZ_HSSI: loading reconfig settings disk for atom : %s", atom->get_string_hpath().c_str());
    const fs::path given(file_name);
    // This has to come before the paths are joined, since joining an absolute path to the project
    // folder would discard the folder.
    if (given.is_absolute()) {
        dax_xcvr_refused("an absolute path", atom, file_name);
        return false;
    }
    std::error_code ec;
    // Made canonical because the containment test compares it with a canonical file path; a
    // project folder reached through a link would otherwise not match its own files. The
    // error_code form reports failure without throwing.
    const fs::path project = fs::canonical(gen_get_project_dir_path(), ec);
    if (ec) {
        dax_xcvr_refused("the project folder cannot be read", atom, file_name);
        return false;
    }
    const FIO_PATH path((project / given).string());
    // Tested before the path is resolved, so that a missing file is reported as not found;
    // canonical fails on a missing file, and the next check would call it outside the project.
    if (!FIO_FILE_SYSTEM::exists(path)) {
        dax_xcvr_not_found("Disk", atom, file_name);
        return false;
    }
    // Follows links and "..": with the project at /work/proj, "../other/s.json" becomes
    // /work/other/s.json and is refused. A path that cannot be resolved is refused with the same
    // words.
    const fs::path real = fs::canonical(project / given, ec);
    if (ec || !dax_xcvr_is_inside(project, real)) {
        dax_xcvr_refused("outside the project folder", atom, file_name);
        return false;
    }
    // Folders, pipes and devices stop here, before anything tries to read them. An error while
    // asking also counts as not regular.
    if (!fs::is_regular_file(real, ec)) {
        dax_xcvr_refused("not a regular file", atom, file_name);
        return false;
    }
    // This is the size on disk, which can be far below the size of the text when the file is
    // compressed; the parser counts again while reading. A failed size query is reported as too
    // large too.
    const std::uintmax_t size = fs::file_size(real, ec);
    if (ec || size > DAX_HSSI_RECONFIG_MAX_BYTES) {
        dax_xcvr_refused("larger than 16 MB", atom, file_name);
        return false;
    }

    VEK_ZIFSTREAM in;
    // Opens the resolved path, the one the checks above were made on, and not the name as given.
    if (!in.open(real.string())) {
        dax_xcvr_parse_failed(file_name, "Unkown");
        return false;
    }
    std::string error;
    if (!dax_mz_hssi_parse_reconfig_document(in, document, &error)) {
        // The actual reason is printed by itself; the warning that follows carries a fixed word in
        // its place.
        dax_debug_printf("%s", error.c_str());
        dax_xcvr_parse_failed(file_name, "Unkown");
        return false;
    }
    return true;
}

// The source database has precedence, and the disk is read only when it yields nothing. The result
// is false when both fail.
bool dax_xcvr_load_document(const KRB_ATOM_NODE* atom, const std::string& file_name, json::Object& document)
{
    if (dax_xcvr_load_from_source_database(atom, file_name, document)) return true;
    // The second attempt starts from an empty object, whatever the first one left behind.
    document = json::Object();
    return dax_xcvr_load_from_disk(atom, file_name, document);
}

// The fault of one configuration element; empty when it is well formed.
std::string dax_xcvr_configuration_fault(const json::UnknownElement& element, std::string& name)
{
    const json::Object* config = nullptr;
    // The conversions of a json element throw when it holds another type, so each one here is
    // wrapped and turned into a fault text.
    try {
        config = &static_cast<const json::Object&>(element);
    } catch (const json::Exception&) {
        return "is not an object";
    }
    const auto found_name = config->Find("name");
    if (found_name == config->End()) return "has no \"name\"";
    try {
        // Set before the parameters are examined, so the caller can name the configuration even
        // when the fault lies further on.
        name = static_cast<const json::String&>(found_name->element).Value();
    } catch (const json::Exception&) {
        return "has a \"name\" that is not a string";
    }
    const auto found_parameters = config->Find("parameters");
    if (found_parameters == config->End()) return "has no \"parameters\"";
    const json::Object* parameters = nullptr;
    try {
        parameters = &static_cast<const json::Object&>(found_parameters->element);
    } catch (const json::Exception&) {
        return "has \"parameters\" that are not an object";
    }
    // Every value is tested because later code, both the verbose print and the resolving of an
    // entry, converts the values to strings without a catch. An empty "parameters" object passes.
    for (const json::Object::Member& member : *parameters) {
        try {
            // The converted value is discarded; the conversion is made just to see whether it
            // throws.
            static_cast<void>(static_cast<const json::String&>(member.element));
        } catch (const json::Exception&) {
            return "has a parameter that is not a string: " + member.name;
        }
    }
    return {};
}

} // namespace

// Reads the whole text under the size limit first and parses it afterwards, so the parser does not
// see a text that is too large. `document` is replaced only on success, and `error` may be null.
bool dax_mz_hssi_parse_reconfig_document(std::istream& in, json::Object& document, std::string* error)
{
    std::string text;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and fails the stream, yet its bytes count, so
        // gcount() is appended before the loop looks at the stream again.
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so a text that expands without end is stopped at no more than
        // 64 KB past the limit. A text of exactly the limit passes.
        if (text.size() > DAX_HSSI_RECONFIG_MAX_BYTES) {
            if (error != nullptr) *error = "larger than 16 MB";
            return false;
        }
    }
    // Reaching the end sets the fail and eof bits but not bad, so only a real read error is caught
    // here.
    if (in.bad()) {
        if (error != nullptr) *error = "the file cannot be read";
        return false;
    }
    std::istringstream stream(text);
    try {
        // Parsed into a local object, so that a text breaking off halfway leaves the caller's
        // document untouched.
        json::Object read;
        json::Reader::Read(read, stream);
        document = std::move(read);
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}

bool dax_mz_hssi_collect_configurations(const KRB_ATOM_NODE* atom, const std::string& file_name,
                                        const json::Object& document, DAX_HSSI_RECONFIG_STORE& store, bool verbose)
{
    const auto found = document.Find("configurations");
    if (found == document.End()) return true;
    const json::Array* configurations = nullptr;
    try {
        configurations = &static_cast<const json::Array&>(found->element);
    } catch (const json::Exception&) {
        dax_debug_printf("MZ_HSSI: CRITICAL_WARNING: \"configurations\" of reconfig_settings file %s is not an array",
                         file_name.c_str());
        return false;
    }

    // Filled completely before the store is touched: a fault in the third configuration must not
    // leave the first two behind. The pointers refer into `document`, which outlives this list.
    std::vector<std::pair<std::string, const json::Object*>> accepted;
    std::size_t index = 0;
    for (const json::UnknownElement& element : *configurations) {
        std::string name;
        const std::string fault = dax_xcvr_configuration_fault(element, name);
        if (!fault.empty()) {
            // The index counts from 0 and is the one way to find a configuration without a usable
            // name.
            dax_debug_printf("MZ_HSSI: CRITICAL_WARNING: Configuration %zu (%s) of reconfig_settings file %s %s; "
                             "the file is ignored",
                             index, name.empty() ? "unnamed" : name.c_str(), file_name.c_str(), fault.c_str());
            return false;
        }
        // These conversions and the lookup of "parameters" rely on the fault check just passed and
        // have no catch of their own.
        const json::Object& config = element;
        accepted.emplace_back(name, &static_cast<const json::Object&>(config["parameters"]));
        ++index;
    }

    if (verbose) {
        dax_debug_printf("MZ_HSSI: For atom %d %s, read reconfig_settings file %s:", atom->get_id(),
                         atom->get_string_hpath().c_str(), file_name.c_str());
        dax_debug_printf("MZ_HSSI:  configurations = [");
    }
    for (const auto& [name, parameters] : accepted) {
        DAX_HSSI_RECONFIG_ENTRY entry;
        entry.m_atom = atom;
        // The entry holds its own object, since the document is a local of
        // dax_mz_hssi_read_reconfig_settings and is gone once that returns.
        entry.m_parameters = *parameters;
        // The list of a name is created on first use. A name repeated within one document gives
        // the atom two entries, in document order.
        store[name].push_back(std::move(entry));
        if (!verbose) continue;
        dax_debug_printf("MZ_HSSI:    name = %s", name.c_str());
        dax_debug_printf("MZ_HSSI:    parameters = {");
        for (const json::Object::Member& member : *parameters)
            dax_debug_printf("MZ_HSSI:               %s = %s", member.name.c_str(),
                             static_cast<const json::String&>(member.element).Value().c_str());
        dax_debug_printf("MZ_HSSI:    }");
    }
    if (verbose) dax_debug_printf("MZ_HSSI:   ]");
    return true;
}

bool dax_mz_hssi_read_reconfig_settings(const KRB_ATOM_NODE* atom, DAX_HSSI_RECONFIG_STORE& store, bool verbose)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != nullptr", DAX_XCVR_RECONFIG_SOURCE);
    const LOF_INTERFACE* lof = lof_current_interface();
    std::string file_name;
    // No interface, no such parameter, an empty name and the text "{}" all mean that the atom has
    // no settings, which is a success and leaves the store alone.
    if (lof == nullptr || !lof->get_string_data(atom, LOF_STRING_HSSI_RECONFIG_SETTINGS_FILE, &file_name) ||
        file_name.empty() || file_name == "{}")
        return true;
    json::Object document;
    if (!dax_xcvr_load_document(atom, file_name, document)) return false;
    return dax_mz_hssi_collect_configurations(atom, file_name, document, store, verbose);
}
