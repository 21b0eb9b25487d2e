#pragma once
// The family forms of atoms: views of an atom of one family's type that
// read and write the settings only that type carries. `cast` gives the
// form of an atom of the form's type and nothing for any other atom (or a
// null one). A form holds nothing of its own: the settings are the atom's
// family settings, kept by the atom library for as long as the atom lives
// (the atom's destructor forgets them).
//
//   I/O atoms (QZV 8, MEROVAX 9, OKT 301):   is_hssi - the atom is the I/O
//       of a transceiver channel (the type's HSSI kind only says that it
//       may be one); off unless set.
//   RAM blocks (QZV 12, OKT 302, WENDRIKII 316): ram_mode_is(flag, port) -
//       the RAM's mode flags, per port; none set unless set.
//   PLLs (QZV 13): get_pll_type - the PLL's type code, 0 when unset.
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"

#include <optional>
#include <utility>
#include <vector>

class KRB_ATOM_NODE;

// The atom's family setting KEY; UNSET when it has none. Safe to call from
// several threads.
int krb_get_family_setting(const KRB_ATOM_NODE* atom, int key, int unset);
void krb_set_family_setting(const KRB_ATOM_NODE* atom, int key, int value);
// Drops every setting of the atom (its destructor calls this).
void krb_forget_family_settings(const KRB_ATOM_NODE* atom);
// Every setting of the atom as (key, value) pairs, and all of them set
// again on an atom (an atom read back from a stored netlist, which keeps
// none of them), over the settings it has.
std::vector<std::pair<int, int>> krb_get_family_settings(const KRB_ATOM_NODE* atom);
void krb_set_family_settings(const KRB_ATOM_NODE* atom, const std::vector<std::pair<int, int>>& settings);

// The atom library's own marks of what signal probing must never tap: the
// whole atom, or its outputs of one usage. Off unless set.
bool krb_is_never_tappable(const KRB_ATOM_NODE* atom);
bool krb_is_output_never_tappable(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE usage);
void krb_set_never_tappable(const KRB_ATOM_NODE* atom, bool never);
void krb_set_output_never_tappable(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE usage, bool never);

// RAM settings of any RAM or LUTRAM atom, whatever its family (the RAM
// forms below read the same mode flags for their types): the mode flags per
// port (flags 0 to 4095, ports 0 and 1; false for others and for atoms of
// other kinds), and the port widths, 0 when unset.
enum KRB_RAM_WIDTH_ENUM : int {
    KRB_RAM_WIDTH_PORT_A_DATA = 0,
    KRB_RAM_WIDTH_PORT_A_ADDRESS = 1,
    KRB_RAM_WIDTH_PORT_B_ADDRESS = 2,
    KRB_RAM_WIDTH_BYTE_ENABLE = 3,
    KRB_RAM_WIDTH_COUNT = 4,
};
bool krb_ram_mode_is(const KRB_ATOM_NODE* atom, int flag, int port);
// False (nothing set) for a flag or port out of range or an atom that is no
// RAM or LUTRAM.
bool krb_set_ram_mode(const KRB_ATOM_NODE* atom, int flag, int port, bool on);
// Turns every mode flag of the atom off (widths stay).
void krb_clear_ram_modes(const KRB_ATOM_NODE* atom);
int krb_get_ram_width(const KRB_ATOM_NODE* atom, KRB_RAM_WIDTH_ENUM which);
// False for a negative width, an unknown kind or an atom that is no RAM or
// LUTRAM.
bool krb_set_ram_width(const KRB_ATOM_NODE* atom, KRB_RAM_WIDTH_ENUM which, int width);

class KRB_ATOM_FAMILY_FORM {
public:
    KRB_ATOM_NODE* get_atom() const { return m_atom; }

protected:
    explicit KRB_ATOM_FAMILY_FORM(KRB_ATOM_NODE* atom) : m_atom(atom) {}
    // Whether ATOM is of TYPE (false for null).
    static bool is_of(const KRB_ATOM_NODE* atom, KRB_ATOM_TYPE type);

    KRB_ATOM_NODE* m_atom;
};

class KRB_ATOM_IO_FORM : public KRB_ATOM_FAMILY_FORM {
public:
    bool is_hssi() const;
    void set_hssi(bool hssi);

protected:
    using KRB_ATOM_FAMILY_FORM::KRB_ATOM_FAMILY_FORM;
};

class KRB_ATOM_RAM_FORM : public KRB_ATOM_FAMILY_FORM {
public:
    // Flags are small numbers (0 to 4095), ports 0 (A) and 1 (B); others
    // are never set.
    bool ram_mode_is(int flag, int port) const;
    // False (nothing set) for a flag or port out of range.
    bool set_ram_mode(int flag, int port, bool on);

protected:
    using KRB_ATOM_FAMILY_FORM::KRB_ATOM_FAMILY_FORM;
};

class KRB_ATOM_PLL_FORM : public KRB_ATOM_FAMILY_FORM {
public:
    int get_pll_type() const;
    void set_pll_type(int type);

protected:
    using KRB_ATOM_FAMILY_FORM::KRB_ATOM_FAMILY_FORM;
};

#define KRB_DECLARE_ATOM_FORM(NAME, BASE, TYPE)                                                                       \
    class NAME : public BASE {                                                                                        \
    public:                                                                                                           \
        static std::optional<NAME> cast(KRB_ATOM_NODE* atom)                                                          \
        {                                                                                                             \
            return is_of(atom, TYPE) ? std::optional<NAME>(NAME(atom)) : std::nullopt;                                \
        }                                                                                                             \
                                                                                                                      \
    private:                                                                                                          \
        explicit NAME(KRB_ATOM_NODE* atom) : BASE(atom) {}                                                            \
    };
KRB_DECLARE_ATOM_FORM(KRB_ATOM_QZV_IO, KRB_ATOM_IO_FORM, KRB_ATOM_QZV_IO_ENUM)
KRB_DECLARE_ATOM_FORM(KRB_ATOM_MEROVAX_IO, KRB_ATOM_IO_FORM, KRB_ATOM_MEROVAX_IO_ENUM)
KRB_DECLARE_ATOM_FORM(KRB_ATOM_OKT_IO, KRB_ATOM_IO_FORM, KRB_ATOM_OKT_IO_ENUM)
KRB_DECLARE_ATOM_FORM(KRB_ATOM_QZV_EC, KRB_ATOM_RAM_FORM, KRB_ATOM_QZV_EC_ENUM)
KRB_DECLARE_ATOM_FORM(KRB_ATOM_OKT_EC, KRB_ATOM_RAM_FORM, KRB_ATOM_OKT_EC_ENUM)
KRB_DECLARE_ATOM_FORM(KRB_ATOM_WENDRIKII_EC, KRB_ATOM_RAM_FORM, KRB_ATOM_WENDRIKII_EC_ENUM)
KRB_DECLARE_ATOM_FORM(KRB_ATOM_QZV_PLL, KRB_ATOM_PLL_FORM, KRB_ATOM_QZV_PLL_ENUM)
#undef KRB_DECLARE_ATOM_FORM
