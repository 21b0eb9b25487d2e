/*
 * Keeps typed attributes of atoms in side tables keyed by the atom's address. Most get and set
 * calls are generated by macros that tie a value type to its kind, enumeration and count, and end
 * in the shared STORE templates, which check the range on writes and the held type on reads.
 * Parameters named by symbol join that path when the symbol names a numbered time attribute, and
 * otherwise use a table of their own. A registry owns one interface per family, and lof_init_for
 * must select one before lof_current_interface returns non-null. Transient marks are process-wide,
 * not per family.
 */
#include "koj_lof/lof_interface.h"

#include "db_krb_atom/krb_atom_node.h"

#include <set>
#include <unordered_map>
#include <variant>

namespace {

// The kind is the first half of every value key. It is needed besides the variant's type because
// K_INT and K_ENUM both hold int, and K_BITVEC and K_FLAG both hold VEK_BOOL_VECTOR.
enum KIND : int {
    K_UINT, K_INT, K_QWORD, K_STRING, K_BOOL, K_LUTMASK, K_TIME, K_ENUM, K_BITVEC, K_FLAG,
    K_UINT_VEC, K_INT_VEC, K_STRING_VEC, K_FLAG_VEC, K_INT_2D,
};

using VALUE = std::variant<std::uint32_t, int, std::uint64_t, std::string, bool, KRB_LUTMASK, BIG_TIME,
                           VEK_BOOL_VECTOR, std::vector<std::uint32_t>, std::vector<int>, std::vector<std::string>,
                           std::vector<VEK_BOOL_VECTOR>, std::vector<std::vector<int>>>;

// get_held_attributes casts the interface's kind straight to a store key, so both lists must keep
// the same order. Three positions are compared here; a kind added to one list has to go in the
// same place in the other.
static_assert(int(K_UINT) == int(LOF_DATA_KIND_UINT) && int(K_ENUM) == int(LOF_DATA_KIND_ENUM) &&
                  int(K_INT_2D) == int(LOF_DATA_KIND_INT_2D),
              "the store's kinds are the interface's");

} // namespace

// Atoms are keyed by address and not owned. Entries stay until clear_data is called, so an atom
// created later at the same address would find the values of the earlier one.
struct LOF_INTERFACE::STORE {
    std::unordered_map<const KRB_ATOM_NODE*, std::map<std::pair<int, std::uint32_t>, VALUE>> atoms;
    // Atom-valued attributes, kept apart from the value kinds.
    std::unordered_map<const KRB_ATOM_NODE*, std::map<std::uint32_t, KRB_ATOM_NODE*>> nodes;
    // Parameters by symbol that are no numbered attribute: (kind, symbol).
    std::unordered_map<const KRB_ATOM_NODE*, std::map<std::pair<int, BLIX::VALUE>, VALUE>> params;
    // Holds symbols without a kind, so one refusal blocks time, bool, int and string writes of
    // that symbol alike.
    std::unordered_map<const KRB_ATOM_NODE*, std::set<BLIX::VALUE>> refused;

