#pragma once
// An atom: a device primitive of the design with its input and output
// terminals. Every atom has a process-wide unique integer id, an atom type
// (krb_atom_type.h) and a place in at most one parent netlist.
//
// Terminals sit in slots: one slot per ordered input port of the atom type
// (in the type's order) first, then the unordered terminals in the order they
// were added. Empty slots are skipped by every terminal walk. (The ordered
// slots are only stored up to the last one that was filled, so that an atom
// pays for the inputs it uses, not for every input its type has.) The atom owns
// the terminals in its slots and deletes them with itself; deleting an atom
// disconnects all its terminals first.
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_pool.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_atom/krb_instance_name.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

class KRB_ATOM_BLACKBOX;
class KRB_ATOM_BOUNDARY_PORT;
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;
class KRB_ATOM_HIERARCHY;
class KRB_ATOM_NODE;

// Walks the non-empty slots of a terminal list.
template <typename TERM>
class KRB_ATOM_TERM_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TERM*;
    using difference_type = std::ptrdiff_t;
    using pointer = TERM* const*;
    using reference = TERM*;

    KRB_ATOM_TERM_ITERATOR() = default;
    KRB_ATOM_TERM_ITERATOR(TERM* const* at, TERM* const* end) : m_at(at), m_end(end) { skip(); }

    TERM* operator*() const { return *m_at; }
    KRB_ATOM_TERM_ITERATOR& operator++()
    {
        ++m_at;
        skip();
        return *this;
    }
    KRB_ATOM_TERM_ITERATOR operator++(int)
    {
        auto old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const KRB_ATOM_TERM_ITERATOR& a, const KRB_ATOM_TERM_ITERATOR& b) { return a.m_at == b.m_at; }

private:
    void skip()
    {
        while (m_at != m_end && *m_at == nullptr) ++m_at;
    }
    TERM* const* m_at = nullptr;
    TERM* const* m_end = nullptr;
};

// An atom's terminal slots: up to N of them held in place, more in an array
// from the atom pool (see KRB_ATOM_NODE for the count).
template <typename TERM, unsigned N>
union KRB_ATOM_TERM_SLOTS {
    TERM* in_place[N];
    TERM** array;
};

template <typename TERM>
class KRB_ATOM_TERM_RANGE {
public:
    KRB_ATOM_TERM_RANGE(TERM* const* first, TERM* const* last) : m_first(first), m_last(last) {}
    KRB_ATOM_TERM_ITERATOR<TERM> begin() const { return {m_first, m_last}; }
    KRB_ATOM_TERM_ITERATOR<TERM> end() const { return {m_last, m_last}; }

private:
    TERM* const* m_first;
    TERM* const* m_last;
};

class KRB_ATOM_NODE {
public:
    using ITERM_ITERATOR = KRB_ATOM_TERM_ITERATOR<KRB_ATOM_ITERM>;
    using OTERM_ITERATOR = KRB_ATOM_TERM_ITERATOR<KRB_ATOM_OTERM>;

    // A new atom of a known type, with the next id and empty slots for the
    // type's ordered inputs. An unknown type is an internal error, and so are
    // the blackbox and boundary-port types, which have classes of their own
    // (KRB_ATOM_FACTORY makes the right one for any type).
    explicit KRB_ATOM_NODE(KRB_ATOM_TYPE type);
    virtual ~KRB_ATOM_NODE();
    KRB_ATOM_NODE(const KRB_ATOM_NODE&) = delete;
    KRB_ATOM_NODE& operator=(const KRB_ATOM_NODE&) = delete;

    // Atoms live in the atom pool.
    static void* operator new(std::size_t size) { return KRB_ATOM_POOL::allocate(size); }
    static void operator delete(void* cell, std::size_t size) noexcept { KRB_ATOM_POOL::release(cell, size); }

    // ---- ids ----------------------------------------------------------------
    int get_id() const { return m_id; }
    // Gives the atom the next id.
    void reset_id();
    // Gives the atom an id of the caller's choice, for netlists that number
    // their atoms themselves (a throw-away test netlist); the next id is left
    // alone, so such ids may repeat those of other netlists.
    void set_id(int id) { m_id = id; }
    // Brings an atom a tool made by hand to its initial state: no flags, no
    // atom bits, implementation mode 0.
    void initialize_new_atom()
    {
        m_flags = 0;
        m_bits = 0;
        m_mode = 0;
    }
    // The id the next atom gets (one above the largest handed out).
    static int get_next_id() { return s_next_id.load(); }
    // Sets the next id; an internal error while id manipulation is forbidden.
    static void reset_next_id(int id);
    // Takes the lock state from the switch "forbid_atom_id_manipulation".
    static void forbid_id_manipulation();
    static bool is_id_manipulation_forbidden() { return s_id_manipulation_forbidden.load(); }
    static std::atomic<int> s_next_id;

