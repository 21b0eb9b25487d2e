#pragma once
// The generic atom attribute interface: typed attributes of atoms by data
// kind and attribute number. A get answers true and writes the value when the
// atom holds the attribute; a set stores it (false for a null atom or an
// attribute out of its kind's range).
#include "koj_lof/lof_enums.h"

#include "db_krb/krb_lutmask.h"
#include "h/vek_bool_vector.h"
#include "kfm_big/big_time.h"
#include "kfm_blix/blix.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class KRB_ATOM_NODE;

// The data kinds, in the order of the getters below.
enum LOF_DATA_KIND : int {
    LOF_DATA_KIND_UINT, LOF_DATA_KIND_INT, LOF_DATA_KIND_QWORD, LOF_DATA_KIND_STRING, LOF_DATA_KIND_BOOL,
    LOF_DATA_KIND_LUTMASK, LOF_DATA_KIND_TIME, LOF_DATA_KIND_ENUM, LOF_DATA_KIND_BITVEC, LOF_DATA_KIND_FLAG,
    LOF_DATA_KIND_UINT_VEC, LOF_DATA_KIND_INT_VEC, LOF_DATA_KIND_STRING_VEC, LOF_DATA_KIND_FLAG_VEC,
    LOF_DATA_KIND_INT_2D,
};

class LOF_INTERFACE {
public:
    explicit LOF_INTERFACE(int family);
    ~LOF_INTERFACE();
    int get_family() const { return m_family; }

    bool get_uint_data(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM e, std::uint32_t* out) const;
    bool set_uint_data(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM e, std::uint32_t value);
    bool get_int_data(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM e, int* out) const;
    bool set_int_data(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM e, int value);
    bool get_qword_data(const KRB_ATOM_NODE* atom, LOF_QWORD_DATA_ENUM e, std::uint64_t* out) const;
    bool set_qword_data(const KRB_ATOM_NODE* atom, LOF_QWORD_DATA_ENUM e, std::uint64_t value);
    bool get_string_data(const KRB_ATOM_NODE* atom, LOF_STRING_DATA_ENUM e, std::string* out) const;
    bool set_string_data(const KRB_ATOM_NODE* atom, LOF_STRING_DATA_ENUM e, const std::string& value);
    bool get_bool_data(const KRB_ATOM_NODE* atom, LOF_BOOL_DATA_ENUM e, bool* out) const;
    bool set_bool_data(const KRB_ATOM_NODE* atom, LOF_BOOL_DATA_ENUM e, bool value);
    bool get_lutmask_data(const KRB_ATOM_NODE* atom, LOF_LUTMASK_DATA_ENUM e, KRB_LUTMASK* out) const;
    bool set_lutmask_data(const KRB_ATOM_NODE* atom, LOF_LUTMASK_DATA_ENUM e, const KRB_LUTMASK& value);
    bool get_time_data(const KRB_ATOM_NODE* atom, LOF_TIME_DATA_ENUM e, BIG_TIME* out) const;
    bool set_time_data(const KRB_ATOM_NODE* atom, LOF_TIME_DATA_ENUM e, const BIG_TIME& value);
    // Enumerated values are plain numbers of the attribute's own enumeration.
    bool get_enum_data(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e, int* out) const;
    bool set_enum_data(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e, int value);
    bool get_bitvec_data(const KRB_ATOM_NODE* atom, LOF_BITVEC_DATA_ENUM e, VEK_BOOL_VECTOR* out) const;
    bool set_bitvec_data(const KRB_ATOM_NODE* atom, LOF_BITVEC_DATA_ENUM e, const VEK_BOOL_VECTOR& value);
    bool get_flag_data(const KRB_ATOM_NODE* atom, LOF_FLAG_DATA_ENUM e, VEK_BOOL_VECTOR* out) const;
    bool set_flag_data(const KRB_ATOM_NODE* atom, LOF_FLAG_DATA_ENUM e, const VEK_BOOL_VECTOR& value);

    // Vector kinds: the size, then elements by index (false past the end).
    bool size_of_uint_vec(const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e, std::size_t* size) const;
    bool get_uint_vec_data(const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e, std::size_t i, std::uint32_t* out) const;
    bool set_uint_vec_data(const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e, const std::vector<std::uint32_t>& v);
    bool size_of_int_vec(const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e, std::size_t* size) const;
    bool get_int_vec_data(const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e, std::size_t i, int* out) const;
    bool set_int_vec_data(const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e, const std::vector<int>& v);
    bool size_of_string_vec(const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e, std::size_t* size) const;
    bool get_string_vec_data(const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e, std::size_t i, std::string* out) const;
    bool set_string_vec_data(const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e, const std::vector<std::string>& v);
    bool size_of_flag_vec(const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e, std::size_t* size) const;
    bool get_flag_vec_data(const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e, std::size_t i, VEK_BOOL_VECTOR* out) const;
    bool set_flag_vec_data(const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e, const std::vector<VEK_BOOL_VECTOR>& v);
    // Rows of a 2-D attribute; with a row index, the elements of that row.
    bool size_of_int_2d(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, int row, std::size_t* size) const;
    bool get_int_2d_data(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t row, std::size_t col, int* out) const;
    bool set_int_2d_data(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, const std::vector<std::vector<int>>& v);

