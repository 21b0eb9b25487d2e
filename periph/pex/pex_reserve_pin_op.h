#pragma once
// The reserve-pin operation of the generation-6 I/O module: before I/O
// placement it turns the project's RESERVE_PIN assignments and the pins the
// device's configuration needs (configuration, CRC-error, reconfiguration,
// secure-device-manager and SPI-timing pins) into reserved I/O atoms with
// their direction, name, I/O standard and location constraint, and marks
// the design's JTAG pads as reserved.
//
// The operation lives as long as its module: initialise once, work once,
// then re-apply the recorded pin locations on later assignment readings.
// User messages go to the operation's messenger and are posted at the end
// of work().
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_location.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DEV_BASIC_INFO;
class DEV_DIE_INFO;
class DEV_PAD;
class DEV_PAD_INFO;
class DEV_PKG_INFO;
class HEP_ATOM_IO;
class HEP_MSGR;
class KRB_ATOM_HIERARCHY;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class MARKU_ENV;
class MSG_E;
class NARV_TRANSLATOR;
class PEX_IO_STANDARD_UTIL;
class ZAL_ASSIGNMENT;
class ZAL_INSTANCE_NAME;
class ZAL_NAMESPACE;
class ZAL_OPTION;

// Where a reserved pin goes: the atom, the pad it stands for and the
// placement coordinates of the pad's I/O location.
struct PEX_PIN_LOCATION {
    KRB_ATOM_NODE* atom = nullptr;
    std::uint32_t pad_number = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t sub_location = 0;
    // The element the location names (an I/O block or a pad): the die
    // numbers the sub-locations of a tile's blocks per level, so X, Y and
    // the sub-location designate a block only together with it.
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
};

// A device location as the location translator gives it: its element and
// its first (and, for a region, second) corner.
struct PEX_TRANSLATED_LOCATION {
    int kind = 0;
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    DEV_LOCATION first;
    DEV_LOCATION second;
};

class PEX_EXPORT PEX_RESERVE_PIN_OP {
public:
    // Values of a RESERVE_PIN assignment.
    enum RESERVE_CODE : int {
        RESERVE_INPUT_TRI_STATED = 12,
        RESERVE_OUTPUT_GROUND = 13,
        RESERVE_OUTPUT_VCC = 14,
        RESERVE_OUTPUT_UNSPECIFIED = 15,
        RESERVE_AS_VREF = 16,
        RESERVE_NETSOUNDER_OUTPUT = 17,
        RESERVE_BIDIR = 18,
    };
    // I/O cell modes of the atoms made here.
    enum CELL_MODE : int { CELL_INPUT = 0, CELL_OUTPUT = 1, CELL_BIDIR = 2, CELL_OPEN_DRAIN = 3, CELL_BIDIR_OTHER = 4 };
    // Reserved kinds of I/O atoms.
    enum RESERVED_KIND : int { RESERVED_USER = 1, RESERVED_PROGRAMMING = 2, RESERVED_JTAG = 4 };
    // Assignment variables read by the user-pin step.
    static constexpr int VARIABLE_RESERVE_PIN = 1021;
    static constexpr int VARIABLE_IO_STANDARD = 839;
    // No I/O standard chosen.
    static constexpr int IO_STANDARD_NONE = 123;

    using FUNCTION_PREDICATE = bool (*)(DEV_FAMILY_ENUM family, const std::string& token);

    explicit PEX_RESERVE_PIN_OP(MARKU_ENV* env);
    ~PEX_RESERVE_PIN_OP();
    PEX_RESERVE_PIN_OP(const PEX_RESERVE_PIN_OP&) = delete;
    PEX_RESERVE_PIN_OP& operator=(const PEX_RESERVE_PIN_OP&) = delete;

    void initialize();
    bool work();

    // ---- user pins ---------------------------------------------------------------
    void collect_used_names();
    bool reserve_user_pins();
    bool reserve_user_pin(const NARV_TRANSLATOR* translator, DEV_DIE_INFO* die_info, const DEV_BASIC_INFO* basic_info,
                          const DEV_PAD_INFO* pad_info, bool netsounder_supported, ZAL_ASSIGNMENT* assignment,
                          const ZAL_OPTION* option, HEP_ATOM_IO* hep_io, std::vector<PEX_PIN_LOCATION>& locations,
                          int& created_count);

