/*
 * Builds a circuit as a flat list of elements joining nodes, where a node's index is its place in
 * m_nodes and index 0 is ground. The creation calls check their arguments first, and a failed
 * check is recorded as a build error. Primitive elements then add their canonical tokens when
 * serialization is on and go through append_element, which stores, indexes and dumps them and
 * drops the operating point. Sub-circuit instances are expanded first and committed only when that
 * succeeds. The dump gathers in a memory stream, which write_dump copies to its file.
 */
#include "vrl_werbo/werbo_netlist.h"

#include "vrl_werbo/werbo_instance_expander.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_text.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_debug.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace {

// Only "0", "gnd" and "GND" match; "Gnd" and "gnd1" are ordinary node names.
bool is_ground_name(const std::string& name)
{
    if (name.size() == 1) return name[0] == '0';
    return name.size() == 3 && (name.compare(0, 3, "gnd", 3) == 0 || name.compare(0, 3, "GND", 3) == 0);
}

const char* shape_token(int shape)
{
    // A shape without a case of its own is written as "dc", just as the DC shape is.
    switch (shape) {
    case WERBO_WAVE_TANH: return "tanh";
    case WERBO_WAVE_RAMP: return "ramp";
    case WERBO_WAVE_PWL: return "pwl";
    default: return "dc";
    }
}

}  // namespace

WERBO_WAVSIM_NETLIST::WERBO_WAVSIM_NETLIST(bool enable_serialization) : m_serialize(enable_serialization)
{
    // Room for a buffer, its package and board without regrowing.
    m_nodes.reserve(32);
    m_elements.reserve(32);
    if (m_serialize) m_serialized.reserve(2048);
    // Ground goes in first and so has index 0. It bypasses add_node and is missing from
    // m_node_index, which is why the name lookups test is_ground_name before they use the index.
    m_nodes.push_back(m_arena.make<WERBO_NODE>(this, "gnd", 0));
}

WERBO_WAVSIM_NETLIST::~WERBO_WAVSIM_NETLIST()
{
    // A destructor is noexcept by default, so an exception passed on by close_dump would end the
    // program if it left this body.
    try {
        close_dump();
    } catch (...) {
        // A dump that cannot be written is lost; the netlist goes all the same.
    }
    // The arena is a member and still alive here, since members are destroyed after this body.
    for (WERBO_NODE* node : m_nodes) WERBO_ARENA::destroy(node);
}

namespace {

// A netlist of a few elements finds a name by looking at each; a larger one
// keeps an index, made when it outgrows the few. NAME_AT gives
// the name of entry i, entries FIRST to COUNT - 1 have names; an empty name
// is never found.
constexpr size_t FEW = 16;
using NAME_INDEX = std::unordered_map<std::string, int>;

// Both ways give the first entry of a name: the scan goes upward, and the index keeps the entry
// put in first. The limit has to agree with index_last, which leaves the index empty up to 16
// entries. With 16 the scan runs, with 17 the index is used.
template <typename NAME_AT>
int find_by_name(const std::string& name, const NAME_INDEX& index, size_t first, size_t count, NAME_AT name_at)
{
    if (name.empty()) return -1;
    if (count > FEW) {
        const auto it = index.find(name);
        return it == index.end() ? -1 : it->second;
    }
    for (size_t i = first; i < count; ++i)
        if (name_at(i) == name) return static_cast<int>(i);
    return -1;
}

// After entry COUNT - 1 was added. The first entry of a name is the one
// indexed.
template <typename NAME_AT>
void index_last(NAME_INDEX& index, size_t first, size_t count, NAME_AT name_at)
{
    if (count <= FEW) return;
    // At 17 entries the loop starts at FIRST and indexes everything so far; from 18 on it handles
    // the last entry only. This needs a call after each single addition: without the call at 17,
    // the earlier names would stay out of the index. emplace changes nothing for a name that is
    // already there.
    for (size_t i = count == FEW + 1 ? first : count - 1; i < count; ++i)
        if (!name_at(i).empty()) index.emplace(name_at(i), static_cast<int>(i));
}

} // namespace

