#pragma once
// Location texts of a device and the locations they stand for, both ways:
//   "PIN_A1"           the I/O block of package pin A1's pad (element IO)
//   "IOBANK_3A"        I/O bank 3A (element IO_BANK; X holds the bank id)
//   "LAB_X3_Y2"        the element whose location name is LAB at (3, 2)
//   "FF_X3_Y2_N5"      ... with third coordinate 5 (sub-location or z)
//   "X1_Y1_X4_Y6"      the rectangle from (1, 1) to (4, 6), no element
// Element location names are the element descriptions' user names (string
// 2) where they are one word, else the element's debug name; the words are
// compared without regard to case.
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_location.h"

#include <map>
#include <string>
#include <vector>

class DEV_DEVICE;

enum NARV_LOCATION_TYPE : int {
    NARV_LOCATION_INVALID = 0,
    NARV_LOCATION_POINT = 1,
    NARV_LOCATION_RECTANGLE = 2,
};

struct NARV_LOCATION {
    NARV_LOCATION_TYPE type = NARV_LOCATION_INVALID;
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    DEV_LOCATION first;  // the point, or the rectangle's first corner
    DEV_LOCATION second; // the same point, or the rectangle's other corner
};

enum NARV_STATUS : int {
    NARV_STATUS_OK = 0,
    NARV_STATUS_SYNTAX_ERROR = 1,
    NARV_STATUS_UNKNOWN_ELEMENT = 2,
    NARV_STATUS_UNKNOWN_PIN = 3,
    NARV_STATUS_UNKNOWN_BANK = 4,
    NARV_STATUS_PIN_WITHOUT_PAD = 5,
};

class NARV_TRANSLATOR {
public:
    // Takes what it needs from the device; the device may go afterwards.
    explicit NARV_TRANSLATOR(const DEV_DEVICE& device);
    virtual ~NARV_TRANSLATOR();

    // Text to location: NARV_STATUS_OK, or why the text names no location
    // (the location is then cleared).
    virtual int translate_location(const std::string& text, NARV_LOCATION& location) const;
    // Location to text; empty for a location that has no text (an invalid
    // type, an unknown element or bank).
    virtual std::string get_location_string(const NARV_LOCATION& location) const;

    const std::string& get_part_name() const { return m_part_name; }
    DEV_LOCATION_ENUM get_third_coordinate_enum() const { return m_third; }
    // The word that names an element's locations; empty for the invalid one.
    std::string get_element_location_name(DEV_ELEMENT_ENUM element) const;

private:
    struct PAD {
        DEV_LOCATION location;
        std::string pin; // empty: not bonded to a package pin
    };

    std::string m_part_name;
    DEV_LOCATION_ENUM m_third = DEV_LOCATION_SUB_LOC;
    std::map<std::string, DEV_ELEMENT_ENUM> m_element_by_word; // upper case
    std::map<DEV_ELEMENT_ENUM, std::string> m_word_by_element;
    std::map<std::string, DEV_LOCATION> m_pin_location; // upper-case pin name
    std::vector<PAD> m_pads;
    std::vector<std::string> m_banks;
};

// The translator of a part's locations, made on first request and kept for
// the process; null for a part that cannot be loaded.
NARV_TRANSLATOR* narv_get_translator(DEV_PART_ENUM part);
// Forgets every translator. For tests only.
void narv_reset_for_test();
