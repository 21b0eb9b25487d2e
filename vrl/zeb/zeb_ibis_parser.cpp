/*
 * Reads a board-description file and adds one sub-circuit to the library for each path
 * description. The main loop in parse takes tokens at the top level and hands each keyword to a
 * method that reads its section, switching the scanner's condition for the length of a read. The
 * pin count must come before the pin list, and the pin list before the paths, because each step
 * uses what the earlier one stored. Methods report failure by returning false after fail has
 * recorded the reason, while scanner errors arrive as exceptions. Either way parse removes the
 * sub-circuits it made.
 */
#include "vrl/zeb/zeb_ibis_parser.h"

#include "kfm_fio/fio_atomic_file.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_ibis_lexer.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_types.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

const char* const ZEB_IBIS_PARSER_SOURCE = "vrl/zeb/zeb_ibis_parser";
const double DC_RESISTOR_OHMS = 1e12;
const double LINE_STEPS_PER_DELAY = 5.0;

using LEXER = zeb_ibis_lexer;

// Enters a start condition for one read and, however the read ends, goes
// back to the conditions saved before it.
class CONDITION {
public:
    // The depth is saved in the initializer list, before the push, so restoring it also removes
    // the state pushed here.
    CONDITION(ZEB_IBIS_LEXER& lexer, int state) : m_lexer(lexer), m_depth(lexer.state_depth())
    {
        lexer.push_state(state);
    }
    ~CONDITION()
    {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program.
        try {
            m_lexer.restore_state_depth(m_depth);
        } catch (...) {
            // Restoring to a shallower depth cannot underflow.
        }
    }
    // A copy would restore the scanner's depth a second time, perhaps in the middle of another
    // read.
    CONDITION(const CONDITION&) = delete;
    CONDITION& operator=(const CONDITION&) = delete;

private:
    ZEB_IBIS_LEXER& m_lexer;
    std::size_t m_depth;
};

// PREFIX must be in upper case, as only the letters of TEXT are raised. A text shorter than the
// prefix does not match.
bool starts_with_caseless(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

ZEB_IBIS_PIN_KIND kind_of(const std::string& signal)
{
    // Power and ground match by prefix, so "Power_5V" and "gnd2" count. NC must be the whole name,
    // which keeps "NCLK" a signal.
    if (starts_with_caseless(signal, "POWER")) return ZEB_IBIS_PIN_POWER;
    if (starts_with_caseless(signal, "GND")) return ZEB_IBIS_PIN_GROUND;
    if (signal.size() == 2 && starts_with_caseless(signal, "NC")) return ZEB_IBIS_PIN_NC;
    return ZEB_IBIS_PIN_SIGNAL;
}

std::string numbered(const char* prefix, unsigned number)
{
    char text[32];
    // Pads to four digits: "n" and 7 give "n0007". Larger numbers simply get longer, and the
    // buffer holds any unsigned behind a short prefix.
    std::snprintf(text, sizeof text, "%s%04u", prefix, number);
    return text;
}

} // namespace

ZEB_IBIS_PARSER::ZEB_IBIS_PARSER(WERBO_WAVSIM_LIBRARY* library) : m_library(library)
{
    m_token_data.sval[0] = '\0';
}

ZEB_IBIS_PARSER::~ZEB_IBIS_PARSER() = default;

// Without a scanner, as when the file could not be opened, the line is 0.
int ZEB_IBIS_PARSER::line() const { return m_lexer != nullptr ? m_lexer->lineno() : 0; }

bool ZEB_IBIS_PARSER::fail(const std::string& what)
{
    // The first error is kept, since later ones are often only its consequence. The result is
    // false so that callers can return the call directly.
    if (m_error_text.empty()) {
        m_error_line = line();
        m_error_text = what;
    }
    return false;
}

bool ZEB_IBIS_PARSER::expected(const char* what)
{
    const std::string found = clean_YYText();
    zeb_debug_printf("Error Line %d: Expected %s but found '%s'\n", line(), what, found.c_str());
    return fail(std::string("expected ") + what + " but found '" + found + "'");
}

const ZEB_IBIS_PIN* ZEB_IBIS_PARSER::find_pin(const std::string& pin_name) const
{
    const auto found = m_pins.find(pin_name);
    return found == m_pins.end() ? nullptr : &found->second;
}

