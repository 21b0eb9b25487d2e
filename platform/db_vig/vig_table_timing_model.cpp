/*
 * Answers interconnect delays from a JSON table, by the source atom's kind and the sink's port
 * type. Both initialize and load_text reset the model, parse their input and pass the document to
 * load_document, which takes over a table only after all its rows have passed. From then on
 * get_ic_delay searches the rows from specific to general; before a successful load it answers 0.
 * Faults in the table are posted as description errors, while a missing file or family just
 * returns false.
 */
#include "db_vig/vig_table_timing_model.h"

#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"
#include "vlg_dev/dev_description_parser.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_messages.h"
#include "vlg_dev/dev_part_manager.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using P = DEV_DESCRIPTION_PARSER;
using JSON = nlohmann::json;

constexpr const char* VIG_TABLE_FILE = "ic_delays.vig.json";
// A delay above a microsecond is no interconnect delay.
constexpr long long VIG_MAX_DELAY_PS = 1000000;

// Has to stay in step with source_kind: a kind returned there but missing here could get no row,
// because the load would reject it.
bool vig_is_kind_name(const std::string& kind)
{
    for (const char* name : {"lcell", "ff", "ram", "io", "dsp", "other", "*"})
        if (kind == name) return true;
    return false;
}

} // namespace

// The first matching test wins, so reordering them can change which rows a type with several kinds
// uses. A type code without info becomes "other", which may have rows too.
const char* VIG_TABLE_TIMING_MODEL::source_kind(int atom_type)
{
    const KRB_ATOM_TYPE_INFO* info = krb_get_atom_type_info(atom_type);
    if (info == nullptr) return "other";
    if (info->has_kind(KRB_KIND_LCELL | KRB_KIND_LCELL_COMB)) return "lcell";
    if (info->has_kind(KRB_KIND_FF)) return "ff";
    if (info->has_kind(KRB_KIND_RAM | KRB_KIND_LUTRAM)) return "ram";
    if (info->has_kind(KRB_KIND_MAC | KRB_KIND_FP_MAC)) return "dsp";
    if (info->has_kind(KRB_KIND_IO_PAD | KRB_KIND_IO_IBUF | KRB_KIND_IO_OBUF | KRB_KIND_PIN)) return "io";
    return "other";
}

bool VIG_TABLE_TIMING_MODEL::initialize(DEV_FAMILY_ENUM family, const DEV_DEVICE* /*device*/, bool /*fast_corner*/,
                                        bool /*hold*/, bool /*debug*/)
{
    // Reset before any return, so a failed reload doesn't leave the previous family's rows
    // answering.
    m_rows.clear();
    m_default_ps = 0;
    m_initialized = false;
    const char* family_name = dev_enum_table(DEV_ENUM_FAMILY).get_debug_string(family);
    if (family_name == nullptr) return false;
    const std::string path = DEV_PART_MANAGER::get_description_dir() + "/" + VIG_TABLE_FILE;
    std::error_code error;
    // With an error_code, exists returns false on failure instead of throwing, so a path that
    // can't be examined counts as a missing table, without a message.
    if (!std::filesystem::exists(path, error)) return false;
    // A folder of that name passes the check above, and is reported here as a fault.
    if (!std::filesystem::is_regular_file(path, error)) {
        dev_post_description_error(path, 0, "the table is not a regular file");
        return false;
    }
    DEV_JSON_DOCUMENT document;
    try {
        document = DEV_JSON_DOCUMENT::read_file(path);
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        dev_post_description_error(path, e.line(), e.reason());
        return false;
    }
    return load_document(document, family_name);
}

bool VIG_TABLE_TIMING_MODEL::load_text(const std::string& text, const std::string& family_name,
                                       const std::string& name)
{
    m_rows.clear();
    m_default_ps = 0;
    m_initialized = false;
    DEV_JSON_DOCUMENT document;
    try {
        document = DEV_JSON_DOCUMENT::parse_text(text, name);
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        dev_post_description_error(name, e.line(), e.reason());
        return false;
    }
    return load_document(document, family_name);
}

