/*
 * Writes selected atoms of a netlist as JSON objects and reads the extra members back onto
 * existing atoms. filter_and_export_subgraph walks the netlist, writes name, type and fan-ins
 * itself, then lets the four export functions add their members to the same object. Each load
 * function mirrors one export and works in two phases: it checks its members into locals, then
 * changes the atom, so a throw during the checks leaves the atom as it was. The helpers at the top
 * turn a json::Exception into std::invalid_argument.
 */
#include "db_hep/hep_atom_netlist_subgraph_import_export.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "h/json/json_elements.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using HEP_IO = HEP_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT;

// The flags that travel through JSON. The mask filters on export and bounds the accepted values on
// import, so a flag added here changes both sides.
constexpr std::uint32_t ITERM_MARKS =
    KRB_ATOM_ITERM::FLAG_VCC | KRB_ATOM_ITERM::FLAG_GND | KRB_ATOM_ITERM::FLAG_LOGICAL_TIE | KRB_ATOM_ITERM::FLAG_INVERTED;

// Being noreturn lets array_of and text_of end in a catch block without returning a value.
[[noreturn]] void bad(const std::string& member, const char* what)
{
    throw std::invalid_argument("custom member \"" + member + "\": " + what);
}

// Null when the object has no such member. Otherwise the pointer refers into the object and is
// valid only while that element stays there.
const json::UnknownElement* member(const json::Object& object, const std::string& name)
{
    const auto found = object.Find(name);
    return found != object.End() ? &found->element : nullptr;
}

// A whole number in [low, high].
double whole(const json::UnknownElement& element, const std::string& name, double low, double high)
{
    double value = 0;
    try {
        // The conversion to json::Number is the kind check: it throws when the element holds
        // something else.
        value = static_cast<const json::Number&>(element).Value();
    } catch (const json::Exception&) {
        bad(name, "not a number");
    }
    // The range test is negated as a whole so that NaN, for which both comparisons are false, is
    // rejected too. The floor test turns away fractions such as 2.5.
    if (!(value >= low && value <= high) || value != std::floor(value)) bad(name, "number out of range");
    return value;
}

// The reference points into the element; nothing is copied, so the parsed document must outlive
// it.
const json::Array& array_of(const json::UnknownElement& element, const std::string& name)
{
    try {
        return static_cast<const json::Array&>(element);
    } catch (const json::Exception&) {
        bad(name, "not an array");
    }
}

std::string text_of(const json::UnknownElement& element, const std::string& name)
{
    try {
        return static_cast<const json::String&>(element).Value();
    } catch (const json::Exception&) {
        bad(name, "not a string");
    }
}

json::UnknownElement number(double value) { return json::Number(value); }

} // namespace

void HEP_IO::export_connection_property_data(const KRB_ATOM_NODE& atom, json::Object& object)
{
    // These four members describe the exported atom; load_connection_property_data_on_node does
    // not read them.
    object["uint UINT_ID"] = number(atom.get_id());
    object["uint UINT_FIXED_INPUT_COUNT"] = number(atom.get_ordered_input_count());
    object["uint UINT_FIXED_OUTPUT_COUNT"] = number(atom.get_num_oterms());
    object["uint UINT_LOCATION_INDEX"] = number(atom.get_location_index());
    json::Array properties;
    for (const KRB_ATOM_ITERM* iterm : atom.iterms()) {
        // Other flags are dropped here, and a terminal left with no mark gets no entry.
        const std::uint32_t marks = iterm->get_flags() & ITERM_MARKS;
        if (marks == 0) continue;
        json::Array entry;
        // The order of the four numbers is the format: the loader reads them by position as
        // entry[0] to entry[3].
        entry.Insert(number(iterm->get_port_type()));
        entry.Insert(number(iterm->get_any_usage_as()));
        entry.Insert(number(iterm->get_literal_index()));
        entry.Insert(number(marks));
        properties.Insert(json::UnknownElement(std::move(entry)));
    }
    if (!properties.Empty()) object["array ITERM_PROPERTIES"] = json::UnknownElement(std::move(properties));
}

