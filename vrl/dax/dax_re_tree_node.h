#pragma once
// The data of a routing-element (RE) tree walk.
//
// DAX_RE_DELAYS is one path piece: four delays in seconds (max rise, max
// fall, min rise, min fall), its unateness and, while recording, the
// detailed timing graph of how it was composed. DAX_RE_PROPAGATED_DATA is
// what a node hands its children (input waveforms, delay from the root,
// loads, simulation indices, driver models, flags). DAX_RE_TREE_NODE is a
// node of the tree, owning its children. DAX_RE_INFO_MAP keeps one path
// piece per (atom id, port type, terminal index).
//
// -3.0e38 marks an unset value; a sum with an unset operand stays unset.
#include "db_krb_atom/krb_atom_values.h"
#include "h/vek_hash_lite.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/kevo_detailed_timing_graph.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_vune/vune_waveform.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class KRB_ATOM_TERM;
class MOLP_ROUTE_INFO;

inline constexpr float DAX_RE_UNSET = -3.0e38f;

// The sum of two delay values; unset when either is.
inline float dax_re_add(float a, float b) { return a == DAX_RE_UNSET || b == DAX_RE_UNSET ? DAX_RE_UNSET : a + b; }
// A delay value times a factor; unset stays unset.
inline float dax_re_scaled(float value, float factor) { return value == DAX_RE_UNSET ? DAX_RE_UNSET : value * factor; }

class DAX_EXPORT DAX_RE_DELAYS {
public:
    float m_max_rise = 0.0f;
    float m_max_fall = 0.0f;
    float m_min_rise = 0.0f;
    float m_min_fall = 0.0f;
    std::int32_t m_unateness = KRB_POS_UNATE;
    KEVO_DETAILED_TIMING_GRAPH m_graph;

    DAX_RE_DELAYS() = default;
    DAX_RE_DELAYS(float max_rise, float max_fall, float min_rise, float min_fall,
                  KRB_UNATENESS_ENUM unateness = KRB_POS_UNATE)
        : m_max_rise(max_rise), m_max_fall(max_fall), m_min_rise(min_rise), m_min_fall(min_fall),
          m_unateness(unateness)
    {
    }

    KRB_UNATENESS_ENUM get_unateness() const { return static_cast<KRB_UNATENESS_ENUM>(m_unateness); }
    bool is_recording() const { return m_graph.exists(); }

    // Unateness 0 becomes 1, anything else 0; while recording an "INVS" arc
    // (zero crossing slots) goes in front of the path.
    void invert_unateness_at_src();
    // Swaps rise and fall, changes the unateness as above and, while
    // recording, appends an "INVD" arc.
    void invert_unateness_at_dst();
    // Stores the four values; while recording and when any differs, first
    // appends an arc of the differences (new minus old) labelled `label`.
    void adjust(float max_rise, float max_fall, float min_rise, float min_fall, const char* label);
    // Concatenates `other` behind this piece. A negative piece crosses rise
    // and fall; a non-unate side makes the result non-unate. `other` may get
    // a placeholder arc when only this piece records.
    void append(const DAX_RE_DELAYS& other);
    // Makes the graph describe this piece as one arc from a source node
    // (input slew) to a node named `node_name` (output slew, loads). A
    // positive zero piece without a name clears the graph instead.
    void set_detailed_arc(const char* label, const char* node_name, const ROZ_SLEW& input_slew,
                          const ROZ_SLEW& output_slew, float rise_load, float fall_load);
    // The piece's four delays as an arc: straight slots when positive,
    // crossed slots otherwise.
    KEVO_DETAILED_TIMING_ARC make_arc(const char* label) const;
};

// The placeholder of a piece that does not record yet.
inline constexpr const char* DAX_RE_UNKNOWN_ARC = "RE_UNK";

// Scale factors of a derate: min delays first, max delays second.
struct DAX_DELAY_SCALE {
    float m_min = 1.0f;
    float m_max = 1.0f;
};

enum DAX_RE_PR_ABLE : std::int8_t {
    DAX_RE_PR_ABLE_UNKNOWN = -1,
    DAX_RE_PR_ABLE_NO = 0,
    DAX_RE_PR_ABLE_YES = 1,
};

