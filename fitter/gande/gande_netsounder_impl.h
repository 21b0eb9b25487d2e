#pragma once
// The work behind GANDE_NETSOUNDER: what kind of compile this is for signal
// probing, the information a full fit saves for later probing compiles (the
// pins that stay free as probe sinks), the tappable marks a fit leaves on the
// hierarchy names of output terminals, and the probe-source checks.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_msgr.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CMP_FACADE;
class DEV_PAD;
class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_INCREMENTAL_UTILITY;
class GANDE_NETSOUNDER_ASSIGNMENT;
class MSG_POST;
class ZAL_CHIP;
class ZAL_NAMESPACE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class KRB_RE_NODE;
class ZAL_INSTANCE_NAME;

// Where a signal-probe assignment stands; 1 and 33 name valid sources.
enum NSD_ASSIGN_STATUS : int {
    NSD_ASSIGN_STATUS_NOT_INITIALIZED = 0,
    NSD_ASSIGN_STATUS_INITIALIZED = 1,
    NSD_ASSIGN_STATUS_UNSUPPORTED_PORT = 8,
    NSD_ASSIGN_STATUS_INPUT_PAD = 10,
    NSD_ASSIGN_STATUS_NEG_DIFF_OUTPUT_PAD = 11,
    NSD_ASSIGN_STATUS_DQS = 12,
    NSD_ASSIGN_STATUS_DDIO_OUTPUT_PAD = 13,
    NSD_ASSIGN_STATUS_HSSI = 14,
    NSD_ASSIGN_STATUS_NO_DATA_IN = 15,
    NSD_ASSIGN_STATUS_FEEDS_PLL = 16,
    NSD_ASSIGN_STATUS_FED_BY_PLL = 17,
    NSD_ASSIGN_STATUS_DDIO_COMB_OUT = 18,
    NSD_ASSIGN_STATUS_NETSOUNDER_ATOM = 21,
    NSD_ASSIGN_STATUS_SWITCHED_TO_COMB_OUT = 33,
    NSD_ASSIGN_STATUS_UNKNOWN_ERROR = 48,
};

GANDE_EXPORT const char* convert_status_to_report_string(int status);

class GANDE_EXPORT GANDE_NETSOUNDER_IMPL {
public:
    // The mark, bit 31 of a hierarchy name's flag word.
    static constexpr unsigned VUX_TAPPABLE = 0x80000000u;
    static constexpr int NUM_ELEMENT_KINDS = 3489;

    // Reads the switches, finds whether the family supports probing and,
    // when it does, readies the chip entry's probe information for a full
    // fit or binds it for a probing compile (message 171067).
    explicit GANDE_NETSOUNDER_IMPL(GANDE_ENV* env);
    // Works on NETLIST and CHIP directly (no compile around them): only the
    // tappable marks and the probe-source checks.
    GANDE_NETSOUNDER_IMPL(KRB_ATOM_NETLIST* netlist, KRB_CHIP_DB_ENTRY* chip);
    // Leaves the chip entry's probe information in place: a later probing
    // compile reads what this fit saved.
    virtual ~GANDE_NETSOUNDER_IMPL();
    GANDE_NETSOUNDER_IMPL(const GANDE_NETSOUNDER_IMPL&) = delete;
    GANDE_NETSOUNDER_IMPL& operator=(const GANDE_NETSOUNDER_IMPL&) = delete;

    // ---- the kind of compile ---------------------------------------------
    bool is_device_family_supported() const { return m_is_device_family_supported; }
    bool is_netsounder_compile() const { return m_netsounder_compilation; }
    bool is_netsounder_as_part_of_normal() const { return m_netsounder_as_part_of_normal; }
    bool is_smart_compile() const { return m_smart_compile; }
    bool is_netsounder_overuse_allowed() const { return m_netsounder_overuse_allowed; }
    bool is_wavetrap_in_operation() const { return m_wavetrap_in_operation; }
    bool is_post_syn_netlist_used() const { return m_post_syn_netlist_used; }
    bool is_save_to_database() const { return m_save_to_database; }
    bool is_debug_msg() const { return m_debug_msg; }
    bool is_verbose_debug_msg() const { return m_verbose_debug_msg; }
    bool is_info_saving() const { return m_info_saving; }
    void turn_netsounder_info_saving_off() { m_info_saving = false; }
    const std::string& get_baf_file_name() const { return m_baf_file_name; }
    std::vector<GANDE_NETSOUNDER_ASSIGNMENT*>* get_netsounder_assignments() { return &m_netsounder_assignments; }

    // After a full fit: the usable probe-sink pins, the flow status and the
    // part go into the chip entry's probe information.
    bool save_netsounder_required_info();
    // False for the I/O standards an incremental debug pin cannot use.
    static bool io_standard_ok_for_incremental_debug_pin(int io_standard);