void HEP_IO::load_connection_property_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom)
{
    const std::string name = "array ITERM_PROPERTIES";
    const json::UnknownElement* properties = member(object, name);
    if (properties == nullptr) return;
    struct PROPERTY {
        int type, usage;
        unsigned index;
        std::uint32_t marks;
    };
    // Entries are collected here first, so a bad third entry throws before the first two have
    // touched the atom.
    std::vector<PROPERTY> checked;
    for (const json::UnknownElement& element : array_of(*properties, name)) {
        const json::Array& entry = array_of(element, name);
        if (entry.Size() != 4) bad(name, "entries must hold four numbers");
        // The limits keep the later casts to DB_INPUT_PORT_TYPE inside the enum;
        // DB_MAX_INPUT_PORT_TYPE itself is excluded.
        const int type = static_cast<int>(whole(entry[0], name, 0, DB_MAX_INPUT_PORT_TYPE - 1));
        const int usage = static_cast<int>(whole(entry[1], name, 0, DB_MAX_INPUT_PORT_TYPE - 1));
        const unsigned index = static_cast<unsigned>(whole(entry[2], name, 0, 65535));
        const auto marks = static_cast<std::uint32_t>(whole(entry[3], name, 0, ITERM_MARKS));
        // The range check alone is not enough, as the marks have gaps. With marks 1, 2, 4 and 32
        // the upper limit is 39: 34 (2 + 32) passes both tests, while 8 is in range but stopped
        // here.
        if ((marks & ~ITERM_MARKS) != 0) bad(name, "unknown terminal mark");
        checked.push_back({type, usage, index, marks});
    }
    for (const PROPERTY& p : checked) {
        // The terminal is looked up by usage and index, not by port type. The type matters only
        // when no such terminal exists: one is then created with it and registered under the
        // usage, so that a later lookup by usage can find it.
        KRB_ATOM_ITERM* iterm = atom.get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(p.usage), p.index);
        if (iterm == nullptr) {
            iterm = atom.create_input_term(static_cast<DB_INPUT_PORT_TYPE>(p.type));
            atom.set_input_term_by_type(iterm, static_cast<DB_INPUT_PORT_TYPE>(p.usage), p.index);
        }
        iterm->set_flag_bits(p.marks);
    }
}

void HEP_IO::export_atom_bit_data(const KRB_ATOM_NODE& atom, json::Object& object)
{
    json::Array bits;
    for (int bit = 0; bit < 64; ++bit) {
        // Legality is asked first, so test_bit is reached only for bits that the atom type has.
        // Set bits come out in ascending order, for example [3, 10].
        if (atom.bit_is_legal(bit) && atom.test_bit(bit)) bits.Insert(number(bit));
    }
    if (!bits.Empty()) object["array ATOM_BITS"] = json::UnknownElement(std::move(bits));
    if (atom.get_mode() != 0) object["int INT_MODE"] = number(atom.get_mode());
}

void HEP_IO::load_atom_bit_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom)
{
    // Bits and mode are both checked before the first set_bit, so a bad mode cannot leave the atom
    // with only its bits loaded.
    std::vector<int> bits;
    const std::string bits_name = "array ATOM_BITS";
    if (const json::UnknownElement* element = member(object, bits_name)) {
        for (const json::UnknownElement& bit : array_of(*element, bits_name)) {
            const int b = static_cast<int>(whole(bit, bits_name, 0, 63));
            if (!atom.bit_is_legal(b)) bad(bits_name, "bit not legal for the atom type");
            bits.push_back(b);
        }
    }
    // Without an "int INT_MODE" member the atom keeps its present mode.
    int mode = atom.get_mode();
    // The limits are those of a 32-bit int, so the cast cannot overflow.
    if (const json::UnknownElement* element = member(object, "int INT_MODE"))
        mode = static_cast<int>(whole(*element, "int INT_MODE", -2147483648.0, 2147483647.0));
    // Listed bits are set; a bit missing from the list is not cleared.
    for (int b : bits) atom.set_bit(b);
    atom.set_mode(mode);
}

void HEP_IO::export_annotated_lof_data(const KRB_ATOM_NODE& atom, json::Object& object)
{
    if (!atom.is_lcell() && !atom.is_lcell_comb()) return;
    // A mask with no inputs counts as not set and is left out.
    if (atom.get_lutmask().get_num_inputs() > 0) {
        object["string SUM_LUTMASK"] = json::String(atom.get_lutmask().to_string());
        // Written only when true; the loader takes a missing member as false.
        if (atom.is_sum_lutmask_from_user()) object["bool SUM_LUTMASK_FROM_USER"] = json::Boolean(true);
    }
    if (atom.get_carry_lutmask().get_num_inputs() > 0)
        object["string CARRY_LUTMASK"] = json::String(atom.get_carry_lutmask().to_string());
}

void HEP_IO::load_annotated_lof_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom)
{
    // Both masks are parsed into locals, so an unreadable carry mask throws before the sum mask is
    // stored.
    KRB_LUTMASK sum, carry;
    const json::UnknownElement* sum_text = member(object, "string SUM_LUTMASK");
    const json::UnknownElement* carry_text = member(object, "string CARRY_LUTMASK");
    // An object without either mask is accepted for an atom of another type, which matches the
    // export writing nothing for such atoms.
    if ((sum_text != nullptr || carry_text != nullptr) && !atom.is_lcell() && !atom.is_lcell_comb())
        bad("string SUM_LUTMASK", "the atom is no logic cell");
    if (sum_text != nullptr && !sum.from_string(text_of(*sum_text, "string SUM_LUTMASK")))
        bad("string SUM_LUTMASK", "not a LUT mask");
    if (carry_text != nullptr && !carry.from_string(text_of(*carry_text, "string CARRY_LUTMASK")))
        bad("string CARRY_LUTMASK", "not a LUT mask");
    bool from_user = false;
    if (const json::UnknownElement* flag = member(object, "bool SUM_LUTMASK_FROM_USER")) {
        try {
            from_user = static_cast<const json::Boolean&>(*flag).Value();
        } catch (const json::Exception&) {
            bad("bool SUM_LUTMASK_FROM_USER", "not true or false");
        }
    }
    // The user flag travels with the sum mask. Without a sum mask its kind is still checked, but
    // the value goes nowhere.
    if (sum_text != nullptr) atom.set_sum_lutmask(sum, from_user);
    if (carry_text != nullptr) atom.set_carry_lutmask(carry, false);
}

