/*
 * Turns the words of a pak Tcl command into parsed arguments, driven by constant tables. Each
 * command's definition joins its option list with two callbacks, one from option id to name and
 * one from word to id, and pak_tcl_process_arguments() makes a parser object from that definition.
 * The word lookup tries the shared vocabulary, filtered by the command's own options, and then the
 * command's unique prefixes. The command number indexes the definitions, the prefix tables and the
 * parser objects alike; the last two are filled on first use and kept.
 */
#include "vrl/pak/pak_tcl_args_auto.h"

#include "h/vek_hash_lite.h"
#include "vrl/pak/pak_debug.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

const char* const PAK_TCL_ARGS_AUTO_SOURCE = "vrl/pak/pak_tcl_args_auto";

// The position is the PAK_AUTO_ARGUMENT_ENUM value, so both must keep the same order: entry 16 is
// "pin" and PAK_AUTO_ARGUMENT_PIN is 16. Entry 0 is null because id 0 means no option.
const char* const ARGUMENT_NAMES[] = {
    nullptr,     "h",      "help",   "long_help", "atom",  "attribute", "c",        "debug",  "fall",
    "input",     "integer", "l",     "name",      "output", "parameter", "part",    "pin",    "pin_id",
    "pin_name",  "pulldown", "pullup", "r",       "rise",   "string",    "type",    "value",  "variable",
};
constexpr int ARGUMENT_COUNT = PAK_AUTO_ARGUMENT_EMPTY_NAME; // names 1 .. 26

// ---- option lists -------------------------------------------------------------

constexpr int OPT = BTCL_ARG_OPTIONAL;
constexpr int REQ = BTCL_ARG_REQUIRED;
// own_options() tests this as a bit in the use field to keep positional arguments out of the typed
// options.
constexpr int POS = BTCL_ARG_POSITIONAL;

// ID and KIND are pasted into enumerator names, while USE is taken as a value. PAK_ARG(PIN, UINT,
// REQ, ...) becomes PAK_AUTO_ARGUMENT_PIN, BTCL_ARG_UINT, BTCL_ARG_REQUIRED and so on.
#define PAK_ARG(ID, KIND, USE, HELP) {PAK_AUTO_ARGUMENT_##ID, BTCL_ARG_##KIND, USE, 0, HELP, nullptr}
#define PAK_PIN_ARGS                                                                                                   \
    PAK_ARG(PIN, UINT, REQ, "Id of the pin object (from create_pin_object)"),                                         \
        PAK_ARG(DEBUG, NONE, OPT, "Show debug names")
// The zero id ends a list. own_options() reads until it meets one, so a list without it would be
// read past its end.
#define PAK_END {0, 0, 0, 0, nullptr, nullptr}

