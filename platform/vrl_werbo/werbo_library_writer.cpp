/*
 * Turns a circuit library into line-based text and returns it as one string. Sub-circuits come
 * first, in blocks from "subckt" to "ends", followed by library entries in blocks from "entry" to
 * "endentry". The small helpers write straight to the caller's stream, and their tokens bring
 * their own leading space, so they can be chained without separators. The library itself is read,
 * not changed.
 */
#include "vrl_werbo/werbo_library_text.h"

#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_text.h"

#include <sstream>

namespace {

// The letter that opens a device line; null tells write_device to write nothing for that type.
const char* letter(int type)
{
    switch (type) {
    case WERBO_DEVICE_RESISTOR: return "R";
    case WERBO_DEVICE_CAPACITOR: return "C";
    case WERBO_DEVICE_INDUCTOR: return "L";
    case WERBO_DEVICE_VOLTAGE_SOURCE: return "V";
    case WERBO_DEVICE_CURRENT_SOURCE: return "I";
    case WERBO_DEVICE_VCVS: return "E";
    case WERBO_DEVICE_VCCS: return "G";
    case WERBO_DEVICE_TANH_VCCS: return "N";
    case WERBO_DEVICE_PRODUCT_VCCS: return "P";
    case WERBO_DEVICE_SWITCH: return "S";
    case WERBO_DEVICE_TRANSMISSION_LINE: return "T";
    case WERBO_DEVICE_SUBCIRCUIT: return "X";
    default: return nullptr;
    }
}

// A shape without a case here is written as "dc".
const char* shape_name(int shape)
{
    switch (shape) {
    case WERBO_WAVE_TANH: return "tanh";
    case WERBO_WAVE_RAMP: return "ramp";
    case WERBO_WAVE_PWL: return "pwl";
    default: return "dc";
    }
}

// Terminals are told apart by position, so an open one still writes "-": a, null, b gives " a -
// b".
void write_terminals(std::ostream& out, const WERBO_WAVSIM_DEVICE& d)
{
    for (int i = 0; i < d.get_number_of_terminals(); ++i) {
        const WERBO_NODE* node = d.get_terminal(i);
        out << ' ' << (node ? werbo_escape_name(node->get_name()) : std::string("-"));
    }
}

// A parameter given by reference writes the referenced name, otherwise its number. get_parameter
// must return non-null for indexes below the count.
void write_values(std::ostream& out, const WERBO_WAVSIM_DEVICE& d)
{
    for (int i = 0; i < d.get_number_of_parameters(); ++i) {
        const WERBO_DEVICE_PARAMETER* p = d.get_parameter(i);
        out << ' ' << (p->is_reference ? werbo_escape_name(p->reference) : werbo_format_value(p->value));
    }
}

void write_device(std::ostream& out, const WERBO_WAVSIM_DEVICE& d)
{
    const int type = d.get_device_type();
    const char* l = letter(type);
    // Checked before the first output, so a skipped type leaves no partial line.
    if (l == nullptr) return;
    out << "  " << l << ' ' << werbo_escape_name(d.get_name());
    // An instance names its sub-circuit before the terminals, and "params" marks where the
    // terminal list ends: "X x1 amp a b params" and then the values. Without parameters the word
    // is left out.
    if (type == WERBO_DEVICE_SUBCIRCUIT) {
        out << ' ' << werbo_escape_name(d.get_sub_circuit_name());
        write_terminals(out, d);
        if (d.get_number_of_parameters() > 0) {
            out << " params";
            write_values(out, d);
        }
    } else {
        write_terminals(out, d);
        // Sources put the shape between terminals and values; a pwl source adds its table name, as
        // in "V v1 a b pwl tab".
        if (type == WERBO_DEVICE_VOLTAGE_SOURCE || type == WERBO_DEVICE_CURRENT_SOURCE) {
            out << ' ' << shape_name(d.get_wave_shape());
            if (d.get_wave_shape() == WERBO_WAVE_PWL) out << ' ' << werbo_escape_name(d.get_table_name());
        }
        write_values(out, d);
    }
    out << '\n';
}

}  // namespace

std::string werbo_write_library_text(const WERBO_WAVSIM_LIBRARY& library)
{
    std::ostringstream out;
    out << "# circuit library\n";
    for (int s = 0; s < library.get_number_of_sub_circuits(); ++s) {
        const WERBO_WAVSIM_SUB_CIRCUIT& sub = *library.get_sub_circuit_by_index(s);
        out << "\nsubckt " << werbo_escape_name(sub.get_name());
        for (int p = 0; p < sub.get_number_of_circuit_port(); ++p)
            out << ' ' << werbo_escape_name(sub.get_port_name_by_index(p));
        out << '\n';
        for (int p = 0; p < sub.get_number_of_parameters(); ++p)
            out << "  param " << werbo_escape_name(sub.get_parameter_name(p)) << ' '
                << werbo_format_value(sub.get_parameter_default(p)) << '\n';
        for (int i = 0; i < sub.get_number_of_devices(); ++i) write_device(out, *sub.get_device_by_index(i));
        out << "ends\n";
    }
    for (int e = 0; e < library.get_number_of_entries(); ++e) {
        const WERBO_WAVSIM_LIBRARY_ENTRY& entry = *library.get_entry_by_index(e);
        out << "\nentry " << werbo_escape_name(entry.get_name()) << ' '
            << werbo_escape_name(entry.get_sub_circuit_name()) << '\n';
        for (const auto& p : entry.get_parameters())
            out << "  param " << werbo_escape_name(p.first) << ' ' << werbo_format_value(p.second) << '\n';
        for (const auto& t : entry.get_tables()) {
            out << "  table " << werbo_escape_name(t.first);
            // Points are written as x y pairs: x {0, 1} with y {0, 5} gives 0 0 1 5. The loop runs
            // on x, so y must hold at least as many values.
            for (size_t i = 0; i < t.second->x.size(); ++i)
                out << ' ' << werbo_format_value(t.second->x[i]) << ' ' << werbo_format_value(t.second->y[i]);
            out << '\n';
        }
        out << "endentry\n";
    }
    return out.str();
}
