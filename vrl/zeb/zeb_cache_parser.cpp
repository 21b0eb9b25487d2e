/*
 * Reads a text cache file token by token and puts its entries into the simulation cache of a
 * manager. parse picks a method by the first token of each block. The setup block chooses the
 * device, the flow and the manager; enum blocks give names to the numbers used as keys; netlist
 * and data lines fill a pending entry, which the end line checks and stores. So setup must come
 * before the first end line, and an enum block before the keys that use it. Faults are thrown from
 * any depth and caught in parse, which turns them into the stored file, line and text.
 */
#include "vrl/zeb/zeb_cache_parser.h"

#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_cache_lexer.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_serialized_netlist.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace {
// A fault in the file: its line and message.
struct ZEB_CACHE_PARSE_ERROR {
    int line;
    std::string message;
};

std::string line_message(int line, const std::string& message)
{
    return "Error Line " + std::to_string(line) + ": " + message;
}
} // namespace

bool ZEB_CACHE_PARSER::CASELESS_LESS::operator()(const std::string& a, const std::string& b) const
{
    // Names that differ only in case sort as equal, so a container ordered by this keeps them
    // under one key.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

ZEB_CACHE_PARSER::ZEB_CACHE_PARSER() = default;
ZEB_CACHE_PARSER::~ZEB_CACHE_PARSER() = default;

t_token ZEB_CACHE_PARSER::get_token()
{
    // The same m_token_data serves every call, so a caller that needs a name beyond the next token
    // has to copy it.
    m_token = m_lexer->next_token(&m_token_data);
    return m_token;
}

// Gives the current token in a form fit for a message: the end of the file and line breaks are put
// in words, and long text is cut at MAX_TEXT.
std::string ZEB_CACHE_PARSER::clean_YYText() const
{
    if (m_lexer == nullptr) return "";
    if (m_token == TOKEN_EOF) return "end of file";
    const std::string& text = m_lexer->text();
    if (!text.empty() && (text[0] == '\n' || text[0] == '\r')) return "end of line";
    return text.size() <= ZEB_SCANNER_BASE::MAX_TEXT ? text : text.substr(0, ZEB_SCANNER_BASE::MAX_TEXT);
}

// Does not return: the exception goes up to parse. Callers count on this and use a pointer or
// iterator right after testing it, with no return of their own.
void ZEB_CACHE_PARSER::error(const std::string& message) const
{
    const int line = m_lexer->lineno();
    // The message is passed as an argument and not as the format, since it may quote percent signs
    // from the file.
    zeb_debug_printf("%s", line_message(line, message).c_str());
    throw ZEB_CACHE_PARSE_ERROR{line, message};
}

void ZEB_CACHE_PARSER::expected(const char* what) const
{
    error(std::string("Expected ") + what + " but found '" + clean_YYText() + "'");
}

// Consumes the next token even when it is the wrong one. Tokens cannot be put back, so the loops
// below read first and compare afterwards.
void ZEB_CACHE_PARSER::expect(t_token token, const char* what)
{
    if (get_token() != token) expected(what);
}

// Runs after an entry has been stored and again at the end of each parse, whatever the outcome.
void ZEB_CACHE_PARSER::drop_pending()
{
    m_netlist.reset();
    m_results.reset();
    m_results_waveform.reset();
}

// Each entry is stored when its end line is read. When a later line fails, the result is false but
// the entries stored before it stay in the cache.
bool ZEB_CACHE_PARSER::parse(std::istream* in, const std::string& file_name)
{
    if (in == nullptr) ZEB_INTERNAL_ERROR("in != NULL", "vrl/zeb/zeb_cache_parser");
    m_error_file.clear();
    m_error_line = 0;
    m_error_text.clear();
    m_lexer = std::make_unique<zeb_cache_lexer>(in, file_name, m_out);
    bool success = true;
    try {
        for (;;) {
            const t_token token = get_token();
            if (token == TOKEN_EOF) {
                // parse_end leaves all three empty, so anything still held here belongs to an
                // entry without its end line.
                if (m_netlist != nullptr || m_results != nullptr || m_results_waveform != nullptr)
                    error("The file ends inside an entry (no end line)");
                break;
            }
            switch (token) {
            // Accepts blank lines between blocks, and the line breaks that follow words such as
            // "end" and "end_waveform_data".
            case TOKEN_EOL: break;
            case TOKEN_END: parse_end(); break;
            case TOKEN_SETUP: parse_setup(); break;
            case TOKEN_HEADERS: parse_headers(); break;
            case TOKEN_NETLIST: parse_netlist(); break;
            case TOKEN_ENUM: parse_enum(); break;
            case TOKEN_INTEGER_DATA: parse_integer_data(); break;
            case TOKEN_DOUBLE_DATA: parse_double_data(); break;
            case TOKEN_WAVEFORM_DATA: parse_waveform_data(); break;
            default:
                m_lexer->output() << line_message(m_lexer->lineno(), "Unknown token '" + clean_YYText() + "'\n");
                throw ZEB_CACHE_PARSE_ERROR{m_lexer->lineno(), "Unknown token '" + clean_YYText() + "'"};
            }
        }
    } catch (const ZEB_CACHE_PARSE_ERROR& e) {
        success = false;
        // Taken while the lexer still exists. An error thrown by the scanner brings its own file
        // and line instead.
        m_error_file = m_lexer->file_name();
        m_error_line = e.line;
        m_error_text = line_message(e.line, e.message);
    } catch (const ZEB_SCAN_ERROR& e) {
        success = false;
        m_error_file = e.file();
        m_error_line = e.line();
        m_error_text = line_message(e.line(), e.what());
        zeb_debug_printf("%s: %s", e.file().c_str(), m_error_text.c_str());
    }
    // An entry cut short is dropped, never half handed over nor carried
    // into the next read.
    drop_pending();
    // The lexer reads from the caller's stream, which need not live longer than this call.
    m_lexer.reset();
    return success;
}

// The lines may come in any order, and a repeated one replaces the earlier value. Device and
// manager are made only at the closing brace, when all values are known.
void ZEB_CACHE_PARSER::parse_setup()
{
    expect(TOKEN_OPEN_BRACE, "open brace");
    DEV_PART_ENUM part = DEV_PART_INVALID;
    DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
    // -1 stands for a line that was not given. A name the lookup does not know gives a negative
    // value too, so one test at the end covers both.
    int process = -1, voltage = -1, temperature = -1, corner = -1;
    for (;;) {
        const t_token token = get_token();
        switch (token) {
        case TOKEN_FAMILY:
            expect(TOKEN_NAME, "family");
            family = kolv_get_dev_family_enum_by_string(m_token_data.sval);
            break;
        case TOKEN_PART:
            expect(TOKEN_NAME, "part");
            part = kolv_get_dev_part_enum_by_string(m_token_data.sval);
            break;
        case TOKEN_PROCESS:
            expect(TOKEN_NAME, "process");
            process = zeb_get_zeb_process_enum_by_string(m_token_data.sval);
            break;
        case TOKEN_VOLTAGE:
            expect(TOKEN_NAME, "voltage");
            voltage = zeb_get_zeb_voltage_enum_by_string(m_token_data.sval);
            break;
        case TOKEN_TEMPERATURE:
            expect(TOKEN_NAME, "temperature");
            temperature = zeb_get_zeb_temperature_enum_by_string(m_token_data.sval);
            break;
        case TOKEN_CORNER:
            expect(TOKEN_NAME, "corner");
            corner = zeb_get_zeb_corner_enum_by_string(m_token_data.sval);
            break;
        case TOKEN_CACHE_TYPE:
            expect(TOKEN_NAME, "cache_type");
            if (std::string(m_token_data.sval) == "aiot") {
                m_ibis_flow = false;
            } else if (std::string(m_token_data.sval) == "ibis") {
                m_ibis_flow = true;
            } else {
                error("Unknown cache type: '" + std::string(m_token_data.sval) + "'");
            }
            break;
        case TOKEN_CLOSE_BRACE: {
            expect(TOKEN_SEMICOLON, "semicolon");
            // A part wins over a family. Without a part, as in the files the dumper writes, the
            // typical device of the family is made; with neither, the result is false.
            const bool created = part != DEV_PART_INVALID ? YUST_UTILITY::create_device(part)
                                                          : family != DEV_FAMILY_INVALID &&
                                                                YUST_UTILITY::create_typical_device(family);
            if (!created) error("Could not create the device of the setup block");
            if (process < 0 || voltage < 0 || temperature < 0 || corner < 0)
                error("The setup block needs a known process, voltage, temperature and corner");
            ZEB_DB_MANAGER* db_manager = zeb_get_db_manager("zeb_cache_builder", m_ibis_flow);
            if (db_manager == nullptr) ZEB_INTERNAL_ERROR("db_manager != NULL", "vrl/zeb/zeb_cache_parser");
            ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(
                static_cast<ZEB_PROCESS_ENUM>(process), static_cast<ZEB_VOLTAGE_ENUM>(voltage),
                static_cast<ZEB_TEMPERATURE_ENUM>(temperature), static_cast<ZEB_CORNER_ENUM>(corner));
            ZEB_MANAGER* manager = db_manager->read_or_create_manager(model);
            // The model is needed for the lookup alone, and freeing it before the tests keeps the
            // error path from leaking it.
            ZEB_FACTORY::destroy(model);
            // The static_cast is valid only for a body. No manager and a manager of another kind
            // both give null, and so the one error below.
            m_manager = manager != nullptr && manager->can_cast_to_body() ? static_cast<ZEB_MANAGER_BODY*>(manager)
                                                                          : nullptr;
            if (m_manager == nullptr) error("Could not load the manager of the setup block");
            return;
        }
        // No break is needed, because expected throws.
        case TOKEN_EOF: expected("setup parameter");
        default:
            // An unknown word is reported and skipped, and the read goes on. "foo bar" gives two
            // messages, one for each word.
            zeb_debug_printf("%s", line_message(m_lexer->lineno(), "Expected setup parameter but found '" +
                                                                      clean_YYText() + "'")
                                       .c_str());
            break;
        }
    }
}

// Keeps the block in both directions: from name to value for items that refer to another name, and
// from value to name for the keys of the data lines.
void ZEB_CACHE_PARSER::parse_enum()
{
    expect(TOKEN_NAME, "enum name");
    // Copied, because the next name token writes over m_token_data.
    const std::string type = m_token_data.sval;
    expect(TOKEN_OPEN_BRACE, "open brace");
    t_token token = get_token();
    for (;;) {
        if (token == TOKEN_CLOSE_BRACE) {
            expect(TOKEN_SEMICOLON, "semicolon");
            return;
        }
        if (token != TOKEN_NAME) expected("key name");
        const std::string name = m_token_data.sval;
        expect(TOKEN_EQUALS, "equals");
        int value = 0;
        token = get_token();
        if (token == TOKEN_INTEGER) {
            value = m_token_data.ival;
        } else if (token == TOKEN_NAME) {
            // The reference is looked up in the same block type, so the name it refers to has to
            // come first.
            value = m_reverse_enum_map[type][m_token_data.sval];
        } else {
            expected("integer or reference to enum");
        }
        m_reverse_enum_map[type][name] = value;
        // When two names share a value the later one stays: after A = 0 and B = A, key 0 gives B.
        m_forward_enum_map[type][value] = name;
        token = get_token();
        // Commas are optional, also behind the last item; the dumper writes none.
        if (token == TOKEN_COMMA) token = get_token();
    }
}

void ZEB_CACHE_PARSER::parse_headers()
{
    m_double_headers.clear();
    m_integer_headers.clear();
    m_waveform_headers.clear();
    t_token token = get_token();
    for (; token == TOKEN_NAME; token = get_token()) {
        const char* name = m_token_data.sval;
        if (zeb_exists_zeb_double_data_enum_by_string(name)) {
            m_double_headers.push_back(zeb_get_zeb_double_data_enum_by_string(name));
        } else if (zeb_exists_zeb_integer_data_enum_by_string(name)) {
            m_integer_headers.push_back(zeb_get_zeb_integer_data_enum_by_string(name));
        } else if (zeb_exists_zeb_waveform_data_enum_by_string(name)) {
            m_waveform_headers.push_back(zeb_get_zeb_waveform_data_enum_by_string(name));
        } else {
            error("Unknown enum: '" + std::string(name) + "'");
        }
    }
    if (token != TOKEN_EOL) expected("end of line");
}

void ZEB_CACHE_PARSER::parse_netlist()
{
    if (m_netlist != nullptr) error("A netlist line before the end of the previous entry");
    m_netlist = std::make_unique<WERBO_SERIALIZED_WAVSIM_NETLIST>();
    t_token token = get_token();
    // Each word is added with one space in front, however many blanks the file has: "netlist a  b"
    // adds " a" and " b". parse_end searches the cache with the netlist built here.
    for (; token == TOKEN_NAME; token = get_token()) m_netlist->add(std::string(" ") + m_token_data.sval);
    if (token != TOKEN_EOL) expected("end of line");
}

// Turns a number of the file into a name by the file's own enum blocks, and the callers turn the
// name into the program's enumerator. The two numberings may therefore differ: if the file has X =
// 3 and the program X = 5, key 3 is stored under 5.
const std::string& ZEB_CACHE_PARSER::enum_name(const char* type, int key) const
{
    const auto block = m_forward_enum_map.find(type);
    if (block == m_forward_enum_map.end()) error(std::string("Key ") + std::to_string(key) + " without a block " + type);
    const auto item = block->second.find(key);
    if (item == block->second.end()) error("Key " + std::to_string(key) + " not in the block " + type);
    // The reference points into the map, so it should be used before another enum block is read.
    return item->second;
}

void ZEB_CACHE_PARSER::parse_double_data()
{
    // The double_data and integer_data lines of an entry fill the same object, and either may come
    // first.
    if (m_results == nullptr) m_results = std::make_unique<ZEB_SIMULATION_RESULTS_BODY>();
    // The end of the file is not TOKEN_EOL, so a line cut short runs into one of the tests below
    // and cannot loop for ever.
    for (t_token token = get_token(); token != TOKEN_EOL; token = get_token()) {
        if (token != TOKEN_INTEGER) expected("key");
        const auto key = zeb_get_zeb_double_data_enum_by_string(enum_name("ZEB_DOUBLE_DATA_ENUM", m_token_data.ival).c_str());
        expect(TOKEN_COLON, "colon");
        token = get_token();
        // A whole number comes as an integer token, so both kinds are valid: in "0:1 2:1.5e-9" the
        // first value is an integer and the second a float.
        if (token != TOKEN_INTEGER && token != TOKEN_FLOAT) expected("integer or float");
        // Read as a double from its text, whatever the token's own value.
        m_results->set_double_data(key, zeb_cache_lexer::to_double(m_lexer->text()));
    }
}

void ZEB_CACHE_PARSER::parse_integer_data()
{
    if (m_results == nullptr) m_results = std::make_unique<ZEB_SIMULATION_RESULTS_BODY>();
    for (t_token token = get_token(); token != TOKEN_EOL; token = get_token()) {
        if (token != TOKEN_INTEGER) expected("integer");
        const auto key =
            zeb_get_zeb_integer_data_enum_by_string(enum_name("ZEB_INTEGER_DATA_ENUM", m_token_data.ival).c_str());
        expect(TOKEN_COLON, "colon");
        // Values are integer tokens here, so ival can be used directly without going back to the
        // text.
        expect(TOKEN_INTEGER, "value");
        m_results->set_integer_data(key, m_token_data.ival);
    }
}

// The calls follow the line layout exactly, because the scanner reports each line break between
// sets and between waveforms. A blank line there gives a TOKEN_EOL that the loops refuse.
void ZEB_CACHE_PARSER::parse_waveform_data()
{
    if (m_results_waveform == nullptr) m_results_waveform = std::make_unique<ZEB_SIMULATION_RESULTS_WAVEFORM>();
    expect(TOKEN_EOL, "end of line");
    for (t_token token = get_token(); token != TOKEN_END_WAVEFORM_DATA; token = get_token()) {
        if (token != TOKEN_WAVEFORM_SET) expected("waveform_set");
        expect(TOKEN_COLON, "colon");
        expect(TOKEN_INTEGER, "value");
        const auto key =
            zeb_get_zeb_waveform_data_enum_by_string(enum_name("ZEB_WAVEFORM_DATA_ENUM", m_token_data.ival).c_str());
        expect(TOKEN_EOL, "end of line");
        expect(TOKEN_WAVEFORM_INDEX, "waveform_index");
        // This takes the line break as well, so the next token starts a waveform or ends the set.
        const std::vector<float> times = parse_waveform_index();
        std::unique_ptr<WERBO_WAVSIM_WAVEFORM_SET> set;
        for (token = get_token(); token != TOKEN_END_WAVEFORM_SET; token = get_token()) {
            if (token != TOKEN_WAVEFORM) expected("waveform");
            // Made at the first waveform, so a set block without one passes a null pointer to
            // set_waveform_data below.
            if (set == nullptr) set = std::make_unique<WERBO_WAVSIM_WAVEFORM_SET>();
            std::string name;
            std::vector<float> values;
            parse_waveform(name, values);
            // The waveforms of a set share its time points, so each needs exactly one value for
            // each of them: 2 values for 3 time points are refused.
            if (values.size() != times.size()) error("Waveform '" + name + "' has not one value per time point");
            set->add_waveform_to_set(times, values, name);
        }
        expect(TOKEN_EOL, "end of line");
        // release gives up the set to the results object. Until then the unique_ptr frees it if an
        // error is thrown.
        m_results_waveform->set_waveform_data(key, set.release());
    }
}

std::vector<float> ZEB_CACHE_PARSER::parse_waveform_index()
{
    // An empty line gives an empty list, and then each waveform of the set has to be empty as
    // well.
    std::vector<float> values;
    for (t_token token = get_token(); token != TOKEN_EOL; token = get_token()) {
        if (token != TOKEN_FLOAT) expected("float");
        values.push_back(m_token_data.fval);
    }
    return values;
}

void ZEB_CACHE_PARSER::parse_waveform(std::string& name, std::vector<float>& values)
{
    expect(TOKEN_WAVEFORM_NAME, "name");
    expect(TOKEN_COLON, "colon");
    const t_token token = get_token();
    if (token == TOKEN_EOL || token == TOKEN_EOF) expected("name");
    // Takes the token's text and not sval, because a name may scan as another kind of token: a
    // trace called "name" comes as the keyword, and "12" as an integer.
    name = m_lexer->text();
    for (t_token value = get_token(); value != TOKEN_EOL; value = get_token()) {
        if (value != TOKEN_FLOAT) expected("float");
        values.push_back(m_token_data.fval);
    }
}

// All tests on the entry come before the add call, so an entry they refuse leaves the cache as it
// was.
void ZEB_CACHE_PARSER::parse_end()
{
    if (m_manager == nullptr) error("An entry before the setup block");
    if (m_netlist == nullptr) error("An entry without its netlist line");
    ZEB_SIMULATION_CACHE* cache = m_manager->get_simulation_cache();
    if (cache == nullptr) error("The manager has no cache");
    // A netlist that is already present is an error and not a replacement. Reading a file into a
    // cache that holds its entries therefore stops at the first end line.
    if (cache->get_results_hash().find(m_netlist->get_hash(), *m_netlist) != nullptr)
        error("The netlist of this entry is in the cache already");
    std::unique_ptr<ZEB_SIMULATION_RESULTS_DATA> copy;
    // Only the data that goes with the current flow is looked at. Data of the other kind in the
    // same entry is dropped without a message.
    if (m_ibis_flow) {
        if (m_results_waveform == nullptr) error("An entry without waveform_data");
        copy = std::make_unique<ZEB_SIMULATION_RESULTS_WAVEFORM>(*m_results_waveform);
    } else {
        if (m_results == nullptr) error("An entry without double_data or integer_data");
        copy = std::make_unique<ZEB_SIMULATION_RESULTS_BODY>(*m_results);
    }
    const bool stored = m_ibis_flow ? cache->add_ibis_results(*m_netlist, copy.get())
                                    : cache->add_aiot_results(*m_netlist, copy.get());
    // The cache gets a plain pointer, and the unique_ptr lets go only once the add has succeeded.
    // After a refusal it still owns the copy and frees it when the error below is thrown.
    if (stored) copy.release(); // the cache owns it
    if (!stored) error("The manager's cache keeps no results of this cache type");
    // Without this the next netlist line would be refused as coming before the end of this entry.
    drop_pending();
}