t_token ZEB_IBIS_PARSER::get_token()
{
    if (m_lexer == nullptr) ZEB_INTERNAL_ERROR("m_lexer != NULL", ZEB_IBIS_PARSER_SOURCE);
    return m_lexer->next_token(&m_token_data);
}

std::string ZEB_IBIS_PARSER::clean_YYText() const
{
    if (m_lexer == nullptr) return "";
    const std::string& text = m_lexer->text();
    // A line break in the text would split the message, so it is named in words.
    if (!text.empty() && (text[0] == '\n' || text[0] == '\r')) return "end of line";
    return text;
}

bool ZEB_IBIS_PARSER::parse(const std::string& path)
{
    // Clears the last result first: fail keeps a text that is already there, and the list of made
    // sub-circuits decides what a failed read removes.
    m_error_file = path;
    m_error_line = 0;
    m_error_text.clear();
    m_made_sub_circuits.clear();
    {
        std::unique_ptr<MSG_POST> msg(zeb_msg_reading_ebd_file(path));
        if (!msg->post()) ZEB_INTERNAL_ERROR("success", ZEB_IBIS_PARSER_SOURCE);
    }
    // A folder would read as an empty board and a FIFO would block the read.
    const std::string not_regular = fio_not_a_regular_file(path);
    if (!not_regular.empty()) return fail("the file " + not_regular);
    std::ifstream input_stream(path, std::ios::in | std::ios::binary);
    if (!input_stream.is_open()) return fail("the file cannot be opened");
    if (m_lexer != nullptr) ZEB_INTERNAL_ERROR("m_lexer == NULL", ZEB_IBIS_PARSER_SOURCE);
    std::ostream& out = m_out != nullptr ? *m_out : std::cout;
    // The scanner holds a pointer to the local stream, so it must be gone before this method
    // returns.
    m_lexer = std::make_unique<ZEB_IBIS_LEXER>(&input_stream, path, &out);

    bool result = true;
    try {
        // A section that fails sets both flags to false. The end of the input clears only the
        // loop's flag, so an empty file reads successfully.
        for (bool reading = true; reading;) {
            const t_token token = get_token();
            switch (token) {
            case TOKEN_EOF: reading = false; break;
            case TOKEN_EOL: break;
            case TOKEN_OPEN_BRACKET: reading = result = parse_keyword(); break;
            case TOKEN_UNKNOWN: reading = result = parse_unknown(); break;
            default:
                out << "(203) Error Line " << line() << ": Unknown token '" << clean_YYText() << "'("
                    << static_cast<int>(token) << ")\n";
                result = fail("unknown token '" + clean_YYText() + "'");
                reading = false;
                break;
            }
        }
    } catch (const ZEB_SCAN_ERROR& e) {
        // An error recorded before the exception takes precedence; otherwise the scanner's own
        // file and line are used.
        if (m_error_text.empty()) {
            m_error_file = e.file();
            m_error_line = e.line();
            m_error_text = e.what();
        }
        result = false;
    }
    // Gives every failure a text. It has to run while the scanner still exists, because fail asks
    // it for the line.
    if (!result && m_error_text.empty()) fail("the file does not read");
    // A read that failed leaves the library as it found it.
    if (!result) {
        // Removes only what this call made. A signal that was already in the library is not on the
        // list and stays.
        for (const std::string& name : m_made_sub_circuits) m_library->remove_sub_circuit(name);
    }
    m_made_sub_circuits.clear();
    // Ends the use of the local stream and meets the check for a null scanner at the next call.
    m_lexer.reset();
    if (cfg_is_on("zeb_dump_io_simulation_netlists", false)) werbo_wavsim_dump_library(m_library, "custom.wlb");
    return result;
}

