/*
 * Drives the Tcl command layer through live interpreters, by running scripts and comparing the
 * return code, the result string and the text printed. The fixture gives each test a fresh
 * interpreter, makes it the current one, registers the demo package in it and imports its
 * commands, in that order. Replies are read from two places: the interpreter's result, which the
 * next evaluation replaces, and the global ::out, which grows until a test empties it. The first
 * tests cover argument parsing, help and errors seen from scripts; the later ones call the C++
 * functions for loading, evaluation and package setup directly.
 */
#include "btcl_demo_package.h"

#include "kfm_btcl/btcl.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Serves both as the namespace of the commands and as the package name. Several scripts below
// spell it out literally, so a change here has to be made there too.
const char* const PACKAGE = "::veltrim::btcldemo";

// Options stand in alphabetical order after the help switches, and -pin has no brackets because it
// is required. Both the error texts and the short help are compared with this exact string.
const char* const SET_VALUE_USAGE = "Usage: set_value [-h | -help | -long_help] [-debug] [-path <list>] -pin <uint> "
                                    "[-pulldown <string>] [-pullup <string>] <value> [<count>]";

// An interpreter whose `puts` collects into ::out, with the demo package
// registered in it as the host would.
Tcl_Interp* make_interp()
{
    Tcl_Interp* interp = Tcl_CreateInterp();
    // The replacement keeps just the last word, so a channel name is dropped: "puts stdout hi"
    // appends "hi" and a newline. The caller owns the returned interpreter and must delete it.
    Tcl_Eval(interp, "set ::out {}\n"
                     "proc puts {args} {\n"
                     "  append ::out [lindex $args end]\n"
                     "  if {[lindex $args 0] ne {-nonewline}} { append ::out \\n }\n"
                     "}");
    return interp;
}

} // namespace

class BtclTest : public ::testing::Test {
protected:
    // Tcl wants this call before the first interpreter is created; once for the whole suite is
    // enough.
    static void SetUpTestSuite() { Tcl_FindExecutable(nullptr); }

    void SetUp() override
    {
        m_interp = make_interp();
        // Must come before the registration, which takes no interpreter argument and throws when
        // there is no current one.
        btcl_set_interpreter(m_interp);
        ASSERT_EQ(btcl_demo_register_tcl(PACKAGE), TCL_OK);
        // The import lets scripts use bare names such as set_value. An interpreter without it
        // needs the full names.
        ASSERT_EQ(run("namespace import ::veltrim::btcldemo::*"), TCL_OK);
    }
    void TearDown() override
    {
        // Null after a test has deleted the interpreter itself; deleting it again here would be a
        // double free.
        if (m_interp != nullptr) Tcl_DeleteInterp(m_interp);
    }

    int run(const std::string& script, Tcl_Interp* interp = nullptr)
    {
        return Tcl_Eval(interp ? interp : m_interp, script.c_str());
    }
    // Copied into a string, because the text Tcl returns is only good until the interpreter's
    // result changes.
    std::string result(Tcl_Interp* interp = nullptr) { return Tcl_GetStringResult(interp ? interp : m_interp); }
    std::string output(Tcl_Interp* interp = nullptr)
    {
        // Null when ::out is not set, which then reads as empty output.
        const char* out = Tcl_GetVar(interp ? interp : m_interp, "::out", TCL_GLOBAL_ONLY);
        return out ? out : "";
    }

    Tcl_Interp* m_interp = nullptr;
};

namespace {

TEST_F(BtclTest, ParsesOptionsAndPositionals)
{
    struct CASE {
        const char* script;
        const char* expected;
    };
    // The cases fix these rules: a unique prefix is enough (-pi, -pulld), options may follow
    // positionals, a repeated -path appends while a repeated -pin replaces, and "--" ends the
    // options. "-5" and "-" count as positionals, and an option that needs a value takes the next
    // word even if it starts with a dash. 4294967295 is the largest 32-bit unsigned value.
    const CASE cases[] = {
        {"set_value -pin 3 -debug -pulldown weak 7", "pin=3 debug=1 pulldown=weak pullup= path= value=7 count=none"},
        {"set_value -pi 3 -pulld weak -pullu strong 7 2", "pin=3 debug=0 pulldown=weak pullup=strong path= value=7 count=2"},
        {"set_value 7 -d -pin 0", "pin=0 debug=1 pulldown= pullup= path= value=7 count=none"},
        {"set_value -pin 1 -path {a b} -path c x", "pin=1 debug=0 pulldown= pullup= path=a,b,c value=x count=none"},
        {"set_value -pin 1 -- -dash", "pin=1 debug=0 pulldown= pullup= path= value=-dash count=none"},
        {"set_value -pin 1 -5", "pin=1 debug=0 pulldown= pullup= path= value=-5 count=none"},
        {"set_value -pin 1 - 2", "pin=1 debug=0 pulldown= pullup= path= value=- count=2"},
        {"set_value -pin 1 -pullup -x v", "pin=1 debug=0 pulldown= pullup=-x path= value=v count=none"},
        {"set_value -pin 1 -pin 4294967295 v", "pin=4294967295 debug=0 pulldown= pullup= path= value=v count=none"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), TCL_OK) << result();
        EXPECT_EQ(result(), c.expected);
    }
}

