#pragma once
// Results of one simulated pin: measured doubles and counted integers by
// kind, simulated waveform sets, whether the simulation succeeded and why
// not, and whether the object was handed out by a cache.
//
// Two kinds hold the same data and differ only in what they persist and
// dump: ZEB_SIMULATION_RESULTS_BODY the measured values (the transient
// flow), ZEB_SIMULATION_RESULTS_WAVEFORM the waveform sets (the IBIS flow).
//
// The maps take any key; everything that walks the data (merge, print, CSV,
// dump) visits only the enumerators of each kind, in ascending order.
//
// Waveform sets are shared: copies and merges refer to the same set, and the
// last results object that refers to a set frees it. A set handed over by
// raw pointer is adopted (the caller must not free it, nor hand the same
// pointer to another object; pass the shared pointer for that).
#include "db_yem/yem_segment.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class WERBO_WAVSIM_WAVEFORM_SET;

// Numbers of enumerators of the three data kinds.
constexpr int ZEB_DOUBLE_DATA_COUNT = 0
#define ZEB_ENUM_VALUE(name, debug, user) +1
#include "vrl/h/zeb_tables/zeb_double_data.def"
    ;
constexpr int ZEB_INTEGER_DATA_COUNT = 0
#include "vrl/h/zeb_tables/zeb_integer_data.def"
    ;
constexpr int ZEB_WAVEFORM_DATA_COUNT = 0
#include "vrl/h/zeb_tables/zeb_waveform_data.def"
#undef ZEB_ENUM_VALUE
    ;

// How merge treats a key that both objects hold.
enum ZEB_RESULTS_MERGE_MODE : int {
    ZEB_MERGE_KEEP_EXISTING = 0,
    ZEB_MERGE_OVERWRITE = 1,
    ZEB_MERGE_ACCUMULATE = 2,
    ZEB_MERGE_STRICT = 3,
};

using ZEB_WAVEFORM_SET_PTR = std::shared_ptr<WERBO_WAVSIM_WAVEFORM_SET>;

// Values by kind, in kind order: a sorted array, so that a copy of a few
// values (what every cache hit makes) is one block rather than a tree.
template <typename VALUE>
class ZEB_KIND_VALUES {
public:
    using ITEM = std::pair<std::int32_t, VALUE>;
    using const_iterator = typename std::vector<ITEM>::const_iterator;
    using iterator = typename std::vector<ITEM>::iterator;

    ZEB_KIND_VALUES() = default;
    // A copy has room for a few values more (finishing a cached copy adds
    // some).
    ZEB_KIND_VALUES(const ZEB_KIND_VALUES& other)
    {
        m_items.reserve(other.m_items.size() + 4);
        m_items.assign(other.m_items.begin(), other.m_items.end());
    }
    ZEB_KIND_VALUES(ZEB_KIND_VALUES&&) noexcept = default;
    ZEB_KIND_VALUES& operator=(const ZEB_KIND_VALUES&) = default;
    ZEB_KIND_VALUES& operator=(ZEB_KIND_VALUES&&) noexcept = default;

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    std::size_t size() const { return m_items.size(); }
    void clear() { m_items.clear(); }
    const_iterator find(std::int32_t key) const
    {
        const auto at = lower_bound(key);
        return at != m_items.end() && at->first == key ? at : m_items.end();
    }
    iterator find(std::int32_t key)
    {
        const auto at = lower_bound(key);
        return at != m_items.end() && at->first == key ? m_items.begin() + (at - m_items.cbegin()) : m_items.end();
    }
    std::size_t count(std::int32_t key) const { return find(key) != end() ? 1 : 0; }
    // The value of KEY, made as VALUE() when absent.
    VALUE& operator[](std::int32_t key)
    {
        const auto at = lower_bound(key);
        const auto index = at - m_items.cbegin();
        if (at == m_items.end() || at->first != key) m_items.insert(at, ITEM(key, VALUE()));
        return m_items[static_cast<std::size_t>(index)].second;
    }
    void erase(std::int32_t key)
    {
        const auto at = find(key);
        if (at != m_items.end()) m_items.erase(at);
    }
    // Takes ITEMS in any order; false, keeping nothing, when a key repeats.
    bool assign(std::vector<ITEM> items)
    {
        std::sort(items.begin(), items.end(), [](const ITEM& a, const ITEM& b) { return a.first < b.first; });
        const bool unique = std::adjacent_find(items.begin(), items.end(), [](const ITEM& a, const ITEM& b) {
                                return a.first == b.first;
                            }) == items.end();
        m_items = unique ? std::move(items) : std::vector<ITEM>();
        return unique;
    }

private:
    const_iterator lower_bound(std::int32_t key) const
    {
        return std::lower_bound(m_items.cbegin(), m_items.cend(), key,
                                [](const ITEM& item, std::int32_t k) { return item.first < k; });
    }

