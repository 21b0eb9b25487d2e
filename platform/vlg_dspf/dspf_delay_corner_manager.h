#pragma once
// The parasitic (DSPF) data's delay corners loaded for annotation. Corners
// marked common serve every part and may be kept when the others are
// cleared. One manager per process.
//
// It also hands out the timing-routing-delay (TRD) corners of a device: the
// device's part's `<PART>.trd.json` over its routing graph, read at the
// first request and kept until the loaded corners are cleared (a corner
// handed out keeps its tables). A device whose part has no such file has no
// TRD corner; a faulty file is reported once as the user error naming its
// file and line, and the device then has none either. The tables read the
// routing graph of the part's die (MOLP_DIE_INFO::get_instance): clear the
// loaded corners before that graph is unloaded.
#include "vlg_dev/dev_enums.h"
#include "vlg_dspf/dspf_delay_corner.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

class DSPF_DELAY_CORNER_MANAGER {
public:
    static DSPF_DELAY_CORNER_MANAGER* get_dspf_delay_corner_manager();

    // Loading a corner that is loaded already changes nothing.
    void load_corner(int corner, bool common);
    bool is_corner_loaded(int corner) const;
    std::size_t get_num_loaded_corners() const;
    // Drops every corner, or every corner but the common ones.
    // The TRD tables of a device are dropped too unless keep_common.
    void clear_loaded_corners(bool keep_common);

    // Whether the device's TRD data has a corner of that speed grade,
    // supply level, temperature (degrees Celsius) and grade revision.
    bool has_corner(DEV_DEVICE_ENUM device, DEV_SPEED_ENUM speed, DEV_VOLTAGE_ENUM voltage, int temperature,
                    DEV_GRADE_REVISION_ENUM revision);
    // That corner; a corner without data when there is none.
    DSPF_DELAY_CORNER get_corner(DEV_DEVICE_ENUM device, DEV_SPEED_ENUM speed, DEV_VOLTAGE_ENUM voltage,
                                 int temperature, DEV_GRADE_REVISION_ENUM revision);
    // The tables of a part by name over a routing graph of its own (a
    // generated part); null after posting the user error.
    static std::shared_ptr<const DSPF_TRD_TABLES> load_tables(const std::string& file, const MOLP_ROUTE_INFO* route);

private:
    std::shared_ptr<const DSPF_TRD_TABLES> tables_of(DEV_DEVICE_ENUM device);
    const DSPF_TRD_CORNER* find_corner(const DSPF_TRD_TABLES& tables, DEV_SPEED_ENUM speed, DEV_VOLTAGE_ENUM voltage,
                                       int temperature, DEV_GRADE_REVISION_ENUM revision) const;

    std::map<DEV_DEVICE_ENUM, std::shared_ptr<const DSPF_TRD_TABLES>> m_tables; // null: the device has none
    mutable std::mutex m_mutex;
    std::map<int, bool> m_corners; // corner -> common
};