    // ---- type ---------------------------------------------------------------
    KRB_ATOM_TYPE get_atom_type() const { return m_info->type; }
    const KRB_ATOM_TYPE_INFO& get_type_info() const { return *m_info; }
    virtual int get_basic_type() const { return m_info->basic_type; }
    virtual KRB_WYSIWYG_TYPE get_wysiwyg_type() const { return m_info->wysiwyg_type; }
    // The port of the WYSIWYG primitive that a terminal port type stands for.
    virtual int get_wysiwyg_input_type(int port_type) const { return port_type; }
    virtual int get_wysiwyg_output_type(int port_type) const { return port_type; }
    int get_default_dev_element() const { return m_info->default_dev_element; }
    // The physical implementation mode (392 the ordinary register mode).
    int get_mode() const { return m_mode; }
    void set_mode(int mode) { m_mode = mode; }
    // Whether the atom has a physical implementation mode (a register's
    // LAB or periphery mode); combinational cells have none.
    bool is_modal() const { return m_mode != 0; }

    // Kind tests.
    bool is_ff() const { return m_info->has_kind(KRB_KIND_FF); }
    bool is_lcell() const { return m_info->has_kind(KRB_KIND_LCELL); }
    bool is_lcell_comb() const { return m_info->has_kind(KRB_KIND_LCELL_COMB); }
    bool is_ram() const { return m_info->has_kind(KRB_KIND_RAM); }
    bool is_lutram() const { return m_info->has_kind(KRB_KIND_LUTRAM); }
    bool is_mac() const { return m_info->has_kind(KRB_KIND_MAC); }
    bool is_fp_mac() const { return m_info->has_kind(KRB_KIND_FP_MAC); }
    bool is_mac_mult() const { return m_info->has_kind(KRB_KIND_MAC_MULT); }
    bool is_mac_out() const { return m_info->has_kind(KRB_KIND_MAC_OUT); }
    bool is_io_pad() const { return m_info->has_kind(KRB_KIND_IO_PAD); }
    bool is_io_ibuf() const { return m_info->has_kind(KRB_KIND_IO_IBUF); }
    bool is_io_obuf() const { return m_info->has_kind(KRB_KIND_IO_OBUF); }
    bool is_pseudo_diff_out() const { return m_info->has_kind(KRB_KIND_PSEUDO_DIFF_OUT); }
    // A virtual-I/O cell stands for the pin it replaced.
    bool is_pin() const
    {
        return m_info->has_kind(KRB_KIND_PIN) || (bit_is_legal(KRB_ATOM_BITS_VIRTUAL_IO) && test_bit(KRB_ATOM_BITS_VIRTUAL_IO));
    }
    bool is_pll() const { return m_info->has_kind(KRB_KIND_PLL); }
    bool is_iopll() const { return m_info->has_kind(KRB_KIND_IOPLL); }
    bool is_clkbuf() const { return m_info->has_kind(KRB_KIND_CLKBUF); }
    bool is_jtag_ela() const { return m_info->has_kind(KRB_KIND_JTAG_ELA); }
    bool is_tile_ctrl() const { return m_info->has_kind(KRB_KIND_TILE_CTRL); }
    bool is_io_12_lane() const { return m_info->has_kind(KRB_KIND_IO_12_LANE); }
    bool is_peripheral() const { return m_info->has_kind(KRB_KIND_PERIPHERAL); }
    bool is_wysiwyg() const { return m_info->has_kind(KRB_KIND_WYSIWYG); }
    bool is_termination() const { return m_info->has_kind(KRB_KIND_TERMINATION); }
    bool is_termination_logic() const { return m_info->has_kind(KRB_KIND_TERMINATION_LOGIC); }
    bool is_termination_s2p_logic() const { return m_info->has_kind(KRB_KIND_TERMINATION_S2P_LOGIC); }
    bool is_hssi() const { return m_info->has_kind(KRB_KIND_HSSI); }
    bool is_box() const { return m_info->has_kind(KRB_KIND_BOX); }
    bool is_port() const { return m_info->has_kind(KRB_KIND_PORT); }
    // Direction of pins and ports, from the atom bits 4, 5 and 6.
    bool is_input() const;
    bool is_output() const;
    bool is_bidir() const;
    // Whether the atom type has a port of this type (ordered or among its
    // outputs) or the atom has such a terminal.
    bool implements(DB_INPUT_PORT_TYPE type) const;
    bool implements(DB_OUTPUT_PORT_TYPE type) const;
    // Whether an output of this usage can be observed (probed) on the atom.
    bool is_observable(DB_OUTPUT_PORT_TYPE usage) const;

