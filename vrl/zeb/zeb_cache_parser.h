#pragma once
// Reads a text cache file (as ZEB_CACHE_DUMPER writes it) into the cache of a
// manager body: the setup block selects the device and the manager, the enum
// blocks give the file's numbering of the measurement enumerations (keys are
// found by enumerator name, so renumbered files still read), and every entry
// ("netlist", its data lines, "end") is handed to the manager's cache.
//
// Nothing here ends the process. A fault in the file (a token where another
// is expected, an unknown word, a key its enum block does not hold, an entry
// the cache holds already, an include that does not open, nests deeper than
// ten files or repeats a file being read, a text too long for a token) makes
// parse return false with the file, line and message in get_error_*; the
// entries completed before the fault stay in the cache, the pending one is
// dropped. Relative includes resolve against the including file's folder,
// and the including file goes on after the included one.
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_scanner_base.h"

#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class WERBO_SERIALIZED_WAVSIM_NETLIST;
class ZEB_MANAGER_BODY;
class ZEB_SIMULATION_RESULTS_BODY;
class ZEB_SIMULATION_RESULTS_WAVEFORM;
class zeb_cache_lexer;

class ZEB_EXPORT ZEB_CACHE_PARSER {
public:
    ZEB_CACHE_PARSER();
    virtual ~ZEB_CACHE_PARSER();
    ZEB_CACHE_PARSER(const ZEB_CACHE_PARSER&) = delete;
    ZEB_CACHE_PARSER& operator=(const ZEB_CACHE_PARSER&) = delete;

    // Reads IN to its end; FILE_NAME names it in errors and is where relative
    // includes are looked for (the working folder when empty). True when the
    // whole input read.
    bool parse(std::istream* in, const std::string& file_name = "");
    const std::string& get_error_file() const { return m_error_file; }
    int get_error_line() const { return m_error_line; }
    // The message, for example "Error Line 12: Expected colon but found 'x'".
    const std::string& get_error_text() const { return m_error_text; }
    // Where the scanner's own lines go (standard output by default).
    void set_output_stream(std::ostream* out) { m_out = out; }
    // The manager the setup block selected (null before one).
    ZEB_MANAGER_BODY* get_manager() const { return m_manager; }

    // The next token, its value in m_token_data.
    t_token get_token();
    // The current token text, "end of line" for a line break and "end of
    // file" at the end.
    std::string clean_YYText() const;
    void parse_setup();
    void parse_enum();
    void parse_headers();
    void parse_netlist();
    void parse_double_data();
    void parse_integer_data();
    void parse_waveform_data();
    void parse_end();
    std::vector<float> parse_waveform_index();
    void parse_waveform(std::string& name, std::vector<float>& values);

private:
    struct CASELESS_LESS {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using FORWARD_MAP = std::map<int, std::string>;
    using REVERSE_MAP = std::map<std::string, int, CASELESS_LESS>;

    // "Error Line %d: Expected WHAT but found '%s'" with the current token.
    [[noreturn]] void expected(const char* what) const;
    // "Error Line %d: " and MESSAGE.
    [[noreturn]] void error(const std::string& message) const;
    void expect(t_token token, const char* what);
    // The enumerator name of KEY in the file's block TYPE; a key the block
    // does not hold is an error.
    const std::string& enum_name(const char* type, int key) const;
    void drop_pending();

    ZEB_TOKEN_DATA m_token_data{};
    t_token m_token = TOKEN_EOF;
    std::unique_ptr<zeb_cache_lexer> m_lexer;
    ZEB_MANAGER_BODY* m_manager = nullptr;
    std::unique_ptr<WERBO_SERIALIZED_WAVSIM_NETLIST> m_netlist;
    std::unique_ptr<ZEB_SIMULATION_RESULTS_BODY> m_results;
    std::unique_ptr<ZEB_SIMULATION_RESULTS_WAVEFORM> m_results_waveform;
    std::map<std::string, FORWARD_MAP, CASELESS_LESS> m_forward_enum_map;
    std::map<std::string, REVERSE_MAP, CASELESS_LESS> m_reverse_enum_map;
    std::vector<int> m_double_headers;
    std::vector<int> m_integer_headers;
    std::vector<int> m_waveform_headers;
    bool m_ibis_flow = false;
    std::ostream* m_out = nullptr;
    std::string m_error_file;
    int m_error_line = 0;
    std::string m_error_text;
};
