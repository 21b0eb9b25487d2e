/*
 * Stores slice information for RAM outputs and latch information for combinational logic cells in
 * two process-wide maps beside the netlist. Getters and setters first check the kind of atom, then
 * look up or write an entry under a shared mutex. An entry lives until it is overwritten, its atom
 * is forgotten or the tables are reset. Mode flags and widths are not kept here; those methods
 * forward to the atom library.
 */
#include "db_hep/hep_ram_util.h"

#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// An atom as the tables know it: its address and its id.
using HEP_RAM_ATOM_KEY = std::pair<const KRB_ATOM_NODE*, int>;
using HEP_RAM_SLICE_KEY = std::tuple<HEP_RAM_ATOM_KEY, int, unsigned>;

// One mutex guards both maps, so forgetting an atom removes its slices and its latch entry in a
// single step as seen by other threads.
struct HEP_RAM_TABLES {
    std::mutex mutex;
    std::map<HEP_RAM_SLICE_KEY, KRB_RAM_SLICE_INFO> slices;
    std::map<HEP_RAM_ATOM_KEY, KRB_ATOM_LATCH_INFO> latches;
};

HEP_RAM_TABLES& hep_ram_tables()
{
    // Never deleted, so the tables outlast static destruction and late callers still find them.
    static auto* tables = new HEP_RAM_TABLES;
    return *tables;
}

// Builds the map key for an output and does the argument checks shared by the slice getter and
// setter. The key is written only on success.
bool hep_ram_slice_key(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm, HEP_RAM_SLICE_KEY* key)
{
    // An output of another atom is refused, because its port type and index could otherwise match
    // an entry that belongs to this RAM.
    if (ram == nullptr || oterm == nullptr || !ram->is_ram() || oterm->get_node() != ram) return false;
    *key = {{ram, ram->get_id()}, oterm->get_port_type(), oterm->get_literal_index()};
    return true;
}

} // namespace

bool HEP_RAM_UTIL::get_slice_info(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm, KRB_RAM_SLICE_INFO* info)
{
    HEP_RAM_SLICE_KEY key;
    if (info == nullptr || !hep_ram_slice_key(ram, oterm, &key)) return false;
    HEP_RAM_TABLES& tables = hep_ram_tables();
    // The entry is copied out while the lock is held, so the caller never keeps a reference into
    // the map.
    std::lock_guard lock(tables.mutex);
    auto it = tables.slices.find(key);
    if (it == tables.slices.end()) return false;
    *info = it->second;
    return true;
}

bool HEP_RAM_UTIL::set_slice_info(const KRB_ATOM_NODE* ram, const KRB_ATOM_OTERM* oterm,
                                  const KRB_RAM_SLICE_INFO& info)
{
    HEP_RAM_SLICE_KEY key;
    if (!hep_ram_slice_key(ram, oterm, &key)) return false;
    HEP_RAM_TABLES& tables = hep_ram_tables();
    std::lock_guard lock(tables.mutex);
    tables.slices[key] = info;
    return true;
}

void HEP_RAM_UTIL::forget_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return;
    HEP_RAM_TABLES& tables = hep_ram_tables();
    std::lock_guard lock(tables.mutex);
    // The id is read from the atom itself, so this must run while the atom still exists.
    const HEP_RAM_ATOM_KEY key{atom, atom->get_id()};
    tables.latches.erase(key);
    // Keys sort by atom, then port type, then literal index, so all slices of one atom are
    // adjacent. The smallest port type and index 0 form the lowest possible key for the atom, and
    // the walk ends at the first key of another atom. Erasing returns the next iterator, which
    // keeps the loop valid.
    for (auto it = tables.slices.lower_bound({key, INT32_MIN, 0});
         it != tables.slices.end() && std::get<0>(it->first) == key;)
        it = tables.slices.erase(it);
}

void HEP_RAM_UTIL::reset_for_test()
{
    HEP_RAM_TABLES& tables = hep_ram_tables();
    std::lock_guard lock(tables.mutex);
    tables.slices.clear();
    tables.latches.clear();
}

bool HEP_RAM_UTIL::ram_mode_is(const KRB_ATOM_NODE* ram, int port, int flag)
{
    // The library takes the flag before the port, the reverse of this method's order.
    return krb_ram_mode_is(ram, flag, port);
}

void HEP_RAM_UTIL::clear_ram_mode(const KRB_ATOM_NODE* ram) { krb_clear_ram_modes(ram); }

unsigned HEP_RAM_UTIL::get_port_a_data_width(const KRB_ATOM_NODE* ram)
{
    return static_cast<unsigned>(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_DATA));
}

unsigned HEP_RAM_UTIL::get_port_a_address_width(const KRB_ATOM_NODE* ram)
{
    return static_cast<unsigned>(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_ADDRESS));
}

unsigned HEP_RAM_UTIL::get_port_b_address_width(const KRB_ATOM_NODE* ram)
{
    return static_cast<unsigned>(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_B_ADDRESS));
}

unsigned HEP_RAM_UTIL::get_byte_enable_mask_width(const KRB_ATOM_NODE* ram)
{
    return static_cast<unsigned>(krb_get_ram_width(ram, KRB_RAM_WIDTH_BYTE_ENABLE));
}

bool hep_get_atom_latch_info(const KRB_ATOM_NODE* atom, KRB_ATOM_LATCH_INFO* info)
{
    // Only combinational logic cells have entries; other atoms are turned away before the lock is
    // taken.
    if (atom == nullptr || info == nullptr || !atom->is_lcell_comb()) return false;
    HEP_RAM_TABLES& tables = hep_ram_tables();
    std::lock_guard lock(tables.mutex);
    auto it = tables.latches.find({atom, atom->get_id()});
    if (it == tables.latches.end()) return false;
    *info = it->second;
    return true;
}

bool hep_set_atom_latch_info(const KRB_ATOM_NODE* atom, const KRB_ATOM_LATCH_INFO& info)
{
    if (atom == nullptr || !atom->is_lcell_comb()) return false;
    HEP_RAM_TABLES& tables = hep_ram_tables();
    std::lock_guard lock(tables.mutex);
    tables.latches[{atom, atom->get_id()}] = info;
    return true;
}
