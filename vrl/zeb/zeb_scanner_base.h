#pragma once
// What the hand-written scanners of this library's text readers share: the
// token kinds, the token value storage, buffered input with look-ahead, line
// and column counting, a stack of start conditions, a stack of included
// files and the fatal error.
//
// Nothing here ends the process: a fatal scanner error throws ZEB_SCAN_ERROR
// (file, line, what), which the reader turns into its own error result.
#include "vrl/zeb/zeb_export.h"

#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Token kinds of both scanners; the values are part of the readers'
// exported interfaces and unused values stay unused.
enum t_token {
    TOKEN_EOF = 0,
    TOKEN_EOL = 1,
    TOKEN_IBIS_VER = 2,
    TOKEN_FILE_NAME = 3,
    TOKEN_FILE_REV = 4,
    TOKEN_COMMENT_CHAR = 5,
    TOKEN_DATE = 6,
    TOKEN_SOURCE = 7,
    TOKEN_NOTES = 8,
    TOKEN_DISCLAIMER = 9,
    TOKEN_COPYRIGHT = 10,
    TOKEN_BEGIN_BOARD_DESCRIPTION = 11,
    TOKEN_MANUFACTURER = 12,
    TOKEN_NUMBER_OF_PINS = 13,
    TOKEN_PIN_LIST = 14,
    TOKEN_PATH_DESCRIPTION = 15,
    TOKEN_REFERENCE_DESIGNATOR_MAP = 16,
    TOKEN_END_BOARD_DESCRIPTION = 17,
    TOKEN_LEN = 18,
    TOKEN_R = 19,
    TOKEN_L = 20,
    TOKEN_C = 21,
    TOKEN_FORK = 22,
    TOKEN_ENDFORK = 23,
    TOKEN_NODE = 24,
    TOKEN_SLASH = 25,
    TOKEN_END = 26,
    TOKEN_SETUP = 27,
    TOKEN_FAMILY = 28,
    TOKEN_PART = 29,
    TOKEN_PROCESS = 30,
    TOKEN_VOLTAGE = 31,
    TOKEN_TEMPERATURE = 32,
    TOKEN_CORNER = 34,
    TOKEN_HEADERS = 35,
    TOKEN_NETLIST = 36,
    TOKEN_ENUM = 37,
    TOKEN_INTEGER_DATA = 38,
    TOKEN_DOUBLE_DATA = 39,
    TOKEN_PIN = 40,
    TOKEN_NAME = 41,
    TOKEN_CHAR = 42,
    TOKEN_INTEGER = 43,
    TOKEN_FLOAT = 44,
    TOKEN_OPEN_BRACE = 45,
    TOKEN_CLOSE_BRACE = 46,
    TOKEN_OPEN_BRACKET = 47,
    TOKEN_EQUALS = 49,
    TOKEN_COMMA = 50,
    TOKEN_COLON = 51,
    TOKEN_SEMICOLON = 52,
    TOKEN_WAVEFORM_DATA = 54,
    TOKEN_KEY = 55,
    TOKEN_WAVEFORM_SET = 56,
    TOKEN_WAVEFORM_INDEX = 57,
    TOKEN_WAVEFORM = 58,
    TOKEN_WAVEFORM_NAME = 59,
    TOKEN_CACHE_TYPE = 60,
    TOKEN_END_WAVEFORM_DATA = 61,
    TOKEN_END_WAVEFORM_SET = 62,
    TOKEN_UNKNOWN = 63,
};

// The value of the last token: a text with its terminator, a whole number,
// a single-precision number, or one character in the first byte.
union ZEB_TOKEN_DATA {
    int ival;
    float fval;
    char sval[2048];
};

// A fatal scanner error: the file and line being read and what is wrong.
class ZEB_EXPORT ZEB_SCAN_ERROR : public std::runtime_error {
public:
    ZEB_SCAN_ERROR(std::string file, int line, const std::string& what);
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }

private:
    std::string m_file;
    int m_line;
};

