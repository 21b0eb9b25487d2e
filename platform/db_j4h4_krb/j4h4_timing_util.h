#pragma once
// Timing helpers of the periphery database for one chip entry. The
// configuration-routing (CRF) forest it builds is the chip entry's CRF
// routing taken afresh: here, a copy of the chip entry's CRF forest (node
// data are routing-element global ids).
#include "db_krb_mgr/krb_chip_db_entry.h"

#include <string>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;

class J4H4_TIMING_UTIL {
public:
    explicit J4H4_TIMING_UTIL(KRB_CHIP_DB_ENTRY* chip_entry) : m_chip_entry(chip_entry) {}
    // A utility for a device family (owned by the caller), over the chip
    // entry when one is given.
    static J4H4_TIMING_UTIL* create_util(int family, KRB_CHIP_DB_ENTRY* chip_entry = nullptr);
    int get_family() const { return m_family; }

    // The LAB clock a register's clock input is routed on ("CLK_0",
    // "NCLK_2", ...), as the routing of the LAB clocks recorded it with
    // set_register_clock_name; empty for a register without one. The pulse
    // width asked about does not change the answer here.
    std::string get_register_clock_name(const KRB_ATOM_NODE* atom, int pulse_width) const;
    // Records the LAB clock of a register (by atom id) for every utility of
    // the process; an empty name forgets it.
    static void set_register_clock_name(int atom_id, const std::string& name);
    static void reset_register_clock_names();

    // Replaces `forest` with the chip entry's CRF routing; an empty forest
    // without a chip entry.
    void build_crf_network(KRB_CHIP_DB_ENTRY::RE_NETWORK& forest) const;
    // The physical input (0-7) of a LUT that the atom's input terminal is
    // routed to: the LUT data input its usage names (port types 12-19 in
    // order, or 3674, 3677, 3680, 3678, 3675, 3673, 3681, 3671 for the
    // alternate input order); -1 when it names none or the terminal is not
    // the atom's.
    int get_lut_input_index(const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm) const;

private:
    KRB_CHIP_DB_ENTRY* m_chip_entry;
    int m_family = -1;
};