bool VIG_TABLE_TIMING_MODEL::load_document(const DEV_JSON_DOCUMENT& document, const std::string& family_name)
{
    // Rows and default are gathered in locals, so a fault halfway through leaves the members as
    // the caller reset them.
    std::map<std::pair<std::string, int>, int> rows;
    int default_ps = 0;
    bool found = false;
    try {
        const JSON& top = P::object(document.root(), "", {"families"});
        const JSON& list = P::array(*P::member(top, "", "families", true), "/families");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string p = P::child("/families", i);
            const JSON& f = P::object(list[i], p, {"family", "default_ps", "delays"});
            // Other families' tables are passed over before their default and rows are read, so a
            // bad row there doesn't stop this load.
            if (P::get_string(*P::member(f, p, "family", true), P::child(p, "family")) != family_name) continue;
            // The loop runs on after the match instead of stopping, which is how a second table
            // for the same family is noticed.
            if (found) P::fail(P::child(p, "family"), "the family has two tables");
            found = true;
            default_ps = P::get_int(*P::member(f, p, "default_ps", true), P::child(p, "default_ps"), 0,
                                    VIG_MAX_DELAY_PS);
            const std::string dp = P::child(p, "delays");
            const JSON& delays = P::array(*P::member(f, p, "delays", true), dp);
            for (std::size_t r = 0; r < delays.size(); ++r) {
                const std::string rp = P::child(dp, r);
                const JSON& row = P::object(delays[r], rp, {"source", "sink_port", "ps"});
                const std::string kind = P::get_string(*P::member(row, rp, "source", true), P::child(rp, "source"));
                if (!vig_is_kind_name(kind)) P::fail(P::child(rp, "source"), "no atom kind: " + kind);
                const std::string port = P::get_string(*P::member(row, rp, "sink_port", true), P::child(rp, "sink_port"));
                // The port "*" is stored as -1: a row of "lcell", "*", 140 becomes ("lcell", -1)
                // -> 140.
                int port_type = -1;
                if (port != "*") {
                    const auto type = krb_input_port_type_by_name(port);
                    if (!type) P::fail(P::child(rp, "sink_port"), "no input port type: " + port);
                    port_type = *type;
                }
                const int ps = P::get_int(*P::member(row, rp, "ps", true), P::child(rp, "ps"), 0, VIG_MAX_DELAY_PS);
                // emplace doesn't overwrite, so a repeated key is caught here. Keys are compared
                // after the port name has become its type number.
                if (!rows.emplace(std::make_pair(kind, port_type), ps).second)
                    P::fail(rp, "the row is given twice");
            }
        }
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        // The error carries a JSON pointer to the faulty value, which the document turns into a
        // line for the message.
        dev_post_description_error(document.get_file(), document.line_of(e.pointer()), e.reason());
        return false;
    }
    if (!found) return false;
    m_rows = std::move(rows);
    m_default_ps = default_ps;
    m_initialized = true;
    return true;
}

bool VIG_TABLE_TIMING_MODEL::get_ic_delay(VIG_IC_DELAY_ELEMENT& element, const void* /*reserved*/) const
{
    element.delay = 0;
    if (!m_initialized) return false;
    const std::string kind = source_kind(element.src_atom_type);
    // A row for the source kind with any port comes before one for any kind with the port. With
    // lcell "*" at 140 and "*" DB_CLK at 5, an lcell driving DB_CLK gets 140.
    for (const auto& key : {std::make_pair(kind, element.dst_port_type), std::make_pair(kind, -1),
                            std::make_pair(std::string("*"), element.dst_port_type)}) {
        const auto it = m_rows.find(key);
        if (it != m_rows.end()) {
            element.delay = it->second;
            return true;
        }
    }
    // The default counts as an answer, so the result is true even when no row matched.
    element.delay = m_default_ps;
    return true;
}
