/*
 * Implements the atoms of a netlist: their identity, names, flag bits and the input and output
 * terminals they own. Terminals sit in slot arrays, in place while few and in a pool array beyond
 * that. The input array starts with ordered slots, whose position stands for a port, followed by
 * unordered ones. Terminal setters first claim the terminal, then take it out of its old slot,
 * then store it, so that it is listed once. Renames go through the parent netlist to keep its name
 * index right, and seldom-set data lives in a mutex-guarded side table keyed by atom.
 */
#include "db_krb_atom/krb_atom_node.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {
// Passed to the assertions and error reports below as the place they come from.
const char* const k_krb_atom_node_source = "platform/db_krb_atom/krb_atom_node";

// Slot arrays: N slots held in place; more in a pool array of the power of
// two at or above their number.
std::uint32_t slot_capacity(std::uint32_t count, unsigned in_place)
{
    // With 4 slots in place, counts 0 to 4 give 4, 5 to 8 give 8, and 9 gives 16. A count above
    // in_place always gives a larger capacity than in_place, so equal capacities mean the same
    // storage.
    return count <= in_place ? in_place : std::bit_ceil(count);
}

// Sets the number of slots to `count`, keeping the first ones; new slots are
// empty.
template <typename TERM, unsigned N>
void resize_slots(KRB_ATOM_TERM_SLOTS<TERM, N>& slots, std::uint32_t& size, std::uint32_t count)
{
    // Storage changes only when the capacity does. With 2 slots in place, going from 2 to 3
    // allocates 4 and copies 2 pointers; going from 3 to 4 reuses that array; going from 3 back to
    // 2 returns it to the pool.
    const std::uint32_t old_capacity = slot_capacity(size, N);
    const std::uint32_t new_capacity = slot_capacity(count, N);
    if (old_capacity != new_capacity) {
        TERM** old = size <= N ? slots.in_place : slots.array;
        // When the slots move back in place, the survivors wait here until the array has been read
        // and released. Writing slots.in_place earlier could overwrite slots.array if the two
        // share storage.
        TERM* kept[N] = {};
        if (size > N && count <= N) std::memcpy(kept, old, count * sizeof(TERM*));
        TERM** fresh = count <= N ? slots.in_place : KRB_ATOM_POOL_ALLOCATOR<TERM*>().allocate(new_capacity);
        if (count > N) std::memcpy(fresh, old, std::min(size, count) * sizeof(TERM*));
        // The pool must get back the capacity that was allocated, which is recomputed from the old
        // size because it is not stored anywhere.
        if (size > N) KRB_ATOM_POOL_ALLOCATOR<TERM*>().deallocate(old, old_capacity);
        if (count <= N) {
            if (size > N) std::memcpy(slots.in_place, kept, sizeof kept);
        } else {
            slots.array = fresh;
        }
    }
    TERM** at = count <= N ? slots.in_place : slots.array;
    // Shrinking leaves old pointers behind the new end, so growing has to clear the slots it takes
    // in again, even when the storage stayed the same.
    for (std::uint32_t i = size; i < count; ++i) at[i] = nullptr;
    size = count;
}

// Releases the slot storage but not the terminals it points to. Afterwards the slots are empty and
// in place, so a second call does nothing.
template <typename TERM, unsigned N>
void free_slots(KRB_ATOM_TERM_SLOTS<TERM, N>& slots, std::uint32_t& size)
{
    if (size > N) KRB_ATOM_POOL_ALLOCATOR<TERM*>().deallocate(slots.array, slot_capacity(size, N));
    size = 0;
    slots = KRB_ATOM_TERM_SLOTS<TERM, N>{};
}

// Takes slot `slot` out, moving the later ones up.
template <typename TERM, unsigned N>
void erase_slot(KRB_ATOM_TERM_SLOTS<TERM, N>& slots, std::uint32_t& size, std::uint32_t slot)
{
    // The slot must be below size. For the last slot the move covers zero pointers, and the resize
    // alone drops it.
    TERM** at = size <= N ? slots.in_place : slots.array;
    std::memmove(at + slot, at + slot + 1, (size - slot - 1) * sizeof(TERM*));
    resize_slots(slots, size, size - 1);
}

