#pragma once
// The parsed arguments of one command call. A command handler constructs a
// BTCL_ARGS, lets process_tcl_command_arguments parse its words against the
// command object, and reads the options through the getters.
//
// Parsing rules: a word "-name" is an option when the command's lookup knows
// the name (full or abbreviated); an option with a value takes the next word
// whatever it looks like; a list option's value is a Tcl list, and in a
// command without positionals the words after it up to the next option word
// join the list too ("-path A B C"). "--" ends the options; a word such as "-5" that
// reads as a negative number is a positional value. -h, -help and -long_help
// print the help through btcl_tcl_output and win over everything else on the
// line. Errors (unknown or ambiguous option, missing or ill-typed value,
// missing required option or positional, surplus words) become the Tcl result
// together with the usage line, and the call returns TCL_ERROR.
#include "kfm_btcl/btcl_cmd.h"

#include <tcl.h>

#include <list>
#include <map>
#include <string>
#include <vector>

class BTCL_ARGS {
public:
    BTCL_ARGS() = default;

    // argv[0] is the command word. Returns TCL_OK or TCL_ERROR; *help (may be
    // null) tells whether a help option was given and answered.
    int process_tcl_command_arguments(BTCL_CMD* cmd, bool* help, int argc, const char** argv);
    int process_tcl_command_arguments(BTCL_CMD* cmd, bool* help, int objc, Tcl_Obj* const* objv);

    // Whether the named option was given at all.
    bool has_option(int id) const;
    bool get_no_arg_option(int id) const { return has_option(id); }
    // The text of a string option; "" (never null) when it was not given.
    const char* get_one_arg_option(int id) const;
    // The value of an unsigned option; *ok (may be null) tells whether it was given.
    unsigned get_uint_arg_option(int id, bool* ok) const;
    // Every value of a list option, in order; the caller may consume it.
    std::list<std::string>& get_mult_arg_option(int id);
    // The positional at index (in the command's order); "" when not given.
    const char* get_one_arg_pos_option(int index) const;
    unsigned get_uint_arg_pos_option(bool* ok, int index) const;
    int get_pos_option_count() const { return static_cast<int>(m_positionals.size()); }

private:
    struct VALUE {
        std::string text;
        unsigned number = 0;
        std::list<std::string> items;
    };

    int parse(BTCL_CMD* cmd, bool* help, const std::vector<const char*>& words);
    std::string take_value(const BTCL_ARG_SPEC& spec, const char* word, const std::string& what, VALUE& value);

    std::map<int, VALUE> m_options;
    std::vector<VALUE> m_positionals;
    std::list<std::string> m_empty_list;
};