int WERBO_WAVSIM_NETLIST::named_node_index(const std::string& name) const
{
    if (name.empty()) return -1;
    const WERBO_NODE* node = m_node_index.find(name);
    return node == nullptr ? -1 : node->get_index();
}

// Does not look for an existing node of that name; get_node_by_name does so before it calls. The
// new index is the node count before the push, so m_nodes[index] gives back the same node. Both
// containers are prepared before the node is made. An unnamed node is not entered in the name
// index and can be reached only by pointer or number.
WERBO_NODE* WERBO_WAVSIM_NETLIST::add_node(std::string name)
{
    werbo_room_for_one(m_nodes);
    // Worked out now because the name is moved from when the node is made.
    const bool named = !name.empty();
    if (named) m_node_index.make_room();
    WERBO_NODE* node = m_arena.make<WERBO_NODE>(this, std::move(name), static_cast<int>(m_nodes.size()));
    if (named) m_node_index.add(node);
    m_nodes.push_back(node);
    return node;
}

WERBO_NODE* WERBO_WAVSIM_NETLIST::get_node_by_name(const std::string& name, bool create)
{
    // An empty name gives null even with create set; unnamed nodes come from
    // create_anonymous_node.
    if (name.empty()) return nullptr;
    if (is_ground_name(name)) return m_nodes.front();
    const int index = named_node_index(name);
    if (index >= 0) return m_nodes[static_cast<size_t>(index)];
    return create ? add_node(name) : nullptr;
}

bool WERBO_WAVSIM_NETLIST::node_exists(const std::string& name) const
{
    return is_ground_name(name) || named_node_index(name) >= 0;
}

// Makes no node. An empty name gives null, as named_node_index answers -1 for it.
WERBO_NODE* WERBO_WAVSIM_NETLIST::find_node(const std::string& name) const
{
    if (is_ground_name(name)) return m_nodes.front();
    const int index = named_node_index(name);
    return index < 0 ? nullptr : m_nodes[static_cast<size_t>(index)];
}

WERBO_NODE* WERBO_WAVSIM_NETLIST::create_anonymous_node()
{
    return add_node(std::string());
}

WERBO_NODE* WERBO_WAVSIM_NETLIST::get_ground_node() const
{
    return m_nodes.front();
}

WERBO_NODE* WERBO_WAVSIM_NETLIST::get_node_by_index(int index) const
{
    // An index outside the list gives null, which append_node_token turns into "-".
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return nullptr;
    return m_nodes[static_cast<size_t>(index)];
}

std::string WERBO_WAVSIM_NETLIST::node_token(int index) const
{
    std::string out;
    append_node_token(out, index);
    return out;
}

// A named node is written by its own token and an unnamed one by its number, so unnamed node 5
// becomes "^5". The text therefore depends on the order in which unnamed nodes are made, and the
// same circuit built in another order can have other text and another hash.
void WERBO_WAVSIM_NETLIST::append_node_token(std::string& out, int index) const
{
    const WERBO_NODE* node = get_node_by_index(index);
    if (node == nullptr) {
        out += '-';
    } else if (node->get_name().empty()) {
        out += '^';
        werbo_append_int(out, index);
    } else {
        out += node->get_token();
    }
}

int WERBO_WAVSIM_NETLIST::find_element(const std::string& name) const
{
    // Names are not checked for duplicates when elements are added; of two with the same name the
    // earlier is found.
    return find_by_name(name, m_element_index, 0, m_elements.size(),
                        [&](size_t i) -> const std::string& { return m_elements[i].name; });
}

// Returns false in every case, so that a caller can record the error and return in one statement.
bool WERBO_WAVSIM_NETLIST::reject(const std::string& what)
{
    m_build_errors.push_back(what);
    msg_local_debug("WERBO", 2, "Netlist element rejected: %s", what.c_str());
    return false;
}

