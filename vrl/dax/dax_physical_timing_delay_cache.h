#pragma once
// Per-corner I/O timing handed from the corner's atom calculator to the
// timing-netlist builder within one annotation run: the I/O simulation
// delays of each I/O buffer atom and the clock uncertainty of I/O buffer
// output terminals. Setters lock (worker threads); getters do not, they run
// after the parallel work of the pass.
#include "vrl/dax/dax_aiot_delays.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_re_tree_node.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class THR_MUTEX;

class DAX_EXPORT DAX_PHYSICAL_TIMING_DELAY_CACHE {
public:
    DAX_PHYSICAL_TIMING_DELAY_CACHE();
    ~DAX_PHYSICAL_TIMING_DELAY_CACHE();
    DAX_PHYSICAL_TIMING_DELAY_CACHE(const DAX_PHYSICAL_TIMING_DELAY_CACHE&) = delete;
    DAX_PHYSICAL_TIMING_DELAY_CACHE& operator=(const DAX_PHYSICAL_TIMING_DELAY_CACHE&) = delete;

    // Takes ownership of the record (may be null); an earlier record of the
    // atom is deleted.
    void set_delays_by_atom(const KRB_ATOM_NODE* atom, DAX_AIOT_DELAYS* record);
    // Eight ps values; all -2147483647 when the atom has no record.
    std::array<std::int32_t, 8> get_delays_by_atom(const KRB_ATOM_NODE* atom, std::uint32_t port_type) const;
    // Four ps values (max rise, max fall, min rise, min fall).
    void set_uncertainty_by_oterm(const KRB_ATOM_OTERM* oterm, const std::int32_t values[4]);
    // False, with four zeros, when the terminal has none.
    bool get_uncertainty_by_oterm(const KRB_ATOM_OTERM* oterm, std::int32_t values[4]) const;

private:
    std::unordered_map<std::uint32_t, std::unique_ptr<DAX_AIOT_DELAYS>> m_delays;
    DAX_RE_INFO_MAP m_uncertainties;
    THR_MUTEX* m_mutex = nullptr;
};