    // Valid numbers run from 0 to count - 1: with LOF_INT_DATA_COUNT at 634, 633 is stored and 634
    // is refused. A refused write leaves the store unchanged, and an accepted one replaces the
    // earlier value.
    template <typename T>
    bool set(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e, std::uint32_t count, T value)
    {
        if (!atom || e >= count) return false;
        atoms[atom][{kind, e}] = VALUE(std::move(value));
        return true;
    }
    // Looks up with find so that reading adds no entry. The result is null when the atom or
    // attribute is absent or the variant holds another type. The pointer refers into the store, so
    // do not keep it across a set or clear of that attribute.
    template <typename T>
    const T* get(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e) const
    {
        auto a = atoms.find(atom);
        if (a == atoms.end()) return nullptr;
        auto v = a->second.find({kind, e});
        return v == a->second.end() ? nullptr : std::get_if<T>(&v->second);
    }
    template <typename T>
    T* get_mutable(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e)
    {
        // Casting const away is sound here because this method is not const, so the value reached
        // through get belongs to a modifiable store.
        return const_cast<T*>(get<T>(atom, kind, e));
    }
    // A vector attribute of `size` default elements, replacing what was there.
    template <typename T>
    bool init(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e, std::uint32_t count, std::size_t size)
    {
        // Default elements are 0 for numbers, empty for strings, and empty rows for the 2D kind.
        if (!atom || e >= count) return false;
        atoms[atom][{kind, e}] = VALUE(std::vector<T>(size));
        return true;
    }
    // A null `out` turns the call into a test for presence. On failure `out` keeps what it had.
    template <typename T>
    bool read(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e, T* out) const
    {
        const T* v = get<T>(atom, kind, e);
        if (!v) return false;
        if (out) *out = *v;
        return true;
    }
    // An attribute holding an empty vector gives true and 0, which tells it apart from one that
    // was not set.
    template <typename T>
    bool size(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e, std::size_t* n) const
    {
        const std::vector<T>* v = get<std::vector<T>>(atom, kind, e);
        if (!v) return false;
        if (n) *n = v->size();
        return true;
    }
    // An index at or past the end gives false, just like an attribute that is not set.
    template <typename T>
    bool element(const KRB_ATOM_NODE* atom, int kind, std::uint32_t e, std::size_t i, T* out) const
    {
        const std::vector<T>* v = get<std::vector<T>>(atom, kind, e);
        if (!v || i >= v->size()) return false;
        if (out) *out = (*v)[i];
        return true;
    }
};

LOF_INTERFACE::LOF_INTERFACE(int family) : m_family(family), m_store(std::make_unique<STORE>()) {}
// Defined here, after STORE is complete, because the unique_ptr has to be able to delete it.
LOF_INTERFACE::~LOF_INTERFACE() = default;

// Generates the getter and setter of one kind, with the setter taking its value by reference.
// Getters need no count: a number out of range was refused on writing, so it is simply not found.
#define LOF_SCALAR(NAME, KIND_, ENUM, COUNT, TYPE)                                                        \
    bool LOF_INTERFACE::get_##NAME##_data(const KRB_ATOM_NODE* atom, ENUM e, TYPE* out) const             \
    {                                                                                                    \
        return m_store->read(atom, KIND_, e, out);                                                       \
    }                                                                                                    \
    bool LOF_INTERFACE::set_##NAME##_data(const KRB_ATOM_NODE* atom, ENUM e, const TYPE& value)          \
    {                                                                                                    \
        return m_store->set(atom, KIND_, e, COUNT, value);                                               \
    }

// The kind, enumeration and count on a line must belong together, since the count is the bound
// that set checks. For strings it is 63, so attribute 62 can be stored and 63 cannot.
LOF_SCALAR(string, K_STRING, LOF_STRING_DATA_ENUM, LOF_STRING_DATA_COUNT, std::string)
LOF_SCALAR(lutmask, K_LUTMASK, LOF_LUTMASK_DATA_ENUM, LOF_LUTMASK_DATA_COUNT, KRB_LUTMASK)
LOF_SCALAR(time, K_TIME, LOF_TIME_DATA_ENUM, LOF_TIME_DATA_COUNT, BIG_TIME)
LOF_SCALAR(bitvec, K_BITVEC, LOF_BITVEC_DATA_ENUM, LOF_BITVEC_DATA_COUNT, VEK_BOOL_VECTOR)
LOF_SCALAR(flag, K_FLAG, LOF_FLAG_DATA_ENUM, LOF_FLAG_DATA_COUNT, VEK_BOOL_VECTOR)
#undef LOF_SCALAR

