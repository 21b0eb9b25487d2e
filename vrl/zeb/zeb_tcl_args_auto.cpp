/*
 * Describes the commands of the "::veltrim::zeb" package to the Tcl binding, parses their words
 * and registers them. ZEB_TCL_COMMANDS is expanded into both the definition table and the callback
 * table, so a command added to that list turns up in each. A handler comes back here through
 * zeb_tcl_process_arguments, which makes the parser object of its command on first use; option
 * names are then resolved through the lookup functions named in the definition. These objects are
 * kept in function statics without a lock, so calls belong on the interpreter's thread. Zeb_Init
 * has to set the interpreter before it registers the package.
 */
#include "vrl/zeb/zeb_tcl_args_auto.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_tcl.h"

#include <exception>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

const char* const ZEB_TCL_ARGS_AUTO_SOURCE = "vrl/zeb/zeb_tcl_args_auto";
const char* const PACKAGE = "::veltrim::zeb";
const char* const VERSION = "1.0";

// Indexed by argument code, so the order must follow the enum. Entry 0 is null on purpose and the
// loops below start at 1; a null in a later entry would break them, because they make a
// std::string of each name.
const char* const ARGUMENT_NAMES[ZEB_AUTO_ARGUMENT_EMPTY_NAME] = {
    nullptr,  "h",      "help",  "long_help", "aiop",     "aiot", "corner",   "debug",
    "eye_diagram", "family", "ibis", "infile", "length",   "model", "name",   "oe",
    "parallel", "path", "pin",   "process",   "temperature", "value", "voltage",
};

// ---- option lists (ascending code order) ------------------------------------------

constexpr int OPT = BTCL_ARG_OPTIONAL;
constexpr int REQ = BTCL_ARG_REQUIRED;
constexpr int POS = BTCL_ARG_POSITIONAL;

#define ZEB_ARG(ID, KIND, USE, HELP) {ZEB_AUTO_ARGUMENT_##ID, BTCL_ARG_##KIND, USE, 0, HELP, nullptr}
// The id 0 ends an option list. make_lookup runs until it meets this entry, so each list needs it
// as its last one.
#define ZEB_END {0, 0, 0, 0, nullptr, nullptr}
#define ZEB_DEBUG_ARG ZEB_ARG(DEBUG, NONE, OPT, "Accepted; changes nothing")
#define ZEB_PIN_ARG ZEB_ARG(PIN, UINT, REQ, "Id of a pin object of ::veltrim::pak")

// A command without options still needs a list, which then holds just the end mark.
const BTCL_ARG_SPEC ARGS_NONE[] = {ZEB_END};
const BTCL_ARG_SPEC ARGS_INITIALIZE[] = {
    ZEB_ARG(CORNER, STRING, OPT, "Device timing model, when -process and -temperature are not given"),
    ZEB_ARG(MODEL, STRING, REQ, "Timing model: slow, fast or nom"),
    ZEB_ARG(PARALLEL, NONE, OPT, "Prepare queued parallel simulations"),
    ZEB_ARG(PROCESS, STRING, OPT, "Process: ss, tt, ii or ff"),
    ZEB_ARG(TEMPERATURE, STRING, OPT, "Temperature, such as 85c or n40c"),
    ZEB_ARG(VOLTAGE, STRING, OPT, "Voltage, such as 900mv"),
    ZEB_END,
};
const BTCL_ARG_SPEC ARGS_RESULTS[] = {
    ZEB_ARG(AIOP, NONE, OPT, "Advanced I/O power results"),
    ZEB_ARG(AIOT, NONE, OPT, "Advanced I/O timing results"),
    ZEB_DEBUG_ARG,
    ZEB_ARG(EYE_DIAGRAM, STRING, OPT, "Eye-diagram results for this signal period in seconds"),
    ZEB_ARG(IBIS, NONE, OPT, "IBIS sweep results"),
    ZEB_ARG(OE, NONE, OPT, "Output-enable results"),
    ZEB_PIN_ARG,
    ZEB_END,
};
const BTCL_ARG_SPEC ARGS_QUEUE[] = {
    ZEB_ARG(AIOP, NONE, OPT, "Advanced I/O power simulation"),
    ZEB_ARG(AIOT, NONE, OPT, "Advanced I/O timing simulation"),
    ZEB_DEBUG_ARG,
    ZEB_ARG(OE, NONE, OPT, "Output-enable simulation"),
    ZEB_PIN_ARG,
    ZEB_END,
};
const BTCL_ARG_SPEC ARGS_PIN[] = {ZEB_DEBUG_ARG, ZEB_PIN_ARG, ZEB_END};
const BTCL_ARG_SPEC ARGS_NAME[] = {ZEB_ARG(NAME, STRING, REQ, "Switch name"), ZEB_END};
// The value is positional: make_lookup leaves it out of the accepted names, and zeb_set_ini reads
// it by position.
const BTCL_ARG_SPEC ARGS_NAME_VALUE[] = {
    ZEB_ARG(NAME, STRING, REQ, "Switch name"),
    ZEB_ARG(VALUE, STRING, POS, "New value"),
    ZEB_END,
};
const BTCL_ARG_SPEC ARGS_DAG_FILE[] = {
    ZEB_ARG(FAMILY, STRING, REQ, "Device family of the DAG"),
    ZEB_ARG(INFILE, STRING, REQ, "DAG archive of the family's device database"),
    ZEB_END,
};
// The length is taken as text and not as a number because walk_length does its own lenient
// reading, with signs, blanks and non-numbers.
const BTCL_ARG_SPEC ARGS_DAG_PATH[] = {
    ZEB_ARG(LENGTH, STRING, REQ, "Number of path words to use"),
    ZEB_ARG(PATH, STRING_LIST, REQ, "Micro-tnode keys"),
    ZEB_END,
};