// Elements keep node indexes, not pointers, and an index has a meaning only within its own
// netlist. Index 3 of a foreign node would silently connect to node 3 here, so the owner is tested
// before an index is taken.
bool WERBO_WAVSIM_NETLIST::check_node(const WERBO_NODE* node, const char* what, const std::string& name)
{
    if (node != nullptr && node->get_owner() == this) return true;
    return reject(std::string(what) + " '" + name + "' has a node of no or another netlist");
}

void WERBO_WAVSIM_NETLIST::add_node_token(int index)
{
    m_serialized.add_with([&](std::string& out) {
        out += ' ';
        append_node_token(out, index);
    });
}

void WERBO_WAVSIM_NETLIST::append_element(WERBO_ELEMENT element)
{
    m_elements.push_back(std::move(element));
    index_last(m_element_index, 0, m_elements.size(),
               [&](size_t i) -> const std::string& { return m_elements[i].name; });
    // The argument has been moved from by now, so the stored element is the one to list.
    dump_element(m_elements.back());
    // The stored voltages belong to the circuit without this element. Once they are cleared,
    // has_operating_point is false until set_operating_point is called again.
    m_op_solution.clear();
    m_op_voltages.clear();
}

bool WERBO_WAVSIM_NETLIST::add_two_terminal(int type, WERBO_NODE* a, WERBO_NODE* b, double value,
                                            const std::string& name, int power_group, const char* token)
{
    const char* what = werbo_device_type_name(type);
    if (!check_node(a, what, name) || !check_node(b, what, name)) return false;
    // Zero is refused for a resistor only, as its conductance would be infinite. Zero capacitors
    // and inductors pass, and so do negative values of all three types.
    if (!std::isfinite(value) || (type == WERBO_DEVICE_RESISTOR && value == 0.0))
        return reject(std::string(what) + " '" + name + "' has the value " + werbo_format_value(value));
    WERBO_ELEMENT e;
    e.type = type;
    e.name = name;
    e.node[0] = a->get_index();
    e.node[1] = b->get_index();
    e.value[0] = value;
    e.power_group = power_group;
    // Tokens are added after the last check, so a rejected call leaves nothing in the text. Their
    // order is part of the canonical form; changing it changes the string that netlists are
    // compared by.
    if (m_serialize) {
        m_serialized.add_token(token);
        m_serialized.add_name_token(name);
        add_node_token(e.node[0]);
        add_node_token(e.node[1]);
        m_serialized.add_value_token(value);
        m_serialized.add_int_token(power_group);
    }
    append_element(std::move(e));
    return true;
}

bool WERBO_WAVSIM_NETLIST::create_resistor(WERBO_NODE* a, WERBO_NODE* b, double ohms, const std::string& name,
                                           int power_group)
{
    return add_two_terminal(WERBO_DEVICE_RESISTOR, a, b, ohms, name, power_group, "R");
}

bool WERBO_WAVSIM_NETLIST::create_capacitor(WERBO_NODE* a, WERBO_NODE* b, double farads, const std::string& name,
                                            int power_group)
{
    return add_two_terminal(WERBO_DEVICE_CAPACITOR, a, b, farads, name, power_group, "C");
}

bool WERBO_WAVSIM_NETLIST::create_inductor(WERBO_NODE* a, WERBO_NODE* b, double henries, const std::string& name,
                                           int power_group)
{
    return add_two_terminal(WERBO_DEVICE_INDUCTOR, a, b, henries, name, power_group, "L");
}

