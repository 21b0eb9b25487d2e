#pragma once
// Results of one simulated pin: measured doubles and counted integers by
// kind, whether the simulation succeeded and why not. A kind never written
// is absent. Results are made by the builders and the caches and belong to
// whoever they are handed to.
#include "db_yem/yem_segment.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <map>

class ZEB_EXPORT ZEB_SIMULATION_RESULTS : public YEM_VIRTUAL_OBJECT {
public:
    ~ZEB_SIMULATION_RESULTS() override;
    void serialize(YEM_SEGMENT&) override {}
    const YEM_THUNK_INFO* yem_thunk_info() const override;
};

class ZEB_EXPORT ZEB_SIMULATION_RESULTS_BODY : public ZEB_SIMULATION_RESULTS {
public:
    ZEB_SIMULATION_RESULTS_BODY() = default;
    ZEB_SIMULATION_RESULTS_BODY(const ZEB_SIMULATION_RESULTS_BODY&) = default;
    ~ZEB_SIMULATION_RESULTS_BODY() override;
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    void set_double_data(ZEB_DOUBLE_DATA_ENUM kind, double value) { m_double_data[kind] = value; }
    bool has_double_data(ZEB_DOUBLE_DATA_ENUM kind) const { return m_double_data.count(kind) != 0; }
    // 0 when absent.
    double get_double_data(ZEB_DOUBLE_DATA_ENUM kind) const;
    void set_integer_data(ZEB_INTEGER_DATA_ENUM kind, int value) { m_integer_data[kind] = value; }
    void add_to_integer_data(ZEB_INTEGER_DATA_ENUM kind, int value) { m_integer_data[kind] += value; }
    bool has_integer_data(ZEB_INTEGER_DATA_ENUM kind) const { return m_integer_data.count(kind) != 0; }
    // 0 when absent.
    int get_integer_data(ZEB_INTEGER_DATA_ENUM kind) const;

    void set_success(bool success) { m_success = success; }
    bool is_success() const { return m_success; }
    void set_error_code(ZEB_ERROR_CODE_ENUM code) { m_error_code = code; }
    ZEB_ERROR_CODE_ENUM get_error_code() const { return m_error_code; }

    bool operator==(const ZEB_SIMULATION_RESULTS_BODY& other) const
    {
        return m_double_data == other.m_double_data && m_integer_data == other.m_integer_data &&
               m_success == other.m_success && m_error_code == other.m_error_code;
    }

private:
    std::map<ZEB_DOUBLE_DATA_ENUM, double> m_double_data;
    std::map<ZEB_INTEGER_DATA_ENUM, int> m_integer_data;
    bool m_success = false;
    ZEB_ERROR_CODE_ENUM m_error_code = ZEB_ERROR_CODE_INVALID;
};
