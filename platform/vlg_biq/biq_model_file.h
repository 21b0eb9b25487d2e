#pragma once
// The device timing models of a part, described in the device data folder
// as <PART>.biq.json (format in platform/data/devices/README.md). The model
// store (biq_node.h) reads a part's file the first time a model of that part
// is asked for.
#include "vlg_biq/biq_node.h"

#include <memory>
#include <string>
#include <vector>

class DEV_JSON_DOCUMENT;

struct BIQ_MODEL_RECORD {
    std::string part;
    int model_kind = 0; // 0 slow, 1 fast, 2 fastest slow, 3 typical
    int corner = 0;     // DEV_TIMING_MODEL_ENUM
    int speed = 0;      // DEV_SPEED_ENUM; 0 is the part's own grade
    std::shared_ptr<const BIQ_NODE> root;
};

// Reads and checks a model file; throws DEV_DESCRIPTION_ERROR naming the
// line of a fault. One record per (model kind, corner, speed grade); records
// listed with several speed grades share their tree.
std::vector<BIQ_MODEL_RECORD> biq_read_model_file(const DEV_JSON_DOCUMENT& document);

// The path of a part's model file in the device data folder.
std::string biq_model_file_path(const std::string& part);