#define LOF_PLAIN(NAME, KIND_, ENUM, COUNT, TYPE)                                                         \
    bool LOF_INTERFACE::get_##NAME##_data(const KRB_ATOM_NODE* atom, ENUM e, TYPE* out) const             \
    {                                                                                                    \
        return m_store->read(atom, KIND_, e, out);                                                       \
    }                                                                                                    \
    bool LOF_INTERFACE::set_##NAME##_data(const KRB_ATOM_NODE* atom, ENUM e, TYPE value)                 \
    {                                                                                                    \
        return m_store->set(atom, KIND_, e, COUNT, value);                                               \
    }

LOF_PLAIN(uint, K_UINT, LOF_UINT_DATA_ENUM, LOF_UINT_DATA_COUNT, std::uint32_t)
LOF_PLAIN(int, K_INT, LOF_INT_DATA_ENUM, LOF_INT_DATA_COUNT, int)
LOF_PLAIN(qword, K_QWORD, LOF_QWORD_DATA_ENUM, LOF_QWORD_DATA_COUNT, std::uint64_t)
LOF_PLAIN(bool, K_BOOL, LOF_BOOL_DATA_ENUM, LOF_BOOL_DATA_COUNT, bool)
#undef LOF_PLAIN

// Enumerated values are stored apart from integers so that the two kinds
// never answer for each other.
//
// Every atom holds the attributes of its type; the store keeps only those
// set. The PLL mode attributes of the two IOPLL types (feedback mode 8568 of
// type 790, compensation mode 8908 of type 914) read as their default, 0,
// where the design sets none.
bool LOF_INTERFACE::get_enum_data(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e, int* out) const
{
    // A stored value is preferred, so the built-in default below cannot hide a setting, even one
    // made for these two attributes.
    if (m_store->read(atom, K_ENUM, e, out)) return true;
    // The null test must come before get_atom_type is called on the atom.
    if (atom == nullptr || (e != 8568 && e != 8908)) return false;
    const int type = static_cast<int>(atom->get_atom_type());
    // Type and attribute have to match as a pair: type 790 answers for 8568 but gives false for
    // 8908.
    if ((type == 790 && e == 8568) || (type == 914 && e == 8908)) {
        // The default is answered without being stored, so count_data and get_held_attributes do
        // not report it.
        if (out != nullptr) *out = 0;
        return true;
    }
    return false;
}

bool LOF_INTERFACE::set_enum_data(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e, int value)
{
    // The range check covers the attribute number, not the value. Setting 0 explicitly creates an
    // entry, unlike reading the default 0.
    return m_store->set(atom, K_ENUM, e, LOF_ENUM_DATA_COUNT, value);
}

// Generates the size, element read and whole-vector write of one kind. The write replaces the
// vector along with its length, so it needs no earlier init call.
#define LOF_VECTOR(NAME, KIND_, ENUM, COUNT, TYPE)                                                          \
    bool LOF_INTERFACE::size_of_##NAME##_vec(const KRB_ATOM_NODE* atom, ENUM e, std::size_t* size) const    \
    {                                                                                                      \
        return m_store->size<TYPE>(atom, KIND_, e, size);                                                  \
    }                                                                                                      \
    bool LOF_INTERFACE::get_##NAME##_vec_data(const KRB_ATOM_NODE* atom, ENUM e, std::size_t i, TYPE* out) \
        const                                                                                              \
    {                                                                                                      \
        return m_store->element(atom, KIND_, e, i, out);                                                   \
    }                                                                                                      \
    bool LOF_INTERFACE::set_##NAME##_vec_data(const KRB_ATOM_NODE* atom, ENUM e, const std::vector<TYPE>& v) \
    {                                                                                                      \
        return m_store->set(atom, KIND_, e, COUNT, v);                                                     \
    }

