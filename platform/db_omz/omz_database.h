#pragma once
// The instance-data database of the project: per instance name, values in
// numbered fields (a category and a field within it). One per process, in
// memory; setting a field again replaces its value.
#include "db_omz/omz_variant.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class OMZ_DATABASE {
public:
    static OMZ_DATABASE* get_instance();
    // Forgets every value (tests only).
    static void reset_for_test();

    void set_data(const std::string& instance_name, int category, int field, const OMZ_VARIANT& value);
    // Null when the field holds no value. The pointer stays valid until the
    // field is set again or the database is reset.
    const OMZ_VARIANT* get_data(const std::string& instance_name, int category, int field) const;
    // Instance names that hold any value, sorted.
    std::vector<std::string> get_instance_names() const;
    std::size_t size() const;
    // Writes every value, one line "<instance>\t<category>\t<field>\t<value>"
    // each in key order, as the "omz" segment of the database folder's
    // archive BASE (or BASE.SECOND when SECOND is given); false when it
    // can't be written.
    bool write_to_disk(const std::string& base, const char* second) const;

private:
    OMZ_DATABASE() = default;
    using KEY = std::tuple<std::string, int, int>;

    mutable std::mutex m_mutex;
    std::map<KEY, OMZ_VARIANT> m_values;
};
