// Location texts to locations and back.
#include "db_narv/narv_translator.h"

#include "vlg_dev/dev_part_manager.h"

#include <gtest/gtest.h>
#include "h/veltrim_source_dir.h"

// Gives each test a freshly built KVS10 translator. The pointer belongs to the cache in
// narv_translator.cpp, so the fixture does not delete it.
class NarvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The description folder must be set before the translator is requested, because loading
        // the part depends on it.
        DEV_PART_MANAGER::set_description_dir(veltrim_source_dir() + "/platform/data/devices");
        // Dropping cached translators makes the next request build a new one instead of returning
        // one left by an earlier test.
        narv_reset_for_test();
        m_narv = narv_get_translator(DEV_PART_MANAGER().find_part("KVS10"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // m_narv without checking it.
        ASSERT_NE(m_narv, nullptr);
    }
    NARV_TRANSLATOR* m_narv = nullptr;
};

namespace {

// Builds an expected location with a sub-location as third coordinate; -1 stands for a text
// without an _N part.
DEV_LOCATION at(int x, int y, int third = -1) { return DEV_LOCATION(x, y, DEV_LOCATION_SUB_LOC, third); }

// Each case goes from text to location, to the preferred text, and to a location again. The
// preferred text may differ from the input: pin_h2 returns in upper case, IOBLOCK_X0_Y1_N1 returns
// as PIN_D1, and swapped rectangle corners return sorted.
TEST_F(NarvTest, TextsToLocationsAndBack)
{
    struct CASE {
        const char* text;
        NARV_LOCATION_TYPE type;
        DEV_ELEMENT_ENUM element;
        DEV_LOCATION first, second;
        const char* back; // the text the location translates back to
    } cases[] = {
        {"PIN_A1", NARV_LOCATION_POINT, DEV_ELEMENT_IO, at(0, 0, 0), at(0, 0, 0), "PIN_A1"},
        {"pin_h2", NARV_LOCATION_POINT, DEV_ELEMENT_IO, at(11, 0, 0), at(11, 0, 0), "PIN_H2"},
        {"IOBLOCK_X0_Y1_N1", NARV_LOCATION_POINT, DEV_ELEMENT_IO, at(0, 1, 1), at(0, 1, 1), "PIN_D1"},
        {"IOBLOCK_X0_Y7_N1", NARV_LOCATION_POINT, DEV_ELEMENT_IO, at(0, 7, 1), at(0, 7, 1), "IOBLOCK_X0_Y7_N1"},
        {"IOBANK_3B", NARV_LOCATION_POINT, DEV_ELEMENT_IO_BANK, DEV_LOCATION(3, 0), DEV_LOCATION(3, 0), "IOBANK_3B"},
        {"LAB_X3_Y2", NARV_LOCATION_POINT, DEV_ELEMENT_LAB, at(3, 2), at(3, 2), "LAB_X3_Y2"},
        {"FF_X3_Y2_N5", NARV_LOCATION_POINT, DEV_ELEMENT_FF, at(3, 2, 5), at(3, 2, 5), "FF_X3_Y2_N5"},
        {"IO_PAD_X11_Y4_N0", NARV_LOCATION_POINT, DEV_ELEMENT_IO_PAD, at(11, 4, 0), at(11, 4, 0), "PIN_H3"},
        {"LCCOMB_X5_Y0_N9", NARV_LOCATION_POINT, DEV_ELEMENT_LCELL_COMB, at(5, 0, 9), at(5, 0, 9),
         "LCCOMB_X5_Y0_N9"},
        {"X4_Y6_X1_Y1", NARV_LOCATION_RECTANGLE, DEV_ELEMENT_INVALID, DEV_LOCATION(1, 1), DEV_LOCATION(4, 6),
         "X1_Y1_X4_Y6"},
        {"X2_Y3", NARV_LOCATION_RECTANGLE, DEV_ELEMENT_INVALID, DEV_LOCATION(2, 3), DEV_LOCATION(2, 3), "X2_Y3"},
    };
    for (const CASE& c : cases) {
        NARV_LOCATION location;
        // The fatal check ends the whole test here, since the comparisons below mean nothing
        // without a translated location.
        ASSERT_EQ(m_narv->translate_location(c.text, location), NARV_STATUS_OK) << c.text;
        EXPECT_EQ(location.type, c.type) << c.text;
        EXPECT_EQ(location.element, c.element) << c.text;
        EXPECT_EQ(location.first, c.first) << c.text << " " << location.first.to_string();
        EXPECT_EQ(location.second, c.second) << c.text;
        std::string back = m_narv->get_location_string(location);
        EXPECT_EQ(back, c.back) << c.text;
        NARV_LOCATION again;
        EXPECT_EQ(m_narv->translate_location(back, again), NARV_STATUS_OK) << back;
        // Only the coordinates are compared on the second pass. IO_PAD_X11_Y4_N0 turns into
        // PIN_H3, which reads back as element IO rather than IO_PAD.
        EXPECT_EQ(again.first, location.first) << back;
    }
}

// The cases reach different refusals: LAB_X-1_Y1 fails the pattern because only digits are
// accepted, LAB_X99999999999_Y1 passes it but does not fit an int, and X1_Y2_N3 has a third
// coordinate without an element.
TEST_F(NarvTest, TextsThatNameNoLocation)
{
    struct CASE {
        const char* text;
        int status;
    } cases[] = {
        {"PIN_Z9", NARV_STATUS_UNKNOWN_PIN},           {"IOBANK_9Z", NARV_STATUS_UNKNOWN_BANK},
        {"FOO_X1_Y1", NARV_STATUS_UNKNOWN_ELEMENT},    {"LAB_X1", NARV_STATUS_SYNTAX_ERROR},
        {"X1_Y2_N3", NARV_STATUS_SYNTAX_ERROR},        {"", NARV_STATUS_SYNTAX_ERROR},
        {"LAB_X-1_Y1", NARV_STATUS_SYNTAX_ERROR},      {"LAB_X99999999999_Y1", NARV_STATUS_SYNTAX_ERROR},
        {"LAB X1 Y1", NARV_STATUS_SYNTAX_ERROR},
    };
    for (const CASE& c : cases) {
        NARV_LOCATION location;
        // Starting from a valid type shows that a failed translation really clears the location.
        location.type = NARV_LOCATION_POINT;
        EXPECT_EQ(m_narv->translate_location(c.text, location), c.status) << c.text;
        EXPECT_EQ(location.type, NARV_LOCATION_INVALID) << c.text;
    }
    NARV_LOCATION unknown;
    unknown.type = NARV_LOCATION_POINT;
    unknown.element = DEV_ELEMENT_IO_BANK;
    // Bank id 9 is expected to lie beyond the device's banks, so no text exists for it.
    unknown.first = DEV_LOCATION(9, 0);
    EXPECT_EQ(m_narv->get_location_string(unknown), "");
    EXPECT_EQ(m_narv->get_location_string(NARV_LOCATION()), "");
}

TEST_F(NarvTest, OneTranslatorPerPart)
{
    DEV_PART_MANAGER parts;
    // The fixture already requested this part, so the same pointer must come back from the cache.
    EXPECT_EQ(narv_get_translator(parts.find_part("KVS10")), m_narv);
    NARV_TRANSLATOR* mds = narv_get_translator(parts.find_part("MDS20"));
    ASSERT_NE(mds, nullptr);
    EXPECT_NE(mds, m_narv);
    EXPECT_EQ(mds->get_part_name(), "MDS20");
    NARV_LOCATION location;
    EXPECT_EQ(mds->translate_location("IOBANK_HPS", location), NARV_STATUS_OK);
    // X carries the bank's index, so HPS is expected to be the fifth bank of this part.
    EXPECT_EQ(location.first.get_x(), 4);
    EXPECT_EQ(narv_get_translator(static_cast<DEV_PART_ENUM>(1)), nullptr);
}

} // namespace
