#pragma once
// An input terminal of an atom. It has at most one driver (its source, an
// output terminal) and sits in that driver's fan-out list; instead of a
// driver it may be tied to VCC or GND. The two sides are always changed
// together: every operation that connects or disconnects updates both.
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_term.h"
#include "db_krb_atom/krb_port_type.h"

class KRB_ATOM_OTERM;

class KRB_ATOM_ITERM : public KRB_ATOM_TERM {
public:
    // Flag bits of the terminal's flag word.
    enum : std::uint32_t {
        FLAG_VCC = 1u << 0,
        FLAG_GND = 1u << 1,
        FLAG_LOGICAL_TIE = 1u << 2,
        FLAG_INVERTED = 1u << 5,
        FLAG_USED = 1u << 6,
        FLAG_SPECIAL_ASM = 1u << 7,
    };
    static constexpr KRB_NET_ITERM::CONNECT_STATE DISCONNECT = KRB_NET_ITERM::DISCONNECT;

    // A terminal of `node` (which may be null while the terminal is built);
    // the node does not list it until it is placed (KRB_ATOM_NODE).
    KRB_ATOM_ITERM(KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type);
    // Leaves its driver's fan-out and its atom's terminal list.
    ~KRB_ATOM_ITERM();

    DB_INPUT_PORT_TYPE get_port_type() const { return static_cast<DB_INPUT_PORT_TYPE>(port_type()); }
    void set_port_type(DB_INPUT_PORT_TYPE type) { set_port_type_value(type); }
    // The first usage; DB_MAX_INPUT_PORT_TYPE when there is none.
    DB_INPUT_PORT_TYPE get_any_usage_as() const;
    bool is_used_as(DB_INPUT_PORT_TYPE type) const { return used_as(type); }
    // Makes `type` the only usage.
    void set_usage_as(DB_INPUT_PORT_TYPE type) { set_usage(type); }
    void add_usage_as(DB_INPUT_PORT_TYPE type) { add_usage(type); }
    void remove_usage_as(DB_INPUT_PORT_TYPE type) { remove_usage(type); }

    // The driver. LOCAL gives the output terminal this terminal is wired to.
    // HIERARCHICAL follows the wire through blackbox boundaries: a driver
    // that is a boundary terminal (a blackbox output, or the output of an
    // input boundary port below a blackbox) is replaced by the driver of the
    // terminal on the other side, until a driver with no other side is
    // reached; when a terminal on the way has no driver the answer is null.
    KRB_ATOM_OTERM* get_source(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    // The driver as HIERARCHICAL finds it, except that a walk that ends at an
    // undriven boundary gives the last boundary output terminal reached.
    KRB_ATOM_OTERM* get_source_including_boundary_ports() const;
    bool is_connected() const { return m_source != nullptr; }

    // Wires this terminal to `source`, taking it away from its former driver
    // or constant; it goes last in the source's fan-out.
    void insert_fanin(KRB_ATOM_OTERM* source);
    // Takes the terminal off its driver. DISCONNECT leaves it undriven, GND
    // and VCC tie it to the constant.
    void disconnect_from_source(KRB_NET_ITERM::CONNECT_STATE state = DISCONNECT);
    void remove_fanin() { disconnect_from_source(DISCONNECT); }
    // The terminal after / before this one in its driver's fan-out.
    KRB_ATOM_ITERM* get_next_fanout() const { return m_next_fanout; }
    KRB_ATOM_ITERM* get_prev_fanout() const { return m_prev_fanout; }

    // Constant ties. Tying takes the terminal off its driver. The logical
    // ties are ties the netlist keeps as such (a tie that the user's logic
    // made); they answer the plain tests too.
    bool is_vcc() const { return test_flag_bits(FLAG_VCC); }
    bool is_gnd() const { return test_flag_bits(FLAG_GND); }
    bool is_vcc_or_gnd() const { return (get_flags() & (FLAG_VCC | FLAG_GND)) != 0; }
    bool is_logical_vcc() const { return is_vcc() && test_flag_bits(FLAG_LOGICAL_TIE); }
    bool is_logical_gnd() const { return is_gnd() && test_flag_bits(FLAG_LOGICAL_TIE); }
    void set_vcc() { tie(FLAG_VCC, false); }
    void set_gnd() { tie(FLAG_GND, false); }
    void set_logical_vcc() { tie(FLAG_VCC, true); }
    void set_logical_gnd() { tie(FLAG_GND, true); }
    void clear_tie() { clear_flag_bits(FLAG_VCC | FLAG_GND | FLAG_LOGICAL_TIE); }

    bool is_inverted() const { return test_flag_bits(FLAG_INVERTED); }
    void set_invert() { set_flag_bits(FLAG_INVERTED); }
    void clear_invert() { clear_flag_bits(FLAG_INVERTED); }

    bool is_used() const { return test_flag_bits(FLAG_USED); }
    void set_used(bool used) { used ? set_flag_bits(FLAG_USED) : clear_flag_bits(FLAG_USED); }

    // Global-network routing of the terminal.
    bool is_global() const { return m_global_type != KRB_ATOM_ITERM_GLOBAL_TYPE_NONE; }
    KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM get_global() const
    {
        return static_cast<KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM>(m_global_type);
    }
    void set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM type = KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL);
    void clear_global() { m_global_type = KRB_ATOM_ITERM_GLOBAL_TYPE_NONE; }

    bool is_special_asm_iterm() const { return test_flag_bits(FLAG_SPECIAL_ASM); }
    void set_special_asm_iterm(bool special) { special ? set_flag_bits(FLAG_SPECIAL_ASM) : clear_flag_bits(FLAG_SPECIAL_ASM); }

    // Delay chains the terminal is wired through: a chain type and index.
    bool is_connected_to_delay_chain(int chain_type) const { return m_delay_chain_type == chain_type; }
    void set_connected_to_delay_chain(int chain_type, int index = 0);
    void clear_connected_to_delay_chain() { m_delay_chain_type = -1; }
    int get_delay_chain_index() const { return m_delay_chain_index; }

private:
    friend class KRB_ATOM_OTERM;

    void tie(std::uint32_t which, bool logical);
    void unlink_from_source();

    // The small members first: they fill the terminal's padding.
    std::int8_t m_global_type = KRB_ATOM_ITERM_GLOBAL_TYPE_NONE;
    std::int8_t m_delay_chain_type = -1;
    std::int16_t m_delay_chain_index = 0;
    KRB_ATOM_OTERM* m_source = nullptr;
    KRB_ATOM_ITERM* m_prev_fanout = nullptr;
    KRB_ATOM_ITERM* m_next_fanout = nullptr;
};