    // Atom-valued attributes (another atom the atom refers to); not counted
    // by count_data and not written to netlist files.
    bool get_node_data(const KRB_ATOM_NODE* atom, LOF_NODE_DATA_ENUM e, KRB_ATOM_NODE** out) const;
    bool set_node_data(const KRB_ATOM_NODE* atom, LOF_NODE_DATA_ENUM e, KRB_ATOM_NODE* value);

    // Forgets an atom's attributes (an atom that is deleted).
    void clear_data(const KRB_ATOM_NODE* atom);
    // Number of attributes the atom holds.
    std::size_t count_data(const KRB_ATOM_NODE* atom) const;
    // The attribute numbers of the kind that the atom holds, ascending
    // (replacing what `out` held).
    void get_held_attributes(const KRB_ATOM_NODE* atom, LOF_DATA_KIND kind, std::vector<std::uint32_t>& out) const;

    // Element-wise forms of the vector kinds: init sets the element count
    // (new elements are zero, empty or clear; a count of 0 empties the
    // attribute but keeps it), a set by index changes one element (false past
    // the end). A 2-D attribute gets its row count, then each row its length.
    bool init_uint_vec(const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e, std::size_t count);
    bool set_uint_vec_data(const KRB_ATOM_NODE* atom, LOF_UINT_VEC_DATA_ENUM e, std::size_t i, std::uint32_t value);
    bool init_int_vec(const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e, std::size_t count);
    bool set_int_vec_data(const KRB_ATOM_NODE* atom, LOF_INT_VEC_DATA_ENUM e, std::size_t i, int value);
    bool init_string_vec(const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e, std::size_t count);
    bool set_string_vec_data(const KRB_ATOM_NODE* atom, LOF_STRING_VEC_DATA_ENUM e, std::size_t i,
                             const std::string& value);
    bool init_flag_vec(const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e, std::size_t count);
    bool set_flag_vec_data(const KRB_ATOM_NODE* atom, LOF_FLAG_VEC_DATA_ENUM e, std::size_t i,
                           const VEK_BOOL_VECTOR& value);
    bool init_int_2d(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t rows);
    bool init_int_2d_row(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t row, std::size_t count);
    bool set_int_2d_data(const KRB_ATOM_NODE* atom, LOF_INT_2D_DATA_ENUM e, std::size_t row, std::size_t col,
                         int value);

    // ---- atom parameters by symbol (LOF_PARAM namespace) -------------------
    // PLL settings (delay chains, counter bypasses and divides) are read and
    // written by parameter symbol. A symbol named "time_<n>" is the time
    // attribute n (LOF_TRANSLATOR names them so); any other symbol has a
    // store of its own per kind. A get answers false when the atom holds no
    // such parameter; a set answers false for a null atom, a symbol outside
    // LOF_PARAM, or a parameter the atom refuses (refuse_param_writes).
    bool get_time_param(const KRB_ATOM_NODE* atom, BLIX param, BIG_TIME* out) const;
    bool set_time_param(const KRB_ATOM_NODE* atom, BLIX param, const BIG_TIME& value);
    bool get_bool_param(const KRB_ATOM_NODE* atom, BLIX param, bool* out) const;
    bool set_bool_param(const KRB_ATOM_NODE* atom, BLIX param, bool value);
    bool get_int_param(const KRB_ATOM_NODE* atom, BLIX param, int* out) const;
    bool set_int_param(const KRB_ATOM_NODE* atom, BLIX param, int value);
    // Text parameters (the design file's parameters that are no whole number).
    bool get_string_param(const KRB_ATOM_NODE* atom, BLIX param, std::string* out) const;
    bool set_string_param(const KRB_ATOM_NODE* atom, BLIX param, const std::string& value);
    // Makes the atom refuse (or take again) writes of one parameter, as an
    // atom whose kind lacks the setting does.
    void refuse_param_writes(const KRB_ATOM_NODE* atom, BLIX param, bool refuse);

private:
    struct STORE;
    bool param_write_allowed(const KRB_ATOM_NODE* atom, BLIX param) const;
    int m_family;
    std::unique_ptr<STORE> m_store;
};

// Selects the interface of a family (made on first use); the current one
// answers lof_current_interface. Attributes live per family interface.
void lof_init_for(int family);
// Null until lof_init_for has run.
LOF_INTERFACE* lof_current_interface();
// For tests: no interface is current until the next lof_init_for (the
// interfaces and their attributes stay).
void lof_reset_current();

// The symbol namespace of atom parameters ("LOF_PARAM").
inline constexpr BLIX LOF_PARAM_NAMESPACE{7};

// Attributes kept in memory only, not written to netlist files: none until
// marked. Marking is for tests of the writers that honour the persistence
// tests; lof_reset_transient forgets every mark.
void lof_set_transient(LOF_UINT_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_INT_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_QWORD_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_STRING_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_BOOL_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_LUTMASK_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_TIME_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_ENUM_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_BITVEC_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_FLAG_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_INT_VEC_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_STRING_VEC_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_FLAG_VEC_DATA_ENUM e, bool transient);
void lof_set_transient(LOF_INT_2D_DATA_ENUM e, bool transient);
void lof_reset_transient();

// Names of time attributes as atom parameters.
class LOF_TRANSLATOR {
public:
    static LOF_TRANSLATOR* get_instance();
    // The parameter symbol of a time attribute ("time_<n>" in LOF_PARAM);
    // the null symbol out of range.
    BLIX get_lof_param_symbol_by_enum(LOF_TIME_DATA_ENUM e) const;
};
