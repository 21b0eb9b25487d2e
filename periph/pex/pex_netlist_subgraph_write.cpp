// Writing the typed attributes of an atom into its node object.
#include "periph/pex/pex_netlist_subgraph_attributes.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_big/big_time.h"

#include <cstdio>
#include <string>
#include <vector>

using pex_subgraph_keys::BITVEC_TYPE;
using pex_subgraph_keys::BOOL_TYPE;
using pex_subgraph_keys::ENUM_TYPE;
using pex_subgraph_keys::FLAG_TYPE;
using pex_subgraph_keys::FLAG_VECTOR_TYPE;
using pex_subgraph_keys::INT_2D_TYPE;
using pex_subgraph_keys::INT_TYPE;
using pex_subgraph_keys::INT_VECTOR_TYPE;
using pex_subgraph_keys::LUTMASK_TYPE;
using pex_subgraph_keys::QWORD_TYPE;
using pex_subgraph_keys::STRING_TYPE;
using pex_subgraph_keys::STRING_VECTOR_TYPE;
using pex_subgraph_keys::TIME_TYPE;
using pex_subgraph_keys::UINT_TYPE;
using pex_subgraph_keys::UINT_VECTOR_TYPE;

namespace {

using PEX_SUBGRAPH_INT_ROWS = std::vector<std::vector<int>>;

// Named wrappers are needed because std::to_string is overloaded and its bare name cannot be
// passed as a formatter.
std::string pex_subgraph_uint_text(std::uint32_t value) { return std::to_string(value); }
std::string pex_subgraph_int_text(int value) { return std::to_string(value); }
// Bit 0 comes first and nothing separates the digits, so bits 0 to 2 holding 1, 0, 0 give "100",
// the reverse of the usual way of writing a binary number.
std::string pex_subgraph_bits_text(const VEK_BOOL_VECTOR& bits) { return bits_to_string(bits, 0, bits.size(), ""); }
std::string pex_subgraph_int_row_text(const std::vector<int>& row)
{
    return join_values(row.begin(), row.end(), " ", pex_subgraph_int_text);
}

// The getter of a kind queried by one translator call and honouring the
// kind's persistence test (asked only after a successful query).
template <typename ENUM, typename VALUE>
std::function<bool(LOF_INTERFACE*, const KRB_ATOM_NODE*, ENUM, VALUE*)> pex_subgraph_scalar_getter(
    bool (LOF_INTERFACE::*query)(const KRB_ATOM_NODE*, ENUM, VALUE*) const, bool (*persistent)(ENUM))
{
    // Both pointers are captured by value, so the returned function can outlive this call. When
    // the query succeeds but the kind is not persistent, the value may already have been written,
    // so callers must go by the result and not by the value.
    return [query, persistent](LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, ENUM e, VALUE* value) {
        return (lof->*query)(atom, e, value) && persistent(e);
    };
}

// A vector kind: the size, the persistence test (none for uint vectors),
// then every element, which must exist.
template <typename ENUM, typename ELEMENT>
bool pex_subgraph_fetch_vector(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, ENUM e, std::vector<ELEMENT>* data,
                               bool (LOF_INTERFACE::*size_of)(const KRB_ATOM_NODE*, ENUM, std::size_t*) const,
                               bool (LOF_INTERFACE::*element)(const KRB_ATOM_NODE*, ENUM, std::size_t, ELEMENT*) const,
                               bool (*persistent)(ENUM), const char* element_condition)
{
    std::size_t n = 0;
    // On this and the next early return the caller's vector is left untouched.
    if (!(lof->*size_of)(atom, e, &n)) return false;
    if (persistent != nullptr && !persistent(e)) return false;
    // Sized before the loop, since elements are written in place through their addresses. A size
    // of 0 still ends in true, so an empty vector counts as present and is not treated like a
    // missing one.
    data->assign(n, ELEMENT());
    // Having reported a size, the translator must deliver each element below it; a refusal is an
    // internal error and not a missing attribute. The condition text comes from the caller so that
    // the report names the getter actually used.
    for (std::size_t i = 0; i < n; ++i)
        if (!(lof->*element)(atom, e, i, &(*data)[i])) PEX_INTERNAL_ERROR(element_condition, PEX_NETLIST_SUBGRAPH_SOURCE);
    return true;
}

// The attribute numbers of the kind that the atom holds; the writers ask
// only for those.
const std::vector<std::uint32_t>* pex_subgraph_held(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_DATA_KIND kind,
                                                     std::vector<std::uint32_t>& held)
{
    // The caller owns the list and gets its address back, which lets this call stand directly in
    // an argument list. One list can serve several writer calls in a row, because each of them has
    // finished before the list is filled again.
    lof->get_held_attributes(atom, kind, held);
    return &held;
}

} // namespace

