#pragma once
// The timing modules of one block as the delay-calculation library loaded
// them: ports and instances named by path ("top/child/port") and numbered in
// the order they were added, the top-level instance, the preserve ports and
// the version of the timing database they came from. Ports may also be
// marked don't-touch, preserve or retimer (each with the name a user sees),
// placed on a net (ports of one net share its number), or marked as clock
// pulse ports with the name of the neighbour block's pulse port. Read-only
// once built, so any number of threads may look ids up.
#include "vlg_virsk/virsk_ids.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VIRSK_TIMING_MODULES_INTERFACE {
public:
    explicit VIRSK_TIMING_MODULES_INTERFACE(int timing_db_version = 0) : m_version(timing_db_version) {}

    // Building: adding a known path again gives its id.
    VIRSK_PORT_ID add_port(const std::string& path, bool preserve = false);
    VIRSK_INSTANCE_ID add_instance(const std::string& path);
    void set_top_level_instance(VIRSK_INSTANCE_ID id) { m_top = id; }

    int get_timing_db_version() const { return m_version; }
    // VIRSK_ILLEGAL_INSTANCE_ID when none was set.
    VIRSK_INSTANCE_ID get_top_level_instance_id() const { return m_top; }

    // Illegal ids for unknown paths; empty names for unknown ids.
    VIRSK_PORT_ID get_virsk_port_id(const std::string& path) const;
    const std::string& get_virsk_port_name(VIRSK_PORT_ID id) const;
    VIRSK_INSTANCE_ID get_virsk_instance_id(const std::string& path) const;
    const std::string& get_virsk_instance_name(VIRSK_INSTANCE_ID id) const;
    const std::vector<VIRSK_PORT_ID>& get_all_preserve_port_ids() const { return m_preserve; }
    std::size_t get_num_ports() const { return m_port_names.size(); }

    // Block traits of the netlist type the modules belong to (numbers below 64).
    void set_bcm_trait(int trait);
    bool has_bcm_trait(int trait) const { return trait >= 0 && trait < 64 && ((m_traits >> trait) & 1u) != 0; }

    // Port marks. A user-visible name left empty reads as the port's path.
    void set_dont_touch_port(VIRSK_PORT_ID id, const std::string& user_name = std::string());
    void set_preserve_port_user_name(VIRSK_PORT_ID id, const std::string& user_name);
    void set_retimer_port(VIRSK_PORT_ID id, const std::string& user_name = std::string());
    bool is_dont_touch_node(VIRSK_PORT_ID id) const { return m_dont_touch.count(id) != 0; }
    bool is_preserve_node(VIRSK_PORT_ID id) const { return m_preserve_set.count(id) != 0; }
    bool is_retimer_node(VIRSK_PORT_ID id) const { return m_retimer.count(id) != 0; }
    // The name a user knows the port by ("" for an unknown id).
    std::string get_user_visible_port_name(VIRSK_PORT_ID id) const;
    std::string get_user_visible_port_name_for_preserve_port(VIRSK_PORT_ID id) const;
    std::string get_user_visible_retimer_port_name(VIRSK_PORT_ID id) const;

    // Nets: ports given the same net number are connected. A port without a
    // net shares none.
    void set_port_net(VIRSK_PORT_ID id, int net);
    bool shares_same_net(VIRSK_PORT_ID a, VIRSK_PORT_ID b) const;

    // Clock pulse ports, with the name of the port of the neighbouring block
    // the pulse continues at (may be empty).
    void set_clock_pulse_port(VIRSK_PORT_ID id, const std::string& neighbour_port_name);
    bool is_clock_pulse_port(VIRSK_PORT_ID id) const { return m_pulse_ports.count(id) != 0; }
    // "" for a port that is no clock pulse port.
    std::string get_neighbour_pulse_port_name(VIRSK_PORT_ID id) const;

    // ---- the block's electrical model, which generated netlists answer ----
    // Input capacitance of a port (R, F, r, f; farads); false when none was
    // given.
    void set_input_cap(VIRSK_PORT_ID id, const std::array<float, 4>& cap) { m_input_caps[id] = cap; }
    bool get_input_cap(VIRSK_PORT_ID id, std::array<float, 4>& cap) const;
    // The slew a port drives when nothing else sets it (R, F, r, f;
    // seconds); false when none was given.
    void set_drive_slew(VIRSK_PORT_ID id, const std::array<float, 4>& slew) { m_drive_slews[id] = slew; }
    bool get_drive_slew(VIRSK_PORT_ID id, std::array<float, 4>& slew) const;
    // Directional (dynamic IR-drop) derate of an instance: 1.0 unless given.
    void set_dir_derate(VIRSK_INSTANCE_ID id, float derate) { m_dir_derates[id] = derate; }
    float get_dir_derate(VIRSK_INSTANCE_ID id) const;
    // The block's scale factors: twelve values, all 1.0 unless given.
    void set_block_scale_factors(const std::array<float, 12>& factors) { m_scale_factors = factors; }
    const std::array<float, 12>& get_block_scale_factors() const { return m_scale_factors; }
    // What the arc templates' delays are multiplied by in a corner at the
    // given temperature (Celsius): 1.0 unless given. The templates hold
    // the delays of the slow (hot) corner; a cooler corner is faster.
    void set_corner_scale(int temperature, float scale) { m_corner_scales[temperature] = scale; }
    float get_corner_scale(int temperature) const
    {
        const auto found = m_corner_scales.find(temperature);
        return found != m_corner_scales.end() ? found->second : 1.0f;
    }
    // Arcs every generated netlist of the type carries, with the same
    // eight delays (seconds; min R->R, R->F, F->R, F->F, then max) in
    // every corner, plus `load_slope` seconds per farad of the load set on
    // the destination port.
    struct ARC_TEMPLATE {
        VIRSK_PORT_ID src = VIRSK_ILLEGAL_PORT_ID;
        VIRSK_PORT_ID dst = VIRSK_ILLEGAL_PORT_ID;
        int timing_type = 0;
        std::array<float, 8> delays{};
        float load_slope = 0.0f;
    };
    void add_arc_template(const ARC_TEMPLATE& arc);
    const std::vector<ARC_TEMPLATE>& get_arc_templates() const { return m_arc_templates; }
    // The load slope of the last template added for the arc, 0 for an arc no
    // template gives (a netlist times every arc of its block on each call:
    // a search of the templates per arc grew with the square of the block).
    float get_arc_load_slope(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int timing_type) const;