// Called after the "[" has been taken, with the scanner in KEYWORD; reading the keyword brings it
// back to the condition before.
bool ZEB_IBIS_PARSER::parse_keyword()
{
    const t_token token = get_token();
    switch (token) {
    case TOKEN_IBIS_VER:
    case TOKEN_FILE_NAME:
    case TOKEN_FILE_REV:
    case TOKEN_DATE:
    case TOKEN_SOURCE:
    case TOKEN_NOTES:
    case TOKEN_DISCLAIMER:
    case TOKEN_COPYRIGHT:
    // The contents of these sections are not used, so they are skipped up to the next keyword.
    case TOKEN_MANUFACTURER: return parse_until_next_keyword();
    case TOKEN_COMMENT_CHAR: return parse_comment_char();
    case TOKEN_BEGIN_BOARD_DESCRIPTION: return parse_board_description();
    case TOKEN_NUMBER_OF_PINS: return parse_number_of_pins();
    case TOKEN_PIN_LIST: return parse_pin_list();
    case TOKEN_PATH_DESCRIPTION: return parse_path_description();
    case TOKEN_REFERENCE_DESIGNATOR_MAP: return parse_reference_designator_map();
    case TOKEN_END_BOARD_DESCRIPTION:
    // Neither keyword stops the reading; the main loop goes on to the end of the file.
    case TOKEN_END: return true;
    default:
        m_lexer->output() << "(274) Error Line " << line() << ": Unknown keyword '" << clean_YYText() << "'\n";
        return fail("unknown keyword '[" + clean_YYText() + "'");
    }
}

bool ZEB_IBIS_PARSER::parse_unknown()
{
    // At the top level, text outside a section is accepted only as a comment line. The scanner has
    // taken just its first character, so the rest of the line is skipped here.
    if (m_token_data.sval[0] == m_comment_char && m_token_data.sval[1] == '\0') return parse_until_eol();
    m_lexer->output() << "Error Line " << line() << ": Unknown keyword '" << clean_YYText() << "'\n";
    return fail("unknown keyword '" + clean_YYText() + "'");
}

bool ZEB_IBIS_PARSER::parse_board_description()
{
    capture_until_eol();
    return true;
}

bool ZEB_IBIS_PARSER::parse_comment_char()
{
    CONDITION word(*m_lexer, LEXER::WORD);
    if (get_token() != TOKEN_NAME) return expected("comment character");
    const std::string text = m_token_data.sval;
    if (text.size() != 1) {
        zeb_debug_printf("Comment character '%s' must be a single character", text.c_str());
        return fail("comment character '" + text + "' must be a single character");
    }
    m_comment_char = text[0];
    return true;
}

bool ZEB_IBIS_PARSER::parse_number_of_pins()
{
    {
        CONDITION integer(*m_lexer, LEXER::INTEGER);
        if (get_token() != TOKEN_INTEGER) return expected("number of pins");
        // parse_pin_list reads exactly this many entries.
        m_number_of_pins = m_token_data.ival;
    }
    return parse_until_eol();
}

bool ZEB_IBIS_PARSER::parse_pin_list()
{
    parse_until_eol();
    // Stays in force for the whole list. The parse_until_eol calls put LINE_SKIP on top of it and
    // uncover it again when they return.
    CONDITION word(*m_lexer, LEXER::WORD);
    for (int i = 0; i < m_number_of_pins; ++i) {
        if (get_token() != TOKEN_NAME) return expected("pin name");
        // Copied at once, because the next token overwrites the shared token data.
        const std::string pin_name = m_token_data.sval;
        if (get_token() != TOKEN_NAME) return expected("signal name");
        const std::string signal_name = m_token_data.sval;
        m_pins.emplace(pin_name, ZEB_IBIS_PIN{pin_name, signal_name, kind_of(signal_name)});
        parse_until_eol();
    }
    return true;
}

bool ZEB_IBIS_PARSER::parse_reference_designator_map()
{
    parse_until_eol();
    eat_comments();
    for (;;) {
        std::string designator;
        std::string file;
        if (!get_text_value(designator) || !get_text_value(file)) return false;
        // Taken before the line break is read, so that an error names the entry's own line and not
        // a later one.
        const int entry_line = line();
        capture_until_eol();
        // Entries are only checked, not stored. The match is case-sensitive and may lie anywhere
        // in the name.
        if (file.find(".ebd") != std::string::npos) {
            zeb_debug_printf("Found EBD file '%s'", file.c_str());
        } else if (file.find(".ibs") != std::string::npos) {
            zeb_debug_printf("Found IBS file '%s'", file.c_str());
        } else {
            zeb_debug_printf("Unknown file type '%s'", file.c_str());
            fail("unknown file type '" + file + "'");
            // Replaces the line that fail recorded, which has already moved past the entry.
            m_error_line = entry_line;
            return false;
        }
        eat_comments();
        const char next = peek();
        if (next == '[') return true;
        // At the end of the input peek has recorded an error, so a map with no keyword after it
        // fails here.
        if (!m_error_text.empty()) return false;
    }
}

