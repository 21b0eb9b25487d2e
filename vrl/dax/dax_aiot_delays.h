#pragma once
// I/O buffer delays from I/O simulation, held as integer picoseconds and
// answered in the eight-slot delay layout (min RR, RF, FR, FF, then max).
// -2147483647 marks an absent transition.
#include "vrl/dax/dax_export.h"

#include <cstddef>
#include <cstdint>
#include <string>

class KRB_ATOM_NODE;
class ZEB_SIMULATION_RESULTS;
enum dat_timing_models : int;
enum DEV_TIMING_MODEL_ENUM : int;
enum DEV_SPEED_ENUM : int;

class DAX_EXPORT DAX_AIOT_DELAYS {
public:
    virtual ~DAX_AIOT_DELAYS() = default;
    // Fills the eight slots for an edge of the given port type.
    virtual void get_delays(std::int32_t out[8], std::uint32_t port_type, const std::string& name) const = 0;
    // Storage size of the object's own class.
    virtual std::size_t get_size() const = 0;

    // Seconds to picoseconds: times 1e12, plus one half, truncated toward
    // zero.
    static std::int32_t seconds_to_ps(double seconds);
};

// The timing model of a pass as the I/O simulation takes it.
struct DAX_AIOT_MODEL {
    dat_timing_models m_kind;
    DEV_TIMING_MODEL_ENUM m_corner;
    DEV_SPEED_ENUM m_speed;
};

// An input buffer: pin delay plus the simulated input rise and fall delays.
class DAX_EXPORT DAX_IO_IBUF_AIOT_DELAYS : public DAX_AIOT_DELAYS {
public:
    // `skip`: a pin the simulation does not model; it answers its pin delay
    // plus 0 ps on MIRADONTE and 1000 ps elsewhere.
    DAX_IO_IBUF_AIOT_DELAYS(bool skip, std::int32_t pin_delay) : m_skip(skip), m_pin_delay(pin_delay) {}

    // Simulates the atom's input timing for the model: the results' input
    // rise and fall delays; 100 ps each without advanced I/O analysis.
    void compute(KRB_ATOM_NODE* atom, const DAX_AIOT_MODEL& model);
    // The input delays of simulation results (integer data 4 and 5).
    void set_from_results(const ZEB_SIMULATION_RESULTS& results);
    void set_input_delays(std::int32_t rise, std::int32_t fall)
    {
        m_input_rise_delay = rise;
        m_input_fall_delay = fall;
    }

    // Every transition from a rise takes pin + rise, from a fall pin + fall;
    // a negative simulated delay adds nothing. The port is not looked at.
    void get_delays(std::int32_t out[8], std::uint32_t port_type, const std::string& name) const override;
    std::size_t get_size() const override { return sizeof(DAX_IO_IBUF_AIOT_DELAYS); }

private:
    bool m_skip = false;
    std::int32_t m_pin_delay;
    std::int32_t m_input_rise_delay = static_cast<std::int32_t>(0x80000001u);
    std::int32_t m_input_fall_delay = static_cast<std::int32_t>(0x80000001u);
};

// An output buffer: data rise and fall and the four output-enable delays,
// adjusted by the pad's adjustment code.
class DAX_EXPORT DAX_IO_OBUF_AIOT_DELAYS : public DAX_AIOT_DELAYS {
public:
    DAX_IO_OBUF_AIOT_DELAYS(std::int32_t adjustment, bool output_enable_used)
        : m_adjustment(adjustment), m_output_enable_used(output_enable_used ? 1 : 0)
    {
    }

    // Simulates the atom's output (and output-enable) timing for the model;
    // zero delays when there is nothing to simulate.
    void compute(KRB_ATOM_NODE* atom, const DAX_AIOT_MODEL& model);
    // The delays of output results and, when given and the enable is used,
    // of output-enable results; `endpoint` 513 reads the far-end
    // measurements (2, 3 and 8-11), any other the pin's (0, 1 and 4-7).
    void set_from_results(const ZEB_SIMULATION_RESULTS& data, const ZEB_SIMULATION_RESULTS* enable, int endpoint);
    void set_zero();

    // Port 22 (output enable): RR E4, RF E3, FR E1, FF E2; any other port:
    // transitions from a rise take the data rise, from a fall the data
    // fall; each adjusted.
    void get_delays(std::int32_t out[8], std::uint32_t port_type, const std::string& name) const override;
    std::size_t get_size() const override { return sizeof(DAX_IO_OBUF_AIOT_DELAYS); }
    // v + code - 39 when the code is not 0 and v + code is at least 39, else v.
    static std::int32_t adjust(std::int32_t value, std::int32_t code);

private:
    std::int32_t m_adjustment;
    std::int32_t m_output_enable_used;
    std::int32_t m_data_rise_delay = static_cast<std::int32_t>(0x80000001u);
    std::int32_t m_data_fall_delay = static_cast<std::int32_t>(0x80000001u);
    std::int32_t m_enable_delays[4] = {static_cast<std::int32_t>(0x80000001u), static_cast<std::int32_t>(0x80000001u),
                                       static_cast<std::int32_t>(0x80000001u), static_cast<std::int32_t>(0x80000001u)};
};
