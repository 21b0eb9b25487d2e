#pragma once
// Reader of board-description (EBD) files: one sub-circuit of the circuit
// library per path description, named after the signal of the path's first
// pin, with that signal's node and "gnd" as its first two ports and every
// node, fork-branch end and further signal pin of the path as further ports.
//
// Any fault in the file (a stray character, an unknown keyword, text no rule
// accepts, an error inside a section, a path that does not start at a pin, a
// pin the pin list does not hold, "Endfork" without "Fork", a file that does
// not open) makes parse return false with the file, line and fault in
// get_error_*; the library then gets nothing from the file.
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_scanner_base.h"

#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

class WERBO_NODE;
class WERBO_WAVSIM_DEVICE;
class WERBO_WAVSIM_LIBRARY;
class WERBO_WAVSIM_SUB_CIRCUIT;
class ZEB_IBIS_LEXER;

enum ZEB_IBIS_PIN_KIND { ZEB_IBIS_PIN_POWER = 0, ZEB_IBIS_PIN_GROUND = 1, ZEB_IBIS_PIN_SIGNAL = 2, ZEB_IBIS_PIN_NC = 3 };

struct ZEB_IBIS_PIN {
    std::string pin_name;
    std::string signal_name;
    ZEB_IBIS_PIN_KIND kind = ZEB_IBIS_PIN_SIGNAL;
};

class ZEB_EXPORT ZEB_IBIS_PARSER {
public:
    // LIBRARY (not owned) receives the sub-circuits.
    explicit ZEB_IBIS_PARSER(WERBO_WAVSIM_LIBRARY* library);
    virtual ~ZEB_IBIS_PARSER();
    ZEB_IBIS_PARSER(const ZEB_IBIS_PARSER&) = delete;
    ZEB_IBIS_PARSER& operator=(const ZEB_IBIS_PARSER&) = delete;

    // Reads the file; true when the whole file read without a fault. With
    // the switch "zeb_dump_io_simulation_netlists" on, the library is then
    // written to "custom.wlb" in the working folder.
    bool parse(const std::string& path);

    // The first fault of the last parse: file, line (0 when the file does not
    // open) and what is wrong.
    const std::string& get_error_file() const { return m_error_file; }
    int get_error_line() const { return m_error_line; }
    const std::string& get_error_text() const { return m_error_text; }

    // Where the reader's own error lines go (standard output by default).
    void set_output_stream(std::ostream* out) { m_out = out; }

    // The pin of the pin list, null when it holds none of that name.
    const ZEB_IBIS_PIN* find_pin(const std::string& pin_name) const;
    int get_number_of_pins() const { return m_number_of_pins; }
    char get_comment_char() const { return m_comment_char; }

    t_token get_token();
    // The current token text, "end of line" for a line break.
    std::string clean_YYText() const;

    bool parse_keyword();
    bool parse_unknown();
    bool parse_comment_char();
    bool parse_board_description();
    bool parse_number_of_pins();
    bool parse_pin_list();
    bool parse_path_description();
    bool parse_reference_designator_map();
    bool parse_until_eol();
    bool parse_throwaway_value() { return parse_until_eol(); }
    bool parse_until_next_keyword();
    // "=" and a number. False (and the fault recorded) when either is missing.
    bool get_value(double& value);
    // One word; false when there is none.
    bool get_text_value(std::string& text);
    std::string capture_until_eol();
    // The next non-blank character, left in the input; 0 at the end.
    char peek();
    bool eat_comments();
    // Connects DEVICE from START to END and clears it; a capacitor or
    // inductor gives END a DC path to the reference unless DC_NODES (by node
    // index) says it has one.
    void close_device(WERBO_WAVSIM_SUB_CIRCUIT* sub, WERBO_WAVSIM_DEVICE*& device, WERBO_NODE* start, WERBO_NODE* end,
                      std::vector<bool>& dc_nodes);

private:
    // Records the first fault at the current line and gives false.
    bool fail(const std::string& what);
    // "Error Line %d: Expected WHAT but found '%s'" to the debug output, and
    // the fault.
    bool expected(const char* what);
    WERBO_NODE* new_internal_node(WERBO_WAVSIM_SUB_CIRCUIT* sub);
    int line() const;

    ZEB_TOKEN_DATA m_token_data;
    std::unique_ptr<ZEB_IBIS_LEXER> m_lexer;
    WERBO_WAVSIM_LIBRARY* m_library;
    std::unordered_map<std::string, ZEB_IBIS_PIN> m_pins;
    int m_number_of_pins = -1;
    char m_comment_char = '|';
    unsigned m_node_count = 0;
    unsigned m_device_count = 0;

    std::vector<std::string> m_made_sub_circuits;
    std::ostream* m_out = nullptr;
    std::string m_error_file;
    int m_error_line = 0;
    std::string m_error_text;
};

// The reader behind the buffer-netlist builders' board-description cache:
// reads FILE into LIBRARY; on failure LINE and WHAT name the fault.
ZEB_EXPORT bool zeb_read_board_description(const std::string& file, WERBO_WAVSIM_LIBRARY& library, int& line,
                                           std::string& what);
