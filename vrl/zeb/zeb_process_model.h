#pragma once
// Process models: one process corner of the I/O simulation (silicon process,
// supply voltage, junction temperature, timing corner, I/O pitch and the
// process of the micro-tnode delay tables). Every manager, builder and
// results archive belongs to one model. Models are made by ZEB_FACTORY and
// freed with ZEB_FACTORY::destroy; -1 in a field means "not set".
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "db_yem/yem_segment.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <cstdint>
#include <string>

class ZEB_EXPORT ZEB_PROCESS_MODEL : public YEM_VIRTUAL_OBJECT {
public:
    ZEB_PROCESS_MODEL() = default;
    ZEB_PROCESS_MODEL(const ZEB_PROCESS_MODEL& other) = default;
    explicit ZEB_PROCESS_MODEL(const ZEB_PROCESS_MODEL* other) : ZEB_PROCESS_MODEL(*other) {}
    ZEB_PROCESS_MODEL(ZEB_PROCESS_ENUM process, ZEB_VOLTAGE_ENUM voltage, ZEB_TEMPERATURE_ENUM temperature,
                      ZEB_CORNER_ENUM corner)
        : m_process(process), m_voltage(voltage), m_temperature(temperature), m_corner(corner)
    {
    }
    // All six fields unset; the family models translate from here.
    ZEB_PROCESS_MODEL(dat_timing_models, DEV_TIMING_MODEL_ENUM) {}
    ~ZEB_PROCESS_MODEL() override;
    ZEB_PROCESS_MODEL& operator=(const ZEB_PROCESS_MODEL& other) = default;

    // Streams the six fields (vrl_zeb__yem).
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // Process, voltage, temperature, corner and micro-tnode process; the
    // pitch is not compared.
    bool operator==(const ZEB_PROCESS_MODEL& other) const;

    virtual ZEB_PROCESS_ENUM get_process() const { return m_process; }
    virtual ZEB_PROCESS_ENUM get_micro_tnodes_process() const { return m_micro_tnodes_process; }
    // The voltage a micro-tnode is simulated at; the base ignores the node.
    virtual ZEB_VOLTAGE_ENUM get_voltage(ZEB_MICRO_TNODES_ENUM node) const;
    virtual ZEB_TEMPERATURE_ENUM get_temperature() const { return m_temperature; }
    virtual ZEB_CORNER_ENUM get_corner() const { return m_corner; }
    virtual ZEB_PITCH_ENUM get_pitch() const { return m_pitch; }
    virtual void set_process(ZEB_PROCESS_ENUM process) { m_process = process; }
    virtual void set_voltage(ZEB_VOLTAGE_ENUM voltage) { m_voltage = voltage; }
    virtual void set_temperature(ZEB_TEMPERATURE_ENUM temperature) { m_temperature = temperature; }
    virtual void set_corner(ZEB_CORNER_ENUM corner) { m_corner = corner; }
    virtual void set_pitch(ZEB_PITCH_ENUM pitch) { m_pitch = pitch; }
    virtual void set_micro_tnodes_process(ZEB_PROCESS_ENUM process) { m_micro_tnodes_process = process; }

    // "900mv_tt_85c_slow": the extension of the model's archive names.
    virtual std::string get_micro_tnodes_yem_string() const = 0;
    virtual std::string get_yem_string() const = 0;
    virtual std::string get_yem_string_ignore_gr() const = 0;
    // "tt_85c".
    virtual std::string get_process_temperature_string() const = 0;
    // "Signal Integrity Metrics (Slow 900mv 85c Model)".
    virtual std::string get_report_panel_string() const = 0;
    virtual ZEB_VOLTAGE_ENUM get_default_voltage() const = 0;
    // The part of the current device.
    virtual DEV_PART_ENUM get_part() const;

protected:
    ZEB_PROCESS_ENUM m_process = ZEB_PROCESS_INVALID;
    ZEB_PROCESS_ENUM m_micro_tnodes_process = ZEB_PROCESS_INVALID;
    ZEB_VOLTAGE_ENUM m_voltage = ZEB_VOLTAGE_INVALID;
    ZEB_TEMPERATURE_ENUM m_temperature = ZEB_TEMPERATURE_INVALID;
    ZEB_CORNER_ENUM m_corner = ZEB_CORNER_INVALID;
    ZEB_PITCH_ENUM m_pitch = ZEB_PITCH_INVALID;
};

