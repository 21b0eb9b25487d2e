#pragma once
// Checked access to the members of a device description. Every accessor
// takes the JSON pointer of what it reads, so that a failure can say which
// member is wrong; a failure throws DEV_DESCRIPTION_ERROR::at_value, which
// the reader turns into one user message with file and line.
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_enum_table.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// The kinds of record whose typed data a description gives.
enum DEV_RECORD_KIND {
    DEV_RECORD_PAD,
    DEV_RECORD_PAD_INFO,
    DEV_RECORD_PIN,
    DEV_RECORD_IO_STANDARD_DESC,
    DEV_RECORD_ELEMENT_DESC,
    DEV_RECORD_BASIC_INFO,
    DEV_RECORD_IO_RULE,
};

class DEV_DESCRIPTION_PARSER {
public:
    using JSON = nlohmann::json;

    [[noreturn]] static void fail(const std::string& pointer, const std::string& reason);
    static std::string child(const std::string& pointer, const std::string& key);
    static std::string child(const std::string& pointer, size_t index);

    // The object at pointer; every member must be one of the allowed keys.
    static const JSON& object(const JSON& value, const std::string& pointer, const std::vector<const char*>& allowed);
    static const JSON& array(const JSON& value, const std::string& pointer);
    // A member of an object; null when it is absent and not required.
    static const JSON* member(const JSON& object, const std::string& pointer, const char* key, bool required);

    static std::string get_string(const JSON& value, const std::string& pointer);
    static int get_int(const JSON& value, const std::string& pointer, long long min, long long max);
    static double get_double(const JSON& value, const std::string& pointer);
    static bool get_bool(const JSON& value, const std::string& pointer);
    // A value of an enumeration, named or given by number.
    static int get_enum(const JSON& value, const std::string& pointer, DEV_ENUM_KIND kind);
    static std::vector<int> get_enum_list(const JSON& value, const std::string& pointer, DEV_ENUM_KIND kind);
    // A name: letters, digits and underscores, not empty.
    static std::string get_name(const JSON& value, const std::string& pointer);

    // Reads the typed data sections ("bool", "int", "double", "string",
    // "vec_int", "vec_string", "2d_int", "2d_string") that the record kind
    // has from the object into data. Other members are left to the caller.
    static void read_typed_data(const JSON& object, const std::string& pointer, DEV_RECORD_KIND kind, DEV_DATA& data);
    // The section keys the record kind accepts.
    static std::vector<const char*> typed_sections(DEV_RECORD_KIND kind);
};