#undef ZEB_ARG
#undef ZEB_END
#undef ZEB_DEBUG_ARG
#undef ZEB_PIN_ARG

// The lookup callback in a definition receives a name but no command. Making the command a
// template argument gives each definition a plain function that already knows its own.
template <int COMMAND>
int argument_id(const char* name)
{
    return zeb_tcl_get_argument_id(static_cast<ZEB_TCL_COMMAND>(COMMAND), name);
}

// Indexed by command code in make_lookup and zeb_tcl_process_arguments, so the rows must stand in
// the order of the enum.
const BTCL_CMD_DEFINITION DEFINITIONS[] = {
#define ZEB_TCL_DEFINITION(ID, name, options, help)                                                                    \
    {"zeb", #name, zeb_tcl_get_argument_name, argument_id<ZEB_TCL_##ID>, help, nullptr, ARGS_##options, {}},
    ZEB_TCL_COMMANDS(ZEB_TCL_DEFINITION)
#undef ZEB_TCL_DEFINITION
};
// Compares the number of rows with the number of commands; it would not notice rows in a different
// order.
static_assert(sizeof(DEFINITIONS) / sizeof(DEFINITIONS[0]) == ZEB_TCL_COMMAND_COUNT);

// ---- name lookups ---------------------------------------------------------------------

using NAME_MAP = std::unordered_map<std::string, int>;

// What one command accepts: the codes of its named options (help options
// included) and the unique prefixes of their names.
struct COMMAND_LOOKUP {
    bool accepts[ZEB_AUTO_ARGUMENT_EMPTY_NAME] = {};
    NAME_MAP prefixes;
};

const NAME_MAP& full_names()
{
    // Built on first use and then shared by all commands; whether a command accepts the name found
    // is decided by its own lookup.
    static const NAME_MAP names = [] {
        NAME_MAP made;
        for (int code = 1; code < ZEB_AUTO_ARGUMENT_EMPTY_NAME; ++code) made.emplace(ARGUMENT_NAMES[code], code);
        return made;
    }();
    return names;
}

std::unique_ptr<COMMAND_LOOKUP> make_lookup(ZEB_TCL_COMMAND command)
{
    auto lookup = std::make_unique<COMMAND_LOOKUP>();
    // The help options are accepted by every command although no option list names them.
    lookup->accepts[ZEB_AUTO_ARGUMENT_H] = lookup->accepts[ZEB_AUTO_ARGUMENT_HELP] =
        lookup->accepts[ZEB_AUTO_ARGUMENT_LONG_HELP] = true;
    for (const BTCL_ARG_SPEC* spec = DEFINITIONS[command].args; spec->id != 0; ++spec)
        if ((spec->use & BTCL_ARG_POSITIONAL) == 0) lookup->accepts[spec->id] = true;
    // A prefix counts once per accepted name it starts; only the ones that
    // start exactly one name are kept.
    std::unordered_map<std::string, int> owners;
    // Example for initialize_zeb: "p" starts parallel and process and is dropped, while "pa" and
    // "pr" are kept. For get_simulation_results "aio" starts aiop and aiot, so the full four
    // letters are needed.
    for (int code = 1; code < ZEB_AUTO_ARGUMENT_EMPTY_NAME; ++code) {
        if (!lookup->accepts[code]) continue;
        const std::string name = ARGUMENT_NAMES[code];
        for (size_t length = 1; length <= name.size(); ++length) {
            auto [at, fresh] = owners.emplace(name.substr(0, length), code);
            // The entry is marked and not erased, so a third name with the same prefix finds it
            // taken and cannot claim it as its own.
            if (!fresh) at->second = ZEB_AUTO_ARGUMENT_NONE;
        }
    }
    for (const auto& [prefix, code] : owners)
        if (code != ZEB_AUTO_ARGUMENT_NONE) lookup->prefixes.emplace(prefix, code);
    return lookup;
}

const COMMAND_LOOKUP& lookup_of(ZEB_TCL_COMMAND command)
{
    static std::unique_ptr<COMMAND_LOOKUP> lookups[ZEB_TCL_COMMAND_COUNT];
    // Made when a command first looks up a name and kept from then on, since the option lists are
    // constant.
    if (!lookups[command]) lookups[command] = make_lookup(command);
    return *lookups[command];
}

// ---- registration -----------------------------------------------------------------------

const BTCL_CALLBACK CALLBACKS[] = {
#define ZEB_TCL_CALLBACK(ID, name, options, help) BTCL_CALLBACK(zeb_tcl_##name, #name, nullptr),
    ZEB_TCL_COMMANDS(ZEB_TCL_CALLBACK)
#undef ZEB_TCL_CALLBACK
        BTCL_CALLBACK(nullptr),
};

// Runs while the library's statics are initialized. In a program linked with the library it
// announces "Zeb" as a static package; during a dynamic load it does nothing, as Tcl then calls
// Zeb_Init itself. The value exists only to give the lambda a place to run.
const bool s_static_registration = [] {
    if (!btcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, "Zeb", Zeb_Init, nullptr);
    return true;
}();

} // namespace