// Also takes the line break and any empty lines that follow directly. The end of the input counts
// as the end of a line, so the result is always true.
bool ZEB_IBIS_PARSER::parse_until_eol()
{
    CONDITION skip(*m_lexer, LEXER::LINE_SKIP);
    for (;;) {
        const t_token token = get_token();
        if (token == TOKEN_EOL || token == TOKEN_EOF) return true;
    }
}

bool ZEB_IBIS_PARSER::parse_until_next_keyword()
{
    CONDITION skip(*m_lexer, LEXER::KEYWORD_SKIP);
    for (;;) {
        const t_token token = get_token();
        // The bracket is still in the input, and the main loop reads it next as the start of a
        // keyword.
        if (token == TOKEN_OPEN_BRACKET || token == TOKEN_EOF) return true;
    }
}

bool ZEB_IBIS_PARSER::get_value(double& value)
{
    value = 0.0;
    // The "=" is read under the caller's PATH condition; NUMBER is entered only afterwards and
    // ends with this method.
    if (get_token() != TOKEN_EQUALS) return expected("equals");
    CONDITION number(*m_lexer, LEXER::NUMBER);
    if (get_token() != TOKEN_FLOAT) return expected("float");
    value = static_cast<double>(m_token_data.fval);
    return true;
}

bool ZEB_IBIS_PARSER::get_text_value(std::string& text)
{
    text.clear();
    CONDITION word(*m_lexer, LEXER::WORD);
    // WORD skips line breaks as well as blanks, so the text may stand on a later line.
    if (get_token() != TOKEN_NAME) return expected("text");
    text = m_token_data.sval;
    return true;
}

std::string ZEB_IBIS_PARSER::capture_until_eol()
{
    CONDITION rest(*m_lexer, LEXER::REST_OF_LINE);
    std::string text;
    for (;;) {
        const t_token token = get_token();
        if (token == TOKEN_EOL || token == TOKEN_EOF) return text;
        text += m_token_data.sval;
    }
}

char ZEB_IBIS_PARSER::peek()
{
    CONDITION character(*m_lexer, LEXER::CHARACTER);
    if (get_token() != TOKEN_CHAR) {
        expected("char");
        // Zero stands for the end of the input, where an error has also been recorded; callers
        // have to check for it.
        return '\0';
    }
    return m_token_data.sval[0];
}

bool ZEB_IBIS_PARSER::eat_comments()
{
    for (;;) {
        char next = '\0';
        {
            CONDITION character(*m_lexer, LEXER::CHARACTER);
            if (get_token() != TOKEN_CHAR) return true; // the end of the input
            next = m_token_data.sval[0];
        }
        // The character is still in the input, so a comment line is skipped from its start and any
        // other text is left whole for the next read.
        if (next != m_comment_char) return true;
        parse_until_eol();
    }
}

WERBO_NODE* ZEB_IBIS_PARSER::new_internal_node(WERBO_WAVSIM_SUB_CIRCUIT* sub)
{
    // Names run "n0000", "n0001" and so on within one path description, which resets the counter.
    return sub->get_node(numbered("n", m_node_count++));
}

