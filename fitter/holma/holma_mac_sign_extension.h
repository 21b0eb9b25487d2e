#pragma once
// DSP sign extension before the fit: the signed data inputs of every DSP
// block are widened to the port's natural width by repeating the top input
// bit; a widened port that feeds a scan chain widens the chain block after
// block; in the 27x27 mode coefficient-select port B becomes a copy of A.
#include "fitter/holma/holma_export.h"
#include "db_krb_atom/krb_port_type.h"
#include "vlg_dev/dev_enums.h"

#include <cstdint>
#include <vector>

class GANDE_ENV;
class GANDE_MSGR;
class HEP_MAC_UNIFIED_UTIL;
class KRB_ATOM_NODE;
class LOF_INTERFACE;
class LUZ_ATOM_MOD_UTILITY;

class HOLMA_EXPORT HOLMA_MAC_SIGN_EXTENSION {
public:
    static constexpr int NUM_MODES = 35;

    explicit HOLMA_MAC_SIGN_EXTENSION(GANDE_ENV* env);
    ~HOLMA_MAC_SIGN_EXTENSION();
    HOLMA_MAC_SIGN_EXTENSION(const HOLMA_MAC_SIGN_EXTENSION&) = delete;
    HOLMA_MAC_SIGN_EXTENSION& operator=(const HOLMA_MAC_SIGN_EXTENSION&) = delete;

    // True when no step failed (also without DSP blocks); the collected
    // coefficient-select errors are posted at the end.
    bool work();

private:
    bool perform_sign_extension(KRB_ATOM_NODE* mac);
    bool sign_extend_port(KRB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, std::uint16_t unused, std::uint16_t top);
    // Walks the chain at most as many blocks as the netlist has atoms: a
    // ring of blocks ends instead of recursing for ever.
    bool widen_scan_chain(KRB_ATOM_NODE* mac, std::uint16_t first, std::uint16_t last);
    bool perform_duplication_coeff_select(KRB_ATOM_NODE* mac);
    const std::vector<DB_INPUT_PORT_TYPE>& get_extension_ports(int mode) const;
    bool is_output_port_connected(const KRB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const;
    bool attribute(const KRB_ATOM_NODE* mac, int attribute) const;
    // Drives input (TO_PORT, TO) from the source of (FROM_PORT, FROM).
    void copy_connection(KRB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE from_port, unsigned from, DB_INPUT_PORT_TYPE to_port,
                         unsigned to);

    bool m_debug;
    int m_num_macs[NUM_MODES] = {};
    int m_num_sign_extended[NUM_MODES] = {};
    GANDE_ENV* m_env;
    GANDE_MSGR* m_msgr;
    LOF_INTERFACE* m_lof_interface;
    LUZ_ATOM_MOD_UTILITY* m_amu;
    HEP_MAC_UNIFIED_UTIL* m_mac_util;
    DEV_FAMILY_ENUM m_family;
    std::vector<DB_INPUT_PORT_TYPE> m_ports_27x27;
    std::vector<DB_INPUT_PORT_TYPE> m_ports_mode34;
    std::vector<DB_INPUT_PORT_TYPE> m_ports_default;
    bool m_extended_this_mac = false;
    int m_chain_steps = 0;
};

// The flow step "MAC Sign Extension": nothing while "vosk_mac_width_adjust_skip"
// (default off) is on.
HOLMA_EXPORT bool holma_run_mac_sign_extension(GANDE_ENV* env);