class ZEB_EXPORT ZEB_SCANNER_BASE {
public:
    static constexpr std::size_t BUFFER_SIZE = 16384; // the most a token may look ahead
    static constexpr std::size_t READ_SIZE = 8192;    // characters per read
    static constexpr std::size_t MAX_TEXT = 2047;     // longest text a token may copy to sval
    static constexpr std::size_t MAX_INCLUDE_DEPTH = 10;
    static constexpr std::size_t STATE_STACK_STEP = 25;
    static constexpr int INITIAL = 0;

    // Reads IN (not owned), known as FILE_NAME in errors and as the folder
    // that relative includes resolve against; unmatched characters go to OUT
    // (standard output when null).
    ZEB_SCANNER_BASE(std::istream* in, std::string file_name, std::ostream* out = nullptr);
    virtual ~ZEB_SCANNER_BASE();
    ZEB_SCANNER_BASE(const ZEB_SCANNER_BASE&) = delete;
    ZEB_SCANNER_BASE& operator=(const ZEB_SCANNER_BASE&) = delete;

    // The next token; its value goes to DATA.
    virtual t_token next_token(ZEB_TOKEN_DATA* data) = 0;

    // A null argument keeps that stream. Switching the input drops what was
    // buffered of the old one.
    void switch_streams(std::istream* in, std::ostream* out);
    // Reads IN from its start state: buffer, line count and start
    // conditions are reset, open includes are closed.
    void restart(std::istream* in);
    // C becomes the next character of the input.
    void unput(char c);

    int lineno() const { return m_line; }
    int column() const { return m_column; }
    // The text of the current token.
    const std::string& text() const { return m_text; }
    // The file being read (an included one while it is read).
    const std::string& file_name() const { return m_input.file_name; }
    std::ostream& output() const { return *m_out; }

    // Throws ZEB_SCAN_ERROR with the current file and line.
    [[noreturn]] void fatal_error(const std::string& message) const;

    int state() const { return m_state; }
    void begin(int state) { m_state = state; }
    void push_state(int state);
    // A pop of an empty stack is a fatal error.
    void pop_state();
    std::size_t state_depth() const { return m_state_stack.size(); }
    // Pops back to DEPTH saved conditions (nothing when already there).
    void restore_state_depth(std::size_t depth);

    // Reads NAME from its start before going on with the current input. A
    // relative name resolves against the including file's folder. A file
    // that does not open, nesting deeper than MAX_INCLUDE_DEPTH files and a
    // file already being read are fatal errors.
    void push_include(const std::string& name);
    std::size_t include_depth() const { return m_includes.size(); }

protected:
    // Character code (0-255) AHEAD characters on, -1 at the end of the
    // current input. Looking further than BUFFER_SIZE is a fatal error.
    int look(std::size_t ahead = 0);
    // Starts a new token text.
    void begin_token() { m_text.clear(); }
    // Consumes N characters into the token text, counting lines.
    void take(std::size_t n = 1);
    // Consumes N characters, keeping at most MAX_TEXT of the token text
    // (for long runs that are skipped).
    void take_skipped(std::size_t n = 1);
    // The token text becomes TEXT without consuming anything.
    void set_text(const std::string& text) { m_text = text; }
    // Copies the token text to DATA->sval; a text longer than MAX_TEXT is a
    // fatal error.
    void copy_text(ZEB_TOKEN_DATA* data) const;
    // True at the end of the outermost input; at the end of an included
    // file, goes back to the including one first.
    bool end_of_input();
    // At the end of an included file: goes back to the including one and
    // returns true; false at the end of the outermost input.
    bool pop_include();

private:
    struct INPUT {
        std::istream* stream = nullptr;
        std::unique_ptr<std::ifstream> owned;
        std::string file_name;
        std::string identity; // canonical path, empty when unknown
        std::string buffer;
        std::size_t pos = 0;
        bool at_end = false;
        int line = 1;
        int column = 0;
    };

    void count(char c);
    bool fill(std::size_t needed);
    static std::string identity_of(const std::string& path);

    INPUT m_input;
    std::vector<INPUT> m_includes;
    std::ostream* m_out;
    std::string m_text;
    int m_line = 1;
    int m_column = 0;
    int m_state = INITIAL;
    std::vector<int> m_state_stack;
};
