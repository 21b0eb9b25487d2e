#pragma once
// The timing netlist of one block instance as the delay-calculation library
// builds it: a name, the IP type of the block, the timing modules that name
// its ports (internal ones included), one delay-calculation arc per timing
// arc between two ports with a delay record and a detailed timing graph per
// timing corner, and one record per corner that the timing netlist builder
// reads (its min/max spread). It can write itself out for debugging: the
// whole netlist, or a short info file.
//
// Its instances carry configuration attributes that switch arcs on and off;
// a lazy callback may configure instances as the arcs need them.
//
// Built on one thread, then read-only: any number of threads may read it,
// unless it has switched arcs: those are evaluated by the one thread that
// configures the netlist.
#include "kfm_blix/blix.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_ids.h"
#include "vlg_virsk/virsk_port_conditions.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Timing types of a delay-calculation arc.
enum VIRSK_TIMING_TYPE : int {
    VIRSK_TIMING_COMBINATIONAL = 0,
    VIRSK_TIMING_COMBINATIONAL_NET = 1,
    VIRSK_TIMING_CLOCK_TO_OUTPUT = 2,
    VIRSK_TIMING_DATA_TO_OUTPUT = 3,
    VIRSK_TIMING_SETUP_HOLD = 4,
    VIRSK_TIMING_RECOVERY_REMOVAL = 5,
    VIRSK_TIMING_ASYNC_SET = 6,
    VIRSK_TIMING_ASYNC_RESET = 7,
    VIRSK_TIMING_MINIMUM_PERIOD = 8,
    VIRSK_TIMING_MIN_PULSE_WIDTH = 9,
    VIRSK_TIMING_PULSE_WIDTH_HIGH = 10,
    VIRSK_TIMING_PULSE_WIDTH_LOW = 11,
};

// One corner of an arc: min R->R, R->F, F->R, F->F, then the same for max,
// in seconds (-3e38 for an absent transition), and how the delays were
// composed.
struct VIRSK_ARC_CORNER {
    static constexpr float ILLEGAL = -3.0e38f;
    float m_delays[8] = {ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL, ILLEGAL};
    KEVO_DETAILED_TIMING_GRAPH m_detailed;
};

// One setting an arc needs: the symbolic attribute of an instance holding a
// value ("BCM" symbols).
struct VIRSK_ATTRIBUTE_CONDITION {
    BLIX m_attribute;
    VIRSK_INSTANCE_ID m_instance = VIRSK_ILLEGAL_INSTANCE_ID;
    BLIX m_value;
};
// A mode: settings that together enable an arc.
using VIRSK_ARC_MODE = std::vector<VIRSK_ATTRIBUTE_CONDITION>;

struct VIRSK_TIMING_ARC {
    VIRSK_PORT_ID m_src = VIRSK_ILLEGAL_PORT_ID;
    VIRSK_PORT_ID m_dst = VIRSK_ILLEGAL_PORT_ID;
    int m_timing_type = VIRSK_TIMING_COMBINATIONAL;
    std::vector<VIRSK_ARC_CORNER> m_corners;
    // The arc exists when every setting of one of its modes holds; an arc
    // without modes always exists.
    std::vector<VIRSK_ARC_MODE> m_modes;
};

// What the library knows of a corner of the block beyond its arcs.
struct VIRSK_CORNER_RECORD {
    bool m_has_spread = false;
    // Late factor, a value unused by the builder, early factors for rising
    // and falling outputs; two sets.
    float m_spread[2][4] = {{1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}};
};

// The netlist is also the record port mapping fills (VIRSK_DC_NETLIST):
// its port flags are the port marks (1 source, 256 destination of an
// evaluated arc, or-ed over every mark).
class VIRSK_TIMING_NETLIST : public VIRSK_DC_NETLIST {
public:
    // Asked by the netlist for the configuration of an instance it needs and
    // that is not configured yet, on the thread that uses the netlist. The
    // answer is recorded; the instance counts as configured afterwards
    // either way.
    class LAZY_CONFIG_CALLBACK {
    public:
        virtual ~LAZY_CONFIG_CALLBACK() = default;
        virtual bool on_instance_config_request(VIRSK_TIMING_NETLIST* netlist, VIRSK_INSTANCE_ID id) = 0;
    };

    // The modules belong to the caller and outlive the netlist.
    VIRSK_TIMING_NETLIST(std::string name, std::string ip_type_name, const VIRSK_TIMING_MODULES_INTERFACE* modules,
                         std::size_t num_corners);

    const std::string& get_name() const { return m_name; }
    const std::string& get_ip_type_name() const { return m_ip_type_name; }
    const VIRSK_TIMING_MODULES_INTERFACE* get_timing_modules_interface() const { return m_modules; }
    std::size_t get_num_corners() const { return m_corner_records.size(); }

    // Port helpers over the timing modules.
    bool has_bcm_trait(int trait) const { return m_modules != nullptr && m_modules->has_bcm_trait(trait); }
    VIRSK_PORT_ID get_virsk_port_id(const std::string& path) const;
    // "" for an unknown id.
    std::string get_port_name(VIRSK_PORT_ID id) const;

