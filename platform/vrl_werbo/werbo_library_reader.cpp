// Library text format
// ===================
// Plain text, one statement per line. Tokens are separated by blanks or tabs.
// A token starting with "#" or "*" starts a comment that runs to the end of
// the line. A line whose first non-blank character is "+" continues the
// previous statement. Keywords and device letters are not case-sensitive.
//
// Names (sub-circuits, entries, nodes, devices, parameters, tables) are single
// tokens; a byte other than a letter, a digit or one of "+-./:_" is written
// "\xx" with two hex digits, and the empty name is "^". A node "-" in a
// terminal position leaves that terminal unconnected. Node "0" is the
// reference node; a node "gnd" that is not a port is the reference too.
//
// A value is a number with an optional SI suffix (f p n u m k meg g t), or a
// name starting with a letter or "_": an instance parameter of the sub-circuit or a parameter of the
// library entry an instance is made with.
//
//   subckt NAME PORT...                 starts a sub-circuit
//     param NAME DEFAULT                instance parameter, in value order
//     R NAME A B OHMS                   resistor
//     C NAME A B FARADS                 capacitor
//     L NAME A B HENRIES                inductor
//     V NAME P M dc LEVEL               voltage source (I: current source,
//     V NAME P M tanh A B C D           current from P through the source to M)
//     V NAME P M ramp V0 V1 DELAY RISE    tanh: A + D * tanh(B * (time - C))
//     V NAME P M pwl TABLE                pwl: table of the instance's entry
//     E NAME O+ O- C+ C- GAIN           voltage-controlled voltage source
//     G NAME O+ O- C+ C- GM             voltage-controlled current source
//     N NAME O+ O- C+ C- A B C D        I = A + D * tanh(B * (V(C+,C-) - C))
//     P NAME O+ O- C+ C- K              I = K * V(C+,C-) * V(O+,O-)
//     S NAME D S G REF GON GOFF VTH VW  I(D->S) = (GON * (1 + tanh((V(G,REF)
//                                         - VTH) / VW)) / 2 + GOFF) * V(D,S)
//     T NAME IN OUT REF CPM LPM LEN [STEPS]  lossless line; C and L per
//                                         metre, length in metres, STEPS time
//                                         steps at least per delay (default 5)
//     X NAME SUBCKT PORT... [params VALUE...]  nested instance; it shares the
//                                         entry of the enclosing instance
//   ends
//
//   entry NAME SUBCKT                   starts a library entry for SUBCKT
//     param NAME VALUE                  a number
//     table NAME X0 Y0 X1 Y1 ...        piecewise-linear, X increasing
//   endentry
#include "vrl_werbo/werbo_library_text.h"

#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_text.h"
#include "kfm_msg/msg_debug.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace {

struct STATEMENT {
    int line = 0;
    std::vector<std::string> tokens;
};

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<STATEMENT> split_statements(const std::string& text)
{
    std::vector<STATEMENT> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        bool continuation = line[first] == '+';
        if (continuation) line = line.substr(first + 1);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        std::string word;
        while (words >> word) {
            if (word[0] == '#' || word[0] == '*') break;
            tokens.push_back(word);
        }
        if (tokens.empty() && !continuation) continue;
        if (continuation && !out.empty()) {
            out.back().tokens.insert(out.back().tokens.end(), tokens.begin(), tokens.end());
        } else if (!tokens.empty()) {
            out.push_back({number, std::move(tokens)});
        }
    }
    return out;
}

class READER {
public:
    READER(const std::string& source, WERBO_WAVSIM_LIBRARY& library, bool verbose, bool redefine)
        : m_source(source), m_library(library), m_verbose(verbose), m_redefine(redefine)
    {
    }