bool WERBO_WAVSIM_NETLIST::add_source(WERBO_NODE* plus, WERBO_NODE* minus, const WERBO_WAVE& wave,
                                      const std::string& name, int power_group, bool require_current)
{
    if (!check_node(plus, "source", name) || !check_node(minus, "source", name)) return false;
    // Every wave value is checked, including those that a DC source does not use.
    for (double p : wave.p)
        if (!std::isfinite(p)) return reject("source '" + name + "' has a value that is not finite");
    WERBO_ELEMENT e;
    e.type = WERBO_DEVICE_VOLTAGE_SOURCE;
    e.name = name;
    e.node[0] = plus->get_index();
    e.node[1] = minus->get_index();
    e.wave = wave;
    e.power_group = power_group;
    e.require_current = require_current;
    if (m_serialize) {
        // Separate tokens give different text to netlists that differ only in whether the current
        // is kept.
        m_serialized.add_token(require_current ? "VI" : "V");
        m_serialized.add_name_token(name);
        add_node_token(e.node[0]);
        add_node_token(e.node[1]);
        m_serialized.add_token(shape_token(wave.shape));
        // A DC source writes its level alone, since make_wave leaves the other values at 0.0. The
        // other shapes write four values, for a ramp the start, end, delay and ramp time.
        const int count = wave.shape == WERBO_WAVE_DC ? 1 : 4;
        for (int i = 0; i < count; ++i) m_serialized.add_value_token(wave.p[i]);
        m_serialized.add_int_token(power_group);
    }
    append_element(std::move(e));
    return true;
}

namespace {

// What the values mean depends on the shape, and the order is that of the create call's arguments.
// For a tanh wave, a = 0.5, b = 1e10, c = 1e-9 and d = 0.5 rise from 0 V to 1 V around 1 ns,
// passing 0.5 V at that time.
WERBO_WAVE make_wave(int shape, double p0, double p1 = 0.0, double p2 = 0.0, double p3 = 0.0)
{
    WERBO_WAVE w;
    w.shape = shape;
    w.p[0] = p0;
    w.p[1] = p1;
    w.p[2] = p2;
    w.p[3] = p3;
    return w;
}

}  // namespace

bool WERBO_WAVSIM_NETLIST::create_dc_source(WERBO_NODE* plus, WERBO_NODE* minus, double volts,
                                            const std::string& name, int power_group)
{
    return add_source(plus, minus, make_wave(WERBO_WAVE_DC, volts), name, power_group, false);
}

bool WERBO_WAVSIM_NETLIST::create_tanh_source(WERBO_NODE* plus, WERBO_NODE* minus, double a, double b, double c,
                                              double d, const std::string& name, int power_group)
{
    return add_source(plus, minus, make_wave(WERBO_WAVE_TANH, a, b, c, d), name, power_group, false);
}

bool WERBO_WAVSIM_NETLIST::create_ramp_source(WERBO_NODE* plus, WERBO_NODE* minus, double start, double end,
                                              double delay, double ramp_time, const std::string& name,
                                              int power_group)
{
    return add_source(plus, minus, make_wave(WERBO_WAVE_RAMP, start, end, delay, ramp_time), name, power_group,
                      false);
}

// This and the next two calls differ from their plain counterparts only in the last argument,
// which sets require_current and with it the token "VI".
bool WERBO_WAVSIM_NETLIST::create_dc_source_require_current(WERBO_NODE* plus, WERBO_NODE* minus, double volts,
                                                            const std::string& name, int power_group)
{
    return add_source(plus, minus, make_wave(WERBO_WAVE_DC, volts), name, power_group, true);
}

bool WERBO_WAVSIM_NETLIST::create_tanh_source_require_current(WERBO_NODE* plus, WERBO_NODE* minus, double a,
                                                              double b, double c, double d,
                                                              const std::string& name, int power_group)
{
    return add_source(plus, minus, make_wave(WERBO_WAVE_TANH, a, b, c, d), name, power_group, true);
}

bool WERBO_WAVSIM_NETLIST::create_ramp_source_require_current(WERBO_NODE* plus, WERBO_NODE* minus, double start,
                                                              double end, double delay, double ramp_time,
                                                              const std::string& name, int power_group)
{
    return add_source(plus, minus, make_wave(WERBO_WAVE_RAMP, start, end, delay, ramp_time), name, power_group,
                      true);
}

