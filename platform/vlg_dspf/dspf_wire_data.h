#pragma once
// The parasitic data of a part's routing wires by kind, as its
// `<PART>.dspf.json` describes it (platform/data/devices/README.md): per
// wire kind the resistance and capacitance of one tile and the segments a
// tile is cut into, the switch model of each kind of driver and load, an
// optional internal buffer for long wires and the MCF and RPI variants; the
// routing corners that scale resistance and capacitance; the temperature
// coefficient of the resistance.
#include "vlg_molp/molp_types.h"

#include <string>
#include <vector>

class DEV_JSON_DOCUMENT;

struct DSPF_MODEL_RULE {
    std::vector<MOLP_ELEMENT> elements; // empty: every other element
    std::string model;
};

struct DSPF_WIRE_KIND {
    MOLP_ELEMENT element = 0;
    double r_per_tile = 0.0; // ohms
    double c_per_tile = 0.0; // farads
    int segments_per_tile = 1;
    std::vector<DSPF_MODEL_RULE> drivers; // by the element of the fan-in
    std::vector<DSPF_MODEL_RULE> loads;   // by the element of the fan-out
    int buffer_min_length = 0;            // 0: no internal buffer
    std::string buffer_model;
    std::string buffer_load_model;
    double mcf_c_scale = 0.0; // 0: no MCF variant
    double rpi_r_scale = 0.0; // 0: no RPI variant
    // The model of the first rule naming the element, else of the rule
    // without elements.
    static const std::string& pick(const std::vector<DSPF_MODEL_RULE>& rules, MOLP_ELEMENT element);
};

struct DSPF_ROUTING_CORNER {
    std::string name;
    double r_scale = 1.0;
    double c_scale = 1.0;
};

struct DSPF_WIRE_DATA {
    std::string file;
    std::string part;
    double temperature_coefficient = 0.0;
    double reference_temperature = 25.0;
    std::vector<DSPF_ROUTING_CORNER> corners;
    std::vector<DSPF_WIRE_KIND> kinds;

    // Throws DEV_DESCRIPTION_ERROR (file and line) on any fault; every model
    // name must be one of `model_names` (the part's switch models).
    static DSPF_WIRE_DATA read(const DEV_JSON_DOCUMENT& document, const std::vector<std::string>& model_names);
    const DSPF_WIRE_KIND* find_kind(MOLP_ELEMENT element) const;
    const DSPF_ROUTING_CORNER* find_corner(const std::string& name) const;
};