// Appends at the end. The storage is chosen after the resize, because size has grown by then and
// the slots may just have moved from in place to an array.
template <typename TERM, unsigned N>
void append_slot(KRB_ATOM_TERM_SLOTS<TERM, N>& slots, std::uint32_t& size, TERM* term)
{
    resize_slots(slots, size, size + 1);
    (size <= N ? slots.in_place : slots.array)[size - 1] = term;
}
} // namespace

// Data few atoms need, kept outside the atom so that the others do not pay for it. An atom has an
// entry in the side table exactly while m_has_rare is set.
struct KRB_ATOM_NODE::RARE {
    KRB_LUTMASK carry_lutmask;
    bool carry_lutmask_from_user = false;
    KRB_ATOM_HIERARCHY* hierarchy = nullptr;
};

namespace {
// The mutex guards the map itself, since atoms handled on different threads share it. Rehashing an
// unordered_map does not move its elements, so a pointer to an entry stays good until that entry
// is erased.
struct RARE_TABLE {
    std::mutex mutex;
    std::unordered_map<const KRB_ATOM_NODE*, KRB_ATOM_NODE::RARE> by_atom;
};

RARE_TABLE& rare_table()
{
    // Left alive at exit: atoms may be deleted by other static destructors.
    static auto* table = new RARE_TABLE;
    return *table;
}
} // namespace

// Atomic, so that atoms constructed on several threads at once still draw different ids.
std::atomic<int> KRB_ATOM_NODE::s_next_id{0};
std::atomic<bool> KRB_ATOM_NODE::s_id_manipulation_forbidden{false};

// For atoms without a class of their own. Boxes and ports are refused because cast_to_blackbox and
// cast_to_boundary_port do a static_cast on the strength of the type alone, which would be invalid
// on a plain node.
KRB_ATOM_NODE::KRB_ATOM_NODE(KRB_ATOM_TYPE type) : KRB_ATOM_NODE(type, SUBCLASS_TAG{})
{
    if (is_box() || is_port())
        KRB_INTERNAL_ERROR("Atom type " + std::string(m_info->name) + " needs its own class", k_krb_atom_node_source);
}

KRB_ATOM_NODE::KRB_ATOM_NODE(KRB_ATOM_TYPE type, SUBCLASS_TAG) : m_info(krb_get_atom_type_info(type))
{
    if (m_info == nullptr) KRB_INTERNAL_ERROR("Unknown atom type " + std::to_string(type), k_krb_atom_node_source);
    m_id = s_next_id++;
}

KRB_ATOM_NODE::~KRB_ATOM_NODE()
{
    krb_forget_family_settings(this);
    // The atom leaves its netlist first, while its name and terminals are still intact.
    if (m_parent != nullptr) m_parent->delete_node(this);
    if (m_has_rare) {
        RARE_TABLE& table = rare_table();
        std::lock_guard lock(table.mutex);
        table.by_atom.erase(this);
    }
    // The terminals must not report back to a node that is going away.
    for (KRB_ATOM_ITERM* iterm : iterms()) iterm->m_node = nullptr;
    for (KRB_ATOM_OTERM* oterm : oterms()) oterm->m_node = nullptr;
    // All links back were cut before the first terminal is deleted. The slot arrays are still
    // being walked here, so they are released only after both loops.
    for (KRB_ATOM_ITERM* iterm : iterms()) delete iterm;
    for (KRB_ATOM_OTERM* oterm : oterms()) delete oterm;
    free_slots(m_iterms, m_num_iterm_slots);
    m_num_ordered_slots = 0;
    free_slots(m_oterms, m_num_oterm_slots);
}

// Null when nothing rare was ever set. The flag is tested before the lock, so ordinary atoms never
// touch the shared table.
KRB_ATOM_NODE::RARE* KRB_ATOM_NODE::rare() const
{
    if (!m_has_rare) return nullptr;
    RARE_TABLE& table = rare_table();
    std::lock_guard lock(table.mutex);
    return &table.by_atom.at(this);
}

// Creates the entry with default values on first use and returns the existing one after that. Flag
// and entry are set together under the lock, which the lookup by at() in rare() relies on.
KRB_ATOM_NODE::RARE& KRB_ATOM_NODE::make_rare()
{
    RARE_TABLE& table = rare_table();
    std::lock_guard lock(table.mutex);
    m_has_rare = true;
    return table.by_atom[this];
}

KRB_ATOM_HIERARCHY* KRB_ATOM_NODE::get_hierarchy() const
{
    const RARE* r = rare();
    return r ? r->hierarchy : nullptr;
}