void ZEB_IBIS_PARSER::close_device(WERBO_WAVSIM_SUB_CIRCUIT* sub, WERBO_WAVSIM_DEVICE*& device, WERBO_NODE* start,
                                   WERBO_NODE* end, std::vector<bool>& dc_nodes)
{
    // Lets callers close without asking whether a section is open.
    if (device == nullptr) return;
    // A device is created at its "/", but the node at its far end is known only when the next
    // element is read. That is why the terminals are set here.
    device->set_terminal(0, start);
    device->set_terminal(1, end);
    const int type = device->get_device_type();
    // A capacitor passes no direct current, so the end node gets a large resistor for a defined DC
    // level. DC_NODES marks nodes that have one, so that a node where several devices end gets it
    // once.
    if ((type == WERBO_DEVICE_CAPACITOR || type == WERBO_DEVICE_INDUCTOR) && end != nullptr) {
        const auto index = static_cast<std::size_t>(end->get_index());
        // Grows by at least doubling: index 5 with size 4 gives 8 entries, and index 0 with size 0
        // gives 1.
        if (index >= dc_nodes.size()) dc_nodes.resize(std::max(index + 1, 2 * dc_nodes.size()), false);
        if (!dc_nodes[index]) {
            dc_nodes[index] = true;
            // Takes its number from the counter that also names the devices, so the two cannot
            // share a name.
            sub->create_dc_resistor(end, DC_RESISTOR_OHMS, numbered("", m_device_count++));
        }
    }
    // DEVICE is a reference, so this clears the caller's pending device and prevents a second
    // closing.
    device = nullptr;
}