TEST_F(BtclTest, RejectsBadArgumentsWithUsage)
{
    struct CASE {
        const char* script;
        const char* message;
    };
    // "-p" fits four options and "-pull" two, so both are ambiguous. 4294967296 is one past the
    // 32-bit limit, and in "-pin -1" the -1 is first taken as the value and then refused as a
    // number. The unclosed brace in "a {b" makes the list malformed.
    const CASE cases[] = {
        {"set_value -p 3 v", "set_value: ambiguous option -p (could be -path, -pin, -pulldown or -pullup)"},
        {"set_value -pull x -pin 3 v", "set_value: ambiguous option -pull (could be -pulldown or -pullup)"},
        {"set_value -bogus -pin 1 v", "set_value: unknown option -bogus"},
        {"set_value -value 1 -pin 1 v", "set_value: unknown option -value"},
        {"set_value v -pin", "set_value: option -pin needs a value"},
        {"set_value -pin x3 v", "set_value: value \"x3\" of option -pin is not an unsigned integer"},
        {"set_value -pin 4294967296 v", "set_value: value \"4294967296\" of option -pin is not an unsigned integer"},
        {"set_value -pin -1 v", "set_value: value \"-1\" of option -pin is not an unsigned integer"},
        {"set_value -pin 1 v x", "set_value: value \"x\" of argument <count> is not an unsigned integer"},
        {"set_value -pin 1 -path \"a {b\" v", "set_value: value \"a {b\" of option -path is not a valid list"},
        {"set_value v", "set_value: missing required option -pin"},
        {"set_value -pin 1", "set_value: missing required argument <value>"},
        {"set_value -pin 1 v 2 extra", "set_value: unexpected argument \"extra\""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), TCL_ERROR);
        EXPECT_EQ(result(), std::string(c.message) + "\n" + SET_VALUE_USAGE);
    }
}

TEST_F(BtclTest, HelpOptionsPrintHelpAndRunNothing)
{
    const std::string short_help = std::string(SET_VALUE_USAGE) + "\nSets a value on a pin.\n";
    struct CASE {
        const char* script;
        bool is_long;
    };
    // Help wins over other faults on the line, such as the unknown -bogus or the missing -pin.
    // Prefixes work here too, and the long form wins when both are given.
    const CASE cases[] = {
        {"set_value -h", false},         {"set_value -help", false},     {"set_value -he", false},
        {"set_value -bogus -help", false}, {"set_value -pin 1 v -l", true}, {"set_value -long_help -h", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.script);
        // The replaced puts only appends, so text from the previous case would otherwise still be
        // there.
        run("set ::out {}");
        EXPECT_EQ(run(c.script), TCL_OK);
        EXPECT_EQ(result(), "");
        if (!c.is_long) {
            EXPECT_EQ(output(), short_help);
            continue;
        }
        // Searching backwards from position 0 can match only at 0, which makes this a "starts
        // with" test.
        EXPECT_EQ(output().rfind(short_help + "Options:\n", 0), 0u) << output();
        EXPECT_NE(output().find("    -pin <uint>        : Pin id\n"), std::string::npos) << output();
        EXPECT_NE(output().find("    <value>            : New value\n"), std::string::npos) << output();
        EXPECT_NE(output().find("\nPrints nothing.\n"), std::string::npos) << output();
    }
}