void KRB_ATOM_NODE::set_hierarchy(KRB_ATOM_HIERARCHY* hierarchy)
{
    // Setting null on an atom without an entry would store what get_hierarchy already returns, so
    // no entry is made for it.
    if (hierarchy != nullptr || m_has_rare) make_rare().hierarchy = hierarchy;
}

void KRB_ATOM_NODE::reset_id()
{
    m_id = s_next_id++;
}

// Sets the id the next atom gets: after reset_next_id(100) the next two atoms are 100 and 101.
// Existing atoms keep their ids, so the caller must choose a number above them where ids have to
// stay distinct.
void KRB_ATOM_NODE::reset_next_id(int id)
{
    KRB_ASSERT(!KRB_ATOM_NODE::is_id_manipulation_forbidden(), k_krb_atom_node_source);
    KRB_ASSERT(id >= 0, k_krb_atom_node_source);
    s_next_id = id;
}

void KRB_ATOM_NODE::forbid_id_manipulation()
{
    // The configuration setting decides, so a call can also leave id changes allowed.
    // reset_next_id checks this flag; reset_id does not.
    s_id_manipulation_forbidden = cfg_is_on("forbid_atom_id_manipulation", false);
}

bool KRB_ATOM_NODE::is_input() const
{
    // A bidirectional pin counts as input and as output. Legality is asked first because test_bit
    // asserts on a bit the atom type does not have.
    return (bit_is_legal(KRB_ATOM_BITS_INPUT_PIN) && test_bit(KRB_ATOM_BITS_INPUT_PIN)) || is_bidir();
}

bool KRB_ATOM_NODE::is_output() const
{
    return (bit_is_legal(KRB_ATOM_BITS_OUTPUT_PIN) && test_bit(KRB_ATOM_BITS_OUTPUT_PIN)) || is_bidir();
}

bool KRB_ATOM_NODE::is_bidir() const
{
    return bit_is_legal(KRB_ATOM_BITS_BIDIR_PIN) && test_bit(KRB_ATOM_BITS_BIDIR_PIN);
}

// True for a port the atom type declares, even when no terminal exists for it, and also for a port
// that only an attached terminal has.
bool KRB_ATOM_NODE::implements(DB_INPUT_PORT_TYPE type) const
{
    const auto& ordered = m_info->ordered_inputs;
    if (std::find(ordered.begin(), ordered.end(), type) != ordered.end()) return true;
    for (KRB_ATOM_ITERM* iterm : iterms())
        if (iterm->get_port_type() == type) return true;
    return false;
}

bool KRB_ATOM_NODE::implements(DB_OUTPUT_PORT_TYPE type) const
{
    const auto& outputs = m_info->outputs;
    if (std::find(outputs.begin(), outputs.end(), type) != outputs.end()) return true;
    for (KRB_ATOM_OTERM* oterm : oterms())
        if (oterm->get_port_type() == type) return true;
    return false;
}

// Unlike implements, this looks at the declared outputs alone, so an attached terminal of another
// port does not count.
bool KRB_ATOM_NODE::is_observable(DB_OUTPUT_PORT_TYPE usage) const
{
    const auto& outputs = m_info->outputs;
    return std::find(outputs.begin(), outputs.end(), usage) != outputs.end();
}

KRB_ATOM_BLACKBOX* KRB_ATOM_NODE::cast_to_blackbox()
{
    return is_box() ? static_cast<KRB_ATOM_BLACKBOX*>(this) : nullptr;
}

const KRB_ATOM_BLACKBOX* KRB_ATOM_NODE::cast_to_blackbox() const
{
    return is_box() ? static_cast<const KRB_ATOM_BLACKBOX*>(this) : nullptr;
}

KRB_ATOM_BOUNDARY_PORT* KRB_ATOM_NODE::cast_to_boundary_port()
{
    return is_port() ? static_cast<KRB_ATOM_BOUNDARY_PORT*>(this) : nullptr;
}

const KRB_ATOM_BOUNDARY_PORT* KRB_ATOM_NODE::cast_to_boundary_port() const
{
    return is_port() ? static_cast<const KRB_ATOM_BOUNDARY_PORT*>(this) : nullptr;
}

// Either side can lock the atom: its own mark or that of its netlist. Without a parent its own
// mark decides.
bool KRB_ATOM_NODE::is_modifiable() const
{
    return m_modifiable && (m_parent == nullptr || m_parent->is_modifiable());
}