// TYPE is the element type; the templates wrap it in std::vector to match what the variant holds.
LOF_VECTOR(uint, K_UINT_VEC, LOF_UINT_VEC_DATA_ENUM, LOF_UINT_VEC_DATA_COUNT, std::uint32_t)
LOF_VECTOR(int, K_INT_VEC, LOF_INT_VEC_DATA_ENUM, LOF_INT_VEC_DATA_COUNT, int)
LOF_VECTOR(string, K_STRING_VEC, LOF_STRING_VEC_DATA_ENUM, LOF_STRING_VEC_DATA_COUNT, std::string)
LOF_VECTOR(flag, K_FLAG_VEC, LOF_FLAG_VEC_DATA_ENUM, LOF_FLAG_VEC_DATA_COUNT, VEK_BOOL_VECTOR)
#undef LOF_VECTOR

bool LOF_INTERFACE::size_of_int_2d(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, int row, std::size_t* size) const
{
    const auto* v = m_store->get<std::vector<std::vector<int>>>(atom, K_INT_2D, e);
    if (!v) return false;
    // A negative row asks for the number of rows. For {{1, 2, 3}, {4}}, row -1 gives 2, row 0
    // gives 3, row 1 gives 1, and row 2 fails.
    if (row < 0) {
        if (size) *size = v->size();
        return true;
    }
    // The cast relies on the negative case having returned already; -1 would otherwise become a
    // huge index.
    if (static_cast<std::size_t>(row) >= v->size()) return false;
    if (size) *size = (*v)[static_cast<std::size_t>(row)].size();
    return true;
}

bool LOF_INTERFACE::get_int_2d_data(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t row, std::size_t col,
                                    int* out) const
{
    const auto* v = m_store->get<std::vector<std::vector<int>>>(atom, K_INT_2D, e);
    // Rows may differ in length, so the column is checked against its own row, and only after the
    // row is known to exist.
    if (!v || row >= v->size() || col >= (*v)[row].size()) return false;
    if (out) *out = (*v)[row][col];
    return true;
}

bool LOF_INTERFACE::set_int_2d_data(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e,
                                    const std::vector<std::vector<int>>& v)
{
    // Stores the table as given, uneven rows included, in place of any earlier one.
    return m_store->set(atom, K_INT_2D, e, LOF_INT_2D_DATA_COUNT, v);
}

// Generates the step-by-step way to fill a vector. The init call must come first, or a
// whole-vector write, because an element write does not grow anything: after an init of 3, indexes
// 0 to 2 succeed and 3 fails.
#define LOF_VECTOR_ELEMENTS(NAME, KIND_, ENUM, COUNT, TYPE, ARG)                                                 \
    bool LOF_INTERFACE::init_##NAME##_vec(const KRB_ATOM_NODE* atom, ENUM e, std::size_t count)                      \
    {                                                                                                                \
        return m_store->init<TYPE>(atom, KIND_, e, COUNT, count);                                                    \
    }                                                                                                                \
    bool LOF_INTERFACE::set_##NAME##_vec_data(const KRB_ATOM_NODE* atom, ENUM e, std::size_t i, ARG value)          \
    {                                                                                                                \
        std::vector<TYPE>* v = m_store->get_mutable<std::vector<TYPE>>(atom, KIND_, e);                              \
        if (!v || i >= v->size()) return false;                                                                      \
        (*v)[i] = value;                                                                                             \
        return true;                                                                                                 \
    }

// The last argument is how one element is passed: numbers by value, strings and bool vectors by
// const reference.
LOF_VECTOR_ELEMENTS(uint, K_UINT_VEC, LOF_UINT_VEC_DATA_ENUM, LOF_UINT_VEC_DATA_COUNT, std::uint32_t, std::uint32_t)
LOF_VECTOR_ELEMENTS(int, K_INT_VEC, LOF_INT_VEC_DATA_ENUM, LOF_INT_VEC_DATA_COUNT, int, int)
LOF_VECTOR_ELEMENTS(string, K_STRING_VEC, LOF_STRING_VEC_DATA_ENUM, LOF_STRING_VEC_DATA_COUNT, std::string,
                    const std::string&)
