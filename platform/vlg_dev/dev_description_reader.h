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

class DEV_DESCRIPTION_READER {
public:
    // The file's text; false (message posted) when it cannot be read.
    static bool read_text(const std::string& path, std::string& text);
    // Parses text; false (message posted, with the line) on a syntax error.
    static bool parse(const std::string& text, const std::string& source, nlohmann::json& document);
    // The header: part, device and timing. text, when given, is what the
    // document was parsed from and lets messages name lines.
    static bool read_part_record(const nlohmann::json& document, const std::string& source, const std::string* text,
                                 DEV_PART_RECORD& record);
    // The whole device; null (message posted) when the description is
    // malformed.
    static std::unique_ptr<DEV_DEVICE> read_device(const nlohmann::json& document, const std::string& source,
                                                   const std::string* text);
    // read_text, parse and read_device of a file.
    static std::unique_ptr<DEV_DEVICE> read_file(const std::string& path);
};
