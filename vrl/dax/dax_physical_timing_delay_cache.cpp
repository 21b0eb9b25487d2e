/*
 * Keeps delay records per atom and clock uncertainties per output terminal, with one mutex
 * guarding the writes to both. Delay records are owned by a hash map under the atom's id, and a
 * new record replaces the old one. Uncertainties arrive as integer picoseconds, are stored as
 * float seconds and are rounded back when read, with the illegal marker carried across both ways.
 * Readers take no lock, so no setter may still be running when one is called.
 */
#include "vrl/dax/dax_physical_timing_delay_cache.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_thr/thr_mutex.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_debug.h"

#include <cmath>

namespace {

constexpr const char* DAX_PTDC_SOURCE = "vrl/dax/dax_physical_timing_delay_cache";

// The prime bucket count the cache starts with (the first prime above 60).
constexpr std::size_t DAX_PTDC_BUCKETS = 61;

const KRB_ATOM_NODE* dax_ptdc_checked_atom(const KRB_ATOM_OTERM* oterm, const char* null_oterm, const char* null_atom)
{
    // Relies on DAX_INTERNAL_ERROR not returning, since the next line dereferences oterm.
    if (!oterm) DAX_INTERNAL_ERROR(null_oterm, DAX_PTDC_SOURCE);
    const KRB_ATOM_NODE* atom = oterm->get_node();
    if (!atom) DAX_INTERNAL_ERROR(null_atom, DAX_PTDC_SOURCE);
    return atom;
}

float dax_ptdc_to_seconds(std::int32_t ps)
{
    // The marker is swapped for its float counterpart instead of being scaled; an ordinary 250
    // becomes 2.5e-10.
    return ps == DAX_ILLEGAL_INT_DELAY ? DAX_ILLEGAL_DELAY : static_cast<float>(ps) * 1e-12f;
}

std::int32_t dax_ptdc_to_ps(float seconds)
{
    // The exact float comparison works because dax_ptdc_to_seconds() stores the marker unscaled.
    if (seconds == DAX_ILLEGAL_DELAY) return DAX_ILLEGAL_INT_DELAY;
    // Scaling can land just beside a whole number, so half a picosecond is added away from zero
    // before the cast truncates: 34.999996 gives 35, and -7.0 goes through -7.5 to -7.
    const float ps = seconds * 1e12f;
    // Stored values came from whole picoseconds, so they stay in range.
    return static_cast<std::int32_t>(ps >= 0.0f ? ps + 0.5f : ps - 0.5f);
}

} // namespace

DAX_PHYSICAL_TIMING_DELAY_CACHE::DAX_PHYSICAL_TIMING_DELAY_CACHE() : m_mutex(thr_mutex_create())
{
    // Reserving comes first, while the load factor is still the default 1.0, so this asks for 61
    // buckets; with 0.8 already set it would ask for 77.
    m_delays.reserve(DAX_PTDC_BUCKETS);
    m_delays.max_load_factor(0.8f);
}

DAX_PHYSICAL_TIMING_DELAY_CACHE::~DAX_PHYSICAL_TIMING_DELAY_CACHE()
{
    m_delays.clear();
    thr_mutex_destroy(m_mutex);
}

void DAX_PHYSICAL_TIMING_DELAY_CACHE::set_delays_by_atom(const KRB_ATOM_NODE* atom, DAX_AIOT_DELAYS* record)
{
    // Ownership is taken before the atom check, so the record is freed on every return or
    // exception.
    std::unique_ptr<DAX_AIOT_DELAYS> owned(record);
    if (!atom) DAX_INTERNAL_ERROR("atom != NULL", DAX_PTDC_SOURCE);
    // Declared outside the locked block so that the old record is destroyed after the mutex is
    // released, keeping the lock short.
    std::unique_ptr<DAX_AIOT_DELAYS> replaced;
    {
        THR_SCOPED_MUTEX lock(m_mutex);
        std::unique_ptr<DAX_AIOT_DELAYS>& slot = m_delays[static_cast<std::uint32_t>(atom->get_id())];
        replaced = std::move(slot);
        slot = std::move(owned);
    }
}

std::array<std::int32_t, 8> DAX_PHYSICAL_TIMING_DELAY_CACHE::get_delays_by_atom(const KRB_ATOM_NODE* atom,
                                                                                 std::uint32_t port_type) const
{
    std::array<std::int32_t, 8> result;
    result.fill(DAX_ILLEGAL_INT_DELAY);
    if (!atom || m_delays.empty()) return result;
    const auto it = m_delays.find(static_cast<std::uint32_t>(atom->get_id()));
    // A null record stored for the atom reads the same as no record: the illegal fill stays.
    if (it != m_delays.end() && it->second) it->second->get_delays(result.data(), port_type, std::string());
    return result;
}

void DAX_PHYSICAL_TIMING_DELAY_CACHE::set_uncertainty_by_oterm(const KRB_ATOM_OTERM* oterm, const std::int32_t values[4])
{
    const KRB_ATOM_NODE* atom = dax_ptdc_checked_atom(oterm, "Oterm cannot be NULL for set_uncertainty_by_oterm()",
                                                      "Atom cannot be NULL for set_uncertainty_by_oterm()");
    DAX_RE_DELAYS record(dax_ptdc_to_seconds(values[0]), dax_ptdc_to_seconds(values[1]),
                         dax_ptdc_to_seconds(values[2]), dax_ptdc_to_seconds(values[3]));
    record.m_unateness = 0;
    THR_SCOPED_MUTEX lock(m_mutex);
    m_uncertainties.set_re_info(static_cast<std::uint32_t>(atom->get_id()),
                                static_cast<std::uint32_t>(oterm->get_any_usage_as()),
                                static_cast<std::uint16_t>(oterm->get_literal_index()), record);
}

bool DAX_PHYSICAL_TIMING_DELAY_CACHE::get_uncertainty_by_oterm(const KRB_ATOM_OTERM* oterm, std::int32_t values[4]) const
{
    const KRB_ATOM_NODE* atom = dax_ptdc_checked_atom(oterm, "Oterm cannot be NULL for get_uncertainty_by_oterm()",
                                                      "Atom cannot be NULL for get_uncertainty_by_oterm()");
    // Starts at zero so that a terminal without an entry yields zeros, not the illegal marker.
    DAX_RE_DELAYS record(0.0f, 0.0f, 0.0f, 0.0f);
    const bool found = m_uncertainties.get_re_info(static_cast<std::uint32_t>(atom->get_id()),
                                                   static_cast<std::uint32_t>(oterm->get_any_usage_as()),
                                                   static_cast<std::uint16_t>(oterm->get_literal_index()), record);
    values[0] = dax_ptdc_to_ps(record.m_max_rise);
    values[1] = dax_ptdc_to_ps(record.m_max_fall);
    values[2] = dax_ptdc_to_ps(record.m_min_rise);
    values[3] = dax_ptdc_to_ps(record.m_min_fall);
    return found;
}
