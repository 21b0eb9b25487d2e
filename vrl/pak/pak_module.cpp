// Load-time set-up of the library. This file comes first among the
// library's sources, so its objects are made before the others' and
// destroyed after them.
#include "vrl/pak/pak_module.h"

#include "kfm_blix/blix.h"
#include "kfm_mem/mem_initializer.h"

#include <initializer_list>
#include <utility>

namespace {

const MEM_INITIALIZER s_memory_initializer("PAK");

// The device property tables and their columns, interned so that the names
// exist in the process-wide symbol table once the library is loaded.
struct PROPERTY_TABLE {
    const char* table;
    std::initializer_list<const char*> columns;
};

const bool s_property_names_interned = [] {
    const PROPERTY_TABLE tables[] = {
        {"adc_noise_tolerant_non_user", {"non_user_pin_type", "user_pin_type"}},
        {"adc_noise_tolerant_user", {"user_pin_type"}},
        {"adc_pin_coupling_factor", {"current_strength", "io_std_internal_name", "property", "termination"}},
        {"adc_pin_type", {"pin_aux"}},
        {"lvds_ii_and_ti_rise", {"drive_strength", "io_std", "property", "slew_rate", "termination"}},
        {"lvds_max_ssn_total", {"iobank", "property"}},
        {"lvds_pkg_properties", {"property"}},
        {"lvds_rx_fvid_factor", {"property", "vid"}},
        {"lvds_rx_sw_pre", {"slew_rate"}},
        {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
        {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
        {"lvds_tx_tj_nor", {"iobank", "property"}},
    };
    BLIX properties = BLIX::use_namespace("Properties");
    for (const PROPERTY_TABLE& t : tables) {
        BLIX::use(properties, t.table);
        BLIX columns = BLIX::use_namespace(t.table);
        for (const char* column : t.columns) BLIX::use(columns, column);
    }
    return true;
}();

const std::map<int, int> s_preemphasis_select_map = {{11, 0}, {12, 1}};

const std::map<int, std::string> s_board_model_unit_map = {
    {2, "Ohm"},  {3, "Ohm"},  {4, "F"},    {5, "Ohm"},   {6, "H/in"}, {7, "F/in"},
    {8, "in"},   {9, "H/in"}, {10, "F/in"}, {11, "in"},  {12, "Ohm"}, {13, "Ohm"},
    {14, "F"},   {15, "Ohm"}, {16, "V"},   {17, "F"},    {18, "Ohm"}, {19, "Ohm"},
};

class ASSIGNMENT_MUTEX {
public:
    ASSIGNMENT_MUTEX() : m_mutex(thr_mutex_create()) {}
    ~ASSIGNMENT_MUTEX()
    {
        thr_mutex_destroy(m_mutex);
        m_mutex = nullptr;
    }
    THR_MUTEX_HANDLE get() const { return m_mutex; }

private:
    THR_MUTEX_HANDLE m_mutex;
};

const ASSIGNMENT_MUTEX s_assignment_mutex;

} // namespace

const std::map<int, int>& pak_get_preemphasis_select_map() { return s_preemphasis_select_map; }

const std::map<int, std::string>& pak_get_board_model_unit_map() { return s_board_model_unit_map; }

THR_MUTEX_HANDLE pak_get_assignment_mutex() { return s_assignment_mutex.get(); }