class DAX_EXPORT DAX_RE_PROPAGATED_DATA {
public:
    DAX_RE_PROPAGATED_DATA() = default;
    DAX_RE_PROPAGATED_DATA(const DAX_RE_PROPAGATED_DATA&) = default;
    DAX_RE_PROPAGATED_DATA(DAX_RE_PROPAGATED_DATA&&) noexcept = default;
    DAX_RE_PROPAGATED_DATA& operator=(const DAX_RE_PROPAGATED_DATA&) = default;
    DAX_RE_PROPAGATED_DATA& operator=(DAX_RE_PROPAGATED_DATA&&) noexcept = default;

    const VUNE_WAVEFORM* get_rise_waveform() const { return &m_rise_waveform; }
    const VUNE_WAVEFORM* get_fall_waveform() const { return &m_fall_waveform; }
    VUNE_WAVEFORM* get_rise_waveform() { return &m_rise_waveform; }
    VUNE_WAVEFORM* get_fall_waveform() { return &m_fall_waveform; }
    // The waveform of the simulator's rising or falling transition; any
    // other transition is an internal error.
    VUNE_WAVEFORM& get_waveform(VUNE_TRANSITION transition);

    float get_max_rise_delay() const { return m_delays.m_max_rise; }
    float get_max_fall_delay() const { return m_delays.m_max_fall; }
    float get_min_rise_delay() const { return m_delays.m_min_rise; }
    float get_min_fall_delay() const { return m_delays.m_min_fall; }
    KRB_UNATENESS_ENUM get_unateness() const { return m_delays.get_unateness(); }
    const DAX_RE_DELAYS& get_delays() const { return m_delays; }
    DAX_RE_DELAYS& get_delays() { return m_delays; }

    float get_output_rise_capacitance() const { return m_output_rise_cap; }
    float get_output_fall_capacitance() const { return m_output_fall_cap; }
    void set_output_rise_capacitance(float cap) { m_output_rise_cap = cap; }
    void set_output_fall_capacitance(float cap) { m_output_fall_cap = cap; }

    std::int32_t get_measurement_idx() const { return m_measurement_idx; }
    std::int32_t get_load_idx() const { return m_load_idx; }
    // Below -2 (measurement) or -1 (load) is an internal error.
    void set_measurement_idx(std::int32_t index);
    void set_load_idx(std::int32_t index);

    std::uint32_t get_wm_fanin_gid() const { return m_wm_fanin_gid; }
    std::int32_t get_wm_internal_fanout() const { return m_wm_internal_fanout; }
    void set_wire_mux(std::uint32_t fanin_gid, std::int32_t internal_fanout)
    {
        m_wm_fanin_gid = fanin_gid;
        m_wm_internal_fanout = internal_fanout;
    }

    std::int16_t get_redtax_dir() const { return m_redtax_dir; }
    void set_redtax_dir(std::int16_t dir) { m_redtax_dir = dir; }
    const DAX_RE_DELAYS& get_redtax_paid() const { return m_redtax_paid; }
    DAX_RE_DELAYS& get_redtax_paid() { return m_redtax_paid; }
    void set_redtax_paid(DAX_RE_DELAYS paid) { m_redtax_paid = std::move(paid); }
    void set_redtax_paid_max_rise(float v) { m_redtax_paid.m_max_rise = v; }
    void set_redtax_paid_max_fall(float v) { m_redtax_paid.m_max_fall = v; }
    void set_redtax_paid_min_rise(float v) { m_redtax_paid.m_min_rise = v; }
    void set_redtax_paid_min_fall(float v) { m_redtax_paid.m_min_fall = v; }

    std::int16_t get_driver_switch_model_id() const { return m_driver_switch_model_id; }
    std::int16_t get_driver_switch_simulation_model_id() const { return m_driver_switch_sim_model_id; }
    void set_driver_switch_model_id(std::int16_t id) { m_driver_switch_model_id = id; }
    void set_driver_switch_simulation_model_id(std::int16_t id) { m_driver_switch_sim_model_id = id; }