bool KRB_ATOM_NODE::bit_is_legal(int bit) const
{
    // The range test comes first, so that the shift is never done with a negative or too large bit
    // number.
    return bit >= 0 && bit < KRB_ATOM_BITS_NUM && ((m_info->legal_bits >> bit) & 1u) != 0;
}

void KRB_ATOM_NODE::set_powers_up(bool high)
{
    // Atom types without this bit ignore the call, whereas set_bit would assert.
    if (!bit_is_legal(KRB_ATOM_BITS_POWERS_UP)) return;
    high ? set_bit(KRB_ATOM_BITS_POWERS_UP) : clear_bit(KRB_ATOM_BITS_POWERS_UP);
}

bool KRB_ATOM_NODE::is_active_high(DB_INPUT_PORT_TYPE port) const { return port != DB_ACLR && port != DB_NDATA; }

bool KRB_ATOM_NODE::test_bit(int bit) const
{
    KRB_ASSERT(bit_is_legal(bit), k_krb_atom_node_source);
    return ((m_bits >> bit) & 1u) != 0;
}

void KRB_ATOM_NODE::set_bit(int bit)
{
    KRB_ASSERT(bit_is_legal(bit), k_krb_atom_node_source);
    m_bits |= std::uint64_t(1) << bit;
}

void KRB_ATOM_NODE::clear_bit(int bit)
{
    KRB_ASSERT(bit_is_legal(bit), k_krb_atom_node_source);
    m_bits &= ~(std::uint64_t(1) << bit);
}

// Makes the pin exactly one of input, output or bidirectional by clearing all three bits first.
// The atom type must allow all three, since clear_bit asserts on an illegal one.
void KRB_ATOM_NODE::set_bit(KRB_IO_TYPE io_type)
{
    KRB_ASSERT(io_type >= KRB_IO_TYPE_INPUT && io_type <= KRB_IO_TYPE_BIDIR, k_krb_atom_node_source);
    clear_bit(KRB_ATOM_BITS_INPUT_PIN);
    clear_bit(KRB_ATOM_BITS_OUTPUT_PIN);
    clear_bit(KRB_ATOM_BITS_BIDIR_PIN);
    // The sum relies on the three pin bits lying in the same order as the io types, counted from a
    // zero input type.
    set_bit(KRB_ATOM_BITS_INPUT_PIN + static_cast<int>(io_type));
}

void KRB_ATOM_NODE::set_location(int element, std::uint32_t location_index)
{
    // Without a location the element is forced to 0, so unplaced atoms all hold the same pair of
    // values.
    m_location_element = location_index == KRB_ATOM_NO_LOCATION ? 0 : element;
    m_location_index = location_index;
}

ZAL_INSTANCE_NAME* KRB_ATOM_NODE::get_instance_name() const
{
    return m_name.get_object(m_parent ? m_parent->get_namespace() : nullptr);
}

void KRB_ATOM_NODE::set_instance_name(ZAL_INSTANCE_NAME* name)
{
    // The old id has to be read before the slot changes, because the netlist still has the atom
    // indexed under it.
    KRB_NAME_ID old_id = m_name.get_id();
    m_name.set_object(name);
    rename(old_id);
}

void KRB_ATOM_NODE::set_instance_name(std::string_view hpath)
{
    KRB_NAME_ID old_id = m_name.get_id();
    m_name.set_text(hpath);
    rename(old_id);
}

// Moves the atom in its parent's name index. Nothing happens without a parent, or when the new
// name has the same id as the old one.
void KRB_ATOM_NODE::rename(KRB_NAME_ID old_id)
{
    if (m_parent != nullptr && old_id != m_name.get_id()) m_parent->reindex(this, old_id);
}

bool KRB_ATOM_NODE::is_instance_name_unique() const
{
    // An unnamed atom is never unique, while a named one without a parent always is. Inside a
    // netlist the count includes this atom, so 1 means no other shares the name.
    if (m_name.empty()) return false;
    return m_parent == nullptr || m_parent->count_atoms_named(m_name.get_id()) == 1;
}

int KRB_ATOM_NODE::get_num_iterms() const
{
    // Counted by walking the terminals, so empty slots are left out and each call costs time in
    // proportion to the slots.
    return static_cast<int>(std::distance(iterms().begin(), iterms().end()));
}

