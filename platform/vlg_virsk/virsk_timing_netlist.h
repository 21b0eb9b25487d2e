#pragma once
// The timing netlist of one block instance as the delay-calculation library
// builds it: a name, the IP type of the block, the timing modules that name
// its ports (internal ones included), one delay-calculation arc per timing
// arc between two ports with a delay record and a detailed timing graph per
// timing corner, and one record per corner that the timing netlist builder
// reads (its min/max spread). It can write itself out for debugging: the
// whole netlist, or a short info file.
//
// Built on one thread, then read-only: any number of threads may read it.
#include "kfm_blix/blix.h"
#include "vlg_virsk/virsk_ids.h"
#include "vlg_virsk/virsk_port_conditions.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vrl_roz/kevo_detailed_timing_graph.h"

#include <cstddef>
#include <map>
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

struct VIRSK_TIMING_ARC {
    VIRSK_PORT_ID m_src = VIRSK_ILLEGAL_PORT_ID;
    VIRSK_PORT_ID m_dst = VIRSK_ILLEGAL_PORT_ID;
    int m_timing_type = VIRSK_TIMING_COMBINATIONAL;
    std::vector<VIRSK_ARC_CORNER> m_corners;
};

// What the library knows of a corner of the block beyond its arcs.
struct VIRSK_CORNER_RECORD {
    bool m_has_spread = false;
    // Late factor, a value unused by the builder, early factors for rising
    // and falling outputs; two sets.
    float m_spread[2][4] = {{1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}};
};

class VIRSK_TIMING_NETLIST {
public:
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

    // Arcs in the order they were added.
    void add_arc(const VIRSK_TIMING_ARC& arc)
    {
        m_arcs.push_back(arc);
        if (m_has_compiled_arcs) m_compiled_arcs.push_back(arc);
    }
    const std::vector<VIRSK_TIMING_ARC>& get_arcs() const { return m_arcs; }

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

private:
    std::string m_name;
    std::string m_ip_type_name;
    const VIRSK_TIMING_MODULES_INTERFACE* m_modules;
    std::vector<VIRSK_TIMING_ARC> m_arcs;
    std::vector<VIRSK_CORNER_RECORD> m_corner_records;
    VIRSK_PORT_CONDITIONS m_port_conditions;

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