// What the family models share: part queries, the conversions from the
// timing library's and the device library's corners, and the strings.
class ZEB_EXPORT ZEB_PROCESS_MODEL_BODY : public ZEB_PROCESS_MODEL {
public:
    using ZEB_PROCESS_MODEL::ZEB_PROCESS_MODEL;
    ZEB_PROCESS_MODEL_BODY() = default;
    explicit ZEB_PROCESS_MODEL_BODY(const ZEB_PROCESS_MODEL* other) : ZEB_PROCESS_MODEL(other) {}
    ~ZEB_PROCESS_MODEL_BODY() override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    std::string get_micro_tnodes_yem_string() const override { return get_yem_string(); }
    std::string get_yem_string_ignore_gr() const override { return get_yem_string(); }

    using ZEB_PROCESS_MODEL::set_micro_tnodes_process;
    using ZEB_PROCESS_MODEL::set_pitch;
    // Unsets the micro-tnode process.
    virtual void set_micro_tnodes_process();
    // The current device's pitch (ZEB_FACTORY::get_pitch).
    virtual void set_pitch();
    virtual DEV_TEMPERATURE_ENUM get_temperature_grade() const;
    // The forced process (setting zeb_force_process_model: "ff", "tt",
    // "ii", "ss") as its speed code, else SPEED, else the part's grade.
    virtual DEV_SPEED_ENUM get_speed(DEV_SPEED_ENUM speed) const;
    virtual DEV_GRADE_REVISION_ENUM get_part_grade_revision() const;
    virtual ZEB_GRADE_REVISION_ENUM get_grade_revision() const { return ZEB_GRADE_REVISION_GENERIC; }
    virtual void translate_dat_to_zeb(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner) = 0;
    // Exact values only; anything else is an internal error.
    virtual ZEB_VOLTAGE_ENUM convert_int_voltage(int millivolts) const;
    virtual ZEB_TEMPERATURE_ENUM convert_int_temperature(int celsius) const;
    virtual ZEB_TEMPERATURE_ENUM get_max_junction_temperature() const;

    // "Slow Corner Signal Integrity Metrics" or "Fast Corner ...".
    std::string get_report_panel_string_without_temperature() const;

    static ZEB_CORNER_ENUM convert_dat_corner(dat_timing_models timing_model);
    static ZEB_VOLTAGE_ENUM convert_dat_voltage(DEV_TIMING_MODEL_ENUM timing_corner);
    static ZEB_TEMPERATURE_ENUM convert_dat_temperature(DEV_TIMING_MODEL_ENUM timing_corner);

protected:
    // The strings both family models give.
    std::string make_yem_string() const;
    std::string make_process_temperature_string() const;
    std::string make_report_panel_string() const;
    // Steps common to both families after voltage and process are known:
    // FF forces FAST and FAST forces FF; an unset field is an internal error.
    void finish_translation(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner,
                            DEV_SPEED_ENUM speed, const char* source);
};

// Comparison and hashing of models as the manager store keys them: process,
// voltage, temperature, corner and pitch (not the micro-tnode process).
struct ZEB_EXPORT ZEB_PROCESS_MODEL_OPS {
    static bool equal(const ZEB_PROCESS_MODEL* a, const ZEB_PROCESS_MODEL* b);
    static std::uint32_t hash(const ZEB_PROCESS_MODEL* m);
    static bool less(const ZEB_PROCESS_MODEL* a, const ZEB_PROCESS_MODEL* b) { return hash(a) < hash(b); }
    bool operator()(const ZEB_PROCESS_MODEL* a, const ZEB_PROCESS_MODEL* b) const { return less(a, b); }
};