    bool run(const std::string& text);
    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& what)
    {
        m_error = m_source + ":" + std::to_string(m_line) + ": " + what;
        return false;
    }
    bool start_sub_circuit(const std::vector<std::string>& t);
    bool start_entry(const std::vector<std::string>& t);
    bool sub_circuit_statement(const std::vector<std::string>& t);
    bool entry_statement(const std::vector<std::string>& t);
    bool device(const std::vector<std::string>& t);
    bool set_terminals(WERBO_WAVSIM_DEVICE* d, const std::vector<std::string>& t, size_t first, size_t count);
    bool set_values(WERBO_WAVSIM_DEVICE* d, const std::vector<std::string>& t, size_t first, size_t count);
    bool number(const std::string& token, double& value);
    bool check_instances();

    std::string m_source;
    WERBO_WAVSIM_LIBRARY& m_library;
    bool m_verbose;
    bool m_redefine;
    int m_line = 0;
    std::string m_error;
    WERBO_WAVSIM_SUB_CIRCUIT* m_sub = nullptr;
    WERBO_WAVSIM_LIBRARY_ENTRY* m_entry = nullptr;
};

bool READER::number(const std::string& token, double& value)
{
    if (werbo_parse_number(token, value)) return true;
    return fail("'" + token + "' is not a number");
}

bool READER::run(const std::string& text)
{
    for (const STATEMENT& s : split_statements(text)) {
        m_line = s.line;
        const std::string key = lower(s.tokens[0]);
        bool ok = true;
        if (m_sub != nullptr) {
            if (key == "ends") {
                if (m_verbose)
                    msg_local_debug("WERBO", 2, "Read sub-circuit %s: %d ports, %d devices", m_sub->get_name().c_str(),
                                    m_sub->get_number_of_circuit_port(), m_sub->get_number_of_devices());
                m_sub = nullptr;
            } else {
                ok = sub_circuit_statement(s.tokens);
            }
        } else if (m_entry != nullptr) {
            if (key == "endentry") {
                if (m_verbose)
                    msg_local_debug("WERBO", 2, "Read library entry %s for %s", m_entry->get_name().c_str(),
                                    m_entry->get_sub_circuit_name().c_str());
                m_entry = nullptr;
            } else {
                ok = entry_statement(s.tokens);
            }
        } else if (key == "subckt") {
            ok = start_sub_circuit(s.tokens);
        } else if (key == "entry") {
            ok = start_entry(s.tokens);
        } else {
            ok = fail("unexpected '" + s.tokens[0] + "' outside a sub-circuit or entry");
        }
        if (!ok) return false;
    }
    if (m_sub != nullptr) return fail("sub-circuit " + m_sub->get_name() + " has no 'ends'");
    if (m_entry != nullptr) return fail("entry " + m_entry->get_name() + " has no 'endentry'");
    return check_instances();
}

bool READER::start_sub_circuit(const std::vector<std::string>& t)
{
    if (t.size() < 2) return fail("'subckt' needs a name");
    const std::string name = werbo_unescape_name(t[1]);
    if (m_library.get_sub_circuit(name) != nullptr) {
        if (!m_redefine) return fail("sub-circuit " + name + " is defined twice");
        m_library.remove_sub_circuit(name);
    }
    m_sub = m_library.create_sub_circuit(name);
    if (m_sub == nullptr) return fail("bad sub-circuit name");
    for (size_t i = 2; i < t.size(); ++i) {
        WERBO_NODE* node = m_sub->get_node(werbo_unescape_name(t[i]));
        if (node == nullptr || !m_sub->add_port(node)) return fail("bad or repeated port '" + t[i] + "'");
    }
    return true;
}

bool READER::start_entry(const std::vector<std::string>& t)
{
    if (t.size() != 3) return fail("'entry' needs a name and a sub-circuit name");
    const std::string name = werbo_unescape_name(t[1]);
    if (m_library.get_entry(name) != nullptr) {
        if (!m_redefine) return fail("entry " + name + " is defined twice");
        m_library.remove_entry(name);
    }
    m_entry = m_library.create_entry(name, werbo_unescape_name(t[2]));
    return m_entry != nullptr || fail("bad entry name");
}