    KRB_ATOM_BLACKBOX* cast_to_blackbox();
    const KRB_ATOM_BLACKBOX* cast_to_blackbox() const;
    KRB_ATOM_BOUNDARY_PORT* cast_to_boundary_port();
    const KRB_ATOM_BOUNDARY_PORT* cast_to_boundary_port() const;

    // ---- modifiability ---------------------------------------------------------
    // False when the atom or its netlist is marked unmodifiable.
    bool is_modifiable() const;
    void set_modifiable(bool modifiable) { m_modifiable = modifiable; }

    // ---- flags and bits -------------------------------------------------------
    std::uint32_t get_flags() const { return m_flags; }
    bool test_flags(std::uint32_t mask) const { return (m_flags & mask) == mask; }
    void set_flags(std::uint32_t mask) { m_flags |= mask; }
    void clear_flags(std::uint32_t mask) { m_flags &= ~mask; }

    bool bit_is_legal(int bit) const;
    // Reading or writing a bit that is not legal for the atom is an internal
    // error; callers ask bit_is_legal first.
    bool test_bit(int bit) const;
    void set_bit(int bit);
    void clear_bit(int bit);
    // Sets the pin-direction bits (4, 5, 6) to the direction given.
    void set_bit(KRB_IO_TYPE io_type);
    // The register's power-up value: true for high (atom bit 52); false for
    // an atom that can't carry the bit.
    bool powers_up() const { return bit_is_legal(KRB_ATOM_BITS_POWERS_UP) && test_bit(KRB_ATOM_BITS_POWERS_UP); }
    void set_powers_up(bool high);
    // Whether the input port asserts on a high level: false for the
    // active-low ports (the asynchronous clear, the negative data input).
    bool is_active_high(DB_INPUT_PORT_TYPE port) const;

    // ---- location --------------------------------------------------------------
    // The placement: an element and a global location index; the all-ones
    // index means "not placed".
    std::uint32_t get_location_index() const { return m_location_index; }
    int get_location_element() const { return m_location_element; }
    bool is_placed() const { return m_location_index != KRB_ATOM_NO_LOCATION; }
    void set_location(int element, std::uint32_t location_index);
    void clear_location() { set_location(0, KRB_ATOM_NO_LOCATION); }
    // Coordinates of a placement estimate; negative means none.
    float get_location_x() const { return m_x; }
    float get_location_y() const { return m_y; }
    void set_location_x(float x) { m_x = x; }
    void set_location_y(float y) { m_y = y; }
    // The early placer's location, (-1, -1) when none.
    std::pair<int, int> get_eplace_location() const { return {m_eplace_x, m_eplace_y}; }
    void set_eplace_location(int x, int y)
    {
        m_eplace_x = x;
        m_eplace_y = y;
    }

    // ---- owners ------------------------------------------------------------------
    KRB_ATOM_NETLIST* get_parent_netlist() const { return m_parent; }
    KRB_CHIP_DB_ENTRY* get_chip_entry() const { return m_chip_entry; }
    void set_chip_entry(KRB_CHIP_DB_ENTRY* entry) { m_chip_entry = entry; }
    KRB_ATOM_HIERARCHY* get_hierarchy() const;
    void set_hierarchy(KRB_ATOM_HIERARCHY* hierarchy);

    // ---- instance name -------------------------------------------------------
    // The name object (made through the name binder in the parent netlist's
    // namespace when only the text is known); null without binder or name.
    ZAL_INSTANCE_NAME* get_instance_name() const;
    void set_instance_name(ZAL_INSTANCE_NAME* name);
    void set_instance_name(std::string_view hpath);
    KRB_NAME_ID get_instance_name_id() const { return m_name.get_id(); }
    const std::string& get_string_hpath() const { return m_name.get_text(); }
    // True when no other atom of the parent netlist has the same name.
    bool is_instance_name_unique() const;