TEST_F(BtclTest, HandlerExceptionsBecomeTclErrors)
{
    EXPECT_EQ(run("fail_internal"), TCL_ERROR);
    // The message names the command by its full name although the script called the imported one.
    EXPECT_EQ(result(), "Internal Error: demo_condition (module DEMO, btcl_demo_package, line 42) in command "
                        "::veltrim::btcldemo::fail_internal");
    // A three-element Tcl list, so a script can tell the kind of error and the module apart
    // without parsing the message.
    EXPECT_EQ(std::string(Tcl_GetVar(m_interp, "::errorCode", TCL_GLOBAL_ONLY)), "BTCL INTERNAL_ERROR DEMO");

    // The object-command form parses its words like the string form.
    EXPECT_EQ(run("fail_internal -x"), TCL_ERROR);
    EXPECT_EQ(result(), "fail_internal: unknown option -x\nUsage: fail_internal [-h | -help | -long_help]");

    // The interpreter survives and catch sees the message.
    EXPECT_EQ(run("catch fail_internal msg; string match {Internal Error: demo_condition*} $msg"), TCL_OK);
    EXPECT_EQ(result(), "1");
}

TEST_F(BtclTest, OutputAndErrorMessages)
{
    // Reading r back shows that say returns an empty result; its text goes out through puts.
    EXPECT_EQ(run("set r [say -value hello]; set r"), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(output(), "hello\n");

    struct CASE {
        const char* script;
        const char* printed;
    };
    // Here -path takes several words, unlike in set_value, where the word after the list is the
    // positional. "{A B} C -path D" is flattened to A/B/C/D, -1 is taken as an element, and
    // without a value the line starts with the space before the bracket.
    const CASE cases[] = {
        {"say -path A B C -value hi", "hi [A/B/C]\n"},
        {"say -path {A B} C -path D", " [A/B/C/D]\n"},
        {"say -pa A -1 -- ", " [A/-1]\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.script);
        run("set ::out {}");
        EXPECT_EQ(run(c.script), TCL_OK) << result();
        EXPECT_EQ(output(), c.printed);
    }

    EXPECT_EQ(run("say -path A B -value"), TCL_ERROR);
    EXPECT_EQ(result(), "say: option -value needs a value\nUsage: say [-h | -help | -long_help] [-path <list>] [-value <string>]");
    EXPECT_EQ(run("say"), TCL_ERROR);
    // The whole result is compared, so this error carries no usage line, unlike the parse error
    // above.
    EXPECT_EQ(result(), "Nothing to say after 0 words");
}

TEST_F(BtclTest, RegistersIntoPackageNamespaceAndUnregisters)
{
    // Sorted because info commands promises no order.
    EXPECT_EQ(run("lsort [info commands ::veltrim::btcldemo::*]"), TCL_OK);
    EXPECT_EQ(result(), "::veltrim::btcldemo::fail_internal ::veltrim::btcldemo::is_dynamic "
                        "::veltrim::btcldemo::say ::veltrim::btcldemo::set_value");
    EXPECT_EQ(run("lsort [namespace eval ::veltrim::btcldemo {namespace export}]"), TCL_OK);
    EXPECT_EQ(result(), "fail_internal is_dynamic say set_value");
    EXPECT_EQ(run("package present ::veltrim::btcldemo"), TCL_OK);
    EXPECT_EQ(result(), "1.0");
    EXPECT_EQ(run("is_dynamic"), TCL_OK);
    // The fixture registered the package by a direct call and not through Tcl's load, hence 0.
    EXPECT_EQ(result(), "0");

    btcl_demo_unregister_tcl(PACKAGE);
    EXPECT_EQ(run("info commands ::veltrim::btcldemo::*"), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run("::veltrim::btcldemo::say -value x"), TCL_ERROR);
}

TEST_F(BtclTest, StaticPackageLoadsIntoAnotherInterpreter)
{
    EXPECT_FALSE(btcl_is_dynamically_loading());

    Tcl_Interp* other = make_interp();
    // With an empty file name, load looks for a package already linked into the process instead of
    // opening a library.
    EXPECT_EQ(run("load {} Btcldemo", other), TCL_OK) << result(other);
    // Loading has also made the new interpreter the current one, in place of the fixture's.
    EXPECT_EQ(btcl_get_interpreter(), other);
    EXPECT_EQ(run("package present ::veltrim::btcldemo", other), TCL_OK);
    EXPECT_EQ(result(other), "1.0");
    EXPECT_EQ(run("expr {[lsearch -exact [info loaded] {{} Btcldemo}] >= 0}", other), TCL_OK);
    EXPECT_EQ(result(other), "1");

    // A command runs against the interpreter that called it, whichever one
    // the host handed over.
    btcl_set_interpreter(m_interp);
    EXPECT_EQ(run("::veltrim::btcldemo::say -value there", other), TCL_OK);
    EXPECT_EQ(output(other), "there\n");
    EXPECT_EQ(output(), "");
    EXPECT_EQ(btcl_get_interpreter(), m_interp);
    Tcl_DeleteInterp(other);
}

TEST_F(BtclTest, EvaluatesCommandTexts)
{
    // A null interpreter stands for the current one, so the result is found in m_interp.
    EXPECT_EQ(btcl_tcl_eval(nullptr, "expr {6 * 7}"), TCL_OK);
    EXPECT_EQ(result(), "42");
    EXPECT_EQ(btcl_tcl_eval(m_interp, "error boom"), TCL_ERROR);
    EXPECT_EQ(result(), "boom");

    // Internal commands leave the caller's result alone.
    Tcl_SetResult(m_interp, const_cast<char*>("keep"), TCL_STATIC);
    EXPECT_TRUE(btcl_run_internal_tcl_cmd("set ::g 5", true));
    EXPECT_FALSE(btcl_run_internal_tcl_cmd("error bad", true));
    EXPECT_EQ(result(), "keep");
    EXPECT_STREQ(Tcl_GetVar(m_interp, "::g", TCL_GLOBAL_ONLY), "5");

    struct CASE {
        const char* command;
        bool ok;
        int value;
    };
    // "list a b" succeeds as a script but gives no integer, so the call still fails. On failure
    // the output variable keeps its earlier 99.
    const CASE cases[] = {{"expr {1}", true, 1}, {"expr {-12}", true, -12}, {"list a b", false, 99}, {"error x", false, 99}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.command);
        int value = 99;
        EXPECT_EQ(btcl_run_internal_tcl_cmd_get_int_result(c.command, &value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(result(), "keep");
}

TEST_F(BtclTest, PackageRequireReportsFailureWhenAsked)
{
    EXPECT_STREQ(btcl_package_require(nullptr, PACKAGE, nullptr, true, true), "1.0");

    MSG_CAPTURE capture;
    EXPECT_EQ(btcl_package_require(nullptr, "no_such_package", nullptr, false, false), nullptr);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(btcl_package_require(nullptr, "no_such_package", "2.0", true, true), nullptr);
    // Stops the test here on a wrong count, since messages[0] is read next.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 'E');
    EXPECT_NE(capture.messages[0].text.find("no_such_package"), std::string::npos);
}

TEST_F(BtclTest, DeletedInterpreterIsForgotten)
{
    Tcl_DeleteInterp(m_interp);
    m_interp = nullptr;
    // Nothing told the library about the deletion; it has to notice by itself and drop its
    // pointer.
    EXPECT_EQ(btcl_get_interpreter(), nullptr);
    EXPECT_EQ(btcl_tcl_eval(nullptr, "set x 1"), TCL_ERROR);
    EXPECT_FALSE(btcl_run_internal_tcl_cmd("set x 1", true));
    EXPECT_THROW(btcl_demo_register_tcl(PACKAGE), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST_F(BtclTest, SetupMisuseIsAnInternalError)
{
    // A table whose single entry is all null.
    static const BTCL_CALLBACK no_callbacks[] = {{nullptr, nullptr, nullptr}};
    EXPECT_THROW(btcl_end_package_setup(), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(btcl_register_callbacks(no_callbacks), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(btcl_begin_package_setup("", "1.0", nullptr, nullptr, false), MSG_INTERNAL_ERROR_EXCEPTION);

    // Works although the call with an empty name has just thrown, so a refused begin leaves no
    // setup open.
    btcl_begin_package_setup("::x", "1.0", nullptr, nullptr, false);
    EXPECT_THROW(btcl_begin_package_setup("::y", "1.0", nullptr, nullptr, false), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(btcl_unregister_package(m_interp), MSG_INTERNAL_ERROR_EXCEPTION);
    // Closes "::x": the refused nested begin and unregister left it open.
    btcl_end_package_setup();

    // With a library given and the last flag true, the setup opens but refuses callbacks, and it
    // must still be ended.
    btcl_begin_package_setup("::x", "1.0", "lib", "x", true);
    EXPECT_THROW(btcl_register_callbacks(no_callbacks), MSG_INTERNAL_ERROR_EXCEPTION);
    btcl_end_package_setup();
}

} // namespace
