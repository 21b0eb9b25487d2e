/*
 * Keeps optional settings outside the atoms, as (key, value) pairs in one table indexed by atom
 * address. The forms, the RAM functions and the probing marks mostly just work out a key and go
 * through krb_get_family_setting or krb_set_family_setting. Readers share the lock and writers
 * hold it alone, while an atomic flag lets calls return without locking when the table is empty.
 * An atom's entry must be dropped before its address is reused, or a new atom there would inherit
 * the settings.
 */
#include "db_krb_atom/krb_atom_family_forms.h"

#include "db_krb_atom/krb_atom_node.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Keys of the family settings: one range per kind of setting.
constexpr int KEY_PLL_TYPE = 1;
constexpr int KEY_IO_HSSI = 2;
constexpr int KEY_NEVER_TAPPABLE = 3;
constexpr int KEY_UNTAPPABLE_OUTPUT = 1 << 20; // + usage
constexpr int KEY_RAM_MODE = 1 << 24;          // + port * 4096 + flag
// Lies 16 below the mode keys: width kinds 0 to 3 take 16777200 to 16777203, and the modes start
// at 16777216.
constexpr int KEY_RAM_WIDTH = (1 << 24) - 16;   // + width kind
constexpr int RAM_FLAGS = 4096;
constexpr int RAM_PORTS = 2;

// Each port has a block of 4096 keys: flag 5 of port 1 is 16777216 + 4096 + 5 = 16781317.
int ram_key(int flag, int port) { return KEY_RAM_MODE + port * RAM_FLAGS + flag; }
// Must hold before a key is made, since flag 4096 of port 0 would share its key with flag 0 of
// port 1.
bool ram_in_range(int flag, int port) { return flag >= 0 && flag < RAM_FLAGS && port >= 0 && port < RAM_PORTS; }
int output_key(DB_OUTPUT_PORT_TYPE usage) { return KEY_UNTAPPABLE_OUTPUT + static_cast<int>(usage); }

// Settings by atom. Most atoms have none: while the table is empty the
// atom destructor's call costs one atomic load. The table is never
// destroyed, so atoms that outlive the library's statics still find it.
using SETTINGS = std::unordered_map<const KRB_ATOM_NODE*, std::vector<std::pair<int, int>>>;
// The lock has to outlive the statics as well, because late atom destructors take it.
std::shared_mutex& g_lock = *new std::shared_mutex();
SETTINGS& g_settings = *new SETTINGS();
std::atomic<bool> g_any{false};

} // namespace

int krb_get_family_setting(const KRB_ATOM_NODE* atom, int key, int unset)
{
    if (atom == nullptr || !g_any.load(std::memory_order_acquire)) return unset;
    std::shared_lock lock(g_lock);
    auto it = g_settings.find(atom);
    if (it == g_settings.end()) return unset;
    // A key occurs at most once per atom, as krb_set_family_setting overwrites a held one, so the
    // first match decides.
    for (const auto& [held, value] : it->second)
        if (held == key) return value;
    return unset;
}

void krb_set_family_setting(const KRB_ATOM_NODE* atom, int key, int value)
{
    if (atom == nullptr) return;
    std::unique_lock lock(g_lock);
    std::vector<std::pair<int, int>>& settings = g_settings[atom];
    g_any.store(true, std::memory_order_release);
    for (auto& [held, old] : settings) {
        if (held == key) {
            old = value;
            return;
        }
    }
    settings.emplace_back(key, value);
}

void krb_forget_family_settings(const KRB_ATOM_NODE* atom)
{
    if (!g_any.load(std::memory_order_acquire)) return;
    std::unique_lock lock(g_lock);
    g_settings.erase(atom);
    // Still under the exclusive lock, so no other thread can add a setting between the empty test
    // and the store.
    if (g_settings.empty()) g_any.store(false, std::memory_order_release);
}

std::vector<std::pair<int, int>> krb_get_family_settings(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !g_any.load(std::memory_order_acquire)) return {};
    std::shared_lock lock(g_lock);
    auto it = g_settings.find(atom);
    // The copy is made while the lock is held, so the caller can go through it while other threads
    // change the table.
    return it == g_settings.end() ? std::vector<std::pair<int, int>>{} : it->second;
}

// Takes the lock anew for each pair, so a concurrent reader may see only some of them set.
void krb_set_family_settings(const KRB_ATOM_NODE* atom, const std::vector<std::pair<int, int>>& settings)
{
    for (const auto& [key, value] : settings) krb_set_family_setting(atom, key, value);
}

