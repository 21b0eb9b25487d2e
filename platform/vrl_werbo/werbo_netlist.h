#pragma once
// A circuit netlist: named nodes and primitive elements, with sub-circuit
// instances flattened into elements as they are made. With serialization on
// (constructor flag) every creation call also appends its canonical tokens to
// the netlist text, so netlists built by the same calls have equal text and
// hash; measurement sets may append their own tokens (serialize_measurements).
#include "vrl_werbo/werbo_arena.h"
#include "vrl_werbo/werbo_element.h"
#include "vrl_werbo/werbo_serialized_netlist.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class WERBO_NODE;
class WERBO_WAVSIM_SUB_CIRCUIT;
class WERBO_WAVSIM_LIBRARY_ENTRY;

struct WERBO_NETLIST_INSTANCE {
    std::string name;
    std::string sub_circuit;
    bool save_waveforms = false;
    std::vector<int> internal_nodes;
};

class WERBO_WAVSIM_NETLIST {
public:
    explicit WERBO_WAVSIM_NETLIST(bool enable_serialization = false);
    ~WERBO_WAVSIM_NETLIST();
    WERBO_WAVSIM_NETLIST(const WERBO_WAVSIM_NETLIST&) = delete;
    WERBO_WAVSIM_NETLIST& operator=(const WERBO_WAVSIM_NETLIST&) = delete;

    // Nodes. "gnd", "GND" and "0" name the reference node. With create the
    // node is made when missing (null only for an empty name).
    WERBO_NODE* get_node_by_name(const std::string& name, bool create);
    bool node_exists(const std::string& name) const;
    WERBO_NODE* find_node(const std::string& name) const;
    WERBO_NODE* create_anonymous_node();
    WERBO_NODE* get_ground_node() const;
    int get_number_of_nodes() const { return static_cast<int>(m_nodes.size()); }
    WERBO_NODE* get_node_by_index(int index) const;

    // Elements. Nodes must belong to this netlist and values be finite (a
    // resistor not 0, line values not negative). A rejected call returns
    // false, leaves the netlist unchanged and is remembered as a build error
    // that makes every analysis of the netlist fail. An empty name is allowed.
    bool create_resistor(WERBO_NODE* a, WERBO_NODE* b, double ohms, const std::string& name, int power_group);
    bool create_capacitor(WERBO_NODE* a, WERBO_NODE* b, double farads, const std::string& name, int power_group);
    bool create_inductor(WERBO_NODE* a, WERBO_NODE* b, double henries, const std::string& name, int power_group);
    bool create_dc_source(WERBO_NODE* plus, WERBO_NODE* minus, double volts, const std::string& name,
                          int power_group);
    // V = a + d * tanh(b * (time - c)): from a - d to a + d around time c,
    // b the steepness in 1/s (negative b falls).
    bool create_tanh_source(WERBO_NODE* plus, WERBO_NODE* minus, double a, double b, double c, double d,
                            const std::string& name, int power_group);
    // start until delay, then linear to end over ramp_time seconds.
    bool create_ramp_source(WERBO_NODE* plus, WERBO_NODE* minus, double start, double end, double delay,
                            double ramp_time, const std::string& name, int power_group);
    // The same sources whose current is kept for tracing (current through the
    // source from plus to minus, "i(name)").
    bool create_dc_source_require_current(WERBO_NODE* plus, WERBO_NODE* minus, double volts,
                                          const std::string& name, int power_group);
    bool create_tanh_source_require_current(WERBO_NODE* plus, WERBO_NODE* minus, double a, double b, double c,
                                            double d, const std::string& name, int power_group);
    bool create_ramp_source_require_current(WERBO_NODE* plus, WERBO_NODE* minus, double start, double end,
                                            double delay, double ramp_time, const std::string& name,
                                            int power_group);
    // A lossless line from in to out against reference.
    bool create_nonlumped_tline(WERBO_NODE* in, WERBO_NODE* out, WERBO_NODE* reference, double c_per_metre,
                                double l_per_metre, double length, const std::string& name, int power_group);

    // One instance of sub_circuit: ports in the sub-circuit's port order (a
    // null port is left unconnected), the entry (or null) that supplies model
    // parameters and tables, positional parameter values (or null; missing
    // ones take their defaults). Internal nodes are named "name.node" and
    // elements "name.device". save_waveforms traces the internal nodes in
    // every transient run that has a waveform set; verbose writes a debug line.
    bool create_subcircuit_instance(const WERBO_WAVSIM_SUB_CIRCUIT* sub_circuit,
                                    const WERBO_WAVSIM_LIBRARY_ENTRY* entry, const std::vector<WERBO_NODE*>& ports,
                                    const std::string& name, bool save_waveforms, bool verbose,
                                    const std::vector<double>* parameters, int power_group);
    // The same with an array of as many ports as the sub-circuit has.
    bool create_subcircuit_instance(const WERBO_WAVSIM_SUB_CIRCUIT* sub_circuit,
                                    const WERBO_WAVSIM_LIBRARY_ENTRY* entry, WERBO_NODE* const* ports,
                                    const std::string& name, bool save_waveforms, bool verbose,
                                    const std::vector<double>* parameters, int power_group);