bool READER::entry_statement(const std::vector<std::string>& t)
{
    const std::string key = lower(t[0]);
    if (key == "param") {
        double value = 0.0;
        if (t.size() != 3) return fail("'param' needs a name and a value");
        if (!number(t[2], value)) return false;
        m_entry->set_parameter(werbo_unescape_name(t[1]), value);
        return true;
    }
    if (key == "table") {
        if (t.size() < 2 || t.size() % 2 != 0) return fail("'table' needs a name and x y pairs");
        std::vector<double> x, y;
        for (size_t i = 2; i < t.size(); i += 2) {
            double a = 0.0, b = 0.0;
            if (!number(t[i], a) || !number(t[i + 1], b)) return false;
            x.push_back(a);
            y.push_back(b);
        }
        if (!m_entry->set_table(werbo_unescape_name(t[1]), x, y)) return fail("table x values must increase");
        return true;
    }
    return fail("unexpected '" + t[0] + "' in entry " + m_entry->get_name());
}

bool READER::sub_circuit_statement(const std::vector<std::string>& t)
{
    if (lower(t[0]) == "param") {
        double value = 0.0;
        if (t.size() != 3) return fail("'param' needs a name and a default");
        if (!number(t[2], value)) return false;
        if (!m_sub->add_parameter(werbo_unescape_name(t[1]), value)) return fail("parameter declared twice");
        return true;
    }
    return device(t);
}

bool READER::set_terminals(WERBO_WAVSIM_DEVICE* d, const std::vector<std::string>& t, size_t first, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const std::string& token = t[first + i];
        if (token == "-") continue;
        if (!d->set_terminal(static_cast<int>(i), m_sub->get_node(werbo_unescape_name(token))))
            return fail("bad node '" + token + "'");
    }
    return true;
}

bool READER::set_values(WERBO_WAVSIM_DEVICE* d, const std::vector<std::string>& t, size_t first, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const std::string& token = t[first + i];
        double value = 0.0;
        const int index = static_cast<int>(i);
        if (werbo_parse_number(token, value)) {
            d->set_constant_parameter(index, value);
        } else if (!d->set_parameter_reference(index, werbo_unescape_name(token))) {
            return fail("bad value '" + token + "'");
        }
    }
    return true;
}

