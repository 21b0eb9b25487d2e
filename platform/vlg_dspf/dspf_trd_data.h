#pragma once
// The timing-routing-delay (TRD) tables of a part as its `<PART>.trd.json`
// holds them (platform/data/devices/README.md): arc records per (source
// element kind, destination element kind, data mode), which every routing
// edge between two such elements takes; records of single edges, named by
// the routing names of their two ends, that override them; and the corners
// (timing model, speed grades, grade revision) with the scales of their
// delays and their factor lists per data mode and class.
#include "vlg_dspf/dspf_delay.h"
#include "vlg_molp/molp_types.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

class DEV_JSON_DOCUMENT;

struct DSPF_TRD_RECORD {
    std::array<float, 4> delays{};      // ps
    std::array<float, 4> transitions{}; // ps
    std::array<float, 4> caps{};        // fF
    std::array<float, 4> coupling{};    // fF
    std::array<float, 4> impacts{};     // ps
    int unateness = 0;
    bool has_xtalk = false;
    bool autofilled = false;
    bool no_data = false;

    DSPF_DELAY to_delay() const;
};

struct DSPF_TRD_TABLE {
    MOLP_ELEMENT from = 0;
    MOLP_ELEMENT to = 0;
    int mode = 0;
    DSPF_TRD_RECORD record;
};

// One edge's own record, by the routing names of its ends.
struct DSPF_TRD_PAIR {
    std::string from;
    std::string to;
    int mode = 0;
    DSPF_TRD_RECORD record;
    int line = 0;
};

struct DSPF_TRD_CORNER {
    int timing_model = 0;            // DEV_TIMING_MODEL_ENUM
    std::vector<int> speed_grades;   // DEV_SPEED_ENUM
    int grade_revision = 1;          // DEV_GRADE_REVISION_ENUM
    std::array<float, 4> scale{1.0f, 1.0f, 1.0f, 1.0f};
    std::map<std::pair<int, int>, std::vector<float>> factors; // (mode, class) -> list
};

struct DSPF_TRD_DATA {
    std::string file;
    std::string part;
    std::vector<DSPF_TRD_CORNER> corners;
    std::vector<DSPF_TRD_TABLE> tables;
    std::vector<DSPF_TRD_PAIR> pairs;

    // Throws DEV_DESCRIPTION_ERROR (file and line) on any fault.
    static DSPF_TRD_DATA read(const DEV_JSON_DOCUMENT& document);
    static std::string path_of(const std::string& part);
};