    bool includes_driver_delay() const { return m_includes_driver_delay; }
    bool includes_load_delay() const { return m_includes_load_delay; }
    bool internal_buffer_delay_exists() const { return m_internal_buffer_delay_exists; }
    void set_includes_driver_delay() { m_includes_driver_delay = true; }
    void set_includes_load_delay() { m_includes_load_delay = true; }
    void set_internal_buffer_delay_exists() { m_internal_buffer_delay_exists = true; }

    DAX_RE_PR_ABLE get_pr_able() const { return static_cast<DAX_RE_PR_ABLE>(m_pr_able); }
    void set_pr_able(DAX_RE_PR_ABLE value) { m_pr_able = value; }

    void invert_unateness_at_src() { m_delays.invert_unateness_at_src(); }
    void invert_unateness_at_dst() { m_delays.invert_unateness_at_dst(); }
    void set_delays(const DAX_RE_DELAYS& delays) { m_delays = delays; }
    // Own delays followed by `delays`.
    void append_delays(const DAX_RE_DELAYS& delays) { m_delays.append(delays); }
    // `delays` followed by the own delays.
    void prepend_delays(const DAX_RE_DELAYS& delays);
    // Every delay times the factor (nothing when it is exactly 1).
    void scale_delays(float factor, const char* label);
    void apply_derating(const DAX_DELAY_SCALE& scale, const char* label);
    void apply_derating(const DAX_DELAY_SCALE& rise_scale, const DAX_DELAY_SCALE& fall_scale, const char* label);
    // Adds positive-unate offsets (others are an internal error).
    void apply_delay_offsets(const DAX_RE_DELAYS& offsets, const char* label);
    void copy_rise_fall_waveforms(const DAX_RE_PROPAGATED_DATA& other);
    // Every field back to its default; the waveforms' storage is freed.
    void delete_waveforms();
    // Slews in nanoseconds from the two waveforms: (rise, fall, f * rise,
    // f * fall) with f 0.8 when `min_from_max`, else 1; all unset when
    // either waveform is empty.
    ROZ_SLEW derive_slew(double supply, bool min_from_max) const;
    ROZ_SLEW derive_exponential_slew(double supply, bool min_from_max) const;

private:
    VUNE_WAVEFORM m_rise_waveform;
    VUNE_WAVEFORM m_fall_waveform;
    DAX_RE_DELAYS m_delays;
    DAX_RE_DELAYS m_redtax_paid;
    float m_output_rise_cap = 0.0f;
    float m_output_fall_cap = 0.0f;
    std::int32_t m_load_idx = -1;
    std::int32_t m_measurement_idx = -1;
    std::uint32_t m_wm_fanin_gid = ~0u;
    std::int32_t m_wm_internal_fanout = 1;
    std::int16_t m_redtax_dir = 0;
    std::int16_t m_driver_switch_model_id = -1;
    std::int16_t m_driver_switch_sim_model_id = -1;
    bool m_includes_driver_delay = false;
    bool m_includes_load_delay = false;
    bool m_internal_buffer_delay_exists = false;
    std::int8_t m_pr_able = DAX_RE_PR_ABLE_UNKNOWN;
};

class DAX_EXPORT DAX_RE_TREE_NODE {
public:
    // The port type of a node without a port: the larger of the two
    // maximum port types.
    static const std::int32_t NO_PORT;

    DAX_RE_TREE_NODE(std::uint32_t gid, DEV_ELEMENT_ENUM element);
    // Destroys the children's subtrees, then the node.
    ~DAX_RE_TREE_NODE();
    DAX_RE_TREE_NODE(const DAX_RE_TREE_NODE&) = delete;
    DAX_RE_TREE_NODE& operator=(const DAX_RE_TREE_NODE&) = delete;

    // The propagated data, mutable from a const node: the walk writes the
    // delays and waveforms of the tree it reads.
    DAX_RE_PROPAGATED_DATA& get_transient_data() const { return m_data; }