bool krb_is_never_tappable(const KRB_ATOM_NODE* atom) { return krb_get_family_setting(atom, KEY_NEVER_TAPPABLE, 0) != 0; }

bool krb_is_output_never_tappable(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE usage)
{
    return krb_get_family_setting(atom, output_key(usage), 0) != 0;
}

void krb_set_never_tappable(const KRB_ATOM_NODE* atom, bool never)
{
    // Turning the mark off stores 0 and keeps the pair, which reads the same as unset.
    krb_set_family_setting(atom, KEY_NEVER_TAPPABLE, never ? 1 : 0);
}

void krb_set_output_never_tappable(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE usage, bool never)
{
    krb_set_family_setting(atom, output_key(usage), never ? 1 : 0);
}

bool KRB_ATOM_FAMILY_FORM::is_of(const KRB_ATOM_NODE* atom, KRB_ATOM_TYPE type)
{
    return atom != nullptr && atom->get_atom_type() == type;
}

bool KRB_ATOM_IO_FORM::is_hssi() const { return krb_get_family_setting(m_atom, KEY_IO_HSSI, 0) != 0; }

void KRB_ATOM_IO_FORM::set_hssi(bool hssi) { krb_set_family_setting(m_atom, KEY_IO_HSSI, hssi ? 1 : 0); }

bool KRB_ATOM_RAM_FORM::ram_mode_is(int flag, int port) const
{
    return ram_in_range(flag, port) && krb_get_family_setting(m_atom, ram_key(flag, port), 0) != 0;
}

bool KRB_ATOM_RAM_FORM::set_ram_mode(int flag, int port, bool on)
{
    if (!ram_in_range(flag, port)) return false;
    krb_set_family_setting(m_atom, ram_key(flag, port), on ? 1 : 0);
    return true;
}

int KRB_ATOM_PLL_FORM::get_pll_type() const { return krb_get_family_setting(m_atom, KEY_PLL_TYPE, 0); }

void KRB_ATOM_PLL_FORM::set_pll_type(int type) { krb_set_family_setting(m_atom, KEY_PLL_TYPE, type); }

namespace {

bool is_ram_kind(const KRB_ATOM_NODE* atom) { return atom != nullptr && (atom->is_ram() || atom->is_lutram()); }

} // namespace

bool krb_ram_mode_is(const KRB_ATOM_NODE* atom, int flag, int port)
{
    return is_ram_kind(atom) && ram_in_range(flag, port) && krb_get_family_setting(atom, ram_key(flag, port), 0) != 0;
}

// Shares its keys with KRB_ATOM_RAM_FORM, so a flag set here is also seen through a form of the
// atom, and the other way round.
bool krb_set_ram_mode(const KRB_ATOM_NODE* atom, int flag, int port, bool on)
{
    if (!is_ram_kind(atom) || !ram_in_range(flag, port)) return false;
    krb_set_family_setting(atom, ram_key(flag, port), on ? 1 : 0);
    return true;
}

void krb_clear_ram_modes(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !g_any.load(std::memory_order_acquire)) return;
    std::unique_lock lock(g_lock);
    auto it = g_settings.find(atom);
    if (it == g_settings.end()) return;
    // Zeroes the values in place, for keys 16777216 to 16785407; the width keys lie just below
    // that range.
    for (auto& [key, value] : it->second)
        if (key >= KEY_RAM_MODE && key < KEY_RAM_MODE + RAM_PORTS * RAM_FLAGS) value = 0;
}

int krb_get_ram_width(const KRB_ATOM_NODE* atom, KRB_RAM_WIDTH_ENUM which)
{
    // Other kinds must be refused: 16 would land on the key of mode flag 0, port 0.
    if (!is_ram_kind(atom) || which < 0 || which >= KRB_RAM_WIDTH_COUNT) return 0;
    return krb_get_family_setting(atom, KEY_RAM_WIDTH + which, 0);
}

bool krb_set_ram_width(const KRB_ATOM_NODE* atom, KRB_RAM_WIDTH_ENUM which, int width)
{
    if (!is_ram_kind(atom) || which < 0 || which >= KRB_RAM_WIDTH_COUNT || width < 0) return false;
    krb_set_family_setting(atom, KEY_RAM_WIDTH + which, width);
    return true;
}