int KRB_ATOM_NODE::get_num_oterms() const
{
    return static_cast<int>(std::distance(oterms().begin(), oterms().end()));
}

KRB_ATOM_ITERM* KRB_ATOM_NODE::get_input_term_by_type(DB_INPUT_PORT_TYPE type, unsigned index) const
{
    for (KRB_ATOM_ITERM* iterm : iterms())
        if (iterm->get_port_type() == type && iterm->get_literal_index() == index) return iterm;
    return nullptr;
}

KRB_ATOM_OTERM* KRB_ATOM_NODE::get_output_term_by_type(DB_OUTPUT_PORT_TYPE type, unsigned index) const
{
    for (KRB_ATOM_OTERM* oterm : oterms())
        if (oterm->get_port_type() == type && oterm->get_literal_index() == index) return oterm;
    return nullptr;
}

// Counts existing terminals, not slots: with slots empty, a, b, n = 1 gives b. Null when n is past
// the last terminal.
KRB_ATOM_OTERM* KRB_ATOM_NODE::get_output_term(unsigned n) const
{
    for (KRB_ATOM_OTERM* oterm : oterms())
        if (n-- == 0) return oterm;
    return nullptr;
}

// Null, or an internal error with must_exist, both when there is no input terminal and when there
// are several.
KRB_ATOM_ITERM* KRB_ATOM_NODE::get_single_iterm(bool must_exist) const
{
    KRB_ATOM_ITERM* single = get_num_iterms() == 1 ? *iterms().begin() : nullptr;
    if (must_exist && single == nullptr) KRB_INTERNAL_ERROR("Atom " + get_string_hpath() + " has not exactly one input terminal", k_krb_atom_node_source);
    return single;
}

KRB_ATOM_OTERM* KRB_ATOM_NODE::get_single_oterm(bool must_exist) const
{
    KRB_ATOM_OTERM* single = get_num_oterms() == 1 ? *oterms().begin() : nullptr;
    if (must_exist && single == nullptr) KRB_INTERNAL_ERROR("Atom " + get_string_hpath() + " has not exactly one output terminal", k_krb_atom_node_source);
    return single;
}

// Tries the declared outputs in their order, at index 0, and falls back to the first terminal of
// any kind. Null when the atom has no output terminal.
KRB_ATOM_OTERM* KRB_ATOM_NODE::get_preferred_oterm() const
{
    for (DB_OUTPUT_PORT_TYPE type : m_info->outputs)
        if (KRB_ATOM_OTERM* oterm = get_output_term_by_type(type, 0)) return oterm;
    return begin_oterm() == end_oterm() ? nullptr : *begin_oterm();
}

// The position of the port among the ordered inputs. A port that is not ordered gives the number
// of ordered inputs, one past the last, so callers must compare before using it as a slot.
int KRB_ATOM_NODE::get_input_port_number(DB_INPUT_PORT_TYPE type) const
{
    const auto& ordered = m_info->ordered_inputs;
    return static_cast<int>(std::find(ordered.begin(), ordered.end(), type) - ordered.begin());
}

KRB_ATOM_ITERM* KRB_ATOM_NODE::create_input_term(DB_INPUT_PORT_TYPE type)
{
    return new KRB_ATOM_ITERM(this, type);
}

KRB_ATOM_OTERM* KRB_ATOM_NODE::create_output_term(DB_OUTPUT_PORT_TYPE type)
{
    return new KRB_ATOM_OTERM(this, type);
}

// Returns the terminal already there if the port and index are taken, so repeated calls give the
// same one instead of running into the duplicate error of set_input_term_by_type.
KRB_ATOM_ITERM* KRB_ATOM_NODE::create_iterm_by_type(DB_INPUT_PORT_TYPE type, unsigned index)
{
    if (KRB_ATOM_ITERM* existing = get_input_term_by_type(type, index)) return existing;
    KRB_ATOM_ITERM* iterm = create_input_term(type);
    set_input_term_by_type(iterm, type, index);
    return iterm;
}

KRB_ATOM_OTERM* KRB_ATOM_NODE::create_oterm_by_type(DB_OUTPUT_PORT_TYPE type, unsigned index)
{
    if (KRB_ATOM_OTERM* existing = get_output_term_by_type(type, index)) return existing;
    KRB_ATOM_OTERM* oterm = create_output_term(type);
    set_output_term_by_type(oterm, type, index);
    return oterm;
}