bool fetch_uint_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e,
                              std::vector<std::uint32_t>* data)
{
    // A plain nullptr would not match the template's function pointer parameter during deduction,
    // so it is cast to the pointer type. Null means that uint vectors are written without a
    // persistence test.
    return pex_subgraph_fetch_vector(lof, atom, e, data, &LOF_INTERFACE::size_of_uint_vec,
                                     &LOF_INTERFACE::get_uint_vec_data, static_cast<bool (*)(LOF_UINT_VEC_DATA_ENUM)>(nullptr),
                                     "lof->get_uint_vec_data(atom, e, i, &(*data)[i])");
}

bool fetch_int_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e,
                             std::vector<int>* data)
{
    // Unlike the uint case, a persistence test is passed, so a vector that the atom holds can
    // still be left out.
    return pex_subgraph_fetch_vector(lof, atom, e, data, &LOF_INTERFACE::size_of_int_vec,
                                     &LOF_INTERFACE::get_int_vec_data, &lof_is_int_vec_persistent,
                                     "lof->get_int_vec_data(atom, e, i, &(*data)[i])");
}

bool fetch_string_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e,
                                std::vector<std::string>* data)
{
    return pex_subgraph_fetch_vector(lof, atom, e, data, &LOF_INTERFACE::size_of_string_vec,
                                     &LOF_INTERFACE::get_string_vec_data, &lof_is_string_vec_persistent,
                                     "lof->get_string_vec_data(atom, e, i, &(*data)[i])");
}

bool fetch_flag_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e,
                              std::vector<VEK_BOOL_VECTOR>* data)
{
    return pex_subgraph_fetch_vector(lof, atom, e, data, &LOF_INTERFACE::size_of_flag_vec,
                                     &LOF_INTERFACE::get_flag_vec_data, &lof_is_flag_vec_persistent,
                                     "lof->get_flag_vec_data(atom, e, i, &(*data)[i])");
}

bool fetch_int_2d_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e,
                            PEX_SUBGRAPH_INT_ROWS* data)
{
    std::size_t rows = 0;
    // Index -1 asks for the number of rows; an index from 0 on asks for the length of that row.
    if (!lof->size_of_int_2d(atom, e, -1, &rows) || !lof_is_int_2d_persistent(e)) return false;
    data->assign(rows, std::vector<int>());
    for (std::size_t i = 0; i < rows; ++i) {
        // The length is asked for row by row, so rows may differ in length and a row may be empty.
        std::size_t size_j = 0;
        if (!lof->size_of_int_2d(atom, e, static_cast<int>(i), &size_j))
            PEX_INTERNAL_ERROR("lof->size_of_int_2d(atom, e, i, &size_j)", PEX_NETLIST_SUBGRAPH_SOURCE);
        (*data)[i].assign(size_j, 0);
        // As with the flat vectors, an element within the reported size must exist.
        for (std::size_t j = 0; j < size_j; ++j)
            if (!lof->get_int_2d_data(atom, e, i, j, &(*data)[i][j]))
                PEX_INTERNAL_ERROR("lof->get_int_2d_data(atom, e, i, j, &(*data)[i][j])", PEX_NETLIST_SUBGRAPH_SOURCE);
    }
    // Zero rows also end here, so an empty table counts as present.
    return true;
}

bool fetch_lutmask_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_LUTMASK_DATA_ENUM e,
                             KRB_LUTMASK* value)
{
    // Only attribute 0 of a combinational cell needs the mask taken from the cell itself; the
    // others take the translator's answer as it is.
    if (atom == nullptr || !atom->is_lcell_comb() || e != 0)
        return lof->get_lutmask_data(atom, e, value) && lof_is_lutmask_persistent(e);
    // A cell whose adder output is used carries the adder's mask.
    bool adder = krb_is_connected(atom->get_output_term_by_type(DB_SUMOUT, 0), KRB_TRAVERSE::HIERARCHICAL) ||
                 krb_is_connected(atom->get_output_term_by_type(DB_CARRY_OUT, 0), KRB_TRAVERSE::HIERARCHICAL);
    // The mask is read from the atom and chosen by whether the sum or carry output is connected,
    // looking through the hierarchy. Either one being connected is enough to select the adder's
    // mask.
    KRB_LUTMASK mask = adder ? atom->get_adder_lutmask(false) : atom->get_lutmask();
    // The translator is still asked, because its answer supplies the number of inputs and decides
    // whether the attribute is written at all.
    bool result = lof->get_lutmask_data(atom, e, value) && lof_is_lutmask_persistent(e);
    // Replaces the mask bits and keeps the input count. This happens even when the result is
    // false, so the value has no meaning without the result.
    value->set_value(value->get_num_inputs(), mask.get_value());
    return result;
}

