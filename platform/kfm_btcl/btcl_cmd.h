#pragma once
// Command definitions of the Tcl packages and the command object built from
// one. A package generates, per command, a zero-terminated list of argument
// descriptions and a definition that names the command, its package and the
// two lookups between option names and option codes; BTCL_CMD turns that into
// what the argument parser needs (named options, positionals, help options,
// usage and help texts).
#include <cstdint>
#include <string>
#include <vector>

// What an argument takes.
enum BTCL_ARG_KIND : int {
    BTCL_ARG_NONE = 0,        // a flag
    BTCL_ARG_STRING = 1,      // one text value
    BTCL_ARG_UINT = 4,        // one unsigned 32-bit value
    BTCL_ARG_STRING_LIST = 5, // text values collected over every occurrence
};

// How an argument is used; or-ed together. A named option is required unless
// BTCL_ARG_OPTIONAL is set; a positional stands without an option name.
enum BTCL_ARG_USE : int {
    BTCL_ARG_REQUIRED = 0x0,
    BTCL_ARG_POSITIONAL = 0x1,
    BTCL_ARG_OPTIONAL = 0x100,
};

struct BTCL_ARG_SPEC {
    int id = 0;                         // option code; 0 closes a list
    int kind = BTCL_ARG_NONE;           // BTCL_ARG_KIND
    int use = BTCL_ARG_REQUIRED;        // BTCL_ARG_USE bits
    std::int32_t reserved = 0;          // kept 0 by generated tables
    const char* help = nullptr;         // one line for -long_help, may be null
    const void* reserved_ptr = nullptr; // kept null by generated tables
};

// Option code -> option name. May raise an internal error for a code outside
// the package's vocabulary; the binding only asks for codes of the command.
using BTCL_ARG_NAME_FN = const char* (*)(int id);
// Option word (without its dash) -> option code of the command, 0 when the
// word names no option of the command (unknown or ambiguous).
using BTCL_ARG_ID_FN = int (*)(const char* name);

struct BTCL_CMD_DEFINITION {
    const char* package = nullptr;             // the package's short name ("pak")
    const char* name = nullptr;                // the command name
    BTCL_ARG_NAME_FN get_arg_name = nullptr;
    BTCL_ARG_ID_FN get_arg_id = nullptr;
    const char* help = nullptr;                // short description, may be null
    const char* long_help = nullptr;           // further text for -long_help, may be null
    const BTCL_ARG_SPEC* args = nullptr;       // closed by id 0; null for none
    const void* reserved[3] = {nullptr, nullptr, nullptr}; // kept null by generated tables
};

enum class BTCL_HELP_KIND { NONE, SHORT, LONG };

class BTCL_CMD {
public:
    explicit BTCL_CMD(const BTCL_CMD_DEFINITION& definition);

    const BTCL_CMD_DEFINITION& get_definition() const { return m_definition; }
    const char* get_name() const { return m_definition.name; }

    // Resolution of one option word (without its dash).
    struct RESOLVED {
        const BTCL_ARG_SPEC* spec = nullptr;     // the named option, or
        BTCL_HELP_KIND help = BTCL_HELP_KIND::NONE; // a help option, or neither
        std::vector<std::string> candidates;     // options the word abbreviates
    };
    RESOLVED resolve_option(const char* word) const;

    const std::vector<const BTCL_ARG_SPEC*>& get_named_options() const { return m_named; }
    const std::vector<const BTCL_ARG_SPEC*>& get_positionals() const { return m_positionals; }
    const BTCL_ARG_SPEC* find_named_option(int id) const;

    std::string get_arg_name(int id) const;
    std::string get_usage() const;
    std::string get_help(BTCL_HELP_KIND kind) const;

private:
    struct HELP_OPTION {
        int id;
        std::string name;
        BTCL_HELP_KIND kind;
    };

    std::string describe(const BTCL_ARG_SPEC& spec) const;

    BTCL_CMD_DEFINITION m_definition;
    std::vector<const BTCL_ARG_SPEC*> m_named;
    std::vector<const BTCL_ARG_SPEC*> m_positionals;
    std::vector<HELP_OPTION> m_help_options;
};