    // ---- terminals -------------------------------------------------------------
    KRB_ATOM_TERM_RANGE<KRB_ATOM_ITERM> iterms() const
    {
        KRB_ATOM_ITERM* const* first = iterm_slots();
        return {first, first + m_num_iterm_slots};
    }
    KRB_ATOM_TERM_RANGE<KRB_ATOM_OTERM> oterms() const
    {
        KRB_ATOM_OTERM* const* first = oterm_slots();
        return {first, first + m_num_oterm_slots};
    }
    ITERM_ITERATOR begin_iterm() const { return iterms().begin(); }
    ITERM_ITERATOR end_iterm() const { return iterms().end(); }
    ITERM_ITERATOR cbegin_iterm() const { return iterms().begin(); }
    ITERM_ITERATOR cend_iterm() const { return iterms().end(); }
    OTERM_ITERATOR begin_oterm() const { return oterms().begin(); }
    OTERM_ITERATOR end_oterm() const { return oterms().end(); }
    int get_num_iterms() const;
    int get_num_oterms() const;

    // The terminal of this port type and literal index; null when none.
    KRB_ATOM_ITERM* get_input_term_by_type(DB_INPUT_PORT_TYPE type, unsigned index = 0) const;
    KRB_ATOM_OTERM* get_output_term_by_type(DB_OUTPUT_PORT_TYPE type, unsigned index = 0) const;
    // The n-th output terminal in slot order, empty slots not counted.
    KRB_ATOM_OTERM* get_output_term(unsigned n) const;
    // The only input / output terminal; null when there are none or several
    // (an internal error with must_exist).
    KRB_ATOM_ITERM* get_single_iterm(bool must_exist = false) const;
    KRB_ATOM_OTERM* get_single_oterm(bool must_exist = false) const;
    // The output that names the atom: the type's preferred output when the
    // atom has it, else its first output; null without outputs.
    virtual KRB_ATOM_OTERM* get_preferred_oterm() const;

    // The position of a port type among the type's ordered inputs, or the
    // ordered-input count when it is not one of them.
    int get_input_port_number(DB_INPUT_PORT_TYPE type) const;
    int get_ordered_input_count() const { return static_cast<int>(m_info->ordered_inputs.size()); }

    // New terminals of this atom, not yet in a slot (the caller places or
    // deletes them).
    KRB_ATOM_ITERM* create_input_term(DB_INPUT_PORT_TYPE type);
    KRB_ATOM_OTERM* create_output_term(DB_OUTPUT_PORT_TYPE type);
    // Create and place in one step; an existing terminal of the type and
    // index is returned as it is.
    KRB_ATOM_ITERM* create_iterm_by_type(DB_INPUT_PORT_TYPE type, unsigned index = 0);
    KRB_ATOM_OTERM* create_oterm_by_type(DB_OUTPUT_PORT_TYPE type, unsigned index = 0);

    // Places a terminal of this atom under (usage, literal index): its usage
    // becomes `usage`; an ordered port goes to its slot, anything else is
    // appended. Another terminal under the same port and index is an
    // internal error (see replace_input_term_by_type).
    void set_input_term_by_type(KRB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE usage, unsigned index = 0);
    void set_output_term_by_type(KRB_ATOM_OTERM* oterm, DB_OUTPUT_PORT_TYPE usage, unsigned index = 0);
    // Puts `iterm` where the terminal of its port type and index was; the old
    // one is disconnected and deleted. Without an old one it is placed.
    void replace_input_term_by_type(KRB_ATOM_ITERM* iterm);
    // Sets ordered input slot `slot` (null empties it); a terminal taken out
    // is handed back, not deleted.
    KRB_ATOM_ITERM* set_ordered_input_term(int slot, KRB_ATOM_ITERM* iterm);
    // Sets the output slot `slot` (appending slots as needed); a terminal
    // taken out is handed back, not deleted.
    KRB_ATOM_OTERM* set_output_term(int slot, KRB_ATOM_OTERM* oterm);
    // Appends an input terminal after the ordered slots.
    void insert_unordered_fanin_term(KRB_ATOM_ITERM* iterm);
    // Appends an output terminal after the others.
    void insert_unordered_fanout_term(KRB_ATOM_OTERM* oterm);
    bool has_iterm(const KRB_ATOM_ITERM* iterm) const;
    bool has_oterm(const KRB_ATOM_OTERM* oterm) const;
    // Takes a terminal out of its slot without deleting it; false when the
    // atom does not hold it.
    bool remove_iterm(KRB_ATOM_ITERM* iterm);
    bool remove_oterm(KRB_ATOM_OTERM* oterm);

    // ---- connectivity --------------------------------------------------------
    bool has_fanin() const;
    bool has_fanout(KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL) const;
    // Input terminals with a driver (ties to constants do not count).
    int get_number_of_non_constant_fanin() const;