LOF_VECTOR_ELEMENTS(flag, K_FLAG_VEC, LOF_FLAG_VEC_DATA_ENUM, LOF_FLAG_VEC_DATA_COUNT, VEK_BOOL_VECTOR,
                    const VEK_BOOL_VECTOR&)
#undef LOF_VECTOR_ELEMENTS

bool LOF_INTERFACE::init_int_2d(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t rows)
{
    // The rows start out empty, so init_int_2d_row must size a row before any of its elements can
    // be written.
    return m_store->init<std::vector<int>>(atom, K_INT_2D, e, LOF_INT_2D_DATA_COUNT, rows);
}

// Needs the table to exist already. The row's old content is lost and becomes `count` zeros, while
// the other rows are kept.
bool LOF_INTERFACE::init_int_2d_row(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t row,
                                    std::size_t count)
{
    auto* v = m_store->get_mutable<std::vector<std::vector<int>>>(atom, K_INT_2D, e);
    if (!v || row >= v->size()) return false;
    (*v)[row].assign(count, 0);
    return true;
}

bool LOF_INTERFACE::set_int_2d_data(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t row,
                                    std::size_t col, int value)
{
    auto* v = m_store->get_mutable<std::vector<std::vector<int>>>(atom, K_INT_2D, e);
    // False when the table was not initialised or the cell lies outside it; the write does not
    // extend a row.
    if (!v || row >= v->size() || col >= (*v)[row].size()) return false;
    (*v)[row][col] = value;
    return true;
}

// Also drops the refusals, so parameter writes that were blocked for this atom are allowed again.
// Node attributes of other atoms that point to this one are left in place.
void LOF_INTERFACE::clear_data(const KRB_ATOM_NODE* atom)
{
    m_store->atoms.erase(atom);
    m_store->nodes.erase(atom);
    m_store->params.erase(atom);
    m_store->refused.erase(atom);
}