    std::vector<ITEM> m_items;
};

class ZEB_EXPORT ZEB_SIMULATION_RESULTS : public YEM_VIRTUAL_OBJECT {
public:
    ~ZEB_SIMULATION_RESULTS() override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    virtual bool has_double_data(ZEB_DOUBLE_DATA_ENUM key) const = 0;
    // Absent keys give 0.
    virtual double get_double_data(ZEB_DOUBLE_DATA_ENUM key) const = 0;
    virtual bool has_integer_data(ZEB_INTEGER_DATA_ENUM key) const = 0;
    virtual int get_integer_data(ZEB_INTEGER_DATA_ENUM key) const = 0;
    // Also true when a null set is stored under the key.
    virtual bool has_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const = 0;
    // Null when absent. The set stays the results' (see above).
    virtual WERBO_WAVSIM_WAVEFORM_SET* get_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const = 0;
    virtual ZEB_WAVEFORM_SET_PTR get_shared_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const = 0;
    virtual bool get_simulation_success() const = 0;
    virtual int get_error_code() const = 0;
    // Takes the source's keys by MODE; false when the mode refused a key
    // (what was merged stays merged). Flags and error code are not touched.
    virtual bool merge(const ZEB_SIMULATION_RESULTS& other, int mode) = 0;
    // Present data to the library's debug output, one line per item.
    virtual void print() const = 0;
    // Present doubles and integers as "name,value" lines.
    virtual void write_csv(FILE* file) const = 0;
    virtual bool is_cached() const = 0;
    virtual void set_success(bool success) = 0;
    virtual void set_error_code(int code) = 0;
    virtual void set_double_data(ZEB_DOUBLE_DATA_ENUM key, double value) = 0;
    virtual void set_integer_data(ZEB_INTEGER_DATA_ENUM key, int value) = 0;
    // Adopts SET (may be null).
    virtual void set_waveform_data(ZEB_WAVEFORM_DATA_ENUM key, WERBO_WAVSIM_WAVEFORM_SET* set) = 0;
    virtual void set_waveform_data(ZEB_WAVEFORM_DATA_ENUM key, ZEB_WAVEFORM_SET_PTR set) = 0;
    // Absent keys count as 0.
    virtual void add_double_data(ZEB_DOUBLE_DATA_ENUM key, double value) = 0;
    virtual void add_integer_data(ZEB_INTEGER_DATA_ENUM key, int value) = 0;
};

// The data and operations that both kinds share.
class ZEB_EXPORT ZEB_SIMULATION_RESULTS_DATA : public ZEB_SIMULATION_RESULTS {
public:
    ZEB_SIMULATION_RESULTS_DATA() = default;
    ZEB_SIMULATION_RESULTS_DATA(const ZEB_SIMULATION_RESULTS_DATA&) = default;
    ZEB_SIMULATION_RESULTS_DATA& operator=(const ZEB_SIMULATION_RESULTS_DATA&) = default;
    ~ZEB_SIMULATION_RESULTS_DATA() override;

