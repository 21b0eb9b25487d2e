/*
 * Owns sub-circuits and library entries and finds them by name. Objects are kept in vectors in
 * order of creation, with a map beside each vector for the name lookup; every add or remove must
 * change both. An entry refers to its sub-circuit by name only, so the two can live in different
 * libraries, which the PWL helper at the end makes use of. Pointers handed out stay owned by the
 * library and end with the object's removal or with the library.
 */
#include "vrl_werbo/werbo_library.h"

#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_sub_circuit.h"

#include <cmath>

WERBO_WAVSIM_LIBRARY_ENTRY::WERBO_WAVSIM_LIBRARY_ENTRY(std::string name, std::string sub_circuit_name)
    : m_name(std::move(name)), m_sub_circuit_name(std::move(sub_circuit_name))
{
}

// Sets or replaces a value. The map holds a position in m_parameters, so a new name gets the
// current size, such as 2 for the third one. The class has no code here that removes a parameter,
// which would shift the later positions.
void WERBO_WAVSIM_LIBRARY_ENTRY::set_parameter(const std::string& name, double value)
{
    const auto [slot, added] = m_parameter_index.try_emplace(name, m_parameters.size());
    if (!added) {
        m_parameters[slot->second].second = value;
        return;
    }
    m_parameters.emplace_back(name, value);
}

bool WERBO_WAVSIM_LIBRARY_ENTRY::find_parameter(const std::string& name, double& value) const
{
    const auto it = m_parameter_index.find(name);
    if (it == m_parameter_index.end()) return false;
    value = m_parameters[it->second].second;
    return true;
}

// Everything is checked before anything is stored, so a refused call keeps the earlier table.
// Equal x values are refused as well as falling ones, which keeps the interpolation from dividing
// by zero. Two empty lists are accepted and make a table that evaluates to 0.
bool WERBO_WAVSIM_LIBRARY_ENTRY::set_table(const std::string& name, const std::vector<double>& x,
                                           const std::vector<double>& y)
{
    if (name.empty() || x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
        if (i > 0 && !(x[i] > x[i - 1])) return false;
    }
    auto table = std::make_shared<WERBO_PWL_TABLE>();
    table->x = x;
    table->y = y;
    const auto [slot, added] = m_table_index.try_emplace(name, m_tables.size());
    if (!added) {
        // Swaps the pointer rather than editing the old table, so elements already expanded with
        // it keep their curve.
        m_tables[slot->second].second = table;
        return true;
    }
    m_tables.emplace_back(name, table);
    return true;
}

// Null means that the name is unknown; the expander turns this into an error for a PWL source.
std::shared_ptr<const WERBO_PWL_TABLE> WERBO_WAVSIM_LIBRARY_ENTRY::get_table(const std::string& name) const
{
    const auto it = m_table_index.find(name);
    return it == m_table_index.end() ? nullptr : m_tables[it->second].second;
}

// Defined where the sub-circuit class is complete, which destroying the owning pointers requires.
WERBO_WAVSIM_LIBRARY::WERBO_WAVSIM_LIBRARY() = default;
WERBO_WAVSIM_LIBRARY::~WERBO_WAVSIM_LIBRARY() = default;

WERBO_WAVSIM_SUB_CIRCUIT* WERBO_WAVSIM_LIBRARY::create_sub_circuit(const std::string& name)
{
    if (name.empty() || m_sub_circuit_index.count(name) != 0) return nullptr;
    // Each object has its own allocation, so the raw pointers in the map and those held by callers
    // survive when the vector grows.
    m_sub_circuits.push_back(std::make_unique<WERBO_WAVSIM_SUB_CIRCUIT>(this, name));
    m_sub_circuit_index[name] = m_sub_circuits.back().get();
    return m_sub_circuits.back().get();
}

WERBO_WAVSIM_SUB_CIRCUIT* WERBO_WAVSIM_LIBRARY::get_sub_circuit(const std::string& name) const
{
    const auto it = m_sub_circuit_index.find(name);
    return it == m_sub_circuit_index.end() ? nullptr : it->second;
}

bool WERBO_WAVSIM_LIBRARY::remove_sub_circuit(const std::string& name)
{
    const auto it = m_sub_circuit_index.find(name);
    if (it == m_sub_circuit_index.end()) return false;
    // Copied out first, because erasing the map item invalidates the iterator. Erasing from the
    // vector then destroys the sub-circuit, and pointers to it or to its devices must no longer be
    // used.
    WERBO_WAVSIM_SUB_CIRCUIT* victim = it->second;
    m_sub_circuit_index.erase(it);
    for (auto i = m_sub_circuits.begin(); i != m_sub_circuits.end(); ++i) {
        if (i->get() == victim) {
            m_sub_circuits.erase(i);
            break;
        }
    }
    return true;
}

// Indices follow the order of creation and move down by one after a removed sub-circuit, so they
// should not be kept across a removal.
WERBO_WAVSIM_SUB_CIRCUIT* WERBO_WAVSIM_LIBRARY::get_sub_circuit_by_index(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_sub_circuits.size()) return nullptr;
    return m_sub_circuits[static_cast<size_t>(index)].get();
}

