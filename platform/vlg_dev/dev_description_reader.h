#pragma once
// Reads device descriptions (platform/data/devices/<PART>.json, format in
// the README there). A malformed description is the user's problem, not the
// program's: the reader posts one error message naming the file, the line
// and what is wrong, and gives nothing back, never a half-built device.
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_record.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

class DEV_JSON_DOCUMENT;

class DEV_DESCRIPTION_READER {
public:
    // Reads and parses a description file; false (message posted, with the
    // line of a syntax error) when it cannot.
    static bool read_document(const std::string& path, DEV_JSON_DOCUMENT& document);
    // The header: part, device and timing. Of a document read from a file,
    // whose faults are reported with their line, or of a description held in
    // memory under the name `source`.
    static bool read_part_record(const DEV_JSON_DOCUMENT& document, DEV_PART_RECORD& record);
    static bool read_part_record(const nlohmann::json& document, const std::string& source, DEV_PART_RECORD& record);
    // The whole device; null (message posted) when the description is
    // malformed.
    static std::unique_ptr<DEV_DEVICE> read_device(const DEV_JSON_DOCUMENT& document);
    static std::unique_ptr<DEV_DEVICE> read_device(const nlohmann::json& document, const std::string& source);
    // read_document and read_device of a file.
    static std::unique_ptr<DEV_DEVICE> read_file(const std::string& path);
};