    // ---- pin lists ---------------------------------------------------------
    // Builds the sorted list of usable probe-sink pins ("Pin_" + pad pin
    // name): from the saved list when a probing compile may re-use it, else
    // from the device's pads; after a fit the pins the design uses are
    // removed, except dangling outputs that probing may take over.
    void build_unused_pin_list(bool post_fitting);
    const std::vector<std::string>& get_unused_pins() const { return m_unused_pins; }
    // Kept in ascending order by the callers that fill it.
    std::vector<std::string>* get_io_manager_refused_pin_list() { return &m_io_manager_refused_pins; }
    // An existing key keeps its value.
    void add_to_unconnected_design_pins_list(std::string first, std::string second);
    const std::map<std::string, std::string>& get_unconnected_design_pins() const { return m_unconnected_design_pins; }
    std::vector<std::string>* get_user_reserved_netsounder_pins() { return &m_user_reserved_netsounder_pins; }
    bool find_io_manager_refused_pin(const std::string& name) const;
    bool find_unused_pin(const std::string& name) const;
    bool find_user_reserved_netsounder_pin(const std::string& name) const;
    bool find_output_to_bidir(const std::string& name) const;
    // With "netsounder_dump_available_pin_list": the list, one pin a line,
    // in "available_pin_list.txt" (never through a symbolic link).
    void dump_unused_pin_list() const;
    bool load_netsounder_required_info();

    void update_oterm_zal_instance_tappable_flags();
    // Whether the signal on NODE can still reach general (vertical or
    // horizontal) routing from there.
    bool is_incremental_route_possible(const KRB_RE_NODE* node);

    static bool is_tappable(const ZAL_INSTANCE_NAME* name);

    // Whether a pin's terminal can be a probe source; an output pin's
    // combinational output turns the pin bidirectional (its pad becomes a
    // source, status 33).
    NSD_ASSIGN_STATUS check_tappable_flag_for_pins(KRB_ATOM_NODE* pin, KRB_ATOM_OTERM* oterm);
    static bool is_atom_oterm_probeable(const KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm);
    // True when the atom's own make says the oterm must not be probed
    // (transceiver I/Os, some RAM and PLL outputs, what the atom library
    // marks never tappable), or when the oterm drives nothing and the atom
    // is neither a pin nor a logic cell.
    bool catch_tappable_mistakes_in_wysiwyg(KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm) const;
    static bool element_supported_as_netsounder_sink(int element_kind);

protected:
    // Device look-ups: the element kind of a routing element (-1 when the
    // device does not know it) and the class of an element kind (0 when it
    // has none).
    virtual int get_element_kind(std::uint32_t route_graph_id) const;
    virtual int get_element_class(int element_kind) const;
    // The pad a pin atom is placed at; null when it has none.
    virtual const DEV_PAD* get_pin_pad(KRB_ATOM_NODE* pin) const;
    // The environment's internal family code; invalid without one.
    virtual int get_internal_family_code() const;

private:
    void cfg_settings_on_ini_variables();
    void set_is_device_family_supported();
    void initialization();
    void save_usable_pin_list();
    void remove_used_pins();
    void post_gande_message(MSG_POST* msg);
    // "GANDE_NETSOUNDER: " + the text, when debug (verbose) output is on.
    void nsd_msg_vdebug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void nsd_verbose_msg_vdebug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    GANDE_INCREMENTAL_UTILITY* incremental_utility() const;

    KRB_ATOM_NETLIST* netlist() const;
    KRB_CHIP_DB_ENTRY* chip() const;
    void clear_all_atom_oterm_tappable_flags();
    void update_oterm_zal_instance_tappable_flags_from_re_netlist();
    void update_oterm_zal_instance_tappable_flags_from_re_network();
    int cached_class(int element_kind);
    void write_echo_file(std::vector<KRB_ATOM_OTERM*> print_list, int print_count, bool ff_only,
                         const std::string& clock_name) const;
    // Whether the atom sits in a pipelining-register block location.
    virtual bool is_in_pipeline_block(const KRB_ATOM_NODE* atom) const;
    // The clock that drives the most global inputs, with its name; null
    // when no clock drives any.
    const KRB_ATOM_OTERM* select_clock_oterm(std::string* name) const;

    GANDE_ENV* m_env = nullptr;
    GANDE_INCREMENTAL_UTILITY* m_incremental_utility = nullptr;
    CMP_FACADE* m_cmp = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    ZAL_CHIP* m_zal_chip = nullptr;
    ZAL_NAMESPACE* m_cmp_action_pt = nullptr;
    std::vector<std::string> m_io_manager_refused_pins;
    std::map<std::string, std::string> m_unconnected_design_pins;
    std::vector<std::string> m_unused_pins;
    std::vector<std::string> m_user_reserved_netsounder_pins;
    std::vector<GANDE_NETSOUNDER_ASSIGNMENT*> m_netsounder_assignments;
    bool m_netsounder_compilation = false;
    bool m_netsounder_as_part_of_normal = false;
    bool m_smart_compile = false;
    bool m_netsounder_overuse_allowed = false;
    bool m_save_to_database = false;
    bool m_force_use_baf = false;
    bool m_dump_location_constraints = false;
    std::string m_baf_file_name;
    bool m_verbose_debug_msg = false;
    bool m_debug_msg = false;
    bool m_use_csf_back_annotate = false;
    bool m_use_back_annotation_file = false;
    bool m_is_device_family_supported = false;
    bool m_wavetrap_in_operation = false;
    bool m_incremental_compilation = false;
    bool m_netsounder_compile_requested = false;
    GANDE_MSGR m_msgr{nullptr};
    int m_seed = 0;
    bool m_info_saving = true;
    bool m_post_syn_netlist_used = false;
    bool m_check_final_re_connections = false;
    // The chip entry's list of output pins turned bidirectional for probing.
    std::list<std::string>* m_output_to_bidir_names = nullptr;
    std::vector<int> m_class_cache;
};