    // ---- shared helpers -------------------------------------------------------------
    bool identify_special_pins();
    ZAL_INSTANCE_NAME* create_top_level_name(const std::string& text, ZAL_NAMESPACE* name_space);
    KRB_ATOM_NODE* create_io_atom(ZAL_INSTANCE_NAME* inst_name, const std::string& pin_name, int cell_mode,
                                  HEP_ATOM_IO* hep_io, int reserved_kind, bool drive_vcc, bool open_drain_gnd);
    void create_input_buffer(KRB_ATOM_NODE* pad, HEP_ATOM_IO* hep_io);
    void create_output_buffer(KRB_ATOM_NODE* pad, HEP_ATOM_IO* hep_io);
    ZAL_INSTANCE_NAME* add_buffer_atom(KRB_ATOM_NODE* pad, KRB_ATOM_NODE* buffer, const std::string& suffix);
    void create_output_terminal(KRB_ATOM_NODE* atom, ZAL_INSTANCE_NAME* name, int port_type);
    KRB_ATOM_ITERM* create_input_terminal(KRB_ATOM_NODE* atom, int port_type);
    void make_pin_location(KRB_ATOM_NODE* atom, const std::string& location_text,
                           const PEX_TRANSLATED_LOCATION& location, PEX_PIN_LOCATION& record,
                           std::uint32_t pad_number);
    void set_io_standard_from_pad(KRB_ATOM_NODE* atom, const DEV_PAD* pad);
    void set_default_io_standard(KRB_ATOM_NODE* atom, const KRB_CHIP_DB_ENTRY* chip);
    bool apply_pin_locations(const std::vector<PEX_PIN_LOCATION>& locations);
    // The name the fitter's flow knows the same step by.
    bool apply_reserved_locations(const std::vector<PEX_PIN_LOCATION>& locations)
    {
        return apply_pin_locations(locations);
    }
    KRB_ATOM_NODE* find_reserved_pin(const ZAL_INSTANCE_NAME* inst_name, int cell_mode, const HEP_ATOM_IO* hep_io,
                                     int reserved_kind) const;
    bool device_has_pad_feature(int feature) const;
    bool device_has_pad_with_both_features() const;

    // ---- programming pins (families other than the SDM ones) ----------------------
    bool reserve_programming_pins();
    static std::string make_programming_pin_name(DEV_FAMILY_ENUM family, std::string function_text,
                                                 FUNCTION_PREDICATE predicate);
    static bool is_pr_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_cvp_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_data_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_dev_clrn_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_dev_oe_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_clkusr_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_init_done_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_crc_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_sce_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_dclk_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_nceo_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    bool design_needs_clkusr_for_calibration();
    bool report_user_pin_at_clkusr();
    const DEV_PAD* get_constrained_pad(const KRB_ATOM_NODE* atom) const;

    // ---- CRC-error and reconfiguration pins --------------------------------------------
    bool check_crc_block(HEP_MSGR* msgr, bool* create_crcerr_reserved_pin, bool* is_crcerr_opendrain);
    bool check_pr_pins(HEP_MSGR* msgr, bool* create_pr_reserved_pins);
    static KRB_ATOM_NODE* find_pr_block(const KRB_ATOM_NETLIST* netlist);
    bool check_pr_block_status_ports(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block);
    static bool pr_block_control_inputs_tied_to_gnd(const KRB_ATOM_NODE* pr_block);
    bool check_pr_block_corectl(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block, bool* corectl_to_logic_allowed,
                                bool* corectl_tied_to_vcc);
    static int get_pr_data_width(const KRB_ATOM_NODE* pr_block);
    bool count_pr_output_pin(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block, int& counter, int output_port);
    void count_pr_input_pin(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block, int& counter, int input_port,
                            int literal_index, bool unconnected_allowed);

    // ---- programming pins of secure-device-manager devices ----------------------------
    bool reserve_sdm_programming_pins();
    static int get_sdm_io_index(const DEV_PAD* pad, DEV_FAMILY_ENUM family);
    // The Netsounder-sink mark of a pin the operation made for Netsounder
    // (a flag bit of the atom's own flag word).
    static void set_is_netsounder_sink(KRB_ATOM_NODE* atom, bool sink);
    static bool is_netsounder_sink(const KRB_ATOM_NODE* atom);
    static bool is_osc_clk_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_as_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_avst_x8_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_msel_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_avst_function_name(DEV_FAMILY_ENUM family, const std::string& token);
    static bool is_sdm_io_function_name(DEV_FAMILY_ENUM family, const std::string& token);