// Writes the input count in decimal, a blank, and the mask in lower-case hex without leading
// zeros: 4 inputs with mask 0x00FF give "4 ff".
std::string pex_subgraph_lutmask_text(const KRB_LUTMASK& mask)
{
    // A 64-bit mask needs at most 16 digits and the terminator, so 24 characters are enough.
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(mask.get_value()));
    return std::to_string(mask.get_num_inputs()) + " " + hex;
}

// The range is half open. With first 2, end 5 and separator ",", bits 2, 3 and 4 holding 1, 0, 1
// give "1,0,1". An end at or below first gives the empty string.
std::string bits_to_string(const VEK_BOOL_VECTOR& bits, std::uint32_t first, std::uint32_t end,
                           const std::string& separator)
{
    std::string text;
    // The comparison guards the unsigned subtraction, which would wrap to a huge reservation if
    // end were below first. The size counts one separator too many, which only reserves slightly
    // more than needed.
    text.reserve(end > first ? (end - first) * (1 + separator.size()) : 0);
    for (std::uint32_t i = first; i < end; ++i) {
        if (i != first) text += separator;
        text += bits.get(i) ? '1' : '0';
    }
    return text;
}

void write_numeric_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node)
{
    // Refilled for each kind below; the numbers belong to different enums and must not be carried
    // over from one call to the next.
    std::vector<std::uint32_t> held;
    write_typed_attributes<LOF_UINT_DATA_ENUM, std::uint32_t>(
        UINT_TYPE, LOF_UINT_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_uint_data, &lof_is_uint_persistent), pex_subgraph_uint_text,
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_UINT, held));
    write_typed_attributes<LOF_INT_DATA_ENUM, int>(
        INT_TYPE, LOF_INT_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_int_data, &lof_is_int_persistent), pex_subgraph_int_text,
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_INT, held));
    // Written as unsigned decimal text, which keeps all 64 bits, whereas a JSON number read as a
    // double is exact only up to 2^53.
    write_typed_attributes<LOF_QWORD_DATA_ENUM, std::uint64_t>(
        QWORD_TYPE, LOF_QWORD_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_qword_data, &lof_is_qword_persistent),
        [](std::uint64_t value) { return std::to_string(value); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_QWORD, held));
}

void write_scalar_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node)
{
    std::vector<std::uint32_t> held;
    // The text is stored unchanged, so its formatter simply hands the value back.
    write_typed_attributes<LOF_STRING_DATA_ENUM, std::string>(
        STRING_TYPE, LOF_STRING_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_string_data, &lof_is_string_persistent),
        [](std::string value) { return value; },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_STRING, held));
    // Spelled with a capital letter; a reader has to compare against exactly "True" and "False".
    write_typed_attributes<LOF_BOOL_DATA_ENUM, bool>(
        BOOL_TYPE, LOF_BOOL_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_bool_data, &lof_is_bool_persistent),
        [](bool value) { return std::string(value ? "True" : "False"); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_BOOL, held));
    // Goes through fetch_lutmask_attribute and not the general getter, so that cells with a used
    // adder output get the adder's mask.
    write_typed_attributes<LOF_LUTMASK_DATA_ENUM, KRB_LUTMASK>(LUTMASK_TYPE, LOF_LUTMASK_DATA_COUNT, lof, atom, node,
                                                               fetch_lutmask_attribute, pex_subgraph_lutmask_text,
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_LUTMASK, held));
    // The raw string form of the time is stored, and the reading side has to parse that same form.
    write_typed_attributes<LOF_TIME_DATA_ENUM, BIG_TIME>(
        TIME_TYPE, LOF_TIME_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_time_data, &lof_is_time_persistent),
        [](BIG_TIME value) { return value.to_raw_string(); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_TIME, held));
}

// Has its own loop because the text of an enum value depends on the attribute as well as on the
// number, while the formatters given to write_typed_attributes see the value alone.
void write_enum_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node)
{
    std::vector<std::uint32_t> held;
    lof->get_held_attributes(atom, LOF_DATA_KIND_ENUM, held);
    for (std::uint32_t i : held) {
        // Numbers beyond the known range are passed over before the cast, so no out-of-range
        // enumerator reaches the getters.
        if (i >= LOF_ENUM_DATA_COUNT) continue;
        LOF_ENUM_DATA_ENUM e = static_cast<LOF_ENUM_DATA_ENUM>(i);
        int value = 0;
        // The query comes first and the persistence test second, the same order as in the general
        // getter.
        if (!lof->get_enum_data(atom, e, &value) || !lof_is_enum_persistent(e)) continue;
        const char* name = piwe_get_debug_string(e);
        // Must come before the key is built, since appending a null pointer to a string is
        // undefined.
        if (name == nullptr) PEX_INTERNAL_ERROR("piwe_value", PEX_NETLIST_SUBGRAPH_SOURCE);
        // The value is stored by its debug name and not by its number, so renaming a value changes
        // the document while renumbering one does not.
        node[ENUM_TYPE + " " + name] = json::String(piwe_get_enum_data_debug_string(e, value));
    }
}

