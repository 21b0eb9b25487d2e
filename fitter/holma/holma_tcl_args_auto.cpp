/*
 * Turns the option words of the two Tcl commands into codes and back, and supplies the command
 * objects they are parsed with. A word is looked up among the exact names, which the commands
 * share, and then among the abbreviations kept for its command. The name tables and command
 * objects are built on first use and owned by one static struct. Freeing them empties that struct,
 * so a later use builds them again, but a command pointer obtained earlier is then dangling.
 */
#include "fitter/holma/holma_tcl_args_auto.h"

#include "fitter/holma/holma_debug.h"
#include "h/vek_hash_lite.h"

#include <memory>
#include <string>

namespace {

const char* const TCL_ARGS_SOURCE = "fitter/holma/holma_tcl_args_auto";
// The index is the option code, so the order must follow HOLMA_AUTO_ARGUMENT_ENUM. Slot 0 is null
// because code 0 means no option.
const char* const HOLMA_ARGUMENT_NAMES[] = {nullptr, "h", "help", "long_help"};

using HOLMA_NAME_TABLE = VEK_HASH_LITE<std::string, int>;

// The definition's callback receives only the word, so the command is fixed as a template argument
// and each command gets its own function.
template <int COMMAND>
int holma_argument_id(const char* name)
{
    return holma_auto_argument_id(static_cast<HOLMA_TCL_COMMAND>(COMMAND), name);
}

const BTCL_ARG_SPEC HOLMA_NO_ARGS[] = {{0, 0, 0, 0, nullptr, nullptr}};

// Rows are indexed by HOLMA_TCL_COMMAND and must keep the enum's order.
const BTCL_CMD_DEFINITION HOLMA_TCL_DEFINITIONS[HOLMA_TCL_COMMAND_COUNT] = {
    {"holma", "holma_do_dsp_sign_ext", holma_auto_argument_name, holma_argument_id<HOLMA_TCL_DO_DSP_SIGN_EXT>,
     "Runs the DSP sign extension on the running fit's netlist", nullptr, HOLMA_NO_ARGS, {}},
    {"holma", "holma_do_ram_op", holma_auto_argument_name, holma_argument_id<HOLMA_TCL_DO_RAM_OP>,
     "Grounds unused RAM address lines and duplicates RAM data in the running fit's netlist", nullptr, HOLMA_NO_ARGS, {}},
};

struct HOLMA_TCL_TABLES {
    std::unique_ptr<HOLMA_NAME_TABLE> names;                                 // exact names, shared
    std::unique_ptr<HOLMA_NAME_TABLE> abbreviations[HOLMA_TCL_COMMAND_COUNT]; // per command
    std::unique_ptr<BTCL_CMD> commands[HOLMA_TCL_COMMAND_COUNT];
};

HOLMA_TCL_TABLES& holma_tcl_tables()
{
    static HOLMA_TCL_TABLES t;
    return t;
}

const HOLMA_NAME_TABLE& holma_exact_names()
{
    std::unique_ptr<HOLMA_NAME_TABLE>& table = holma_tcl_tables().names;
    if (!table) {
        table = std::make_unique<HOLMA_NAME_TABLE>();
        // The loop starts at 1 because the null in slot 0 cannot become a std::string.
        for (int id = HOLMA_AUTO_ARGUMENT_H; id <= HOLMA_AUTO_ARGUMENT_LONG_HELP; ++id) table->insert(HOLMA_ARGUMENT_NAMES[id], id);
    }
    return *table;
}

const HOLMA_NAME_TABLE& holma_abbreviations(HOLMA_TCL_COMMAND command)
{
    std::unique_ptr<HOLMA_NAME_TABLE>& table = holma_tcl_tables().abbreviations[command];
    if (!table) {
        table = std::make_unique<HOLMA_NAME_TABLE>();
        // A plain "h" is missing here because it is an exact name with its own code.
        for (const char* word : {"he", "hel"}) table->insert(word, HOLMA_AUTO_ARGUMENT_HELP);
        for (const char* word : {"l", "lo", "lon", "long", "long_", "long_h", "long_he", "long_hel"})
            table->insert(word, HOLMA_AUTO_ARGUMENT_LONG_HELP);
    }
    return *table;
}

} // namespace

const char* holma_auto_argument_name(int id)
{
    // Codes 0 and 4 are lookup results without a name, so both are refused.
    if (id < HOLMA_AUTO_ARGUMENT_H || id > HOLMA_AUTO_ARGUMENT_LONG_HELP)
        HOLMA_INTERNAL_ERROR("The calling function has passed an illegal HOLMA_AUTO_ARGUMENT_ENUM", TCL_ARGS_SOURCE);
    return HOLMA_ARGUMENT_NAMES[id];
}

int holma_auto_argument_id(HOLMA_TCL_COMMAND command, const char* name)
{
    // This test comes before the command check and before the std::string is built, which must not
    // be given null.
    if (name == nullptr || name[0] == '\0') return HOLMA_AUTO_ARGUMENT_EMPTY_NAME;
    if (command < 0 || command >= HOLMA_TCL_COMMAND_COUNT) HOLMA_INTERNAL_ERROR("command", TCL_ARGS_SOURCE);
    const std::string word(name);
    const HOLMA_NAME_TABLE& exact = holma_exact_names();
    const auto full = exact.find(word);
    if (full != exact.end()) return full->second;
    const HOLMA_NAME_TABLE& short_names = holma_abbreviations(command);
    const auto abbreviation = short_names.find(word);
    // For example, "h" is found above as 1, "hel" misses there and gives 2 here, and "helper"
    // misses both and gives 0.
    return abbreviation != short_names.end() ? abbreviation->second : HOLMA_AUTO_ARGUMENT_NONE;
}

const BTCL_CMD_DEFINITION& holma_tcl_command_definition(HOLMA_TCL_COMMAND command)
{
    if (command < 0 || command >= HOLMA_TCL_COMMAND_COUNT) HOLMA_INTERNAL_ERROR("command", TCL_ARGS_SOURCE);
    return HOLMA_TCL_DEFINITIONS[command];
}

const BTCL_CMD* holma_tcl_command(HOLMA_TCL_COMMAND command)
{
    const BTCL_CMD_DEFINITION& definition = holma_tcl_command_definition(command);
    std::unique_ptr<BTCL_CMD>& slot = holma_tcl_tables().commands[command];
    if (!slot) slot = std::make_unique<BTCL_CMD>(definition);
    return slot.get();
}

void holma_tcl_free_tables()
{
    // Assigning an empty struct destroys the old tables through their unique_ptr members, while
    // the static itself stays usable.
    holma_tcl_tables() = HOLMA_TCL_TABLES{};
}