    DAX_RE_TREE_NODE* get_first_child() const { return m_first_child; }
    DAX_RE_TREE_NODE* get_next_sibling() const { return m_next_sibling; }
    // Takes ownership and puts the child at the head of the list.
    void push_child(DAX_RE_TREE_NODE* child);
    std::size_t get_num_children() const;

    std::uint32_t get_gid() const { return m_gid; }
    DEV_ELEMENT_ENUM get_dev_element() const { return m_element; }
    std::int32_t get_re_hop_index() const { return m_re_hop_index; }
    void set_re_hop_index(std::int32_t hop) { m_re_hop_index = hop; }
    std::int32_t get_port_type() const { return m_port_type; }
    void set_port_type(std::int32_t port) { m_port_type = port; }

    KRB_ATOM_TERM* get_terminal() const { return m_terminal; }
    // The terminal of a source (output) or destination (input) node; null
    // for the other kind.
    KRB_ATOM_OTERM* get_oterm() const;
    KRB_ATOM_ITERM* get_iterm() const;
    // A source: the driving terminal, its output port type as the port.
    void set_source(KRB_ATOM_OTERM* oterm);
    void set_destination(KRB_ATOM_ITERM* iterm);
    void set_dangling(bool on) { m_is_dangling = on; }

    bool is_source() const { return m_is_source; }
    bool is_destination() const { return m_is_destination; }
    bool is_dangling() const { return m_is_dangling; }

    // Appends the node and its subtree to the file, then a blank line. A
    // path that is a symbolic link or that cannot be opened is skipped.
    void dump_to_file(const std::string& path) const;
    // The same into "working_node.dump", truncated first.
    void dump_working_node() const;
    void dump_subtree(std::ostream& out, int depth) const;
    // One line: indent, "SRC: "/"DEST: ", port, element, "(gid)", input port.
    void print(std::ostream& out, int depth) const;

private:
    mutable DAX_RE_PROPAGATED_DATA m_data;
    DAX_RE_TREE_NODE* m_first_child = nullptr;
    DAX_RE_TREE_NODE* m_next_sibling = nullptr;
    KRB_ATOM_TERM* m_terminal = nullptr;
    std::uint32_t m_gid;
    std::int32_t m_re_hop_index = -1;
    std::int32_t m_port_type;
    DEV_ELEMENT_ENUM m_element;
    bool m_is_source = false;
    bool m_is_destination = false;
    bool m_is_dangling = false;
};

// Writes the node's rise and fall waveforms to "rise_<index>_<tag>[.label]"
// and "fall_..." in the working folder when "dax_dump_gnuplot_waveforms" is
// on; the label ("dax_wedge_label") keeps only file-name characters and no
// file is written through a symbolic link.
DAX_EXPORT void dump_gnuplot_waveforms(const MOLP_ROUTE_INFO* route_info, const DAX_RE_TREE_NODE& node,
                                       const char* tag, int index);
// Opens a dump file for writing (truncated, or appended to); null when the
// name holds anything but a regular file (a symbolic link is never written
// through). The bytes are kept in memory and fclose writes the whole file
// through the atomic writer, answering EOF when it cannot.
std::FILE* dax_re_open_dump_file(const std::string& path, bool append);

// "", or "." and the label's letters, digits, '_', '-' and '.' (others
// become '_'); a label of only dots is dropped.
DAX_EXPORT std::string dax_re_wedge_label_suffix(const std::string& label);

class DAX_EXPORT DAX_RE_INFO_MAP {
public:
    DAX_RE_INFO_MAP() = default;
    // True when an entry was replaced. A port type above the larger maximum
    // port type plus one is an internal error.
    bool set_re_info(std::uint32_t atom_id, std::uint32_t port, std::uint32_t index, const DAX_RE_DELAYS& delays);
    bool get_re_info(std::uint32_t atom_id, std::uint32_t port, std::uint32_t index, DAX_RE_DELAYS& out) const;
    std::size_t size() const { return m_map.size(); }
    void clear() { m_map.clear(); }

private:
    static std::uint64_t make_key(std::uint32_t atom_id, std::uint32_t port, std::uint32_t index);
    VEK_HASH_LITE<std::uint64_t, DAX_RE_DELAYS> m_map;
};