    // Debugging dump: a readable listing "<base_name>.sp" gathered in memory
    // as the netlist is built; print_debug adds its text there as a line.
    // False (and no dump) when that file cannot be written. The file is
    // written whole, through the atomic writer: at once, by flush, and when
    // text came after the last write, when the netlist goes.
    bool enable_debugging_dump(const std::string& base_name);
    // Where callers may print further dump text; null without a dump.
    FILE* get_debugging_file() const { return m_dump; }
    void print_debug(const std::string& text);
    // Ends assembly: writes out what the dump holds.
    void flush();

    // The operating point of the last successful operating-point analysis or
    // transient run; 0.0 for an unknown node or when there is none.
    bool has_operating_point() const { return !m_op_voltages.empty(); }
    double get_node_voltage_by_name(const std::string& name) const;

    // Canonical text and hash.
    bool is_serialization_enabled() const { return m_serialize; }
    const std::string& get_netlist_string() const { return m_serialized.get_netlist_string(); }
    uint32_t get_hash() const { return m_serialized.get_hash(); }
    WERBO_SERIALIZED_WAVSIM_NETLIST& get_serialized_netlist() { return m_serialized; }
    const WERBO_SERIALIZED_WAVSIM_NETLIST& get_serialized_netlist() const { return m_serialized; }
    bool operator==(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_serialized == other; }
    bool operator!=(const WERBO_SERIALIZED_WAVSIM_NETLIST& other) const { return m_serialized != other; }

    // Engine side.
    int get_number_of_elements() const { return static_cast<int>(m_elements.size()); }
    const WERBO_ELEMENT& get_element(int index) const { return m_elements[static_cast<size_t>(index)]; }
    int find_element(const std::string& name) const;
    const std::vector<WERBO_NETLIST_INSTANCE>& get_instances() const { return m_instances; }
    const std::vector<std::string>& get_build_errors() const { return m_build_errors; }
    std::string node_token(int index) const;
    void append_node_token(std::string& out, int index) const;
    void set_operating_point(std::vector<double> solution, std::vector<double> node_voltages);
    const std::vector<double>& get_operating_point_solution() const { return m_op_solution; }

private:
    friend class WERBO_INSTANCE_EXPANDER;
    // Index of the node of that name (not ground), -1 when none.
    int named_node_index(const std::string& name) const;
    WERBO_NODE* add_node(std::string name);
    bool check_node(const WERBO_NODE* node, const char* what, const std::string& name);
    bool reject(const std::string& what);
    bool add_two_terminal(int type, WERBO_NODE* a, WERBO_NODE* b, double value, const std::string& name,
                          int power_group, const char* token);
    bool add_source(WERBO_NODE* plus, WERBO_NODE* minus, const WERBO_WAVE& wave, const std::string& name,
                    int power_group, bool require_current);
    void append_element(WERBO_ELEMENT element);
    // Appends " " and the node's token to the text.
    void add_node_token(int index);
    void dump_element(const WERBO_ELEMENT& element);
    // Writes the dump's text to its file when it changed since the last
    // write; false when that fails.
    bool write_dump();
    // Writes and closes the dump.
    void close_dump();

    bool m_serialize;
    // Nodes live in the arena and go with the netlist; the index holds the
    // named ones but ground.
    WERBO_ARENA m_arena;
    std::vector<WERBO_NODE*> m_nodes;
    WERBO_NAME_INDEX<WERBO_NODE> m_node_index;
    std::vector<WERBO_ELEMENT> m_elements;
    // Element name index, kept once there are more than a few elements.
    std::unordered_map<std::string, int> m_element_index;
    std::vector<WERBO_NETLIST_INSTANCE> m_instances;
    std::vector<std::string> m_build_errors;
    WERBO_SERIALIZED_WAVSIM_NETLIST m_serialized;
    // The dump: a stream into memory (m_dump_text, m_dump_size), its file
    // and how much of the text that file holds.
    FILE* m_dump = nullptr;
    char* m_dump_text = nullptr;
    size_t m_dump_size = 0;
    std::string m_dump_path;
    size_t m_dump_written = 0;
    std::vector<double> m_op_solution;
    std::vector<double> m_op_voltages;
};