private:
    std::string user_name_of(const std::unordered_map<VIRSK_PORT_ID, std::string>& names, VIRSK_PORT_ID id) const;

    int m_version;
    unsigned long long m_traits = 0;
    VIRSK_INSTANCE_ID m_top = VIRSK_ILLEGAL_INSTANCE_ID;
    std::vector<std::string> m_port_names;
    std::unordered_map<std::string, VIRSK_PORT_ID> m_ports;
    std::vector<std::string> m_instance_names;
    std::unordered_map<std::string, VIRSK_INSTANCE_ID> m_instances;
    std::vector<VIRSK_PORT_ID> m_preserve;
    std::unordered_set<VIRSK_PORT_ID> m_preserve_set;
    std::unordered_map<VIRSK_PORT_ID, std::string> m_preserve_names;
    std::unordered_map<VIRSK_PORT_ID, std::string> m_dont_touch;
    std::unordered_map<VIRSK_PORT_ID, std::string> m_retimer;
    std::unordered_map<VIRSK_PORT_ID, int> m_nets;
    std::unordered_map<VIRSK_PORT_ID, std::string> m_pulse_ports;
    std::unordered_map<VIRSK_PORT_ID, std::array<float, 4>> m_input_caps;
    std::unordered_map<VIRSK_PORT_ID, std::array<float, 4>> m_drive_slews;
    std::unordered_map<VIRSK_INSTANCE_ID, float> m_dir_derates;
    std::array<float, 12> m_scale_factors{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<ARC_TEMPLATE> m_arc_templates;
    struct ARC_KEY {
        VIRSK_PORT_ID src, dst;
        int timing_type;
        bool operator==(const ARC_KEY&) const = default;
    };
    struct ARC_KEY_HASH {
        std::size_t operator()(const ARC_KEY& k) const
        {
            const std::uint64_t ports = (std::uint64_t(std::uint32_t(k.src)) << 32) | std::uint32_t(k.dst);
            return std::hash<std::uint64_t>()(ports * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.timing_type));
        }
    };
    std::unordered_map<ARC_KEY, float, ARC_KEY_HASH> m_arc_slopes;
    std::unordered_map<int, float> m_corner_scales;
};