namespace {

// The time attribute a parameter symbol names ("time_<n>", n in range);
// LOF_TIME_DATA_COUNT for any other symbol.
std::uint32_t lof_time_attribute_of(BLIX param)
{
    const std::string name = param.cname();
    // Six to nine characters means the prefix plus one to four digits. That keeps n at 9999 or
    // less, so the sum below cannot overflow.
    if (name.size() < 6 || name.size() > 9 || name.compare(0, 5, "time_") != 0) return LOF_TIME_DATA_COUNT;
    std::uint32_t n = 0;
    for (std::size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return LOF_TIME_DATA_COUNT;
        // For "time_154" n goes 1, 15, 154. Leading zeros are accepted, so "time_0154" gives the
        // same attribute.
        n = n * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    // "time_189" gives 189, while "time_190" gives the count itself, which callers take to mean a
    // plain symbol.
    return n < LOF_TIME_DATA_COUNT ? n : LOF_TIME_DATA_COUNT;
}

// Tests for null before asking the symbol for its namespace.
bool lof_is_param(BLIX param) { return !param.is_null() && param.get_namespace() == LOF_PARAM_NAMESPACE; }

} // namespace

// Looks up with find, so a missed read leaves the table as it was. As in STORE::read, `out` may be
// null and is written on success alone.
template <typename T>
static bool lof_read_param(const std::unordered_map<const KRB_ATOM_NODE*, std::map<std::pair<int, BLIX::VALUE>,
                                                                                  VALUE>>& params,
                           const KRB_ATOM_NODE* atom, int kind, BLIX param, T* out)
{
    auto a = params.find(atom);
    if (a == params.end()) return false;
    auto v = a->second.find({kind, param.value()});
    if (v == a->second.end()) return false;
    const T* value = std::get_if<T>(&v->second);
    if (value == nullptr) return false;
    if (out) *out = *value;
    return true;
}

bool LOF_INTERFACE::get_time_param(const KRB_ATOM_NODE* atom, BLIX param, BIG_TIME* out) const
{
    if (!lof_is_param(param)) return false;
    const std::uint32_t e = lof_time_attribute_of(param);
    // A symbol that names a numbered attribute reads the slot get_time_data reads, so both ways of
    // access agree. For instance "time_154" is LOF_TIME_PLL_PHASE_SHIFT.
    if (e < LOF_TIME_DATA_COUNT) return get_time_data(atom, static_cast<LOF_TIME_DATA_ENUM>(e), out);
    return lof_read_param(m_store->params, atom, K_TIME, param, out);
}

bool LOF_INTERFACE::get_bool_param(const KRB_ATOM_NODE* atom, BLIX param, bool* out) const
{
    // The kind is part of the key, so one symbol can hold a bool, an int and a string at once
    // without one replacing another.
    return lof_is_param(param) && lof_read_param(m_store->params, atom, K_BOOL, param, out);
}

bool LOF_INTERFACE::get_int_param(const KRB_ATOM_NODE* atom, BLIX param, int* out) const
{
    return lof_is_param(param) && lof_read_param(m_store->params, atom, K_INT, param, out);
}

bool LOF_INTERFACE::get_string_param(const KRB_ATOM_NODE* atom, BLIX param, std::string* out) const
{
    return lof_is_param(param) && lof_read_param(m_store->params, atom, K_STRING, param, out);
}

// Shared gate of the parameter setters. An atom with no refusals on record passes, provided the
// symbol is in the parameter namespace.
bool LOF_INTERFACE::param_write_allowed(const KRB_ATOM_NODE* atom, BLIX param) const
{
    if (atom == nullptr || !lof_is_param(param)) return false;
    auto r = m_store->refused.find(atom);
    return r == m_store->refused.end() || r->second.count(param.value()) == 0;
}

bool LOF_INTERFACE::set_time_param(const KRB_ATOM_NODE* atom, BLIX param, const BIG_TIME& value)
{
    // The gate comes before the redirect, so a refused symbol is blocked even when it names a
    // numbered attribute. A direct set_time_data call does not pass through it.
    if (!param_write_allowed(atom, param)) return false;
    const std::uint32_t e = lof_time_attribute_of(param);
    if (e < LOF_TIME_DATA_COUNT) return set_time_data(atom, static_cast<LOF_TIME_DATA_ENUM>(e), value);
    m_store->params[atom][{K_TIME, param.value()}] = VALUE(value);
    return true;
}

bool LOF_INTERFACE::set_bool_param(const KRB_ATOM_NODE* atom, BLIX param, bool value)
{
    if (!param_write_allowed(atom, param)) return false;
    // Unlike the time setter there is no redirect: whatever its name, the symbol is stored in the
    // parameter table.
    m_store->params[atom][{K_BOOL, param.value()}] = VALUE(value);
    return true;
}

bool LOF_INTERFACE::set_int_param(const KRB_ATOM_NODE* atom, BLIX param, int value)
{
    if (!param_write_allowed(atom, param)) return false;
    m_store->params[atom][{K_INT, param.value()}] = VALUE(value);
    return true;
}

bool LOF_INTERFACE::set_string_param(const KRB_ATOM_NODE* atom, BLIX param, const std::string& value)
{
    if (!param_write_allowed(atom, param)) return false;
    // The symbol has no numeric range to check, so past the gate the write succeeds and replaces
    // an earlier string.
    m_store->params[atom][{K_STRING, param.value()}] = VALUE(value);
    return true;
}

// Affects later writes only; a value already stored stays and can still be read. Refusing twice
// has the same effect as once, since the symbols form a set, and a single call with `refuse` false
// lifts it.
void LOF_INTERFACE::refuse_param_writes(const KRB_ATOM_NODE* atom, BLIX param, bool refuse)
{
    if (atom == nullptr) return;
    if (refuse) m_store->refused[atom].insert(param.value());
    else m_store->refused[atom].erase(param.value());
}

// Unlike the value getters this one writes `out` without testing it, so callers must pass a real
// address. True can come with a null atom, if null was what was stored.
bool LOF_INTERFACE::get_node_data(const KRB_ATOM_NODE* atom, LOF_NODE_DATA_ENUM e, KRB_ATOM_NODE** out) const
{
    auto a = m_store->nodes.find(atom);
    if (a == m_store->nodes.end()) return false;
    auto v = a->second.find(e);
    if (v == a->second.end()) return false;
    *out = v->second;
    return true;
}

bool LOF_INTERFACE::set_node_data(const KRB_ATOM_NODE* atom, LOF_NODE_DATA_ENUM e, KRB_ATOM_NODE* value)
{
    if (!atom || e >= LOF_NODE_DATA_COUNT) return false;
    // A null value is stored like any other and does not remove the entry. The pointer is kept
    // without ownership.
    m_store->nodes[atom][e] = value;
    return true;
}

// Counts numbered values of every kind. Node attributes and symbol parameters are left out, except
// time parameters that were redirected to a numbered attribute.
std::size_t LOF_INTERFACE::count_data(const KRB_ATOM_NODE* atom) const
{
    auto a = m_store->atoms.find(atom);
    return a == m_store->atoms.end() ? 0 : a->second.size();
}

void LOF_INTERFACE::get_held_attributes(const KRB_ATOM_NODE* atom, LOF_DATA_KIND kind,
                                        std::vector<std::uint32_t>& out) const
{
    out.clear();
    auto a = m_store->atoms.find(atom);
    if (a == m_store->atoms.end()) return;
    const int k = static_cast<int>(kind);
    // The map sorts by kind and then number, so one kind forms an unbroken, ascending run. With
    // keys (1, 10), (1, 120) and (4, 5), kind 1 starts at the first key, yields 10 and 120, and
    // stops at the third.
    for (auto it = a->second.lower_bound({k, 0}); it != a->second.end() && it->first.first == k; ++it)
        out.push_back(it->first.second);
}

namespace {
// The map owns the interfaces and `current` merely points at one of them. Nothing here erases from
// the map, so the pointer stays valid when other families are added.
struct LOF_REGISTRY {
    std::map<int, std::unique_ptr<LOF_INTERFACE>> by_family;
    LOF_INTERFACE* current = nullptr;
};
// A function-local static is built on first use, so calls made during static initialisation
// elsewhere find it ready.
LOF_REGISTRY& registry()
{
    static LOF_REGISTRY r;
    return r;
}
} // namespace

// Selecting a family again keeps its interface and the attributes stored in it; a new one is made
// just the first time.
void lof_init_for(int family)
{
    auto& slot = registry().by_family[family];
    if (!slot) slot = std::make_unique<LOF_INTERFACE>(family);
    registry().current = slot.get();
}

// Null until a family is selected, and again after lof_reset_current.
LOF_INTERFACE* lof_current_interface() { return registry().current; }

// Deselects without destroying: the family's interface stays in the registry, and lof_init_for
// brings it back with its data.
void lof_reset_current() { registry().current = nullptr; }

// One shared instance, built on the first call and still owned here, so callers must not delete
// it.
LOF_TRANSLATOR* LOF_TRANSLATOR::get_instance()
{
    static LOF_TRANSLATOR translator;
    return &translator;
}

// The reverse of lof_time_attribute_of: 154 becomes "time_154", which the time parameter calls
// lead back to attribute 154. The spelling in both functions must stay in step. A number out of
// range gives the null symbol.
BLIX LOF_TRANSLATOR::get_lof_param_symbol_by_enum(LOF_TIME_DATA_ENUM e) const
{
    if (e >= LOF_TIME_DATA_COUNT) return BLIX::NULL_VALUE;
    return BLIX::use(LOF_PARAM_NAMESPACE, "time_" + std::to_string(static_cast<unsigned>(e)));
}

namespace {

// Marked transient attributes by (kind, enumerator); read on every successful
// query of a persistence-honouring writer, so an empty set answers at once.
std::set<std::pair<int, std::uint32_t>>& lof_transient_marks()
{
    // One set serves the whole process, so a mark made while one family is current holds for the
    // others too.
    static std::set<std::pair<int, std::uint32_t>> marks;
    return marks;
}

// Attributes are persistent unless marked. The range test comes first, so a number out of range is
// not persistent whatever the marks say.
bool lof_persistent(int kind, std::uint32_t e, std::uint32_t count)
{
    if (e >= count) return false;
    const auto& marks = lof_transient_marks();
    return marks.empty() || marks.count({kind, e}) == 0;
}

// Does not check the range; a mark on a number out of range changes no answer, because
// lof_persistent has already rejected it.
void lof_mark(int kind, std::uint32_t e, bool transient)
{
    if (transient) lof_transient_marks().insert({kind, e});
    else lof_transient_marks().erase({kind, e});
}

} // namespace

// Makes each attribute within its range persistent again, for all kinds at once.
void lof_reset_transient() { lof_transient_marks().clear(); }

// Pairs the query with its marker. The markers are overloads of one name, told apart by
// enumeration type, so a plain integer must be cast to the right enumeration first.
#define LOF_PERSISTENCE(NAME, KIND_, ENUM, COUNT)                                                            \
    bool lof_is_##NAME##_persistent(ENUM e) { return lof_persistent(KIND_, e, COUNT); }                      \
    void lof_set_transient(ENUM e, bool transient) { lof_mark(KIND_, e, transient); }

// The kind must be the same in both generated functions, as it is half of the mark's key; equal
// numbers of different kinds are marked independently.
LOF_PERSISTENCE(uint, K_UINT, LOF_UINT_DATA_ENUM, LOF_UINT_DATA_COUNT)
LOF_PERSISTENCE(int, K_INT, LOF_INT_DATA_ENUM, LOF_INT_DATA_COUNT)
LOF_PERSISTENCE(qword, K_QWORD, LOF_QWORD_DATA_ENUM, LOF_QWORD_DATA_COUNT)
LOF_PERSISTENCE(string, K_STRING, LOF_STRING_DATA_ENUM, LOF_STRING_DATA_COUNT)
LOF_PERSISTENCE(bool, K_BOOL, LOF_BOOL_DATA_ENUM, LOF_BOOL_DATA_COUNT)
LOF_PERSISTENCE(lutmask, K_LUTMASK, LOF_LUTMASK_DATA_ENUM, LOF_LUTMASK_DATA_COUNT)
LOF_PERSISTENCE(time, K_TIME, LOF_TIME_DATA_ENUM, LOF_TIME_DATA_COUNT)
LOF_PERSISTENCE(enum, K_ENUM, LOF_ENUM_DATA_ENUM, LOF_ENUM_DATA_COUNT)
LOF_PERSISTENCE(bitvec, K_BITVEC, LOF_BITVEC_DATA_ENUM, LOF_BITVEC_DATA_COUNT)
LOF_PERSISTENCE(flag, K_FLAG, LOF_FLAG_DATA_ENUM, LOF_FLAG_DATA_COUNT)
LOF_PERSISTENCE(int_vec, K_INT_VEC, LOF_INT_VEC_DATA_ENUM, LOF_INT_VEC_DATA_COUNT)
LOF_PERSISTENCE(string_vec, K_STRING_VEC, LOF_STRING_VEC_DATA_ENUM, LOF_STRING_VEC_DATA_COUNT)
LOF_PERSISTENCE(flag_vec, K_FLAG_VEC, LOF_FLAG_VEC_DATA_ENUM, LOF_FLAG_VEC_DATA_COUNT)
LOF_PERSISTENCE(int_2d, K_INT_2D, LOF_INT_2D_DATA_ENUM, LOF_INT_2D_DATA_COUNT)
#undef LOF_PERSISTENCE