bool WERBO_WAVSIM_NETLIST::create_nonlumped_tline(WERBO_NODE* in, WERBO_NODE* out, WERBO_NODE* reference,
                                                  double c_per_metre, double l_per_metre, double length,
                                                  const std::string& name, int power_group)
{
    const char* what = "transmission line";
    if (!check_node(in, what, name) || !check_node(out, what, name) || !check_node(reference, what, name))
        return false;
    const double values[3] = {c_per_metre, l_per_metre, length};
    // Zero passes for all three values. The message gives the first bad one in the order
    // capacitance, inductance, length.
    for (double v : values)
        if (!std::isfinite(v) || v < 0.0)
            return reject("transmission line '" + name + "' has the value " + werbo_format_value(v));
    WERBO_ELEMENT e;
    e.type = WERBO_DEVICE_TRANSMISSION_LINE;
    e.name = name;
    e.node[0] = in->get_index();
    e.node[1] = out->get_index();
    e.node[2] = reference->get_index();
    e.value[0] = c_per_metre;
    e.value[1] = l_per_metre;
    e.value[2] = length;
    // The same for every line made here and not a caller's choice, so the text below leaves it
    // out.
    e.value[3] = 5.0;
    e.power_group = power_group;
    if (m_serialize) {
        m_serialized.add_token("T");
        m_serialized.add_name_token(name);
        for (int i = 0; i < 3; ++i) add_node_token(e.node[i]);
        for (double v : values) m_serialized.add_value_token(v);
        m_serialized.add_int_token(power_group);
    }
    append_element(std::move(e));
    return true;
}

bool WERBO_WAVSIM_NETLIST::create_subcircuit_instance(const WERBO_WAVSIM_SUB_CIRCUIT* sub_circuit,
                                                      const WERBO_WAVSIM_LIBRARY_ENTRY* entry,
                                                      WERBO_NODE* const* ports, const std::string& name,
                                                      bool save_waveforms, bool verbose,
                                                      const std::vector<double>* parameters, int power_group)
{
    std::vector<WERBO_NODE*> list;
    // The array carries no length, so it must hold at least as many entries as the sub-circuit has
    // ports. A null array gives an empty list, which the other overload rejects by its count
    // unless the sub-circuit has no ports. A null sub-circuit is rejected there too.
    if (sub_circuit != nullptr && ports != nullptr)
        list.assign(ports, ports + sub_circuit->get_number_of_circuit_port());
    return create_subcircuit_instance(sub_circuit, entry, list, name, save_waveforms, verbose, parameters,
                                      power_group);
}