    // ---- LUT masks (logic cells) ----------------------------------------------
    // The function of the LUT; the carry mask is the function feeding the
    // adder. Setting them on an atom that is no logic cell is an internal
    // error. The flag records that the mask was set by the user's netlist
    // (true) or by a tool (false).
    const KRB_LUTMASK& get_lutmask() const { return m_sum_lutmask; }
    void set_sum_lutmask(const KRB_LUTMASK& mask, bool from_user);
    void set_carry_lutmask(const KRB_LUTMASK& mask, bool from_user);
    const KRB_LUTMASK& get_carry_lutmask() const;
    // The adder's mask; complemented when asked.
    KRB_LUTMASK get_adder_lutmask(bool complemented) const;
    bool is_sum_lutmask_from_user() const { return m_sum_lutmask_from_user; }

    // The members that few atoms set (the carry mask, the hierarchy) stand
    // in a table of their own; m_has_rare says that the atom has an entry.
    struct RARE;

protected:
    struct SUBCLASS_TAG {};
    KRB_ATOM_NODE(KRB_ATOM_TYPE type, SUBCLASS_TAG);

private:
    friend class KRB_ATOM_NETLIST;
    friend class KRB_ATOM_ITERM;
    friend class KRB_ATOM_OTERM;

    void own_iterm(KRB_ATOM_ITERM* iterm);
    void own_oterm(KRB_ATOM_OTERM* oterm);
    void forget_iterm(const KRB_ATOM_ITERM* iterm);
    void forget_oterm(const KRB_ATOM_OTERM* oterm);
    void check_lcell(int line) const;
    void rename(KRB_NAME_ID old_id);

    static constexpr unsigned IN_PLACE_ITERMS = 2;
    static constexpr unsigned IN_PLACE_OTERMS = 1;
    KRB_ATOM_ITERM* const* iterm_slots() const
    {
        return m_num_iterm_slots <= IN_PLACE_ITERMS ? m_iterms.in_place : m_iterms.array;
    }
    KRB_ATOM_OTERM* const* oterm_slots() const
    {
        return m_num_oterm_slots <= IN_PLACE_OTERMS ? m_oterms.in_place : m_oterms.array;
    }
    KRB_ATOM_ITERM** iterm_slots() { return m_num_iterm_slots <= IN_PLACE_ITERMS ? m_iterms.in_place : m_iterms.array; }
    KRB_ATOM_OTERM** oterm_slots() { return m_num_oterm_slots <= IN_PLACE_OTERMS ? m_oterms.in_place : m_oterms.array; }
    // The index of a terminal's slot, or the slot count when it has none.
    std::uint32_t find_iterm_slot(const KRB_ATOM_ITERM* iterm) const;
    std::uint32_t find_oterm_slot(const KRB_ATOM_OTERM* oterm) const;
    // Makes room for the ordered slots up to `slot` (empty ones).
    void store_ordered_slot(int slot);

    RARE* rare() const;
    RARE& make_rare();

    static std::atomic<bool> s_id_manipulation_forbidden;

    // Ordered for size: a million-atom design has a million of these.
    const KRB_ATOM_TYPE_INFO* m_info = nullptr;
    std::uint64_t m_bits = 0;
    KRB_ATOM_NETLIST* m_parent = nullptr;
    KRB_ATOM_NODE_LIST::iterator m_position;  // in the parent's node list
    KRB_CHIP_DB_ENTRY* m_chip_entry = nullptr;
    KRB_ATOM_TERM_SLOTS<KRB_ATOM_ITERM, IN_PLACE_ITERMS> m_iterms{};
    KRB_ATOM_TERM_SLOTS<KRB_ATOM_OTERM, IN_PLACE_OTERMS> m_oterms{};
    KRB_LUTMASK m_sum_lutmask;
    int m_id = -1;
    int m_mode = 0;
    std::uint32_t m_flags = 0;
    std::uint32_t m_location_index = KRB_ATOM_NO_LOCATION;
    int m_location_element = 0;
    float m_x = -1.0f;
    float m_y = -1.0f;
    int m_eplace_x = -1;
    int m_eplace_y = -1;
    KRB_INSTANCE_NAME_SLOT m_name;
    std::uint32_t m_num_iterm_slots = 0;
    std::uint32_t m_num_oterm_slots = 0;
    std::uint8_t m_num_ordered_slots = 0;  // the stored ordered input slots, first among the input slots
    bool m_modifiable = true;
    bool m_sum_lutmask_from_user = false;
    bool m_has_rare = false;
};
