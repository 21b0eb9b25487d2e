/*
 * Provides the level handling, signal access and owning set that the measurement kinds build on.
 * Before a run, measurements are added to the set and their nodes collected; afterwards evaluate
 * passes the context to them in set order. They call back into signal and resolve to get samples
 * and voltages. Results then go out through write_results or the getters.
 */
#include "vrl_werbo/werbo_measurement.h"

#include "vrl_werbo/werbo_serialized_netlist.h"
#include "vrl_werbo/werbo_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// "ne10" -> near end, 10 %.
bool split_level_name(const std::string& name, bool& far, double& percent)
{
    // At least one digit must follow the prefix.
    if (name.size() < 3 || (name.compare(0, 2, "ne") != 0 && name.compare(0, 2, "fe") != 0)) return false;
    // Digits alone are accepted, so "ne12.5" and "ne-5" fail. The cast is needed because isdigit
    // is undefined for negative char values.
    for (size_t i = 2; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    far = name[0] == 'f';
    percent = std::atof(name.c_str() + 2);
    return percent <= 100.0;
}
}  // namespace

WERBO_LEVEL WERBO_LEVEL::number(double v)
{
    WERBO_LEVEL l;
    l.value = v;
    return l;
}

WERBO_LEVEL WERBO_LEVEL::called(const std::string& n)
{
    WERBO_LEVEL l;
    l.named = true;
    l.name = n;
    return l;
}

std::string WERBO_LEVEL::token() const
{
    std::string out;
    append_token(out);
    return out;
}

// The '^' tells a named level from a number.
void WERBO_LEVEL::append_token(std::string& out) const
{
    if (named) {
        out += '^';
        werbo_append_name(out, name);
    } else {
        werbo_append_value(out, value);
    }
}

bool WERBO_MEASUREMENT_CONTEXT::signal(const WERBO_NODE* p, const WERBO_NODE* n, std::vector<double>& out) const
{
    const std::vector<double>* a = samples(p);
    if (a == nullptr) return false;
    // Works on a copy so the subtraction leaves the recorded samples intact. out is already
    // overwritten if the second node then fails.
    out = *a;
    if (n != nullptr) {
        const std::vector<double>* b = samples(n);
        if (b == nullptr || b->size() != a->size()) return false;
        for (size_t i = 0; i < out.size(); ++i) out[i] -= (*b)[i];
    }
    // An empty record counts as failure, which lets callers use front() and back() unchecked.
    return !out.empty();
}

bool WERBO_MEASUREMENT_CONTEXT::resolve(const WERBO_LEVEL& level, const std::vector<double>& own, bool differential,
                                        double& out) const
{
    if (!level.named) {
        out = level.value;
        return true;
    }
    const std::vector<double>* reference = &own;
    std::vector<double> combined;
    // "hss" keeps this default and the measured signal as its reference; the other names replace
    // both.
    double percent = 50.0;
    bool far = false;
    if (level.name != "hss") {
        if (!split_level_name(level.name, far, percent)) return false;
        const std::vector<double>* p = samples_by_name(far ? "far_end" : "pin");
        if (p == nullptr) return false;
        combined = *p;
        if (differential) {
            const std::vector<double>* n = samples_by_name(far ? "far_endb" : "pinb");
            if (n == nullptr || n->size() != p->size()) return false;
            for (size_t i = 0; i < combined.size(); ++i) combined[i] -= (*n)[i];
        }
        reference = &combined;
    }
    if (reference->empty()) return false;
    // Takes the start and end values rather than the extremes, so overshoot does not shift the
    // level. For "ne20" on a pin going from 0 to 1.8 V, out = 0 + 0.2 * 1.8 = 0.36, and the same
    // for 1.8 to 0.
    const double lo = std::min(reference->front(), reference->back());
    const double hi = std::max(reference->front(), reference->back());
    out = lo + percent / 100.0 * (hi - lo);
    return true;
}

// Room for a pin's usual set (a dozen measurements) from the start.
WERBO_MEASUREMENT_SET::WERBO_MEASUREMENT_SET()
{
    m_items.reserve(16);
    m_names.reserve(384);
}
WERBO_MEASUREMENT_SET::~WERBO_MEASUREMENT_SET() = default;

void WERBO_MEASUREMENT_SET::add_measurement(WERBO_MEASUREMENT* measurement, std::string_view name)
{
    // Takes ownership first, so the measurement is freed even if an append below throws.
    std::unique_ptr<WERBO_MEASUREMENT> owned(measurement);
    if (!owned) return;
    for (auto& item : m_items) {
        if (name_of(item) == name) {
            // The replacement keeps the earlier one's place in the order; pointers to the old
            // measurement become invalid.
            item.measurement = std::move(owned);
            return;
        }
    }
    // An offset stays valid when m_names grows and moves its buffer, which a pointer would not.
    const size_t offset = m_names.size();
    m_names.append(name);
    m_names.push_back('\0');
    m_items.push_back(ITEM{offset, name.size(), std::move(owned)});
}

// Null for an unknown name. The set still owns the returned measurement, so the caller must not
// delete it.
WERBO_MEASUREMENT* WERBO_MEASUREMENT_SET::get_measurement(const std::string& name) const
{
    for (const auto& item : m_items)
        if (name_of(item) == name) return item.measurement.get();
    return nullptr;
}

WERBO_MEASUREMENT* WERBO_MEASUREMENT_SET::get_measurement_by_index(int index) const
{
    if (index < 0 || index >= get_number_of_measurements()) return nullptr;
    return m_items[static_cast<size_t>(index)].measurement.get();
}

std::string WERBO_MEASUREMENT_SET::get_name_by_index(int index) const
{
    if (index < 0 || index >= get_number_of_measurements()) return std::string();
    return std::string(name_of(m_items[static_cast<size_t>(index)]));
}

bool WERBO_MEASUREMENT_SET::is_complete() const
{
    // An empty set counts as complete.
    return std::all_of(m_items.begin(), m_items.end(), [](const ITEM& i) { return i.measurement->is_complete(); });
}

void WERBO_MEASUREMENT_SET::write_results(FILE* file) const
{
    if (file == nullptr) return;
    for (const auto& item : m_items) {
        // The name ends with its NUL in m_names.
        const char* name = m_names.data() + item.offset;
        if (item.measurement->is_complete())
            std::fprintf(file, "%s = %.9e\n", name, item.measurement->get_measurement());
        else
            std::fprintf(file, "%s = failed\n", name);
    }
}

void WERBO_MEASUREMENT_SET::serialize_measurements(WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) const
{
    for (const auto& item : m_items) {
        // The lambda captures item by reference, so it has to run before the loop ends.
        netlist.add_with([&](std::string& tokens) {
            tokens += " M ";
            werbo_append_name(tokens, name_of(item));
            tokens += ' ';
            tokens += item.measurement->get_kind();
            // No space is added after the kind, because serialize starts its tokens with one.
            item.measurement->serialize(tokens);
        });
    }
}

// Needed between runs: an evaluate that finds nothing leaves the old result in place.
void WERBO_MEASUREMENT_SET::reset()
{
    for (auto& item : m_items) item.measurement->reset();
}

// Appends to the caller's list without removing duplicates.
void WERBO_MEASUREMENT_SET::collect_nodes(std::vector<const WERBO_NODE*>& nodes) const
{
    for (const auto& item : m_items) item.measurement->collect_nodes(nodes);
}

void WERBO_MEASUREMENT_SET::evaluate(const WERBO_MEASUREMENT_CONTEXT& context)
{
    for (auto& item : m_items) item.measurement->evaluate(context);
}
