#pragma once
// An output terminal of an atom: it drives the input terminals of its
// fan-out list, in the order they were connected.
#include "db_krb_atom/krb_atom_fanout_iterator.h"
#include "db_krb_atom/krb_atom_term.h"
#include "db_krb_atom/krb_instance_name.h"
#include "db_krb_atom/krb_port_type.h"

#include <string>
#include <string_view>

class KRB_ATOM_ITERM;

class KRB_ATOM_OTERM : public KRB_ATOM_TERM {
public:
    enum : std::uint32_t {
        FLAG_REGISTERED = 1u << 0,
        // The output drives the inverse of what the atom computes.
        FLAG_INVERTED = 1u << 5,
        FLAG_NAME_NOT_ORIGINAL = 1u << 30,
    };

    KRB_ATOM_OTERM(KRB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE port_type);
    // Its fan-out terminals are left undriven; it leaves its atom's list.
    ~KRB_ATOM_OTERM();

    DB_OUTPUT_PORT_TYPE get_port_type() const { return static_cast<DB_OUTPUT_PORT_TYPE>(port_type()); }
    void set_port_type(DB_OUTPUT_PORT_TYPE type) { set_port_type_value(type); }
    DB_OUTPUT_PORT_TYPE get_any_usage_as() const;
    bool is_used_as(DB_OUTPUT_PORT_TYPE type) const { return used_as(type); }
    void set_usage_as(DB_OUTPUT_PORT_TYPE type) { set_usage(type); }
    void add_usage_as(DB_OUTPUT_PORT_TYPE type) { add_usage(type); }

    // A register output: flagged so, or used as DB_REG_OUT.
    bool is_inverted() const { return test_flag_bits(FLAG_INVERTED); }
    void set_invert() { set_flag_bits(FLAG_INVERTED); }
    void clear_invert() { clear_flag_bits(FLAG_INVERTED); }
    bool is_registered() const;
    void set_registered(bool registered)
    {
        registered ? set_flag_bits(FLAG_REGISTERED) : clear_flag_bits(FLAG_REGISTERED);
    }

    // Connections (see KRB_ATOM_ITERM::insert_fanin).
    void insert_fanout(KRB_ATOM_ITERM* iterm);
    // Takes `iterm` off this terminal; it must be in the fan-out.
    void delete_fanout(KRB_ATOM_ITERM* iterm, KRB_NET_ITERM::CONNECT_STATE state = KRB_NET_ITERM::DISCONNECT);
    // Moves the whole local fan-out of `from` to the end of this terminal's
    // fan-out, keeping its order. Only LOCAL is meaningful.
    void adopt_fanouts(KRB_ATOM_OTERM* from, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL);

    // Fan-out walks (KRB_ATOM_FANOUT_ITERATOR).
    KRB_ATOM_FANOUT_RANGE fanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const { return {this, traverse}; }
    KRB_ATOM_FANOUT_RANGE cfanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const { return {this, traverse}; }
    KRB_ATOM_FANOUT_ITERATOR begin_iterm_fanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const
    {
        return {this, traverse};
    }
    KRB_ATOM_FANOUT_ITERATOR end_iterm_fanout() const { return {}; }
    KRB_ATOM_FANOUT_ITERATOR begin_raw_iterm_fanout() const { return {this, KRB_TRAVERSE::LOCAL}; }
    KRB_ATOM_FANOUT_ITERATOR end_raw_iterm_fanout() const { return {}; }

    KRB_ATOM_ITERM* get_first_fanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    KRB_ATOM_ITERM* get_last_local_fanout() const { return m_last_fanout; }
    int get_number_of_fanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    bool has_fanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    bool has_fanout_exactly(int count, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    bool has_fanout_greater_than(int count, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    // The one fan-out terminal; anything but exactly one is an internal error.
    KRB_ATOM_ITERM* get_only_fanout_or_die(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;

    // Instance name (see krb_instance_name.h); unnamed terminals have none.
    ZAL_INSTANCE_NAME* get_instance_name() const;
    void set_instance_name(ZAL_INSTANCE_NAME* name) { m_name.set_object(name); }
    void set_instance_name(std::string_view hpath) { m_name.set_text(hpath); }
    KRB_NAME_ID get_instance_name_id() const { return m_name.get_id(); }
    const std::string& get_string_hpath() const { return m_name.get_text(); }

private:
    friend class KRB_ATOM_ITERM;
    friend class KRB_ATOM_FANOUT_ITERATOR;

    void link(KRB_ATOM_ITERM* iterm);

    int m_num_fanout = 0; // first: it fills the terminal's padding
    KRB_ATOM_ITERM* m_first_fanout = nullptr;
    KRB_ATOM_ITERM* m_last_fanout = nullptr;
    KRB_INSTANCE_NAME_SLOT m_name;
};
