/*
 * Checks three areas: paths derived from the project folder and revision, process facts with their
 * log lines, and a bit set that grows on demand. The project setters change state that outlives
 * the call, so each project test sets its values first and ends by passing empty strings, which
 * bring the defaults back. The process tests that log create a MSG_CAPTURE before the call and
 * then read the debug lines it collected.
 */
#include "kfm_gen/gen_bitset.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_project.h"

#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include "h/veltrim_source_dir.h"

namespace {

TEST(GenProject, PathsFollowTheProjectFolder)
{
    // The folder is normalised when read back: "./" drops out and "sub/../" cancels, which leaves
    // /work/proj.
    gen_set_project_dir("/work/proj/./sub/../");
    gen_set_project_revision("top_rev");
    struct CASE { std::string got; const char* expected; };
    // The rows call the getters while the list is built, so the folder and revision must be set
    // before this point. An extension works with or without its dot. The folder is matched by
    // whole path components: /work/project2/x starts with the text /work/proj but lies outside it
    // and comes back unchanged.
    for (const CASE& c : {CASE{gen_get_project_dir_path(), "/work/proj"},
                          {gen_get_db_dir_full_name(), "/work/proj/db"},
                          {gen_get_db_dir_path_string(), "/work/proj/db/"},
                          {gen_get_project_output_directory(), "/work/proj/"},
                          {gen_generate_yem_filename("top_rev", ""), "/work/proj/db/top_rev"},
                          {gen_generate_yem_filename("top_rev", "zud"), "/work/proj/db/top_rev.zud"},
                          {gen_generate_yem_filename("top_rev", ".map"), "/work/proj/db/top_rev.map"},
                          {gen_get_ppl_filename(), "/work/proj/top_rev.ppl"},
                          {gen_get_relative_path_if_starts_with_project_dir("/work/proj/simulation/"), "simulation"},
                          {gen_get_relative_path_if_starts_with_project_dir("/work/proj/a/../b/c"), "b/c"},
                          {gen_get_relative_path_if_starts_with_project_dir("/work/proj"), "."},
                          {gen_get_relative_path_if_starts_with_project_dir("/work/project2/x"), "/work/project2/x"},
                          {gen_get_relative_path_if_starts_with_project_dir("/other"), "/other"},
                          {gen_get_relative_path_if_starts_with_project_dir("rel/path"), "rel/path"}})
        EXPECT_EQ(c.got, c.expected);

    // Empty values drop the settings: the folder falls back to the current directory and the
    // revision to "veltrim".
    gen_set_project_dir("");
    gen_set_project_revision("");
    EXPECT_EQ(gen_get_project_dir_path(), std::filesystem::current_path().lexically_normal().string());
    EXPECT_EQ(gen_get_project_revision(), "veltrim");
}

TEST(GenProject, TclScriptsOfTheProgram)
{
    gen_set_tcl_internal_dir("/opt/veltrim/tcl");
    EXPECT_EQ(gen_get_tcl_internal_fullpath("ptcl_utilities", GEN_EXTENSION_TYPE_TCL),
              "/opt/veltrim/tcl/ptcl_utilities.tcl");
    // An extension type of 3 must raise an internal error instead of yielding a path.
    EXPECT_THROW(gen_get_tcl_internal_fullpath("ptcl_utilities", 3), MSG_INTERNAL_ERROR_EXCEPTION);
    gen_set_tcl_internal_dir("");
    EXPECT_EQ(gen_get_tcl_internal_dir(), veltrim_source_dir() + "/platform/data/tcl");
}

TEST(GenProcess, HackBannerOncePerSite)
{
    // The record of sites already reported outlives a call, so an earlier report of the same site
    // would otherwise suppress the banner.
    gen_reset_hack_warnings_for_test();
    MSG_CAPTURE capture;
    for (int i = 0; i < 3; ++i) gen_hack_warning("fitter/holma/holma_expert", 512, "fitter team", 259002, "Move this");
    EXPECT_TRUE(gen_hack_warning("fitter/holma/holma_expert", 513, "fitter team", 1, "Other site"));
    ASSERT_EQ(capture.debug_lines.size(), 8u);
    EXPECT_EQ(capture.debug_lines[0], "GEN: ****** HACK WARNING ******");
    EXPECT_EQ(capture.debug_lines[1],
              "GEN: \tfitter/holma/holma_expert(512) contains a hack by fitter team and is tracked by case 259002");
    EXPECT_EQ(capture.debug_lines[2], "GEN: \tDescription: Move this.");
    EXPECT_EQ(capture.debug_lines[3], "GEN: **** END HACK WARNING ****");
    // File and line alone identify a site, so a new team, case and text do not bring the banner
    // back.
    EXPECT_FALSE(gen_hack_warning("fitter/holma/holma_expert", 512, "x", 0, "again"));
}

TEST(GenProcess, ProgramFacts)
{
    MSG_CAPTURE capture;
    // This is the largest 64-bit unsigned value; passing through a signed type would print it as
    // -1.
    gen_log_cookie("Atom Netlist (Initial gande)", 18446744073709551615ull);
    EXPECT_TRUE(capture.has_debug("GEN: Netlist cookie of Atom Netlist (Initial gande): 18446744073709551615"));
    EXPECT_FALSE(gen_get_is_qt());
    EXPECT_EQ(std::filesystem::path(gen_get_module_filename()).filename(), "kfm_gen_test");
}

TEST(GenBitset, WordsGrowAndCount)
{
    GEN_BITSET bits;
    EXPECT_FALSE(bits.any());
    bits.set(3);
    bits.set(64);
    bits.set(200);
    bits.reset(3);
    bits.reset(1000); // clearing beyond the end changes nothing
    // The size is the highest index set plus one, 200 + 1 = 201. Three 64-bit words hold 192 bits,
    // so four are needed. Bits 64 and 200 remain set, which gives the count of 2.
    EXPECT_EQ(bits.size(), 201u);
    EXPECT_EQ(bits.words().size(), 4u);
    EXPECT_EQ(bits.count(), 2u);
    EXPECT_TRUE(bits.test(64));
    EXPECT_FALSE(bits.test(3));
    EXPECT_FALSE(bits.test(5000));
    bits.clear();
    EXPECT_FALSE(bits.any());
    // Clearing turns the bits off but keeps the length.
    EXPECT_EQ(bits.size(), 201u);
}

} // namespace
