/*
 * Drives the run-time module loader with a real shared object, checking both the loader's own
 * count and whether the process really has the object mapped. One case takes a module through
 * load, lookup, a second load, release and reload; the other feeds names, entries and handles that
 * must be refused and looks for the reason in the error text. Both cases use the loader's
 * process-wide table, so each gives back the loads it takes, or the opening check that the module
 * is not loaded could fail.
 */
#include "kfm_thr/thr_drl.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

const char* const MODULE = "thr_test_module";

// RTLD_NOLOAD answers a handle only when the object is already mapped, and that handle counts as a
// reference. Without the dlclose the probe itself would keep the module mapped.
bool is_mapped()
{
    void* library = dlopen(THR_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

bool error_mentions(const std::string& fragment)
{
    return std::string(thr_drl_get_error()).find(fragment) != std::string::npos;
}

} // namespace

TEST(ThrDrl, LoadsFindsCallsAndUnloads)
{
    ASSERT_FALSE(thr_drl_is_loaded(MODULE));
    THR_DRL_HANDLE module = thr_drl_load(MODULE);
    ASSERT_NE(module, nullptr) << thr_drl_get_error();
    EXPECT_TRUE(thr_drl_is_loaded(MODULE));
    EXPECT_TRUE(is_mapped());

    using ANSWER_FN = int (*)();
    auto answer = reinterpret_cast<ANSWER_FN>(thr_drl_find_function(module, "thr_test_module_answer"));
    ASSERT_NE(answer, nullptr) << thr_drl_get_error();
    EXPECT_EQ(answer(), 42);

    // A second load is counted: the module stays until both are released.
    EXPECT_EQ(thr_drl_load(MODULE), module);
    EXPECT_TRUE(thr_drl_unload(module));
    EXPECT_TRUE(thr_drl_is_loaded(MODULE));
    EXPECT_TRUE(thr_drl_unload(module));
    EXPECT_FALSE(thr_drl_is_loaded(MODULE));
    EXPECT_FALSE(is_mapped());

    // Released handles are refused, and the module can be loaded again.
    EXPECT_FALSE(thr_drl_unload(module));
    // The handle still points to a record, but one whose load count is 0, so the lookup is
    // refused.
    EXPECT_EQ(thr_drl_find_function(module, "thr_test_module_answer"), nullptr);
    EXPECT_TRUE(error_mentions("not loaded")) << thr_drl_get_error();
    module = thr_drl_load(MODULE);
    ASSERT_NE(module, nullptr) << thr_drl_get_error();
    EXPECT_TRUE(thr_drl_unload(module));
}

TEST(ThrDrl, FailuresAnswerNullWithTheReason)
{
    struct CASE {
        const char* name;
        const char* fragment;
    };
    // The first name passes the name check and fails when the file is opened; the others are
    // refused before a path is built.
    const CASE cases[] = {
        {"no_such_module", "no_such_module"},
        {"", "not a plain module name"},
        {"../lib/modules/thr_test_module", "not a plain module name"},
        {"sub/thr_test_module", "not a plain module name"},
        {"..", "not a plain module name"},
        {THR_TEST_MODULE_PATH, "not a plain module name"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(thr_drl_load(c.name), nullptr) << c.name;
        EXPECT_TRUE(error_mentions(c.fragment)) << c.name << ": " << thr_drl_get_error();
        EXPECT_FALSE(thr_drl_is_loaded(c.name)) << c.name;
    }
    // Null is handled as the empty name.
    EXPECT_EQ(thr_drl_load(nullptr), nullptr);

    THR_DRL_HANDLE module = thr_drl_load(MODULE);
    ASSERT_NE(module, nullptr) << thr_drl_get_error();
    EXPECT_EQ(thr_drl_find_function(module, "no_such_entry"), nullptr);
    EXPECT_TRUE(error_mentions("no_such_entry")) << thr_drl_get_error();
    EXPECT_TRUE(error_mentions(MODULE)) << thr_drl_get_error();
    EXPECT_EQ(thr_drl_find_function(nullptr, "thr_test_module_answer"), nullptr);
    EXPECT_FALSE(thr_drl_unload(nullptr));
    EXPECT_TRUE(thr_drl_unload(module));
}
