#pragma once
// The package of a part: its pins (by pin id, the position in the package's
// list), the pads each pin connects to, the pins' typed data
// (DEV_PIN_*_DATA_ENUM items: string 0 the pin name, string 1 the pin type,
// integer 11 the supply type, ...) and the package parasitics.
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Parasitic values of the package: per parameter ("TRACE_D", ...) and pin
// name, optionally further qualified by two texts (empty when not).
class DEV_PKG_PARASITIC {
public:
    // False, leaving value alone, when the package has no such value.
    bool get_value(const std::string& parameter, const std::string& pin_name, const std::string& qualifier1,
                   const std::string& qualifier2, double* value) const;
    void set_value(const std::string& parameter, const std::string& pin_name, const std::string& qualifier1,
                   const std::string& qualifier2, double value);
    std::vector<std::string> get_parameters() const;

private:
    std::map<std::string, double> m_values; // key: parameter|pin|q1|q2
};

class DEV_PKG_INFO {
public:
    explicit DEV_PKG_INFO(std::string name);
    ~DEV_PKG_INFO();
    DEV_PKG_INFO(const DEV_PKG_INFO&) = delete;
    DEV_PKG_INFO& operator=(const DEV_PKG_INFO&) = delete;

    const std::string& get_name() const { return m_name; }
    unsigned int get_number_of_pins() const { return static_cast<unsigned int>(m_pins.size()); }
    // DEV_ILLEGAL_PIN_ID when no pin has that name.
    unsigned int get_pin_id_by_string(const std::string& pin_name) const;
    // The pads a pin connects to; empty for a pin out of range.
    const std::vector<unsigned int>& get_list_of_pad_ids(unsigned int pin_id) const;
    // The pin's name (string 0); empty for a pin out of range.
    const std::string& get_pin_name(unsigned int pin_id) const;

    // Typed data of a pin; a pin out of range has no valid item.
    bool is_valid_pin_bool_enum(unsigned int pin_id, DEV_PIN_BOOL_DATA_ENUM item) const;
    bool is_valid_pin_int_enum(unsigned int pin_id, DEV_PIN_INT_DATA_ENUM item) const;
    bool is_valid_pin_string_enum(unsigned int pin_id, DEV_PIN_STRING_DATA_ENUM item) const;
    bool is_valid_pin_vec_int_enum(unsigned int pin_id, DEV_PIN_VEC_INT_DATA_ENUM item) const;
    bool get_pin_bool_data(unsigned int pin_id, DEV_PIN_BOOL_DATA_ENUM item) const;
    int get_pin_int_data(unsigned int pin_id, DEV_PIN_INT_DATA_ENUM item) const;
    const std::string& get_pin_string_data(unsigned int pin_id, DEV_PIN_STRING_DATA_ENUM item) const;
    const std::vector<int>& get_pin_vec_int_data(unsigned int pin_id, DEV_PIN_VEC_INT_DATA_ENUM item) const;
    // The whole record of a pin; null for a pin out of range.
    const DEV_DATA* get_pin_data(unsigned int pin_id) const;

    // Null when the package has no parasitics.
    const DEV_PKG_PARASITIC* get_parasitic() const { return m_parasitic.get(); }
    bool get_parasitic_value(const std::string& parameter, const std::string& pin_name,
                             const std::string& qualifier1, const std::string& qualifier2, double* value) const;

    // Builder side. add_pin names the pin (string 0) and gives it the next id.
    DEV_DATA* add_pin(const std::string& name, std::vector<unsigned int> pad_ids);
    DEV_PKG_PARASITIC* make_parasitic();

private:
    struct PIN {
        DEV_DATA data;
        std::vector<unsigned int> pads;
    };
    const PIN* pin(unsigned int pin_id) const { return pin_id < m_pins.size() ? m_pins[pin_id].get() : nullptr; }

    std::string m_name;
    std::vector<std::unique_ptr<PIN>> m_pins;
    std::unordered_map<std::string, unsigned int> m_pin_by_name;
    std::unique_ptr<DEV_PKG_PARASITIC> m_parasitic;
};