// Walks along the path: CURRENT is the node reached so far and PENDING the device whose far end is
// still open. Take pin 1 on one line, "Len=0 L=2n /" on the next, then "Node U1.3". Pin makes the
// sub-circuit and sets CURRENT to its signal node, the slash creates inductor "0000" of 2e-9, and
// Node closes it at U1.3, adds DC resistor "0001" there and makes U1.3 a port.
bool ZEB_IBIS_PARSER::parse_path_description()
{
    capture_until_eol();
    m_node_count = 0;
    m_device_count = 0;
    WERBO_WAVSIM_SUB_CIRCUIT* sub = nullptr;
    WERBO_WAVSIM_DEVICE* pending = nullptr;
    WERBO_NODE* current = nullptr;
    WERBO_NODE* ground = nullptr;
    std::vector<bool> dc_nodes;
    std::vector<WERBO_NODE*> forks;
    double length = 0.0, r = 0.0, l = 0.0, c = 0.0;
    const char* const NO_PIN = "the path description does not begin with Pin";

    // Closes the pending device at a new internal node, which becomes the
    // current node.
    const auto close_at_new_node = [&]() {
        if (pending == nullptr) return;
        // Saved before CURRENT moves on, as the device runs from the old node to the new one.
        WERBO_NODE* start = current;
        current = new_internal_node(sub);
        close_device(sub, pending, start, current, dc_nodes);
    };
    const auto add_port = [&](WERBO_NODE* node) {
        // A node may be reached more than once but is listed as a port only once.
        if (!sub->is_port(node)) sub->add_port(node);
    };

    // Holds for the whole description; the reads of values and names put their own condition on
    // top for a moment.
    CONDITION path(*m_lexer, LEXER::PATH);
    for (;;) {
        const t_token token = get_token();
        switch (token) {
        case TOKEN_EOF:
        case TOKEN_OPEN_BRACKET:
            if (sub == nullptr) return fail(NO_PIN);
            return true;
        case TOKEN_LEN:
            // Len opens a new section, so the one before must end first, at a node of its own.
            close_at_new_node();
            if (!get_value(length)) return false;
            // Values that the new section does not give must count as zero and not carry over from
            // the last one.
            r = l = c = 0.0;
            break;
        case TOKEN_R:
            if (!get_value(r)) return false;
            break;
        case TOKEN_L:
            if (!get_value(l)) return false;
            break;
        case TOKEN_C:
            if (!get_value(c)) return false;
            break;
        case TOKEN_SLASH: {
            if (sub == nullptr) return fail(NO_PIN);
            const std::string name = numbered("", m_device_count++);
            WERBO_WAVSIM_DEVICE* device = sub->create_new_device(name);
            if (device == nullptr) return fail("device '" + name + "' is made twice");
            pending = device;
            // The first value that is not zero decides, in the order length, r, l, c. "Len=0.5
            // L=8n C=3p" makes a transmission line, and "Len=0 L=2n C=1p" an inductor of 2e-9.
            if (length != 0.0) {
                device->set_device_type(WERBO_DEVICE_TRANSMISSION_LINE);
                device->set_constant_parameter(0, c);
                device->set_constant_parameter(1, l);
                device->set_constant_parameter(2, length);
                device->set_constant_parameter(3, LINE_STEPS_PER_DELAY);
                // The line's third terminal is its reference; close_device sets only terminals 0
                // and 1.
                device->set_terminal(2, ground);
            } else if (r != 0.0) {
                device->set_device_type(WERBO_DEVICE_RESISTOR);
                device->set_constant_parameter(0, r);
            } else if (l != 0.0) {
                device->set_device_type(WERBO_DEVICE_INDUCTOR);
                device->set_constant_parameter(0, l);
            } else if (c != 0.0) {
                device->set_device_type(WERBO_DEVICE_CAPACITOR);
                device->set_constant_parameter(0, c);
            } else {
                sub->destroy_device(device);
                // The device is destroyed, so the pointer must be cleared before close_device
                // could use it.
                pending = nullptr;
            }
            break;
        }
        case TOKEN_FORK:
            if (sub == nullptr) return fail(NO_PIN);
            close_at_new_node();
            // The branch starts at this node and the main path resumes there. A stack lets forks
            // nest: Endfork returns to the innermost one.
            forks.push_back(current);
            break;
        case TOKEN_ENDFORK:
            if (sub == nullptr) return fail(NO_PIN);
            close_at_new_node();
            // The end of a branch becomes a port, so that something can be connected there.
            add_port(current);
            // Must come before the access below, since back on an empty vector is undefined.
            if (forks.empty()) {
                zeb_debug_printf("Error Line %d: Endfork without Fork\n", line());
                return fail("Endfork without Fork");
            }
            current = forks.back();
            forks.pop_back();
            break;
        case TOKEN_PIN: {
            std::string pin_name;
            if (!get_text_value(pin_name)) return false;
            const ZEB_IBIS_PIN* pin = find_pin(pin_name);
            if (pin == nullptr) {
                zeb_debug_printf("Couldn't find pin name in pin list: '%s'\n", pin_name.c_str());
                return fail("pin '" + pin_name + "' is not in the pin list");
            }
            if (sub == nullptr) {
                // The first pin gives the sub-circuit its name, and
                // ZEB_FLEXIBLE_BOARD_MODEL::instantiate looks it up by that signal name.
                sub = werbo_wavsim_create_sub_circuit(m_library, pin->signal_name);
                // Returns before the name is recorded, so the clean-up in parse does not remove
                // the sub-circuit of the first description.
                if (sub == nullptr) return fail("signal '" + pin->signal_name + "' has a second path description");
                m_made_sub_circuits.push_back(pin->signal_name);
                ground = sub->get_node("gnd");
                // These two become ports 0 and 1, the order in which instantiate fills its node
                // list. Ports added later follow in the order of the path.
                sub->add_port(sub->get_node(pin->signal_name));
                sub->add_port(ground);
            }
            WERBO_NODE* start = current;
            current = sub->get_node(pin->signal_name);
            // At the first pin nothing is pending, so this only leaves CURRENT at the signal node.
            close_device(sub, pending, start, current, dc_nodes);
            // Power, ground and unconnected pins further along the path are joined to it but do
            // not become ports here.
            if (pin->kind == ZEB_IBIS_PIN_SIGNAL) add_port(current);
            parse_until_eol();
            break;
        }
        case TOKEN_NODE: {
            if (sub == nullptr) return fail(NO_PIN);
            std::string node_name;
            if (!get_text_value(node_name)) return false;
            WERBO_NODE* start = current;
            // The name is taken as written and not looked up in the pin list, unlike that of a
            // pin.
            current = sub->get_node(node_name);
            close_device(sub, pending, start, current, dc_nodes);
            add_port(current);
            parse_until_eol();
            break;
        }
        default:
            m_lexer->output() << "(730) Error Line " << line() << ": Unknown keyword '" << clean_YYText() << "'\n";
            return fail("unknown keyword '" + clean_YYText() + "'");
        }
    }
}

// Sets LINE and WHAT only on failure. LINE is 0 when the file could not be opened.
bool zeb_read_board_description(const std::string& file, WERBO_WAVSIM_LIBRARY& library, int& line,
                                std::string& what)
{
    // A parser of its own for each call, so pins from one file cannot be found while another is
    // read.
    ZEB_IBIS_PARSER parser(&library);
    if (parser.parse(file)) return true;
    line = parser.get_error_line();
    what = parser.get_error_text();
    return false;
}