bool WERBO_WAVSIM_NETLIST::create_subcircuit_instance(const WERBO_WAVSIM_SUB_CIRCUIT* sub_circuit,
                                                      const WERBO_WAVSIM_LIBRARY_ENTRY* entry,
                                                      const std::vector<WERBO_NODE*>& ports,
                                                      const std::string& name, bool save_waveforms, bool verbose,
                                                      const std::vector<double>* parameters, int power_group)
{
    if (sub_circuit == nullptr) return reject("instance '" + name + "' has no sub-circuit");
    if (static_cast<int>(ports.size()) != sub_circuit->get_number_of_circuit_port())
        return reject("instance '" + name + "' of " + sub_circuit->get_name() + " has " +
                      std::to_string(ports.size()) + " ports, the sub-circuit " +
                      std::to_string(sub_circuit->get_number_of_circuit_port()));
    // Unlike check_node this lets a null pass, because a null port means an unconnected one.
    for (const WERBO_NODE* port : ports)
        if (port != nullptr && port->get_owner() != this)
            return reject("instance '" + name + "' has a port node of another netlist");
    // From here on null and an empty list are the same; both are written as a count of 0.
    const std::vector<double> values = parameters ? *parameters : std::vector<double>();
    for (double v : values)
        if (!std::isfinite(v)) return reject("instance '" + name + "' has a parameter that is not finite");

    // expand has to succeed before the text, the dump or the instance list is touched below. The
    // number passed is the place this instance takes in m_instances, which holds because the push
    // comes last.
    WERBO_INSTANCE_EXPANDER expander(*this, static_cast<int>(m_instances.size()), power_group);
    std::string error;
    if (!expander.expand(*sub_circuit, entry, ports, name, values, error))
        return reject("instance '" + name + "' of " + sub_circuit->get_name() + ": " + error);

    if (m_serialize) {
        m_serialized.add_token("X");
        m_serialized.add_name_token(name);
        m_serialized.add_name_token(sub_circuit->get_name());
        // The "^" keeps the place of the missing entry, so the tokens after it do not shift.
        if (entry != nullptr)
            m_serialized.add_name_token(entry->get_name());
        else
            m_serialized.add_token("^");
        // The counts ahead of the ports and the parameters tell where each list ends, as their
        // lengths vary between instances.
        m_serialized.add_int_token(static_cast<long long>(ports.size()));
        for (const WERBO_NODE* port : ports) {
            if (port != nullptr)
                add_node_token(port->get_index());
            else
                m_serialized.add_token("-");
        }
        m_serialized.add_int_token(static_cast<long long>(values.size()));
        for (double v : values) m_serialized.add_value_token(v);
        m_serialized.add_int_token(power_group);
    }

    // Written before commit, so that whatever commit adds to the dump follows this heading.
    if (m_dump != nullptr) {
        std::fprintf(m_dump, "* instance %s of %s%s%s\n", name.c_str(), sub_circuit->get_name().c_str(),
                     entry ? " with " : "", entry ? entry->get_name().c_str() : "");
    }
    WERBO_NETLIST_INSTANCE instance;
    instance.name = name;
    instance.sub_circuit = sub_circuit->get_name();
    instance.save_waveforms = save_waveforms;
    const int added = expander.commit(instance.internal_nodes);
    // Has to precede the push below, which moves the instance and its node list away.
    if (verbose)
        msg_local_debug("WERBO", 2, "Instance %s of %s: %d elements, %d internal nodes", name.c_str(),
                        sub_circuit->get_name().c_str(), added, static_cast<int>(instance.internal_nodes.size()));
    m_instances.push_back(std::move(instance));
    return true;
}

bool WERBO_WAVSIM_NETLIST::enable_debugging_dump(const std::string& base_name)
{
    // An earlier dump is written and closed first, so a netlist has one dump at a time.
    close_dump();
    const std::string path = base_name + ".sp";
    // The stream sets m_dump_text and m_dump_size when it is flushed or closed, so they are
    // current only after that. The buffer is allocated by the stream and has to be freed by its
    // user, which close_dump does.
    m_dump = open_memstream(&m_dump_text, &m_dump_size);
    if (m_dump == nullptr) {
        msg_local_debug("WERBO", 2, "Cannot open netlist dump %s", path.c_str());
        return false;
    }
    m_dump_path = path;
    // The largest size_t matches no real text size, so the first write_dump cannot take the file
    // for up to date.
    m_dump_written = static_cast<size_t>(-1);
    std::fprintf(m_dump, "* netlist %s\n", base_name.c_str());
    // Elements made before the dump was turned on are listed now, later ones by append_element.
    // Headings of earlier instances are not repeated.
    for (const WERBO_ELEMENT& e : m_elements) dump_element(e);
    // The file is there from the start, as far as the netlist is; a dump
    // that cannot be written there is none.
    if (!write_dump()) {
        // With equal sizes, the write_dump call inside close_dump returns before it tries the file
        // again.
        m_dump_written = m_dump_size; // said once is enough
        close_dump();
        return false;
    }
    return true;
}

void WERBO_WAVSIM_NETLIST::print_debug(const std::string& text)
{
    // The text is an argument and not the format, so percent signs in it print as they are.
    if (m_dump != nullptr) std::fprintf(m_dump, "%s\n", text.c_str());
}

void WERBO_WAVSIM_NETLIST::flush()
{
    // The result is dropped here; a failure of the file writer has been logged by write_dump.
    write_dump();
}