// A terminal may be free or already this atom's; one still linked to another atom is refused, so
// that it never appears in two atoms' slots.
void KRB_ATOM_NODE::own_iterm(KRB_ATOM_ITERM* iterm)
{
    KRB_ASSERT(iterm != nullptr, k_krb_atom_node_source);
    KRB_ASSERT(iterm->m_node == nullptr || iterm->m_node == this, k_krb_atom_node_source);
    iterm->m_node = this;
}

void KRB_ATOM_NODE::own_oterm(KRB_ATOM_OTERM* oterm)
{
    KRB_ASSERT(oterm != nullptr, k_krb_atom_node_source);
    KRB_ASSERT(oterm->m_node == nullptr || oterm->m_node == this, k_krb_atom_node_source);
    oterm->m_node = this;
}

void KRB_ATOM_NODE::set_input_term_by_type(KRB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE usage, unsigned index)
{
    own_iterm(iterm);
    // Port and index are set first, because the search for a holder goes by the port the terminal
    // then reports. A terminal already listed can find itself and keeps its slot.
    iterm->set_usage_as(usage);
    iterm->set_literal_index(index);
    KRB_ATOM_ITERM* holder = get_input_term_by_type(iterm->get_port_type(), index);
    if (holder == iterm) return;
    if (holder != nullptr)
        KRB_INTERNAL_ERROR("Atom " + get_string_hpath() + " already has an input terminal of port " +
                               DB_INPUT_PORT_TYPE_STRING[iterm->get_port_type()] + "[" + std::to_string(index) + "]",
                           k_krb_atom_node_source);
    remove_iterm(iterm);
    int slot = get_input_port_number(iterm->get_port_type());
    // Only index 0 of an ordered port may use the ordered slot, and only while that is empty. A
    // slot number beyond the stored ordered ones must not be read here, as unordered terminals may
    // lie there. Everything else is appended as unordered.
    if (index == 0 && slot < get_ordered_input_count() &&
        (slot >= m_num_ordered_slots || iterm_slots()[slot] == nullptr)) {
        store_ordered_slot(slot);
        iterm_slots()[slot] = iterm;
    } else {
        append_slot(m_iterms, m_num_iterm_slots, iterm);
    }
}

// Makes ordered slots up to `slot` exist, pushing the unordered terminals back. With slots A | x y
// and slot 2, two more are needed: the array grows to 5, x and y move to the end, and the gap is
// cleared, giving A - - | x y.
void KRB_ATOM_NODE::store_ordered_slot(int slot)
{
    const auto ordered = static_cast<std::uint32_t>(slot) + 1;
    if (ordered <= m_num_ordered_slots) return;
    const std::uint32_t more = ordered - m_num_ordered_slots;
    const std::uint32_t unordered = m_num_iterm_slots - m_num_ordered_slots;
    resize_slots(m_iterms, m_num_iterm_slots, m_num_iterm_slots + more);
    // Fetched after the resize, which may have moved the slots to other storage. The ranges of the
    // move below can overlap, hence memmove.
    KRB_ATOM_ITERM** at = iterm_slots() + m_num_ordered_slots;
    std::memmove(at + more, at, unordered * sizeof(KRB_ATOM_ITERM*));
    std::fill(at, at + more, nullptr);
    m_num_ordered_slots = static_cast<std::uint8_t>(ordered);
}

// Returns the number of slots when the terminal is not listed. A null argument would match an
// empty slot, so callers test for null themselves.
std::uint32_t KRB_ATOM_NODE::find_iterm_slot(const KRB_ATOM_ITERM* iterm) const
{
    KRB_ATOM_ITERM* const* at = iterm_slots();
    return static_cast<std::uint32_t>(std::find(at, at + m_num_iterm_slots, iterm) - at);
}

std::uint32_t KRB_ATOM_NODE::find_oterm_slot(const KRB_ATOM_OTERM* oterm) const
{
    KRB_ATOM_OTERM* const* at = oterm_slots();
    return static_cast<std::uint32_t>(std::find(at, at + m_num_oterm_slots, oterm) - at);
}