// The part of each list name after ARGS_ is the word used in the PAK_TCL_COMMANDS rows, which is
// pasted on to find the list.
const BTCL_ARG_SPEC ARGS_NONE[] = {PAK_END};
const BTCL_ARG_SPEC ARGS_DEBUG[] = {PAK_ARG(DEBUG, NONE, OPT, "Show debug names"), PAK_END};
const BTCL_ARG_SPEC ARGS_PART_OPTIONAL[] = {PAK_ARG(PART, STRING, OPT, "Part whose device becomes current"), PAK_END};
const BTCL_ARG_SPEC ARGS_PART_REQUIRED[] = {PAK_ARG(PART, STRING, REQ, "Part whose device the oracle takes"), PAK_END};
const BTCL_ARG_SPEC ARGS_CREATE[] = {
    PAK_ARG(ATOM, STRING, OPT, "Id of an I/O atom of the current compilation"),
    PAK_ARG(INPUT, NONE, OPT, "Make the free-standing pin an input"),
    PAK_ARG(OUTPUT, NONE, OPT, "Make the free-standing pin an output"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_PIN[] = {PAK_PIN_ARGS, PAK_END};
const BTCL_ARG_SPEC ARGS_PIN_STRING[] = {
    PAK_PIN_ARGS, PAK_ARG(STRING, NONE, OPT, "Answer the value's name instead of its number"), PAK_END};
const BTCL_ARG_SPEC ARGS_PIN_TEXT[] = {PAK_PIN_ARGS, PAK_ARG(VARIABLE, STRING, POS, "The new value"), PAK_END};
const BTCL_ARG_SPEC ARGS_PIN_UINT[] = {PAK_PIN_ARGS, PAK_ARG(VARIABLE, UINT, POS, "The new value"), PAK_END};
const BTCL_ARG_SPEC ARGS_PIN_IN_OUT[] = {
    PAK_PIN_ARGS,
    PAK_ARG(INPUT, NONE, OPT, "The input termination of a bidirectional pin"),
    PAK_ARG(OUTPUT, NONE, OPT, "The output termination of a bidirectional pin"),
    PAK_END,
};
// Here "p" and even "pull" are ambiguous and match nothing; "pi" gives pin, "pulld" gives pulldown
// and "pullu" gives pullup.
const BTCL_ARG_SPEC ARGS_BIT_SETTINGS[] = {
    PAK_PIN_ARGS,
    PAK_ARG(INTEGER, NONE, OPT, "Read the bits as decimal numbers instead of binary"),
    PAK_ARG(PULLDOWN, STRING, OPT, "Pull-down bits"),
    PAK_ARG(PULLUP, STRING, OPT, "Pull-up bits"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_BOARD_GET[] = {PAK_PIN_ARGS, PAK_ARG(PARAMETER, STRING, POS, "Board-model parameter"),
                                        PAK_END};
const BTCL_ARG_SPEC ARGS_BOARD_SET[] = {
    PAK_PIN_ARGS,
    PAK_ARG(VALUE, STRING, OPT, "The new value"),
    PAK_ARG(PARAMETER, STRING, POS, "Board-model parameter"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_TIMING_SET[] = {
    PAK_PIN_ARGS,
    PAK_ARG(FALL, NONE, OPT, "The falling edge"),
    PAK_ARG(RISE, NONE, OPT, "The rising edge"),
    PAK_ARG(VALUE, STRING, OPT, "The new value"),
    PAK_ARG(PARAMETER, STRING, POS, "Output I/O timing parameter"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_TRANSITION[] = {
    PAK_PIN_ARGS,
    PAK_ARG(FALL, NONE, OPT, "The falling edge"),
    PAK_ARG(RISE, NONE, OPT, "The rising edge"),
    PAK_ARG(VARIABLE, UINT, POS, "The transition time"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_PACKAGE[] = {
    PAK_PIN_ARGS,
    PAK_ARG(C, STRING, OPT, "Package capacitance"),
    PAK_ARG(L, STRING, OPT, "Package inductance"),
    PAK_ARG(R, STRING, OPT, "Package resistance"),
    PAK_ARG(TYPE, STRING, OPT, "Package model: none, short, lumped or 5seg"),
    PAK_END,
};
// Both package-pin options are optional in the table, so parsing by this list alone does not
// demand that either is given.
const BTCL_ARG_SPEC ARGS_PACKAGE_PIN[] = {
    PAK_PIN_ARGS,
    PAK_ARG(PIN_ID, UINT, OPT, "Number of the package pin"),
    PAK_ARG(PIN_NAME, STRING, OPT, "Name of the package pin"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_DATA_SET[] = {
    PAK_PIN_ARGS,
    PAK_ARG(NAME, STRING, REQ, "Key"),
    PAK_ARG(VARIABLE, STRING, POS, "Text to store"),
    PAK_END,
};
const BTCL_ARG_SPEC ARGS_DATA_GET[] = {PAK_PIN_ARGS, PAK_ARG(NAME, STRING, REQ, "Key"), PAK_END};
const BTCL_ARG_SPEC ARGS_ATTRIBUTE[] = {
    PAK_PIN_ARGS, PAK_ARG(ATTRIBUTE, STRING, REQ, "Configuration-bit attribute keyword"), PAK_END};
const BTCL_ARG_SPEC ARGS_PIN_NAME[] = {PAK_ARG(PIN_NAME, STRING, REQ, "Name of the package pin"), PAK_END};

#undef PAK_ARG
#undef PAK_PIN_ARGS
#undef PAK_END

// ---- definitions ----------------------------------------------------------------

template <int COMMAND>
int argument_id(const char* name)
{
    // The callback receives only the word, so the command is fixed as a template argument and each
    // command gets its own function.
    return pak_auto_argument_id(static_cast<PAK_TCL_COMMAND>(COMMAND), name);
}

// Rows come from the same macro as PAK_TCL_COMMAND, which makes the enum value the index of its
// definition.
const BTCL_CMD_DEFINITION DEFINITIONS[] = {
#define PAK_TCL_DEFINITION(ID, name, options, help)                                                                    \
    {"pak", #name, pak_auto_argument_name, argument_id<PAK_TCL_##ID>, help, nullptr, ARGS_##options, {}},
    PAK_TCL_COMMANDS(PAK_TCL_DEFINITION)
#undef PAK_TCL_DEFINITION
};
static_assert(sizeof(DEFINITIONS) / sizeof(DEFINITIONS[0]) == PAK_TCL_COMMAND_COUNT);

// ---- name lookups ---------------------------------------------------------------

using NAME_TABLE = VEK_HASH_LITE<std::string, int>;

// Bit i set: option i is a named option of the command (help options
// included).
std::uint32_t own_options(PAK_TCL_COMMAND command)
{
    // The help options stand in no option list, so their bits are set here for each command. For
    // ARGS_PIN the result is bits 1, 2, 3, 7 (debug) and 16 (pin), or 0x1008E.
    std::uint32_t mask = (1u << PAK_AUTO_ARGUMENT_H) | (1u << PAK_AUTO_ARGUMENT_HELP) |
                         (1u << PAK_AUTO_ARGUMENT_LONG_HELP);
    for (const BTCL_ARG_SPEC* spec = DEFINITIONS[command].args; spec->id != 0; ++spec)
        if (!(spec->use & BTCL_ARG_POSITIONAL)) mask |= 1u << spec->id;
    return mask;
}

// Every option name to its id.
const NAME_TABLE& full_name_table()
{
    static const std::unique_ptr<NAME_TABLE> table = [] {
        auto made = std::make_unique<NAME_TABLE>();
        // Starts at 1 because entry 0 is a null pointer, from which no string key can be made.
        for (int id = 1; id < ARGUMENT_COUNT; ++id) made->insert(ARGUMENT_NAMES[id], id);
        return made;
    }();
    return *table;
}

struct COMMAND_NAMES {
    std::uint32_t own = 0;
    NAME_TABLE prefixes; // unique proper prefixes of the own option names
};

// Builds the lookup data of one command by testing each proper prefix of its own options against
// its other own options. The caller owns the result; command_names() puts it into a unique_ptr.
COMMAND_NAMES* make_command_names(PAK_TCL_COMMAND command)
{
    auto* names = new COMMAND_NAMES;
    names->own = own_options(command);
    for (int id = 1; id < ARGUMENT_COUNT; ++id) {
        if (!(names->own & (1u << id))) continue;
        std::string name = ARGUMENT_NAMES[id];
        // Stops one short of the whole name, since full names are found through full_name_table().
        // One-letter names therefore add no prefix.
        for (size_t length = 1; length < name.size(); ++length) {
            std::string prefix = name.substr(0, length);
            bool unique = true;
            // Only the command's own options compete. A shorter name does not block a longer
            // prefix: "h" differs from "he", so "he" still gives help. "h" itself is not stored,
            // as it is also the start of the option h.
            for (int other = 1; other < ARGUMENT_COUNT && unique; ++other)
                if (other != id && (names->own & (1u << other)) &&
                    std::string(ARGUMENT_NAMES[other]).compare(0, length, prefix) == 0)
                    unique = false;
            if (unique) names->prefixes.insert(prefix, id);
        }
    }
    return names;
}

const COMMAND_NAMES& command_names(PAK_TCL_COMMAND command)
{
    // Indexed without a check, so the caller must have verified the command number, as
    // pak_auto_argument_id() does.
    static std::unique_ptr<COMMAND_NAMES> tables[PAK_TCL_COMMAND_COUNT];
    std::unique_ptr<COMMAND_NAMES>& slot = tables[command];
    if (!slot) slot.reset(make_command_names(command));
    return *slot;
}

} // namespace

const char* pak_auto_argument_name(int id)
{
    // Rejects 0 and 27 too, although pak_auto_argument_id() can return both; a caller has to sort
    // those out before asking for a name.
    if (id <= 0 || id >= ARGUMENT_COUNT)
        PAK_INTERNAL_ERROR("The calling function has passed an illegal PAK_AUTO_ARGUMENT_ENUM", PAK_TCL_ARGS_AUTO_SOURCE);
    return ARGUMENT_NAMES[id];
}

int pak_auto_argument_id(PAK_TCL_COMMAND command, const char* name)
{
    if (name == nullptr || name[0] == '\0') return PAK_AUTO_ARGUMENT_EMPTY_NAME;
    PAK_ASSERT(command >= 0 && command < PAK_TCL_COMMAND_COUNT, PAK_TCL_ARGS_AUTO_SOURCE);
    const COMMAND_NAMES& names = command_names(command);
    std::string word(name);
    auto full = full_name_table().find(word);
    // A word known to the vocabulary but not owned by this command goes on to the prefixes. For
    // set_input_transition_time, "r" is the name of option 21, which the command lacks, so it
    // resolves to rise.
    if (full != full_name_table().end() && (names.own & (1u << full->second))) return full->second;
    auto prefix = names.prefixes.find(word);
    return prefix != names.prefixes.end() ? prefix->second : PAK_AUTO_ARGUMENT_NONE;
}

const BTCL_CMD_DEFINITION& pak_tcl_command_definition(PAK_TCL_COMMAND command)
{
    PAK_ASSERT(command >= 0 && command < PAK_TCL_COMMAND_COUNT, PAK_TCL_ARGS_AUTO_SOURCE);
    return DEFINITIONS[command];
}

int pak_tcl_process_arguments(PAK_TCL_COMMAND command, BTCL_ARGS* args, bool* help, int argc, const char** argv)
{
    if (args == nullptr) PAK_INTERNAL_ERROR("args != 0", PAK_TCL_ARGS_AUTO_SOURCE);
    static std::unique_ptr<BTCL_CMD> commands[PAK_TCL_COMMAND_COUNT];
    // This call also asserts the command's range, so it must stay ahead of the indexing of
    // commands.
    const BTCL_CMD_DEFINITION& definition = pak_tcl_command_definition(command);
    std::unique_ptr<BTCL_CMD>& slot = commands[command];
    if (!slot) slot = std::make_unique<BTCL_CMD>(definition);
    return args->process_tcl_command_arguments(slot.get(), help, argc, argv);
}