    // Arcs in the order they were added. Arcs with modes are left out
    // unless one of their modes holds; their unconfigured instances are
    // first asked of the lazy callback (when one is registered).
    void add_arc(const VIRSK_TIMING_ARC& arc);
    const std::vector<VIRSK_TIMING_ARC>& get_arcs() const;
    // Every arc, enabled or not.
    const std::vector<VIRSK_TIMING_ARC>& get_all_arcs() const { return m_arcs; }

    // One record per corner, in corner order.
    void set_corner_record(std::size_t corner, const VIRSK_CORNER_RECORD& record);
    const std::vector<VIRSK_CORNER_RECORD>& get_corner_records() const { return m_corner_records; }
    // Loads and slews at the ports, as the routing and the cells set them.
    VIRSK_PORT_CONDITIONS& get_port_conditions() { return m_port_conditions; }

    // The whole netlist as text: ports, then arcs with their corners and
    // detailed graphs.
    std::string netlist_text() const;
    // Name, IP type, traits-free summary: port, arc and corner counts.
    std::string info_text() const;
    // Write the texts to files in the working folder (through a temporary
    // file renamed into place). The name is cut to file-name characters;
    // false (with *error set) when the file can't be written.
    bool write_netlist(const std::string& file_name, std::string* error = nullptr) const;
    bool write_info_file(const std::string& file_name, std::string* error = nullptr) const;

    VIRSK_TIMING_NETLIST* as_timing_netlist() override { return this; }

    // ---- configuration ----
    void set_top_level_instance_name(const char* name) { m_top_level_name = name != nullptr ? name : ""; }
    const std::string& get_top_level_instance_name() const { return m_top_level_name; }
    // The instance ids of the timing modules; illegal ids for unknown paths.
    VIRSK_INSTANCE_ID get_virsk_instance_id(const std::string& path) const;
    // "" for an unknown id.
    std::string get_virsk_instance_name(VIRSK_INSTANCE_ID id) const;
    // Symbolic and bit-vector attributes of an instance. False, storing
    // nothing, for an instance the modules lack or a null attribute. A set
    // attribute makes its instance configured.
    bool set_attribute(BLIX attribute, BLIX value, VIRSK_INSTANCE_ID instance);
    bool set_bitvec_attribute(BLIX attribute, std::uint64_t value, VIRSK_INSTANCE_ID instance);
    // Null when unset.
    BLIX get_attribute_value(BLIX attribute, VIRSK_INSTANCE_ID instance) const;
    // False when unset.
    bool get_bitvec_attribute(BLIX attribute, VIRSK_INSTANCE_ID instance, std::uint64_t* value) const;
    // Number of attribute writes (symbolic and bit-vector) so far.
    std::size_t get_num_attribute_writes() const { return m_attribute_writes; }
    bool is_instance_configured(VIRSK_INSTANCE_ID instance) const { return m_configured.count(instance) != 0; }
    // The netlist keeps a share of the callback for its lifetime; a later
    // registration replaces it.
    void register_lazy_config_callback(std::shared_ptr<LAZY_CONFIG_CALLBACK> callback) { m_lazy = std::move(callback); }
    const std::shared_ptr<LAZY_CONFIG_CALLBACK>& get_lazy_config_callback() const { return m_lazy; }
    // The modes of the first arc from source to destination (empty when the
    // arc has none or there is no such arc).
    std::vector<VIRSK_ARC_MODE> find_attributes_to_enable_timing_arc(VIRSK_PORT_ID source, VIRSK_PORT_ID destination) const;

    // ---- evaluation conditions ----
    void set_miradonte_family(bool on) { m_miradonte_family = on; }
    bool is_miradonte_family() const { return m_miradonte_family; }
    // The slew a port drives: the one set on the port conditions, else the
    // elementwise largest input slew of the sources of the enabled arcs into
    // the port (unset when none has one).
    VIRSK_PORT_CONDITIONS::VALUES get_output_slew(VIRSK_PORT_ID port, std::size_t corner) const;

    // Keeps what the netlist's modules belong to alive as long as the netlist.
    void keep_alive(std::shared_ptr<const void> owner) { m_owner = std::move(owner); }

    // ---- reuse for another block ----
    // Everything the netlist holds goes (settings, conditions, marks, debug
    // info, the callback and the kept owner), as if it had just been made
    // with the given name, type, modules and corner count and no arcs; the
    // room its arcs and corner records took is kept.
    void renew(std::string name, std::string ip_type_name, const VIRSK_TIMING_MODULES_INTERFACE* modules,
               std::size_t num_corners);
    // Adds the arcs of the templates (without modes, every corner holding
    // the template's delays), written over the room of the arcs the netlist
    // held before its last renewal; the same arcs add_arc would add.
    // SCALES, when given, holds per corner what the delays are multiplied by.
    void add_template_arcs(const std::vector<VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE>& templates,
                           const std::vector<float>& scales = {});