void KRB_ATOM_NODE::set_output_term_by_type(KRB_ATOM_OTERM* oterm, DB_OUTPUT_PORT_TYPE usage, unsigned index)
{
    own_oterm(oterm);
    oterm->set_usage_as(usage);
    oterm->set_literal_index(index);
    KRB_ATOM_OTERM* holder = get_output_term_by_type(oterm->get_port_type(), index);
    if (holder == oterm) return;
    if (holder != nullptr)
        KRB_INTERNAL_ERROR("Atom " + get_string_hpath() + " already has an output terminal of port " +
                               DB_OUTPUT_PORT_TYPE_STRING[oterm->get_port_type()] + "[" + std::to_string(index) + "]",
                           k_krb_atom_node_source);
    // Outputs have no ordered part, so a new terminal goes to the end whatever its port.
    remove_oterm(oterm);
    append_slot(m_oterms, m_num_oterm_slots, oterm);
}

// Puts the terminal in the slot of the one with the same port and index, which is deleted. The
// position is thereby kept. When there is none to replace, it is stored like a new one.
void KRB_ATOM_NODE::replace_input_term_by_type(KRB_ATOM_ITERM* iterm)
{
    own_iterm(iterm);
    KRB_ATOM_ITERM* old = get_input_term_by_type(iterm->get_port_type(), iterm->get_literal_index());
    if (old == iterm) return;
    if (old == nullptr) {
        set_input_term_by_type(iterm, iterm->get_any_usage_as(), iterm->get_literal_index());
        return;
    }
    remove_iterm(iterm);
    // The slot of `old` is looked up only now, since removing iterm may have moved it. Its link is
    // cut before deletion so that it does not report back to this atom.
    iterm_slots()[find_iterm_slot(old)] = iterm;
    old->m_node = nullptr;
    delete old;
}

// Puts a terminal, or null to clear, into an ordered slot and returns the one displaced, which is
// not deleted. Storing a terminal in the slot it already holds returns null, because it was taken
// out first.
KRB_ATOM_ITERM* KRB_ATOM_NODE::set_ordered_input_term(int slot, KRB_ATOM_ITERM* iterm)
{
    KRB_ASSERT(slot >= 0 && slot < get_ordered_input_count(), k_krb_atom_node_source);
    if (iterm) {
        own_iterm(iterm);
        remove_iterm(iterm);
    }
    KRB_ATOM_ITERM* old = slot < m_num_ordered_slots ? iterm_slots()[slot] : nullptr;
    // Clearing a slot that was never stored needs no room, so the ordered part grows only for a
    // real terminal.
    if (iterm) store_ordered_slot(slot);
    if (slot < m_num_ordered_slots) iterm_slots()[slot] = iterm;
    if (old && is_box()) cast_to_blackbox()->unbind(old);
    return old;
}

// The slot counts after the terminal has been taken out, which moves later ones up. With a, b, c,
// putting a in slot 2 first leaves b, c, then grows to three slots and gives b, c, a. Slots
// skipped when growing stay empty.
KRB_ATOM_OTERM* KRB_ATOM_NODE::set_output_term(int slot, KRB_ATOM_OTERM* oterm)
{
    KRB_ASSERT(slot >= 0, k_krb_atom_node_source);
    if (oterm) {
        own_oterm(oterm);
        remove_oterm(oterm);
    }
    if (static_cast<std::uint32_t>(slot) >= m_num_oterm_slots)
        resize_slots(m_oterms, m_num_oterm_slots, static_cast<std::uint32_t>(slot) + 1);
    KRB_ATOM_OTERM* old = oterm_slots()[slot];
    oterm_slots()[slot] = oterm;
    if (old && is_box()) cast_to_blackbox()->unbind(old);
    return old;
}

// Appends without looking for another terminal of the same port and index. A terminal that held an
// ordered slot leaves it empty.
void KRB_ATOM_NODE::insert_unordered_fanin_term(KRB_ATOM_ITERM* iterm)
{
    own_iterm(iterm);
    remove_iterm(iterm);
    append_slot(m_iterms, m_num_iterm_slots, iterm);
}

void KRB_ATOM_NODE::insert_unordered_fanout_term(KRB_ATOM_OTERM* oterm)
{
    own_oterm(oterm);
    remove_oterm(oterm);
    append_slot(m_oterms, m_num_oterm_slots, oterm);
}

bool KRB_ATOM_NODE::has_iterm(const KRB_ATOM_ITERM* iterm) const
{
    return iterm != nullptr && find_iterm_slot(iterm) != m_num_iterm_slots;
}

