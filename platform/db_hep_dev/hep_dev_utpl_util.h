#pragma once
// Register pipelining ("UTPL"): whether the compile's device has pipelining
// registers in its routing fabric, and whether the project lets the retimer
// use them.
class CMP_FACADE;
class DEV_DIE_INFO;
class MOLP_DIE_INFO;
class KRB_ATOM_NETLIST;

class HEP_DEV_UTPL_UTIL {
public:
    // Family trait that marks devices with pipelining registers.
    static constexpr int UTPL_FAMILY_TRAIT = 202;
    // Project setting that turns the retimer off (Boolean, on when absent).
    static constexpr int ULTRA_RETIMER_VARIABLE = 1123;

    // True when the compile's internal family has pipelining registers (or
    // the device of its part carries trait 202, as KVS10P does); with
    // `check_retimer_setting` the project must also leave the retimer on.
    // A null facade has none.
    static bool is_utpl_device(const CMP_FACADE* cmp, bool check_retimer_setting);
    // A pipelining device whose project does not turn the retimer off.
    static bool is_ultra_retimer_enabled(const CMP_FACADE* cmp);
    // Whether timing optimisation takes the retimer into account (switch
    // "ultra_aware_optimize_timing", on by default).
    static bool is_ultra_aware_optimize_timing_enabled();
    // Element-description Boolean that marks a pipelining-register block
    // (LAB) element.
    static constexpr int UTPL_LAB_ELEMENT_BOOL = 202;
    // True when GID is a location of a pipelining-register block of DIE
    // (false for a null die or a gid without element description).
    static bool is_utpl_lab_gid(const DEV_DIE_INFO* die, unsigned int gid);
    // Whether the retimer runs in its debugging flow (switch
    // "ultra_retimer_debugging_flow", off by default).
    static bool is_ultra_retimer_debugging_flow_enabled();
    // Whether the retimer only emulates the Leapahead analysis (switch
    // "nub_enable_leapahead_emulate", off by default).
    static bool is_ultra_retimer_leapahead_emulate_enabled();
    // The retimer's state: ULTRA_RETIMER_DISABLED when timing optimisation
    // leaves the retimer out (is_ultra_aware_optimize_timing_enabled false),
    // else ULTRA_RETIMER_ENABLED.
    enum ULTRA_RETIMER_STATE : int { ULTRA_RETIMER_ENABLED = 0, ULTRA_RETIMER_DISABLED = 1 };
    static int get_ultra_retimer_state();
    // Element-description integer (named UTPL_LAB_TYPE in device files)
    // that gives a block element's register-pipelining LAB type.
    static constexpr int UTPL_LAB_TYPE_ELEMENT_INT = 12;
    // The register-pipelining LAB type (1-3) of the location GID: integer
    // UTPL_LAB_TYPE of its element description, else of the description of
    // its top-level block; 0 when neither has one (or for a null die).
    static int get_utpl_lab_type(const DEV_DIE_INFO* die, unsigned int gid);
    // Whether a location GID is a pipelining register site of the routing
    // fabric: a routing element of DIE of kind LAB_RE (282), the only
    // routing elements that hold registers. False for a null die.
    static bool is_utpl_gid(const MOLP_DIE_INFO* die, unsigned int gid);
    // Element-description integer (named UTPL_CLOCK_ROUTE in device files)
    // that gives the routing-graph node by which a block's clock enters it.
    static constexpr int UTPL_CLOCK_ROUTE_ELEMENT_INT = 13;
    // The global id of the routing element by which the clock reaches the
    // block at the location GID, when that element is of kind
    // `element_kind`; 0xFFFFFFFF when the element description names none,
    // the routing graph is not loaded or the kind differs.
    static unsigned int get_utpl_clock_route_gid(const DEV_DIE_INFO* die, unsigned int gid, int element_kind);

    // Depopulation of retimable registers before placement: a pipelining
    // device (retimer setting not asked) whose switch
    // "utpl_depopulation" (on by default) is on. A null facade has none.
    static bool is_utpl_depopulation_enabled(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST* netlist);
    // Per-instance depopulation: on a pipelining device, a register of the
    // netlist carries instance assignment 1121 with value 2 or 400, or
    // 1119 with value 399.
    static bool is_utpl_depopulation_enabled_by_instance(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST* netlist);
    // Register retiming restriction reporting for partial reconfiguration:
    // a pipelining device whose switch "utpl_rfpar" (off by default) is on.
    static bool is_rfpar_enabled(const CMP_FACADE* cmp, const KRB_ATOM_NETLIST* netlist);
    // Early retiming before placement: the retimer is enabled and the
    // switch "utpl_early_retiming" (on by default) is on.
    static bool is_early_retiming_enabled(const CMP_FACADE* cmp);
};
