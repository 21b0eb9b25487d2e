#pragma once
// Timing models: one timing corner of the compile's part. The default models
// are numbered; 0 is the slow corner and 1 the fast one.
#include <cstddef>
#include <string>
#include <vector>

class CMP_FACADE;

enum dat_timing_models : int {
    DAT_SLOW_MODEL = 0,
    DAT_FAST_MODEL = 1,
    DAT_FASTEST_SLOW_MODEL = 2,
    DAT_TYPICAL_MODEL = 3,
    DAT_INVALID_MODEL = -1, // all bits set
};

class ROZ_TIMING_MODEL {
public:
    ROZ_TIMING_MODEL() = default;
    ROZ_TIMING_MODEL(dat_timing_models id, std::string part) : m_id(id), m_part(std::move(part)) {}

    // The default model `id` of the facade's part (no part when the facade
    // is null).
    // The default models carry their operating points: slow 850 mV at
    // 100 C, fast 850 mV at 0 C, fastest-slow 850 mV at 0 C, typical 850 mV
    // at 25 C.
    static ROZ_TIMING_MODEL create_default_timing_model(const CMP_FACADE* cmp, dat_timing_models id);
    // The part's models in the library's order: the four default models.
    static std::vector<ROZ_TIMING_MODEL> get_list_of_timing_models(const std::string& part);
    // The model's type: 0 slow, 1 fast, 2 fastest-slow, 3 typical.
    int get_type() const { return static_cast<int>(m_id); }

    dat_timing_models get_id() const { return m_id; }
    // The corner's operating point: voltage (millivolts) and temperature
    // (degrees Celsius); 0 until set. They describe the corner and take no
    // part in its identity (operator==, hash).
    int get_voltage() const { return m_voltage; }
    void set_voltage(int voltage) { m_voltage = voltage; }
    int get_temperature() const { return m_temperature; }
    void set_temperature(int temperature) { m_temperature = temperature; }
    // Makes this the model of that code for the part.
    void set_family_speed_and_type(const std::string& part, dat_timing_models id)
    {
        m_part = part;
        m_id = id;
    }
    // Whether the model is one of the four corners of that part.
    bool is_valid_for_part(const std::string& part) const
    {
        return m_id >= DAT_SLOW_MODEL && m_id <= DAT_TYPICAL_MODEL && m_part == part;
    }
    const std::string& get_part() const { return m_part; }
    // "slow", "fast" or "model <id>", behind the part name when there is one.
    std::string get_debug_string() const;
    std::size_t hash() const;
    bool operator==(const ROZ_TIMING_MODEL& other) const { return m_id == other.m_id && m_part == other.m_part; }
    bool operator!=(const ROZ_TIMING_MODEL& other) const { return !(*this == other); }

private:
    dat_timing_models m_id = DAT_INVALID_MODEL;
    std::string m_part;
    int m_voltage = 0;
    int m_temperature = 0;
};