// The sub-circuit name is stored without checking that it exists; a mismatch is reported when an
// instance is expanded with the entry.
WERBO_WAVSIM_LIBRARY_ENTRY* WERBO_WAVSIM_LIBRARY::create_entry(const std::string& name,
                                                             const std::string& sub_circuit_name)
{
    if (name.empty() || m_entry_index.count(name) != 0) return nullptr;
    m_entries.push_back(std::make_unique<WERBO_WAVSIM_LIBRARY_ENTRY>(name, sub_circuit_name));
    m_entry_index[name] = m_entries.back().get();
    return m_entries.back().get();
}

WERBO_WAVSIM_LIBRARY_ENTRY* WERBO_WAVSIM_LIBRARY::get_entry(const std::string& name) const
{
    const auto it = m_entry_index.find(name);
    return it == m_entry_index.end() ? nullptr : it->second;
}

bool WERBO_WAVSIM_LIBRARY::remove_entry(const std::string& name)
{
    const auto it = m_entry_index.find(name);
    if (it == m_entry_index.end()) return false;
    // Same order as for sub-circuits: take the pointer, drop the name, then destroy the object.
    WERBO_WAVSIM_LIBRARY_ENTRY* victim = it->second;
    m_entry_index.erase(it);
    for (auto i = m_entries.begin(); i != m_entries.end(); ++i) {
        if (i->get() == victim) {
            m_entries.erase(i);
            break;
        }
    }
    return true;
}

WERBO_WAVSIM_LIBRARY_ENTRY* WERBO_WAVSIM_LIBRARY::get_entry_by_index(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return nullptr;
    return m_entries[static_cast<size_t>(index)].get();
}

WERBO_WAVSIM_LIBRARY* werbo_create_wavsim_library()
{
    return new WERBO_WAVSIM_LIBRARY();
}

// Also destroys the sub-circuits and entries that the library owns. A null pointer does nothing.
void werbo_wavsim_delete_library(WERBO_WAVSIM_LIBRARY* library)
{
    delete library;
}

WERBO_WAVSIM_SUB_CIRCUIT* werbo_wavsim_get_sub_circuit(const WERBO_WAVSIM_LIBRARY* library, const std::string& name)
{
    return library ? library->get_sub_circuit(name) : nullptr;
}

WERBO_WAVSIM_LIBRARY_ENTRY* werbo_wavsim_get_library_entry(const WERBO_WAVSIM_LIBRARY* library,
                                                           const std::string& name)
{
    return library ? library->get_entry(name) : nullptr;
}

WERBO_WAVSIM_SUB_CIRCUIT* werbo_wavsim_create_sub_circuit(WERBO_WAVSIM_LIBRARY* library, const std::string& name)
{
    return library ? library->create_sub_circuit(name) : nullptr;
}

namespace {

// True when a PWL source directly inside sub reads the named table. Sources in nested instances
// are not searched.
bool uses_table(const WERBO_WAVSIM_SUB_CIRCUIT& sub, const std::string& table)
{
    for (int i = 0; i < sub.get_number_of_devices(); ++i) {
        const WERBO_WAVSIM_DEVICE* d = sub.get_device_by_index(i);
        const bool source = d->get_device_type() == WERBO_DEVICE_VOLTAGE_SOURCE ||
                            d->get_device_type() == WERBO_DEVICE_CURRENT_SOURCE;
        if (source && d->get_wave_shape() == WERBO_WAVE_PWL && d->get_table_name() == table) return true;
    }
    return false;
}

}  // namespace

// Builds a new library that holds one entry with one table, while the sub-circuit stays in
// device_library. The caller owns the result and frees it with werbo_wavsim_delete_library. Null
// is returned for a null argument, an unknown sub-circuit, a table name that none of its own PWL
// sources uses, an empty entry name or data that set_table refuses.
WERBO_WAVSIM_LIBRARY* werbo_wavsim_create_pwl_lib_entry(const std::vector<double>* times,
                                                        const std::vector<double>* values,
                                                        const WERBO_WAVSIM_LIBRARY* device_library,
                                                        const std::string& entry_name,
                                                        const std::string& sub_circuit_name,
                                                        const std::string& data_name)
{
    if (times == nullptr || values == nullptr || device_library == nullptr) return nullptr;
    const WERBO_WAVSIM_SUB_CIRCUIT* sub = device_library->get_sub_circuit(sub_circuit_name);
    if (sub == nullptr || !uses_table(*sub, data_name)) return nullptr;
    // Held by a unique_ptr so that the early return below frees the half-built library; release
    // hands it over on success.
    auto library = std::make_unique<WERBO_WAVSIM_LIBRARY>();
    WERBO_WAVSIM_LIBRARY_ENTRY* entry = library->create_entry(entry_name, sub_circuit_name);
    if (entry == nullptr || !entry->set_table(data_name, *times, *values)) return nullptr;
    return library.release();
}