bool WERBO_WAVSIM_NETLIST::write_dump()
{
    if (m_dump == nullptr) return true;
    // Must come before the size is compared, because m_dump_size does not count text still held in
    // the stream.
    if (std::fflush(m_dump) != 0) return false;
    // The dump grows at its end, so an equal size means that the file has it all. With 480 bytes
    // written and 480 now there is nothing to do; with 500 the whole text is written again, not
    // just the last 20 bytes.
    if (m_dump_size == m_dump_written) return true;
    std::string error;
    if (!fio_write_file_atomically(m_dump_path, std::string_view(m_dump_text, m_dump_size), &error)) {
        msg_local_debug("WERBO", 2, "Netlist dump not written: %s", error.c_str());
        return false;
    }
    // Set only after success, so that a failed write is tried again at the next flush or close.
    m_dump_written = m_dump_size;
    return true;
}

void WERBO_WAVSIM_NETLIST::close_dump()
{
    if (m_dump == nullptr) return;
    // The stream and its text go whether or not the write succeeds.
    std::exception_ptr failure;
    try {
        write_dump();
    } catch (...) {
        failure = std::current_exception();
    }
    // The stream uses the buffer until it is closed, and fclose may still update the pointer and
    // the size, so free has to come after it.
    std::fclose(m_dump);
    // A null stream turns later calls of close_dump, write_dump, print_debug and dump_element into
    // no-ops.
    m_dump = nullptr;
    std::free(m_dump_text);
    m_dump_text = nullptr;
    m_dump_size = 0;
    // Thrown on only when nothing is left to release. The destructor swallows it, while
    // enable_debugging_dump lets it through to its caller. A write that merely returned false is
    // not reported here.
    if (failure) std::rethrow_exception(failure);
}

void WERBO_WAVSIM_NETLIST::dump_element(const WERBO_ELEMENT& e)
{
    if (m_dump == nullptr) return;
    const int count = werbo_element_terminal_count(e.type);
    // An unnamed element is shown as "-", so the node tokens after it keep their column.
    std::string line = std::string(werbo_device_type_name(e.type)) + " " + (e.name.empty() ? "-" : e.name);
    for (int i = 0; i < count; ++i) line += " " + node_token(e.node[i]);
    if (e.type == WERBO_DEVICE_VOLTAGE_SOURCE || e.type == WERBO_DEVICE_CURRENT_SOURCE) {
        line += std::string(" ") + shape_token(e.wave.shape);
        // The dump lists all wave values whatever the shape, so a DC source shows zeros after its
        // level, while the serialized text has the level alone.
        for (double p : e.wave.p) line += " " + werbo_format_value(p);
    } else {
        for (int i = 0; i < werbo_element_value_count(e.type); ++i) line += " " + werbo_format_value(e.value[i]);
    }
    std::fprintf(m_dump, "%s group=%d\n", line.c_str(), e.power_group);
}

double WERBO_WAVSIM_NETLIST::get_node_voltage_by_name(const std::string& name) const
{
    // A result of 0.0 may be a real voltage, ground, an unknown name or no result at all;
    // has_operating_point tells only the last case apart.
    if (m_op_voltages.empty()) return 0.0;
    if (is_ground_name(name)) return 0.0;
    const int index = named_node_index(name);
    // add_node does not clear the operating point, so a node can be newer than the voltages. With
    // voltages for 5 nodes, a node added later has index 5 and gives 0.0 instead of a read past
    // the end.
    if (index < 0 || static_cast<size_t>(index) >= m_op_voltages.size()) return 0.0;
    return m_op_voltages[static_cast<size_t>(index)];
}

// node_voltages is read by node index, so its entry 0 belongs to ground. If it is empty the
// netlist counts as having no operating point, whatever the solution holds. Both stay until the
// next call or the next added element.
void WERBO_WAVSIM_NETLIST::set_operating_point(std::vector<double> solution, std::vector<double> node_voltages)
{
    m_op_solution = std::move(solution);
    m_op_voltages = std::move(node_voltages);
}