    // ---- debug info: entries of strings, written with the netlist text ----
    void add_debug_info(const std::vector<const char*>& strings);
    const std::vector<std::vector<std::string>>& get_debug_info() const { return m_debug_info; }

    // ---- evaluation of a netlist the manager generated ----
    // The timing-database version the netlist was generated for.
    int get_timing_db_version() const { return m_version; }
    void set_timing_db_version(int version) { m_version = version; }
    // The register-pipelining mode the caller sets before evaluating.
    void set_register_pipelining_mode(bool on) { m_register_pipelining = on; }
    bool is_register_pipelining_mode() const { return m_register_pipelining; }
    // The enabled arcs (get_arcs) under the current port conditions: each arc's delays grow
    // by its template's load slope times the load set on its destination
    // port (max and min loads for the max and min delays); detailed graphs
    // only when asked.
    void compute_timing_arcs(std::vector<VIRSK_TIMING_ARC>& arcs, bool detailed) const;
    // The slew a port drives in a corner: the one set on the port, else the
    // block's drive slew; false when it has neither.
    bool get_output_slew(VIRSK_PORT_ID port, std::size_t corner, std::array<float, 4>& slew) const;
    // The input capacitance of a port; false when the block gives none.
    bool get_input_cap(VIRSK_PORT_ID port, std::size_t corner, std::array<float, 4>& cap) const;
    // The block's scale factors of a corner (twelve values).
    void fill_block_scale_factors(std::size_t corner, float (&factors)[12]) const;

private:
    bool mode_holds(const VIRSK_ARC_MODE& mode) const;

    int m_version = 0;
    bool m_register_pipelining = false;
    // Arcs dropped by the last renewal, their room for add_template_arcs.
    std::vector<VIRSK_TIMING_ARC> m_spare_arcs;
    std::string m_name;
    std::string m_ip_type_name;
    const VIRSK_TIMING_MODULES_INTERFACE* m_modules;
    std::vector<VIRSK_TIMING_ARC> m_arcs;
    std::vector<VIRSK_CORNER_RECORD> m_corner_records;
    VIRSK_PORT_CONDITIONS m_port_conditions;
    std::string m_top_level_name;
    std::map<std::pair<VIRSK_INSTANCE_ID, BLIX>, BLIX> m_attributes;
    std::map<std::pair<VIRSK_INSTANCE_ID, BLIX>, std::uint64_t> m_bitvec_attributes;
    std::set<VIRSK_INSTANCE_ID> m_configured;
    std::size_t m_attribute_writes = 0;
    std::shared_ptr<LAZY_CONFIG_CALLBACK> m_lazy;
    bool m_has_modes = false;
    mutable std::vector<VIRSK_TIMING_ARC> m_enabled_arcs;
    bool m_miradonte_family = false;
    std::vector<std::vector<std::string>> m_debug_info;
    std::shared_ptr<const void> m_owner;

    // ---- configuration settings of the netlist's instances ----
    // A setting is a pair of "BCM" symbols (attribute, value) on an instance
    // of the timing modules. Settings written are pending until
    // `conclude_settings` applies the batch: the arcs become those added with
    // add_arc (the compiled configuration), each arc of a setting variant
    // whose (instance, attribute, value) now holds replacing the arc of the
    // same source, sink and timing type, or joining the arcs, in the order
    // the variants were added.
public:
    void set_instance_setting(VIRSK_INSTANCE_ID instance, BLIX attribute, BLIX value);
    // The pending value, else the concluded one, else null.
    BLIX get_instance_setting(VIRSK_INSTANCE_ID instance, BLIX attribute) const;
    void conclude_settings();
    std::size_t get_num_concluded_batches() const { return m_concluded_batches; }
    // An arc the block has while the instance's attribute has that value.
    void add_setting_arc(VIRSK_INSTANCE_ID instance, BLIX attribute, BLIX value, const VIRSK_TIMING_ARC& arc);
    // The arcs of the concluded configuration; detailed graphs only when
    // asked for.
    std::vector<VIRSK_TIMING_ARC> get_physical_arcs(bool detailed) const;

private:
    struct SETTING_ARC {
        VIRSK_INSTANCE_ID instance;
        BLIX attribute;
        BLIX value;
        VIRSK_TIMING_ARC arc;
    };
    using SETTINGS = std::map<std::pair<VIRSK_INSTANCE_ID, BLIX>, BLIX>;
    SETTINGS m_pending_settings;
    SETTINGS m_concluded_settings;
    std::vector<SETTING_ARC> m_setting_arcs;
    std::vector<VIRSK_TIMING_ARC> m_compiled_arcs;
    bool m_has_compiled_arcs = false;
    std::size_t m_concluded_batches = 0;
};

// The name with every character other than letters, digits, '.', '_' and '-'
// replaced by '_' ("_" for an empty name), so it names one file in the
// working folder.
std::string virsk_safe_file_name(const std::string& name);
