#pragma once
// The switch models of a part as its `<PART>.vune.json` describes them
// (platform/data/devices/README.md): per switch model its unateness, drive
// resistances, intrinsic delays, input capacitances per load mode and
// correlation factors; per timing corner the supply, temperature and scale
// factors; per speed grade a drive scale.
#include "vrl_vune/vune_types.h"

#include <string>
#include <vector>

class DEV_JSON_DOCUMENT;

struct VUNE_SWITCH_MODEL {
    std::string name;
    int unateness = 0;                         // 0 positive, 1 negative
    double drive_ohms[2] = {0.0, 0.0};         // rising output, falling output
    double intrinsic_delay[2] = {0.0, 0.0};    // seconds, rising and falling output
    double input_cap[VUNE_NUM_DRIVER_MODES][2] = {}; // farads per mode, rise then fall
    double correlation[4] = {1.0, 1.0, 1.0, 1.0};   // max rise, min rise, max fall, min fall
};

struct VUNE_MODEL_CORNER {
    int timing_model = 0;
    int model_type = -1; // -1: any
    double vdd = 0.0;
    double temperature = 25.0;
    double drive_scale = 1.0;
    double delay_scale = 1.0;
    double cap_scale = 1.0;
};

struct VUNE_MODEL_DATA {
    std::string file;
    std::string part;
    std::vector<VUNE_MODEL_CORNER> corners;
    std::vector<std::pair<int, double>> speed_grade_drive_scales;
    std::vector<VUNE_SWITCH_MODEL> models;

    // Throws DEV_DESCRIPTION_ERROR (file and line) on any fault.
    static VUNE_MODEL_DATA read(const DEV_JSON_DOCUMENT& document);
    // The corner of the timing model and model type (a corner for any model
    // type serves when none names it); null when there is none.
    const VUNE_MODEL_CORNER* find_corner(int timing_model, int model_type) const;
};
