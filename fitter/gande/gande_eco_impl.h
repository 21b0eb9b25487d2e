#pragma once
// The work behind GANDE_ECO: whether the compile applies engineering changes
// to the previous fit, whether the family supports that, whether place and
// route is skipped, and the check of the netlist's PLLs before the fit.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_msgr.h"

class CMP_FACADE;
class GANDE_ENV;
class GANDE_INCREMENTAL_UTILITY;
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;
class MSG_POST;
class ZAL_NAMESPACE;

class GANDE_EXPORT GANDE_ECO_IMPL {
public:
    // The netlist mark of a change-order compile that skips place and route.
    static constexpr int NETLIST_FLAG_ECO_SKIP_VPR = 8;

    // Reads the switch, finds whether the family supports change-order
    // compiles and, when it does and this is one, posts 171062 and tells the
    // compile whether place and route is skipped.
    explicit GANDE_ECO_IMPL(GANDE_ENV* env);
    GANDE_ECO_IMPL(const GANDE_ECO_IMPL&) = delete;
    GANDE_ECO_IMPL& operator=(const GANDE_ECO_IMPL&) = delete;

    // Requires a running change-order compile; checks every post-fit PLL.
    bool eco_preparation();
    bool eco_skip_vpr() const;
    bool is_debug_msg() const { return m_is_debug_msg; }
    bool is_device_family_supported() const { return m_is_device_family_supported; }
    bool is_eco_compile() const { return m_is_eco_compile; }
    bool is_eco_initial_check_ok() const { return m_is_eco_initial_check_ok; }
    bool is_eco_routing_modification_allowed() const { return m_is_eco_routing_modification_allowed; }
    // After place and route: clears the netlist's skip mark.
    bool post_vpr_eco_checks();
    bool running_eco_is_valid() const { return m_is_eco_compile && m_is_device_family_supported; }
    bool continue_processing_ecos() const { return true; }

    // Reads the two switches of eco_skip_vpr again. For tests only.
    static void reload_switches_for_test();

private:
    void cfg_settings_on_ini_variables();
    void set_is_device_family_supported();
    void initialization();
    bool check_eco_required_info();
    void eco_msg_vdebug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void post_gande_message(MSG_POST* msg);

    GANDE_ENV* m_env = nullptr;
    GANDE_INCREMENTAL_UTILITY* m_incremental_utility = nullptr;
    CMP_FACADE* m_cmp = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    ZAL_NAMESPACE* m_cmp_action_pt = nullptr;
    GANDE_MSGR m_msgr;
    bool m_is_eco_compile = false;
    bool m_is_device_family_supported = false;
    bool m_is_eco_initial_check_ok = false;
    bool m_is_eco_routing_modification_allowed = false;
    bool m_is_debug_msg = false;
};
