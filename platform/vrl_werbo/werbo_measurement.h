#pragma once
// Measurements of an analysis and the set that owns them. A measurement is
// configured by nodes, levels and edges before the run; the simulator
// evaluates it on the recorded waveforms afterwards. is_complete tells
// whether it has a value; get_measurement gives the value (0.0 without one).
//
// A level is a number of volts or a name that the engine resolves from the
// run: "neNN" and "feNN" are NN % of the swing at the near end ("pin", or
// "pin" - "pinb" for differential measurements) and at the far end
// ("far_end", "far_end" - "far_endb"): lo + NN/100 * (hi - lo) with lo and hi
// the smaller and larger of the start and end values; "hss" is half the
// swing of the measured signal itself.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class WERBO_NODE;
class WERBO_SERIALIZED_WAVSIM_NETLIST;

struct WERBO_LEVEL {
    bool named = false;
    double value = 0.0;
    std::string name;

    static WERBO_LEVEL number(double v);
    static WERBO_LEVEL called(const std::string& n);
    std::string token() const;
    void append_token(std::string& out) const;
};

// Powers of one transient run: per supply node (by node index) and per
// power group, the value at the operating point and the energy over the run.
struct WERBO_POWER_RESULTS {
    struct VALUE {
        double static_power = 0.0;
        double energy = 0.0;
    };
    std::map<int, VALUE> supplies;
    std::map<int, VALUE> groups;
};

class WERBO_MEASUREMENT_CONTEXT {
public:
    virtual ~WERBO_MEASUREMENT_CONTEXT() = default;
    virtual const std::vector<double>& times() const = 0;
    // Samples of a node of the simulated netlist (null when not recorded).
    virtual const std::vector<double>* samples(const WERBO_NODE* node) const = 0;
    virtual const std::vector<double>* samples_by_name(const std::string& name) const = 0;
    virtual const WERBO_POWER_RESULTS* power() const = 0;

    // V(p) - V(n) (n may be null); false when a node was not recorded.
    bool signal(const WERBO_NODE* p, const WERBO_NODE* n, std::vector<double>& out) const;
    // The level in volts; false for an unknown name or missing nodes.
    bool resolve(const WERBO_LEVEL& level, const std::vector<double>& own, bool differential, double& out) const;
};

class WERBO_MEASUREMENT {
public:
    virtual ~WERBO_MEASUREMENT() = default;

    bool is_complete() const { return m_complete; }
    double get_measurement() const { return m_value; }

    virtual const char* get_kind() const = 0;
    virtual void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const = 0;
    virtual void evaluate(const WERBO_MEASUREMENT_CONTEXT& context) = 0;
    // Appends the configuration as tokens (" token ...").
    virtual void serialize(std::string& tokens) const = 0;
    void reset()
    {
        m_complete = false;
        m_value = 0.0;
    }

protected:
    void set_result(double value)
    {
        m_value = value;
        m_complete = true;
    }

private:
    bool m_complete = false;
    double m_value = 0.0;
};

class WERBO_MEASUREMENT_SET {
public:
    WERBO_MEASUREMENT_SET();
    ~WERBO_MEASUREMENT_SET();
    WERBO_MEASUREMENT_SET(const WERBO_MEASUREMENT_SET&) = delete;
    WERBO_MEASUREMENT_SET& operator=(const WERBO_MEASUREMENT_SET&) = delete;

    // The set owns the measurement from here on; a measurement under a name
    // already in the set replaces (and deletes) the earlier one.
    void add_measurement(WERBO_MEASUREMENT* measurement, std::string_view name);
    WERBO_MEASUREMENT* get_measurement(const std::string& name) const;
    int get_number_of_measurements() const { return static_cast<int>(m_items.size()); }
    WERBO_MEASUREMENT* get_measurement_by_index(int index) const;
    // The name, or "" for an index outside the set.
    std::string get_name_by_index(int index) const;
    bool is_complete() const;

    // "name = value" per measurement ("name = failed" without a value).
    void write_results(FILE* file) const;
    // Appends " M name kind <configuration>" per measurement, in set order.
    void serialize_measurements(WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) const;

    // Engine side.
    void reset();
    void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const;
    void evaluate(const WERBO_MEASUREMENT_CONTEXT& context);

private:
    // The names are kept one after the other in m_names, each ended by a
    // NUL: a set of a dozen measurements holds them in one block.
    struct ITEM {
        size_t offset;
        size_t length;
        std::unique_ptr<WERBO_MEASUREMENT> measurement;
    };
    std::string_view name_of(const ITEM& item) const { return {m_names.data() + item.offset, item.length}; }

    std::vector<ITEM> m_items;
    std::string m_names;
};