bool KRB_ATOM_NODE::has_oterm(const KRB_ATOM_OTERM* oterm) const
{
    return oterm != nullptr && find_oterm_slot(oterm) != m_num_oterm_slots;
}

// Takes the terminal out without deleting it. False when it was null or not listed.
bool KRB_ATOM_NODE::remove_iterm(KRB_ATOM_ITERM* iterm)
{
    const std::uint32_t slot = find_iterm_slot(iterm);
    if (slot == m_num_iterm_slots || iterm == nullptr) return false;
    // An ordered slot is emptied, not erased, because the position of the others names their port.
    // Unordered ones close up.
    if (slot < m_num_ordered_slots) iterm_slots()[slot] = nullptr;
    else erase_slot(m_iterms, m_num_iterm_slots, slot);
    if (is_box()) cast_to_blackbox()->unbind(iterm);
    return true;
}

bool KRB_ATOM_NODE::remove_oterm(KRB_ATOM_OTERM* oterm)
{
    const std::uint32_t slot = find_oterm_slot(oterm);
    if (slot == m_num_oterm_slots || oterm == nullptr) return false;
    // Erased even from the middle, so the slot numbers of later outputs drop by one.
    erase_slot(m_oterms, m_num_oterm_slots, slot);
    if (is_box()) cast_to_blackbox()->unbind(oterm);
    return true;
}

void KRB_ATOM_NODE::forget_iterm(const KRB_ATOM_ITERM* iterm)
{
    remove_iterm(const_cast<KRB_ATOM_ITERM*>(iterm));
}

void KRB_ATOM_NODE::forget_oterm(const KRB_ATOM_OTERM* oterm)
{
    remove_oterm(const_cast<KRB_ATOM_OTERM*>(oterm));
}

bool KRB_ATOM_NODE::has_fanin() const
{
    for (KRB_ATOM_ITERM* iterm : iterms())
        if (iterm->is_connected()) return true;
    return false;
}

bool KRB_ATOM_NODE::has_fanout(KRB_TRAVERSE traverse) const
{
    for (KRB_ATOM_OTERM* oterm : oterms())
        if (oterm->has_fanout(traverse)) return true;
    return false;
}

int KRB_ATOM_NODE::get_number_of_non_constant_fanin() const
{
    int count = 0;
    for (KRB_ATOM_ITERM* iterm : iterms())
        if (iterm->is_connected()) ++count;
    return count;
}

// The line is the caller's, so the report points at the setter that was misused.
void KRB_ATOM_NODE::check_lcell(int line) const
{
    if (!is_lcell() && !is_lcell_comb())
        MSG_INTERNAL_ERROR::report("is_lcell() || is_lcell_comb()", "KRB", k_krb_atom_node_source, line);
}

void KRB_ATOM_NODE::set_sum_lutmask(const KRB_LUTMASK& mask, bool from_user)
{
    check_lcell(__LINE__);
    m_sum_lutmask = mask;
    m_sum_lutmask_from_user = from_user;
}

void KRB_ATOM_NODE::set_carry_lutmask(const KRB_LUTMASK& mask, bool from_user)
{
    check_lcell(__LINE__);
    // The default mask, not from the user, is what an atom without an entry reads as, so none is
    // made. An atom that has one must still be written, to replace an earlier mask.
    if (mask == KRB_LUTMASK() && !from_user && !m_has_rare) return;
    RARE& r = make_rare();
    r.carry_lutmask = mask;
    r.carry_lutmask_from_user = from_user;
}

const KRB_LUTMASK& KRB_ATOM_NODE::get_carry_lutmask() const
{
    // Gives atoms without an entry something that outlives the call, since the result is a
    // reference.
    static const KRB_LUTMASK none;
    const RARE* r = rare();
    return r ? r->carry_lutmask : none;
}

KRB_LUTMASK KRB_ATOM_NODE::get_adder_lutmask(bool complemented) const
{
    return complemented ? get_carry_lutmask().inverted() : get_carry_lutmask();
}

static_assert(sizeof(KRB_ATOM_ITERM) == 48 && sizeof(KRB_ATOM_OTERM) == 48, "terminals fill the padding of their base");
// A new member that enlarges the atom stops the build here. Data that few atoms need belongs in
// RARE instead.
static_assert(sizeof(KRB_LUTMASK) == 12 && sizeof(KRB_ATOM_NODE) == 136, "an atom is kept compact");
