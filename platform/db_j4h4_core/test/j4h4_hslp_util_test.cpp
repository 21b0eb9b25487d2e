// The high-speed/low-power versions of a part's blocks: a well-formed file
// gives every location its version, and a file the reader refuses gives the
// message that names what is wrong.
#include "db_j4h4_core/j4h4_hslp_util.h"

#include "vlg_dev/dev_description_error.h"

#include <gtest/gtest.h>

#include <string>

// Versions come back in a map keyed by x, y and sub together, so each lookup needs all three. The
// first entry uses sub 65535, the highest value the reader takes; the other test shows 65536
// refused.
TEST(J4h4HslpUtil, AWellFormedFileGivesEachLocationItsVersion)
{
    using LOCATION = J4H4_HSLP_UTIL::LOCATION;
    const auto versions = J4H4_HSLP_UTIL::parse_versions(
        R"({"part": "P", "versions": [{"x": 1, "y": 0, "sub": 65535, "version": "HIGH_SPEED"},
                                     {"x": 2, "y": 3, "version": "LOW_POWER"}]})",
        "p.hslp.json");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.at(LOCATION{1, 0, 65535}), "HIGH_SPEED");
    EXPECT_EQ(versions.at(LOCATION{2, 3, 0}), "LOW_POWER"); // no sub: 0
    // The part's name is not read: any value, or none, will do.
    EXPECT_EQ(J4H4_HSLP_UTIL::parse_versions(R"({"part": 7, "versions": [{"x": 1, "y": 1, "version": "A"}]})", "q")
                  .size(),
              1u);
    // An empty list is a legal file and gives an empty map, whereas leaving out "versions"
    // altogether is refused.
    EXPECT_TRUE(J4H4_HSLP_UTIL::parse_versions(R"({"versions": []})", "r").empty());
}

TEST(J4h4HslpUtil, AFileItRefusesNamesWhatIsWrong)
{
    // The reason is looked for as a substring, so the wording around it may change freely. An
    // empty reason is found in every message: the row whose array is never closed only checks that
    // the text is refused and the file named.
    struct CASE {
        const char* text;
        const char* reason;
    };
    const CASE cases[] = {
        {R"({"part": "P"})", "\"versions\" is missing"},
        {R"({"versions": {}})", "an array is expected"},
        {R"({"versions": [], "other": 1})", "unknown member \"other\""},
        {R"({"versions": [{"x": 1, "y": 1, "version": "A"}, {"x": 1, "y": 1, "version": "B"}]})", "location given twice"},
        {R"({"versions": [{"x": 1, "y": 1, "sub": 65536, "version": "A"}]})", "outside 0..65535"},
        {R"({"versions": [{"x": -1, "y": 1, "version": "A"}]})", "outside 0..65535"},
        {R"({"versions": [{"x": 1.5, "y": 1, "version": "A"}]})", "an integer is expected"},
        {R"({"versions": [{"x": 1, "version": "A"}]})", "\"y\" is missing"},
        {R"({"versions": [{"x": 1, "y": 1, "version": ""}]})", "a version needs a name"},
        {R"({"versions": [{"x": 1, "y": 1, "version": 4}]})", "a string is expected"},
        {R"({"versions": [{"x": 1, "y": 1, "version": "A", "z": 0}]})", "unknown member \"z\""},
        {R"({"versions": [3]})", "an object is expected"},
        {R"({"versions": [{"x": 1, "y": 1, "version": "A"})", ""},
        {R"([])", "an object is expected"},
    };
    for (const CASE& c : cases) {
        // The rows share the same expectations, so the trace adds the row's text to a failure to
        // tell which one broke.
        SCOPED_TRACE(c.text);
        try {
            // The map is dropped because a refusal has to throw. Reaching the next line means the
            // text was taken, and an exception of another type passes the catch and fails the
            // test.
            J4H4_HSLP_UTIL::parse_versions(c.text, "bad.hslp.json");
            ADD_FAILURE() << "accepted";
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("bad.hslp.json"), std::string::npos) << error.what();
        }
    }
}
