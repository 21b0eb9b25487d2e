#pragma once
// High-speed/low-power version of the block at a location: a symbol of the
// "J4H" namespace ("HIGH_SPEED", "LOW_POWER", "lv", "mv", "hv", ...) or the
// null symbol where the location has none. The versions come from the
// current part's "<PART>.hslp.json" description (member `versions`: objects
// with `x`, `y`, `sub` and `version`) or from versions registered in memory
// for the part (tests). A utility is read-only once made, so one read from
// a description serves every caller until the file changes.
#include "kfm_blix/blix.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class KRB_CHIP_DB_ENTRY;

class J4H4_HSLP_UTIL {
public:
    using LOCATION = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

    // The utility of the current part; null without a chip database entry.
    static std::shared_ptr<const J4H4_HSLP_UTIL> create_util(KRB_CHIP_DB_ENTRY* chip_entry);
    // Descriptions read from files so far (each file once while it stays the same).
    static std::size_t get_description_reads();
    // Replaces the versions of a part (version names by location); an empty
    // map removes them.
    static void register_versions(const std::string& part_name, std::map<LOCATION, std::string> versions);
    // Parses a description's text; throws DEV_DESCRIPTION_ERROR.
    static std::map<LOCATION, std::string> parse_versions(const std::string& text, const std::string& file_name);

    explicit J4H4_HSLP_UTIL(const std::map<LOCATION, std::string>& versions);
    // The null symbol for a location without a version.
    BLIX get_version_symbol(std::uint16_t x, std::uint16_t y, std::uint16_t sub) const;

private:
    std::map<LOCATION, BLIX> m_versions;
};