// Bit vectors and flags share one text form, a run of 0 and 1 starting at bit 0; the type given
// with each call is what tells them apart.
void write_bit_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node)
{
    std::vector<std::uint32_t> held;
    write_typed_attributes<LOF_BITVEC_DATA_ENUM, VEK_BOOL_VECTOR>(
        BITVEC_TYPE, LOF_BITVEC_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_bitvec_data, &lof_is_bitvec_persistent),
        pex_subgraph_bits_text,
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_BITVEC, held));
    write_typed_attributes<LOF_FLAG_DATA_ENUM, VEK_BOOL_VECTOR>(
        FLAG_TYPE, LOF_FLAG_DATA_COUNT, lof, atom, node,
        pex_subgraph_scalar_getter(&LOF_INTERFACE::get_flag_data, &lof_is_flag_persistent), pex_subgraph_bits_text,
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_FLAG, held));
}

void write_vector_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node)
{
    std::vector<std::uint32_t> held;
    // Elements are separated by one blank, so 3, 0, 12 becomes "3 0 12" and an empty vector
    // becomes the empty string.
    write_typed_attributes<LOF_UINT_VEC_DATA_ENUM, std::vector<std::uint32_t>>(
        UINT_VECTOR_TYPE, LOF_UINT_VEC_DATA_COUNT, lof, atom, node, fetch_uint_vec_attribute,
        [](std::vector<std::uint32_t> v) { return join_values(v.begin(), v.end(), " ", pex_subgraph_uint_text); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_UINT_VEC, held));
    write_typed_attributes<LOF_INT_VEC_DATA_ENUM, std::vector<int>>(INT_VECTOR_TYPE, LOF_INT_VEC_DATA_COUNT, lof, atom,
                                                                    node, fetch_int_vec_attribute,
                                                                    pex_subgraph_int_row_text,
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_INT_VEC, held));
    write_typed_attributes<LOF_STRING_VEC_DATA_ENUM, std::vector<std::string>>(
        STRING_VECTOR_TYPE, LOF_STRING_VEC_DATA_COUNT, lof, atom, node, fetch_string_vec_attribute,
        [](std::vector<std::string> v) { return join_strings(v.cbegin(), v.cend(), " "); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_STRING_VEC, held));
    // Each element is a run of bits and blanks separate the runs: a 3-bit and a 2-bit element may
    // give "101 01", so elements of different widths stay distinct.
    write_typed_attributes<LOF_FLAG_VEC_DATA_ENUM, std::vector<VEK_BOOL_VECTOR>>(
        FLAG_VECTOR_TYPE, LOF_FLAG_VEC_DATA_COUNT, lof, atom, node, fetch_flag_vec_attribute,
        [](std::vector<VEK_BOOL_VECTOR> v) { return join_values(v.begin(), v.end(), " ", pex_subgraph_bits_text); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_FLAG_VEC, held));
    // Two separators keep the shape: "|" between rows and a blank within a row. Rows {1, 2} and
    // {3} give "1 2|3", and an empty row between them gives "1 2||3".
    write_typed_attributes<LOF_INT_2D_DATA_ENUM, PEX_SUBGRAPH_INT_ROWS>(
        INT_2D_TYPE, LOF_INT_2D_DATA_COUNT, lof, atom, node, fetch_int_2d_attribute,
        [](PEX_SUBGRAPH_INT_ROWS rows) { return join_values(rows.begin(), rows.end(), "|", pex_subgraph_int_row_text); },
        &piwe_get_debug_string, pex_subgraph_held(lof, atom, LOF_DATA_KIND_INT_2D, held));
}

// Fills one node object with the attributes of all kinds. Each group asks the atom for its own
// attribute numbers and uses nothing that another group has produced.
void write_all_typed_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node)
{
    write_numeric_attributes(lof, atom, node);
    write_scalar_attributes(lof, atom, node);
    write_enum_attributes(lof, atom, node);
    write_bit_attributes(lof, atom, node);
    write_vector_attributes(lof, atom, node);
}