const char* zeb_tcl_get_argument_name(int code)
{
    // Both ends are excluded: the code for no argument has a null name, and the code for an empty
    // name lies just past the table.
    if (code <= ZEB_AUTO_ARGUMENT_NONE || code >= ZEB_AUTO_ARGUMENT_EMPTY_NAME)
        ZEB_INTERNAL_ERROR("The calling function has passed an illegal ZEB_AUTO_ARGUMENT_ENUM", ZEB_TCL_ARGS_AUTO_SOURCE);
    return ARGUMENT_NAMES[code];
}

int zeb_tcl_get_argument_id(ZEB_TCL_COMMAND command, const char* name)
{
    // An empty name gets a code of its own, so the caller can tell it from an unknown one.
    if (name == nullptr || name[0] == '\0') return ZEB_AUTO_ARGUMENT_EMPTY_NAME;
    ZEB_ASSERT(command >= 0 && command < ZEB_TCL_COMMAND_COUNT, ZEB_TCL_ARGS_AUTO_SOURCE);
    const COMMAND_LOOKUP& lookup = lookup_of(command);
    const std::string word(name);
    auto full = full_names().find(word);
    // Full names go before prefixes. "h" needs this: it also starts help, so it is missing from
    // the prefixes and is found only as a full name. A name that belongs to other commands falls
    // through to the prefix search.
    if (full != full_names().end() && lookup.accepts[full->second]) return full->second;
    auto prefix = lookup.prefixes.find(word);
    // An ambiguous prefix was never stored, so it gives the same answer as an unknown word.
    return prefix != lookup.prefixes.end() ? prefix->second : ZEB_AUTO_ARGUMENT_NONE;
}

int zeb_tcl_process_arguments(ZEB_TCL_COMMAND command, BTCL_ARGS* args, bool* help, int argc, const char** argv)
{
    if (args == nullptr) ZEB_INTERNAL_ERROR("args != 0", ZEB_TCL_ARGS_AUTO_SOURCE);
    ZEB_ASSERT(command >= 0 && command < ZEB_TCL_COMMAND_COUNT, ZEB_TCL_ARGS_AUTO_SOURCE);
    static std::unique_ptr<BTCL_CMD> commands[ZEB_TCL_COMMAND_COUNT];
    // The parser object is made at the first call of the command and reused; the words of the
    // single call go into args.
    if (!commands[command]) commands[command] = std::make_unique<BTCL_CMD>(DEFINITIONS[command]);
    return args->process_tcl_command_arguments(commands[command].get(), help, argc, argv);
}

int zeb_zeb_register_tcl()
{
    btcl_begin_package_setup(PACKAGE, VERSION, nullptr, nullptr, false);
    // The callback table ends with a null entry, which marks its end for the binding.
    btcl_register_callbacks(CALLBACKS);
    btcl_end_package_setup();
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr) ZEB_INTERNAL_ERROR("A Tcl interpreter must exist before registering ::veltrim::zeb!", ZEB_TCL_ARGS_AUTO_SOURCE);
    return Tcl_PkgProvideEx(interp, PACKAGE, VERSION, nullptr);
}

void zeb_zeb_unregister_tcl()
{
    // Takes the binding's current interpreter, so the caller has to have one set, as Zeb_Unload
    // does with its scope object.
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr)
        ZEB_INTERNAL_ERROR("A Tcl interpreter must exist before unregistering ::veltrim::zeb!", ZEB_TCL_ARGS_AUTO_SOURCE);
    btcl_begin_package_setup(PACKAGE, VERSION, "vrl_zeb", "zeb_zeb", true);
    btcl_unregister_package(interp);
    btcl_end_package_setup();
}

extern "C" int Zeb_Init(Tcl_Interp* interp)
{
    // Has to come first: the registration gets its interpreter from the binding and not as an
    // argument.
    btcl_set_interpreter(interp);
    try {
        zeb_zeb_register_tcl();
    } catch (const std::exception& error) {
        // Tcl calls this function through a C interface, which a C++ exception must not cross, so
        // the error becomes the result text and TCL_ERROR.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(error.what(), -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

extern "C" int Zeb_Unload(Tcl_Interp* interp, int)
{
    try {
        // Stands inside the try block so that an exception from setting up the scope is turned
        // into a Tcl error as well.
        BTCL_INTERP_SCOPE scope(interp);
        zeb_zeb_unregister_tcl();
    } catch (const std::exception& error) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(error.what(), -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}
