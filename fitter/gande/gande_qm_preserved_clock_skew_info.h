#pragma once
// The clock settings the previous fit chose, kept across a quickmend
// recompile: registers' time borrowing and clock pulse width, RAM and DSP
// blocks' clock delay chains. Taken from the netlist when the previous
// compile's gids are loaded, revised for LABs that changed, written back
// after placement.
#include "fitter/gande/gande_export.h"

#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"

#include <cstdint>
#include <memory>

class J4H4_TIMING_UTIL;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

// What the caller of the re-application tells about a register's clocking.
// Two registers with equal answers (atoms compared by identity) share a
// clocking signature; what the answers mean is the implementer's.
class GANDE_EXPORT GANDE_QM_TBORROW_HELPER {
public:
    GANDE_QM_TBORROW_HELPER() = default;
    GANDE_QM_TBORROW_HELPER(const GANDE_QM_TBORROW_HELPER&) = default;
    GANDE_QM_TBORROW_HELPER& operator=(const GANDE_QM_TBORROW_HELPER&) = default;

    virtual const KRB_ATOM_NODE* get_clock_atom(const KRB_ATOM_NODE* atom, bool& flag) = 0;
    virtual const KRB_ATOM_NODE* get_clock_enable_atom(const KRB_ATOM_NODE* atom) = 0;
    virtual int get_register_clock_index(const KRB_ATOM_NODE* atom, J4H4_TIMING_UTIL* util) = 0;

protected:
    // Not deleted through this interface.
    ~GANDE_QM_TBORROW_HELPER() = default;
};

// The saved settings of one atom; -1 (0x80000001 for tborrow) where its kind
// has no such setting.
struct GANDE_QM_CLK_SKEW_SETTINGS {
    std::int32_t lead = -1;
    std::int32_t tborrow = -1;
    std::int32_t pulse_width = -1;
    std::int32_t ram_clk_delay_chain[2] = {-1, -1};
    std::int32_t mac_clk_delay_chain[3] = {-1, -1, -1};
};

class GANDE_EXPORT GANDE_QM_PRESERVED_CLOCK_SKEW_INFO {
public:
    // Records the settings of every register of mode 392, RAM and DSP block
    // of the netlist.
    explicit GANDE_QM_PRESERVED_CLOCK_SKEW_INFO(KRB_ATOM_NETLIST* netlist);
    ~GANDE_QM_PRESERVED_CLOCK_SKEW_INFO();
    GANDE_QM_PRESERVED_CLOCK_SKEW_INFO(const GANDE_QM_PRESERVED_CLOCK_SKEW_INFO&) = delete;
    GANDE_QM_PRESERVED_CLOCK_SKEW_INFO& operator=(const GANDE_QM_PRESERVED_CLOCK_SKEW_INFO&) = delete;

    // Revises the saved pulse widths of changed LABs, then writes the saved
    // settings back atom by atom; true when any atom took them.
    bool apply(KRB_ATOM_NETLIST* netlist, GANDE_QM_TBORROW_HELPER* tborrow);
    // The pulse-width revision of the LABs with a changed register.
    void update_pulse_width_settings_for_changed_labs(KRB_ATOM_NETLIST* netlist, GANDE_QM_TBORROW_HELPER* tborrow);
    // For each placed atom whose gid the map holds: -1 drops its record,
    // another id gives it that atom's saved pulse width (a record made when
    // it has none). True when an existing record's pulse width changed.
    bool copy_pulse_widths_from_representatives(KRB_ATOM_NETLIST* netlist,
                                                const VEK_HASH_LITE<std::uint32_t, std::uint32_t>& representatives);

    bool was_applied_to(const KRB_ATOM_NODE* atom) const;
    bool has_applied_nodes() const { return !m_applied_nodes.empty(); }
    const GANDE_QM_CLK_SKEW_SETTINGS* get_settings(const KRB_ATOM_NODE* atom) const;
    std::uint32_t get_num_records() const { return m_data.size(); }

private:
    bool apply_settings(const KRB_ATOM_NODE* atom);
    static bool is_on_previous_placement(const KRB_ATOM_NODE* atom);
    static bool lab_clock_routing_unchanged(const KRB_ATOM_NODE* atom);

    VEK_HASH_SET_LITE<const KRB_ATOM_NODE*> m_applied_nodes;
    VEK_HASH_LITE<const KRB_ATOM_NODE*, GANDE_QM_CLK_SKEW_SETTINGS> m_data;
    std::unique_ptr<J4H4_TIMING_UTIL> m_j4h4_timing_util;
    bool m_check_before_apply = false;
    bool m_verbose = false;
};