void HEP_IO::export_r9w_data(const KRB_ATOM_NODE& atom, json::Object& object)
{
    // A negative coordinate means that no estimate is set. X and Y are tested separately, so one
    // may be written without the other.
    if (atom.get_location_x() >= 0) object["float FLOAT_X"] = number(atom.get_location_x());
    if (atom.get_location_y() >= 0) object["float FLOAT_Y"] = number(atom.get_location_y());
    const auto [ex, ey] = atom.get_eplace_location();
    // The pair is left out only when both values are -1; (-1, 5) is written in full, and the
    // loader accepts -1 for either place.
    if (ex != -1 || ey != -1) {
        json::Array eplace;
        eplace.Insert(number(ex));
        eplace.Insert(number(ey));
        object["array EPLACE"] = json::UnknownElement(std::move(eplace));
    }
}

void HEP_IO::load_r9w_data_on_node(const json::Object& object, KRB_ATOM_NODE& atom)
{
    // Does not use whole() because an estimate may have a fraction. Both returns must be float,
    // since the lambda's return type is deduced from them.
    auto coordinate = [&](const char* name) {
        const json::UnknownElement* element = member(object, name);
        if (element == nullptr) return -1.0f;
        double value = 0;
        try {
            value = static_cast<const json::Number&>(*element).Value();
        } catch (const json::Exception&) {
            bad(name, "not a number");
        }
        // Negated as a whole so that NaN fails as well.
        if (!(value >= 0 && value <= 1e9)) bad(name, "number out of range");
        return static_cast<float>(value);
    };
    const float x = coordinate("float FLOAT_X");
    const float y = coordinate("float FLOAT_Y");
    // Starts from the atom's present pair, so a missing "array EPLACE" leaves it unchanged,
    // whereas a missing FLOAT_X or FLOAT_Y stores -1.
    auto eplace = atom.get_eplace_location();
    const std::string eplace_name = "array EPLACE";
    if (const json::UnknownElement* element = member(object, eplace_name)) {
        const json::Array& pair = array_of(*element, eplace_name);
        if (pair.Size() != 2) bad(eplace_name, "must hold two numbers");
        eplace = {static_cast<int>(whole(pair[0], eplace_name, -1, 1e6)),
                  static_cast<int>(whole(pair[1], eplace_name, -1, 1e6))};
    }
    atom.set_location_x(x);
    atom.set_location_y(y);
    atom.set_eplace_location(eplace.first, eplace.second);
}

// The list follows the order of the netlist walk, not that of the id set. An id in ATOMS that the
// walk does not meet is skipped without an error.
json::Object HEP_IO::filter_and_export_subgraph(const VEK_HASH_SET_LITE<std::uint32_t>& atoms,
                                                const VEK_HASH_SET_LITE<std::uint32_t>& boundary,
                                                const KRB_ATOM_NETLIST& netlist, int traversal)
{
    // A traversal other than 0 selects the local walk.
    const KRB_TRAVERSE mode = traversal == 0 ? KRB_TRAVERSE::FULL_HIERARCHICAL : KRB_TRAVERSE::LOCAL;
    json::Array list;
    for (const KRB_ATOM_NODE* atom : netlist.nodes(mode)) {
        const std::uint32_t id = static_cast<std::uint32_t>(atom->get_id());
        if (atoms.find(id) == atoms.end()) continue;
        json::Object object;
        object["name"] = json::String(atom->get_string_hpath());
        object["type"] = number(static_cast<double>(atom->get_atom_type()));
        json::Array fanins;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source();
            // Stays -1 for an undriven input as well as for a source outside BOUNDARY, so the
            // reader cannot tell the two apart.
            double source_id = -1;
            if (source != nullptr) {
                const std::uint32_t sid = static_cast<std::uint32_t>(source->get_node()->get_id());
                // Only BOUNDARY is consulted, not ATOMS. With atoms {5, 7} and boundary {5}, an
                // input of 7 driven by 5 is written with 5 and one driven by 9 with -1; an input
                // of 5 driven by 7 also gets -1.
                if (boundary.find(sid) != boundary.end()) source_id = sid;
            }
            json::Array entry;
            entry.Insert(number(iterm->get_port_type()));
            entry.Insert(number(iterm->get_literal_index()));
            entry.Insert(number(source_id));
            fanins.Insert(json::UnknownElement(std::move(entry)));
        }
        object["fanins"] = json::UnknownElement(std::move(fanins));
        // The four exports share one object, so their member names must stay distinct from each
        // other and from "name", "type" and "fanins".
        export_connection_property_data(*atom, object);
        export_atom_bit_data(*atom, object);
        export_annotated_lof_data(*atom, object);
        export_r9w_data(*atom, object);
        list.Insert(json::UnknownElement(std::move(object)));
    }
    json::Object document;
    document["atoms"] = json::UnknownElement(std::move(list));
    return document;
}