    // ---- what the operation keeps --------------------------------------------------------
    HEP_MSGR& messenger() { return *m_msgr; }
    const std::vector<PEX_PIN_LOCATION>& get_user_pin_locations() const { return m_user_pin_locations; }
    const std::vector<PEX_PIN_LOCATION>& get_programming_pin_locations() const
    {
        return m_programming_pin_locations;
    }
    bool is_initialized() const { return m_is_initialized; }
    // Whether an atom of the design, or a pin's output, bears the name, or
    // the operation gave it to a new atom.
    bool is_name_in_use(const ZAL_INSTANCE_NAME* name) const;
    const std::list<KRB_ATOM_NODE*>& get_pin_list() const { return m_pins; }

    // Forgets the values read once per process (CLKUSR switches, banners).
    // For tests only.
    static void reset_for_test();

private:
    struct PROGRAMMING_PASS;
    struct SDM_PASS;
    // The SPI-timing pins of the active-serial block; false when the pass
    // must stop at once.
    bool reserve_spi_timing_pins(PROGRAMMING_PASS& pass, KRB_ATOM_NODE* asmi_block);
    // One programming pin on the pad; false when a name conflict ended the
    // scan.
    bool reserve_programming_pin(PROGRAMMING_PASS& pass, unsigned pad_index, const DEV_PAD* pad, int cell_mode,
                                 bool drive_vcc, bool crc_marker, bool weak_pull_up, FUNCTION_PREDICATE predicate);
    bool reserve_sdm_pin(SDM_PASS& pass, unsigned pad_index, const DEV_PAD* pad);
    // The message that a reserved pin sits at its pad's package pin, posted
    // through the pass's messenger.
    // The die's name of the pad's location.
    static std::string pad_location_name(DEV_DIE_INFO* die_info, const DEV_PAD* pad, const char* source);
    // The pin's name at the top of the netlist's namespace.
    ZAL_INSTANCE_NAME* top_level_pin_name(KRB_ATOM_NETLIST* netlist, const std::string& pin_name, const char* source);
    static void post_reserved_pin_location(const DEV_PKG_INFO* pkg_info, HEP_MSGR& msgr, KRB_ATOM_NODE* atom,
                                           const DEV_PAD* pad, const std::string& pin_name, const char* source);
    bool scan_programming_pads(PROGRAMMING_PASS& pass);
    // The atom that bears the name (its own or an output's), first in the
    // hierarchical walk; null when none does.
    KRB_ATOM_NODE* find_name_bearer(const ZAL_INSTANCE_NAME* name);
    void note_bearer(const ZAL_INSTANCE_NAME* name, KRB_ATOM_NODE* atom);
    // The interned path id of the name (0 when no atom or terminal has ever
    // borne its path).
    static std::uint32_t name_id(const ZAL_INSTANCE_NAME* name);
    int expected_programming_pin_count(PROGRAMMING_PASS& pass);

    MARKU_ENV* m_env;
    std::unique_ptr<HEP_MSGR> m_msgr;
    KRB_ATOM_HIERARCHY* m_hierarchy = nullptr;
    std::list<KRB_ATOM_NODE*> m_pins;
    // Names are keyed by the atom library's interned path ids (KRB_NAME_ID),
    // which atoms and terminals hold without a name object: the walks over
    // the design make no name objects.
    // The pin list by name, each in list order.
    std::unordered_map<std::uint32_t, std::vector<KRB_ATOM_NODE*>> m_pins_by_name;
    // Bearers of names, made at the first clash and kept up to date.
    std::unordered_map<std::uint32_t, KRB_ATOM_NODE*> m_bearers;
    bool m_bearers_built = false;
    // The reconfiguration block the CRC check's walk found, with the netlist
    // and its change count then.
    struct PR_BLOCK_SEEN {
        const KRB_ATOM_NETLIST* netlist = nullptr;
        std::uint64_t changes = 0;
        KRB_ATOM_NODE* block = nullptr;
    } m_pr_block_seen;
    std::unordered_set<std::uint32_t> m_names_in_use;
    std::unique_ptr<PEX_IO_STANDARD_UTIL> m_io_standard_util;
    std::vector<PEX_PIN_LOCATION> m_user_pin_locations;
    std::vector<PEX_PIN_LOCATION> m_programming_pin_locations;
    bool m_is_initialized = false;
    std::unique_ptr<std::int32_t[]> m_netsounder_defaults;
};

// 12628: a configuration pin the user enabled on a device without its pad.
PEX_EXPORT MSG_E* pex_msg_reserve_pin_no_pad_for_function(const std::string& pin);
// 12629: a pad the MSEL or user-request rule chose in an AVST pin group
// that is not reserved.
PEX_EXPORT MSG_E* pex_msg_reserve_pin_in_unreserved_avst_group(const std::string& pin);