bool READER::device(const std::vector<std::string>& t)
{
    const std::string key = lower(t[0]);
    if (key.size() != 1) return fail("unknown statement '" + t[0] + "'");
    if (t.size() < 2) return fail("a device needs a name");
    const char letter = key[0];
    int type = WERBO_DEVICE_INVALID;
    switch (letter) {
    case 'r': type = WERBO_DEVICE_RESISTOR; break;
    case 'c': type = WERBO_DEVICE_CAPACITOR; break;
    case 'l': type = WERBO_DEVICE_INDUCTOR; break;
    case 'v': type = WERBO_DEVICE_VOLTAGE_SOURCE; break;
    case 'i': type = WERBO_DEVICE_CURRENT_SOURCE; break;
    case 'e': type = WERBO_DEVICE_VCVS; break;
    case 'g': type = WERBO_DEVICE_VCCS; break;
    case 'n': type = WERBO_DEVICE_TANH_VCCS; break;
    case 'p': type = WERBO_DEVICE_PRODUCT_VCCS; break;
    case 's': type = WERBO_DEVICE_SWITCH; break;
    case 't': type = WERBO_DEVICE_TRANSMISSION_LINE; break;
    case 'x': type = WERBO_DEVICE_SUBCIRCUIT; break;
    default: return fail("unknown device letter '" + t[0] + "'");
    }
    const std::string name = werbo_unescape_name(t[1]);
    WERBO_WAVSIM_DEVICE* d = m_sub->create_new_device(name);
    if (d == nullptr) return fail("device " + name + " is defined twice");
    if (type == WERBO_DEVICE_SUBCIRCUIT) {
        if (t.size() < 3) return fail("'X' needs a sub-circuit name");
        d->set_device_type(type);
        d->set_sub_circuit_name(werbo_unescape_name(t[2]));
        size_t end = 3;
        while (end < t.size() && lower(t[end]) != "params") ++end;
        if (!set_terminals(d, t, 3, end - 3)) return false;
        for (size_t i = 3; i < end; ++i)
            if (t[i] == "-") d->set_terminal(static_cast<int>(i - 3), nullptr);
        // Growable terminal lists only grow by setting; keep unconnected slots.
        return end >= t.size() || set_values(d, t, end + 1, t.size() - end - 1);
    }
    const size_t terminals = static_cast<size_t>(werbo_element_terminal_count(type));
    if (type == WERBO_DEVICE_VOLTAGE_SOURCE || type == WERBO_DEVICE_CURRENT_SOURCE) {
        if (t.size() < 2 + terminals + 1) return fail("a source needs two nodes and a shape");
        const std::string shape_name = lower(t[2 + terminals]);
        int shape = -1;
        if (shape_name == "dc") shape = WERBO_WAVE_DC;
        else if (shape_name == "tanh") shape = WERBO_WAVE_TANH;
        else if (shape_name == "ramp") shape = WERBO_WAVE_RAMP;
        else if (shape_name == "pwl") shape = WERBO_WAVE_PWL;
        else return fail("unknown source shape '" + t[2 + terminals] + "'");
        d->set_device_type(type);
        d->set_wave_shape(shape);
        const size_t first = 3 + terminals;
        if (shape == WERBO_WAVE_PWL) {
            if (t.size() != first + 1) return fail("'pwl' needs one table name");
            d->set_table_name(werbo_unescape_name(t[first]));
            return set_terminals(d, t, 2, terminals);
        }
        const size_t count = static_cast<size_t>(werbo_wave_parameter_count(shape));
        if (t.size() != first + count) return fail("wrong number of values for '" + shape_name + "'");
        return set_terminals(d, t, 2, terminals) && set_values(d, t, first, count);
    }
    size_t values = static_cast<size_t>(werbo_element_value_count(type));
    d->set_device_type(type);
    if (type == WERBO_DEVICE_TRANSMISSION_LINE && t.size() == 2 + terminals + values - 1) --values;
    if (t.size() != 2 + terminals + values) return fail("wrong number of fields for device " + name);
    return set_terminals(d, t, 2, terminals) && set_values(d, t, 2 + terminals, values);
}

bool READER::check_instances()
{
    for (int s = 0; s < m_library.get_number_of_sub_circuits(); ++s) {
        const WERBO_WAVSIM_SUB_CIRCUIT* sub = m_library.get_sub_circuit_by_index(s);
        for (int i = 0; i < sub->get_number_of_devices(); ++i) {
            const WERBO_WAVSIM_DEVICE* d = sub->get_device_by_index(i);
            if (d->get_device_type() != WERBO_DEVICE_SUBCIRCUIT) continue;
            const WERBO_WAVSIM_SUB_CIRCUIT* inner = m_library.get_sub_circuit(d->get_sub_circuit_name());
            m_line = 0;
            if (inner == nullptr)
                return fail("instance " + d->get_name() + " in " + sub->get_name() + " names unknown sub-circuit " +
                            d->get_sub_circuit_name());
            if (inner->get_number_of_circuit_port() != d->get_number_of_terminals())
                return fail("instance " + d->get_name() + " in " + sub->get_name() + " has " +
                            std::to_string(d->get_number_of_terminals()) + " ports, " + inner->get_name() +
                            " takes " + std::to_string(inner->get_number_of_circuit_port()));
        }
    }
    return true;
}

}  // namespace

bool werbo_read_library_text(const std::string& text, const std::string& source, WERBO_WAVSIM_LIBRARY& library,
                             bool verbose, bool allow_redefinition, std::string& error)
{
    READER reader(source, library, verbose, allow_redefinition);
    if (reader.run(text)) return true;
    error = reader.error();
    return false;
}