    bool has_double_data(ZEB_DOUBLE_DATA_ENUM key) const override { return m_double_data.count(key) != 0; }
    double get_double_data(ZEB_DOUBLE_DATA_ENUM key) const override;
    bool has_integer_data(ZEB_INTEGER_DATA_ENUM key) const override { return m_integer_data.count(key) != 0; }
    int get_integer_data(ZEB_INTEGER_DATA_ENUM key) const override;
    bool has_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const override { return m_waveform_data.count(key) != 0; }
    WERBO_WAVSIM_WAVEFORM_SET* get_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const override;
    ZEB_WAVEFORM_SET_PTR get_shared_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const override;
    bool get_simulation_success() const override { return m_success; }
    int get_error_code() const override { return m_error_code; }
    bool merge(const ZEB_SIMULATION_RESULTS& other, int mode) override;
    void print() const override;
    void write_csv(FILE* file) const override;
    bool is_cached() const override { return m_cached; }
    void set_success(bool success) override { m_success = success; }
    void set_error_code(int code) override { m_error_code = code; }
    void set_double_data(ZEB_DOUBLE_DATA_ENUM key, double value) override { m_double_data[key] = value; }
    void set_integer_data(ZEB_INTEGER_DATA_ENUM key, int value) override { m_integer_data[key] = value; }
    void set_waveform_data(ZEB_WAVEFORM_DATA_ENUM key, WERBO_WAVSIM_WAVEFORM_SET* set) override;
    void set_waveform_data(ZEB_WAVEFORM_DATA_ENUM key, ZEB_WAVEFORM_SET_PTR set) override;
    void add_double_data(ZEB_DOUBLE_DATA_ENUM key, double value) override { m_double_data[key] += value; }
    void add_integer_data(ZEB_INTEGER_DATA_ENUM key, int value) override;

    virtual void remove_double_data(ZEB_DOUBLE_DATA_ENUM key) { m_double_data.erase(key); }
    virtual void remove_integer_data(ZEB_INTEGER_DATA_ENUM key) { m_integer_data.erase(key); }
    // The set lives on while another object refers to it.
    virtual void remove_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) { m_waveform_data.erase(key); }
    // Absent keys are made present as 0 (and stay 0).
    virtual void scale_double_data(ZEB_DOUBLE_DATA_ENUM key, double factor) { m_double_data[key] *= factor; }
    virtual void scale_integer_data(ZEB_INTEGER_DATA_ENUM key, int factor);
    // The data block of one entry of a text cache file.
    virtual void dump(std::ostream& out) const = 0;
    virtual void no_op() {}
    virtual void set_cached(bool cached) { m_cached = cached; }

protected:
    // Persistent parts, shared by the two kinds' serialize.
    void serialize_values(YEM_SEGMENT& segment);
    void serialize_waveforms(YEM_SEGMENT& segment);
    void serialize_status(YEM_SEGMENT& segment);
    void dump_values(std::ostream& out) const;
    void dump_waveforms(std::ostream& out) const;

private:
    ZEB_KIND_VALUES<double> m_double_data;
    ZEB_KIND_VALUES<std::int32_t> m_integer_data;
    std::map<std::int32_t, ZEB_WAVEFORM_SET_PTR> m_waveform_data;
    bool m_success = true;
    bool m_cached = false;
    std::int32_t m_error_code = 0;
};

// Persists and dumps the measured values.
class ZEB_EXPORT ZEB_SIMULATION_RESULTS_BODY : public ZEB_SIMULATION_RESULTS_DATA {
public:
    ZEB_SIMULATION_RESULTS_BODY() = default;
    ZEB_SIMULATION_RESULTS_BODY(const ZEB_SIMULATION_RESULTS_BODY&) = default;
    // The data of any results object (the caches copy through the base).
    explicit ZEB_SIMULATION_RESULTS_BODY(const ZEB_SIMULATION_RESULTS_DATA& other) : ZEB_SIMULATION_RESULTS_DATA(other)
    {
    }
    ~ZEB_SIMULATION_RESULTS_BODY() override;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
    void dump(std::ostream& out) const override { dump_values(out); }
};

// Persists and dumps the waveform sets.
class ZEB_EXPORT ZEB_SIMULATION_RESULTS_WAVEFORM : public ZEB_SIMULATION_RESULTS_DATA {
public:
    ZEB_SIMULATION_RESULTS_WAVEFORM() = default;
    ZEB_SIMULATION_RESULTS_WAVEFORM(const ZEB_SIMULATION_RESULTS_WAVEFORM&) = default;
    explicit ZEB_SIMULATION_RESULTS_WAVEFORM(const ZEB_SIMULATION_RESULTS_DATA& other)
        : ZEB_SIMULATION_RESULTS_DATA(other)
    {
    }
    ~ZEB_SIMULATION_RESULTS_WAVEFORM() override;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
    void dump(std::ostream& out) const override { dump_waveforms(out); }
};
