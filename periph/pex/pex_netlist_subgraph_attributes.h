#pragma once
// Typed attributes of atoms in netlist subgraph documents: every attribute
// that the atom translator (LOF_INTERFACE) holds for an atom becomes a node
// member named "<type word> <attribute debug name>" whose value is a text of
// the kind's form, and is read back from it.
#include "periph/h/pex_netlist_subgraph_util_export.h"
#include "periph/pex/pex_debug.h"

#include "h/json/json_elements.h"
#include "h/vek_bool_vector.h"
#include "koj_lof/lof_interface.h"
#include "koj_piwe/piwe_lof.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KRB_ATOM_NODE;

// Source that the internal errors of the subgraph documents name.
inline constexpr const char* PEX_NETLIST_SUBGRAPH_SOURCE = "periph/pex/pex_netlist_subgraph_util";

// ---- writing ------------------------------------------------------------------

// The group writers, in the order a node writer calls them; each adds the
// members of its kinds in kind order and, within a kind, ascending enumerator
// order.
PEX_EXPORT void write_numeric_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node);
PEX_EXPORT void write_scalar_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node);
PEX_EXPORT void write_enum_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node);
PEX_EXPORT void write_bit_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node);
PEX_EXPORT void write_vector_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node);
// All five in order.
PEX_EXPORT void write_all_typed_attributes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, json::Object& node);

// The LUT-mask getter: a combinational cell's enumerator 0 carries the
// atom's own mask (its adder form when output DB_SUMOUT or DB_CARRY_OUT is
// connected) with the translator's input count.
PEX_EXPORT bool fetch_lutmask_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_LUTMASK_DATA_ENUM e,
                                        KRB_LUTMASK* value);

// The vector getters: the size query, the kind's persistence test (the uint
// vectors have none), then every element; a missing element is an internal
// error naming the failed query.
bool fetch_uint_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e,
                              std::vector<std::uint32_t>* data);
bool fetch_int_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e,
                             std::vector<int>* data);
bool fetch_string_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e,
                                std::vector<std::string>* data);
bool fetch_flag_vec_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e,
                              std::vector<VEK_BOOL_VECTOR>* data);
bool fetch_int_2d_attribute(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e,
                            std::vector<std::vector<int>>* data);

// Value texts.
PEX_EXPORT std::string pex_subgraph_lutmask_text(const KRB_LUTMASK& mask);
// Bits from first to end of `bits` as "1" and "0", joined by the separator.
PEX_EXPORT std::string bits_to_string(const VEK_BOOL_VECTOR& bits, std::uint32_t first, std::uint32_t end,
                                      const std::string& separator);

// The elements from first to end, each as `format` writes it, joined by the
// separator; "" for none.
template <typename ITERATOR, typename FORMAT>
std::string join_values(ITERATOR first, ITERATOR end, const std::string& separator, FORMAT format)
{
    std::string text;
    for (ITERATOR it = first; it != end; ++it) {
        if (it != first) text += separator;
        text += format(*it);
    }
    return text;
}

// One kind: for every enumerator from 0 below `count` whose getter answers
// true, the member "<type_word> <debug name>" set to the formatter's text
// (an existing member of that name keeps its place and takes the new text).
// The uint attribute 3 is never written. An enumerator without a debug name
// is the internal error "piwe_value". `name_of` is the debug-name lookup
// (the atom string library's, unless a test gives its own). With `held`
// (ascending), only those enumerators are asked: the attributes the atom
// holds of that kind, which are all a getter can answer true for.
template <typename ENUM, typename VALUE>
void write_typed_attributes(const std::string& type_word, std::uint32_t count, LOF_INTERFACE* lof,
                            const KRB_ATOM_NODE* atom, json::Object& node,
                            const std::function<bool(LOF_INTERFACE*, const KRB_ATOM_NODE*, ENUM, VALUE*)>& getter,
                            const std::function<std::string(VALUE)>& formatter,
                            const char* (*name_of)(ENUM) = &piwe_get_debug_string,
                            const std::vector<std::uint32_t>* held = nullptr)
{
    auto write_one = [&](std::uint32_t i) {
        ENUM e = static_cast<ENUM>(i);
        VALUE value{};
        if (!getter(lof, atom, e, &value)) return;
        if (i == 3 && type_word == pex_subgraph_keys::UINT_TYPE) return;
        const char* name = name_of(e);
        if (name == nullptr) PEX_INTERNAL_ERROR("piwe_value", PEX_NETLIST_SUBGRAPH_SOURCE);
        std::string text = formatter(value);
        node[type_word + " " + name] = json::String(std::move(text));
    };
    if (held != nullptr) {
        for (std::uint32_t i : *held)
            if (i < count) write_one(i);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) write_one(i);
}

// ---- reading ------------------------------------------------------------------

// Sets on the atom every typed attribute member of the node object, in
// member order, through the current translator; other members are passed
// over. Without a current translator: the internal error "lof". A failing
// member stops the reading with its exception, the members before it set:
// a value that does not convert, an attribute word the kind does not know
// and an "enum" text that is neither a value name nor a decimal number
// throw std::invalid_argument naming the member.
PEX_EXPORT void read_typed_attributes(const json::Object& node, KRB_ATOM_NODE* atom);

// Number texts of the attribute values: white space, an optional sign,
// decimal digits, anything after them ignored. No digits throw
// std::invalid_argument ("invalid stoul argument" and the like), a number
// outside the value's range std::out_of_range ("stoul argument out of
// range"). A "-" before an unsigned number negates it modulo its range.
PEX_EXPORT std::uint32_t pex_subgraph_stoul(const std::string& text);
PEX_EXPORT int pex_subgraph_stoi(const std::string& text);
PEX_EXPORT std::uint64_t pex_subgraph_stoull(const std::string& text);

// The pieces of a list text: up to each separator, the rest only when not
// empty (so "" has none and a trailing separator adds nothing).
PEX_EXPORT std::vector<std::string> pex_subgraph_split(const std::string& text, char separator);
// A "lutmask" text: decimal input count, then the hexadecimal mask; fields
// that do not read stay 0, and never an error.
PEX_EXPORT KRB_LUTMASK pex_subgraph_lutmask_from_text(const std::string& text);
// A bit text: "1" sets a bit, any other character clears one.
PEX_EXPORT VEK_BOOL_VECTOR pex_subgraph_bits_from_text(const std::string& text);
