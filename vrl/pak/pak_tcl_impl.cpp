// The package state, its registration, the steps every handler starts with,
// and the commands that manage the oracle, its device and the pin objects.
#include "vrl/pak/pak_tcl_impl.h"

#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "sys_zut/zut_project.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_pin_checks.h"
#include "vrl/pak/pak_tcl_command.h"
#include "vrl/pak/pak_utils.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

namespace {

// The source name handed to the assertion and internal error macros throughout these functions.
const char* const PAK_TCL_IMPL_SOURCE = "vrl/pak/pak_tcl_impl";
// Registration and unregistration must use the same name and version, so both take them from these
// constants.
const char* const PACKAGE = "::veltrim::pak";
const char* const VERSION = "1.0";

// Deleted only by uninitialize_pak; set_device keeps the object and exchanges the device inside
// it.
PAK_ORACLE* s_oracle = nullptr;
// The index is the script id. A destroyed pin leaves a null entry, so the ids of the other pins
// stay as they are.
std::vector<PAK_PIN*> s_pin_objects;
// Atom nodes by node id, null where the netlist has no atom. The nodes are borrowed from the
// netlist, and an empty table means that it has to be loaded.
std::vector<KRB_ATOM_NODE*> s_atom_nodes;

// "pak_verbose_debug_msgs", read at the first pin creation.
bool verbose()
{
    // A local static is initialized once, so a change of the setting after the first call has no
    // effect until the process restarts.
    static const bool s_verbose = cfg_is_on("pak_verbose_debug_msgs", false);
    return s_verbose;
}

const char* const NOT_INITIALIZED =
    "ERROR: You must run initialize_pak command successfully before you can run this command.";

// The current device, its pads bound to their global ids (the die
// information binds them when it is made): the pin rules look pads up by
// global id.
DEV_DEVICE* current_device()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Called for its side effect; the result is not needed. Fetch the device through this function
    // before handing it to the oracle, or the pads may still be unbound.
    if (device != nullptr) device->get_die_info();
    return device;
}

// ---- the atom-node table -------------------------------------------------------

// A facade for the current project's active revision, tied to the current
// partitioned design; null without a project or active revision. Only made
// while no facade is current.
std::unique_ptr<CMP_FACADE> make_temporary_facade()
{
    // The caller uses this function only when no facade is current; finding one here is an
    // internal error.
    if (ZOF_FACADE_UTIL::get_instance()->get_facade() != nullptr)
        PAK_INTERNAL_ERROR("ZOF_FACADE_UTIL::get_instance()->get_facade() == nullptr", PAK_TCL_IMPL_SOURCE);
    std::unique_ptr<CMP_FACADE> facade;
    ZUT_PROJECT_HANDLE project = ZUT_PROJECT::get_current_project();
    if (project != nullptr) {
        const std::string& path = project->get_path();
        std::string db_path = zof_get_project_db_path(path);
        ZUT_REVISION_HANDLE revision = project->get_active_revision();
        // Without a project or an active revision the pointer stays null and is caught by the
        // check at the end.
        if (revision != nullptr) facade.reset(zof_create_facade(path, db_path, revision->get_name()));
    }
    if (facade != nullptr) {
        TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        // load_atom_nodes finds the database entries through this instance, so it has to be set
        // before the facade is handed back.
        if (design != nullptr) facade->set_cap_inst(design->get_namespace());
    }
    if (facade == nullptr) PAK_INTERNAL_ERROR("facade != nullptr", PAK_TCL_IMPL_SOURCE);
    return facade;
}

// Fills s_atom_nodes from the current compilation's atom netlist; false when
// the netlist cannot be reached.
bool load_atom_nodes()
{
    CMP_FACADE* facade = ZOF_FACADE_UTIL::get_instance()->get_facade();
    // Owns the facade made below, if one is needed. It is declared at function level because the
    // raw pointer is used beyond the block that creates it.
    std::unique_ptr<CMP_FACADE> temporary;
    if (facade == nullptr) {
        temporary = make_temporary_facade();
        facade = temporary.get();
    }
    KRB_ATOM_NETLIST* netlist = nullptr;
    bool reached = false;
    // Either lookup may give null; then the netlist counts as not reached and the function returns
    // false without an internal error.
    if (KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst())) {
        if (KRB_CHIP_DB_ENTRY* chip = entries->get_chip_db_entry()) {
            netlist = chip->get_atom_netlist();
            reached = true;
        }
    }
    if (reached) {
        // A chip entry that has no netlist is an internal error, unlike a missing entry, which is
        // an ordinary failure.
        if (netlist == nullptr) PAK_INTERNAL_ERROR("atom_netlist != nullptr", PAK_TCL_IMPL_SOURCE);
        // A filled table is kept. To read a new netlist it must be emptied first, as
        // reset_atom_netlist and uninitialize_pak do.
        if (s_atom_nodes.empty()) {
            int next_id = KRB_ATOM_NODE::get_next_id();
            // One slot for each id below the next one to be given out: a next id of 5 makes slots
            // 0 to 4. A next id of 0 or less makes an empty table, which the return line reports
            // as a failure.
            s_atom_nodes.assign(static_cast<size_t>(next_id > 0 ? next_id : 0), nullptr);
            for (KRB_ATOM_ITERATOR it(netlist, KRB_TRAVERSE::HIERARCHICAL); !it.at_end(); ++it) {
                KRB_ATOM_NODE* node = *it;
                // The conversion to unsigned turns a negative id into a very large number, so the
                // single upper bound test below catches it too.
                auto id = static_cast<unsigned>(node->get_id());
                if (id >= s_atom_nodes.size())
                    PAK_INTERNAL_ERROR(("Node ID " + std::to_string(id) + " is greater than node vector size " +
                                        std::to_string(s_atom_nodes.size()))
                                           .c_str(),
                                       PAK_TCL_IMPL_SOURCE);
                s_atom_nodes[id] = node;
            }
        }
    }
    // No facade was current when a temporary was made, so the slot is set back to null before the
    // temporary is destroyed on return. Otherwise it could be left pointing at a dead object. A
    // facade that was already current is not touched.
    if (temporary != nullptr) ZOF_FACADE_UTIL::get_instance()->set_facade(nullptr);
    return reached && !s_atom_nodes.empty();
}

// The commands that work on a pin whose I/O standard the part or the pin's
// location lacks: the ones that mend it, or that only read or keep what the
// script set.
bool takes_any_io_standard(PAK_TCL_COMMAND command)
{
    // PAK_TCL_CALL::start asks this before it checks the I/O standard. Without these exceptions a
    // script could not repair such a pin, since set_io_standard and set_pin_location would
    // themselves be refused.
    switch (command) {
    case PAK_TCL_DESTROY_PIN_OBJECT:
    case PAK_TCL_GET_IO_STANDARD:
    case PAK_TCL_SET_IO_STANDARD:
    case PAK_TCL_GET_PIN_LOCATION:
    case PAK_TCL_SET_PIN_LOCATION:
    case PAK_TCL_GET_PIN_DIRECTION:
    case PAK_TCL_SET_PIN_DIRECTION:
    case PAK_TCL_GET_PIN_NAME:
    case PAK_TCL_SET_PIN_NAME:
    case PAK_TCL_GET_DATA:
    case PAK_TCL_SET_DATA:
    case PAK_TCL_IS_CONFIGURATION_LEGAL: return true;
    // A new command gets the strict check unless it is added to the list above.
    default: return false;
    }
}

// A decimal number below 2^32: digits only.
bool read_atom_id(const char* text, unsigned& id)
{
    // Rejects a null or empty text and any sign or blank in front. The id is left unwritten on
    // every false return.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    unsigned long long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Builds the number digit by digit: "42" gives 4, then 4 * 10 + 2 = 42.
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Testing after each digit keeps the value small enough that the next multiplication
        // cannot overflow 64 bits, however long the text is. With a 32-bit unsigned, 4294967295
        // passes and 4294967296 does not.
        if (value > UINT_MAX) return false; // too large: no atom
    }
    id = static_cast<unsigned>(value);
    return true;
}

// ---- registration ------------------------------------------------------------------

const BTCL_CALLBACK s_commands[] = {
#define PAK_TCL_CALLBACK(ID, name, options, help) BTCL_CALLBACK(pak_tcl_##name, #name, nullptr),
    PAK_TCL_COMMANDS(PAK_TCL_CALLBACK)
#undef PAK_TCL_CALLBACK
        BTCL_CALLBACK(nullptr),
};

// Runs when Tcl shuts down. The exception is stopped here because the hook is called from Tcl's C
// code, which cannot pass one on.
void exit_hook(ClientData)
{
    if (!gen_get_is_qt()) return;
    try {
        pak_oracle_unregister_tcl();
    } catch (...) {
        // Nothing can be reported while the process ends.
    }
}

// The lambda runs while the library's static objects are initialized, so no explicit call is
// needed; the constant exists only to trigger it. With a null interpreter Tcl_StaticPackage makes
// the package available to "load" without marking it as loaded anywhere. The exit handler is
// installed in either loading mode.
const bool s_static_registration = [] {
    if (!btcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, "Oracle", Oracle_Init, nullptr);
    Tcl_CreateExitHandler(exit_hook, nullptr);
    return true;
}();

// Sets the message directly on the interpreter that Tcl passed in, and so does not depend on which
// interpreter btcl holds at that moment.
int report_init_failure(Tcl_Interp* interp, const char* what)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(what, -1));
    return TCL_ERROR;
}

} // namespace

// ---- the oracle, its device and the pin objects --------------------------------

int pak_tcl_initialize_pak(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_INITIALIZE_PAK);
    // Asks for the arguments only, since the state check would fail before the first oracle
    // exists.
    if (!call.start(argc, argv, PAK_TCL_START::ARGUMENTS)) return call.code;
    const char* part_name = call.text(PAK_AUTO_ARGUMENT_PART);
    // Without a part name the command works with the device that is already current.
    if (part_name[0] != '\0') {
        if (!kolv_exists_dev_part_enum_by_string(part_name)) {
            btcl_error_msg("ERROR: Illegal part name: %s. Specify a legal part name.", part_name);
            return TCL_ERROR;
        }
        DEV_PART_ENUM part = kolv_get_dev_part_enum_by_string(part_name);
        // A current device of another part is not replaced here; exchanging the part is the job of
        // set_device, which also moves the pins.
        if (DEV_DEVICE* current = YUST_UTILITY::get_current_device()) {
            const DEV_POWER_SUPPLY_INFO* current_part_info = current->get_power_supply_info();
            PAK_ASSERT(current_part_info != nullptr, PAK_TCL_IMPL_SOURCE);
            if (current_part_info->get_part() != part) return pak_tcl_fail("Device already loaded");
        }
        YUST_UTILITY::create_device(part);
    }
    // Repeating the command is not an error and keeps the oracle with its pins. The part checks
    // have already run, so a repeat that names a part other than the current device's has failed
    // before this point.
    if (s_oracle != nullptr) {
        pak_debug_printf("PAK oracle is already initialized.");
        return TCL_OK;
    }
    DEV_DEVICE* device = current_device();
    if (device == nullptr) return pak_tcl_fail("No device loaded");
    // The nothrow form gives null when the object itself cannot be allocated, which is what the
    // test below relies on.
    s_oracle = new (std::nothrow) PAK_ORACLE(device);
    if (s_oracle == nullptr) {
        pak_debug_printf("Unable to allocate requested memory for PAK Oracle.");
        return pak_tcl_fail("ERROR: Unable to allocate requested memory.");
    }
    return TCL_OK;
}

int pak_tcl_uninitialize_pak(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_UNINITIALIZE_PAK);
    if (!call.start(argc, argv, PAK_TCL_START::ARGUMENTS)) return call.code;
    if (s_oracle == nullptr) return pak_tcl_fail("ERROR: The command failed with an unknown error.");
    // The pins belong to the oracle, so they are handed back to it while it still exists; deleting
    // the oracle first would leave nothing to destroy them through.
    for (PAK_PIN* pin : s_pin_objects)
        if (pin != nullptr) s_oracle->destroy_pak_pin(pin);
    s_pin_objects.clear();
    delete s_oracle;
    s_oracle = nullptr;
    // The next oracle starts with no atom table, so its first pin made from an atom loads the
    // netlist again.
    s_atom_nodes.clear();
    return TCL_OK;
}

int pak_tcl_set_device(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_SET_DEVICE);
    if (!call.start(argc, argv, PAK_TCL_START::ARGUMENTS)) return call.code;
    // The command changes the oracle's device, so an oracle must exist; a
    // missing device is what the command mends.
    if (s_oracle == nullptr) {
        pak_debug_printf("PAK Oracle is not initialized.");
        return pak_tcl_fail(NOT_INITIALIZED);
    }
    const char* part_name = call.text(PAK_AUTO_ARGUMENT_PART);
    if (!kolv_exists_dev_part_enum_by_string(part_name)) {
        pak_debug_printf("Specified part is %s", part_name);
        btcl_error_msg("ERROR: Illegal part name: %s. Specify a legal part name.", part_name);
        return TCL_ERROR;
    }
    DEV_PART_ENUM part = kolv_get_dev_part_enum_by_string(part_name);
    // The device is tested first, so the oracle is asked for its part only when it has a device.
    // The same part leaves device and pins untouched.
    if (s_oracle->get_device() != nullptr && s_oracle->get_part_enum() == part) {
        pak_debug_printf("Device for part %d is already loaded. Reusing.", static_cast<int>(part));
        return TCL_OK;
    }
    pak_debug_printf("Unloading the existing device created previously for a different part");
    // A placed pin keeps its place by its package pin's name: the location
    // index belongs to the old part.
    std::vector<std::pair<PAK_PIN*, std::string>> placed;
    // The names must be collected before the new device is made, while each location index still
    // refers to the old part.
    for (PAK_PIN* pin : s_pin_objects)
        if (pin != nullptr && pin->get_pad_id() != DEV_ILLEGAL_PAD_ID) placed.emplace_back(pin, pin->get_user_pin_name());
    // The test manager holds the old device's data and its configuration-bit
    // bundle: it goes before the device does, and comes back for the new one.
    const bool test_chip = s_oracle->get_wapl_test_manager() != nullptr;
    s_oracle->free_wapl_test_util();
    YUST_UTILITY::create_device(part);
    // The oracle gets the new device through current_device so that its pads are bound before a
    // pin rule looks one up.
    s_oracle->set_device(current_device());
    if (test_chip) s_oracle->init_wapl_test_util();
    // The part is set; what it lacks of a pin's settings is said here, and
    // each query of such a pin says it again until the pin is mended.
    std::string lacking;
    for (const auto& [pin, name] : placed) {
        const unsigned int index = pak_tcl_location_index_of(current_device(), name);
        // The index is set even when the name was not found: the illegal id then marks the pin as
        // unplaced, so that no index of the old part remains.
        pin->set_location_index(index);
        if (index == DEV_ILLEGAL_PAD_ID)
            lacking += "\nPin " + pak_tcl_pin_label(pin) + ": its location " + name + " is not a pin of the part " +
                       std::string(part_name) + "; the pin is unplaced now.";
    }
    // A second pass over all pins, placed or not. It follows the moves because the I/O standard
    // check also depends on the pin's location.
    for (PAK_PIN* pin : s_pin_objects) {
        if (pin == nullptr) continue;
        const std::string problem = pak_check_io_standard(pin);
        if (!problem.empty()) lacking += "\nPin " + pak_tcl_pin_label(pin) + ": " + problem;
    }
    // The error does not undo anything: the new part stays set and the pins stay moved. A script
    // must not take this failure to mean that the old part is still loaded.
    if (!lacking.empty())
        return pak_tcl_fail(("ERROR: The part " + std::string(part_name) + " is set, but it lacks what pins need:" +
                             lacking)
                                .c_str());
    return TCL_OK;
}

int pak_tcl_get_pin_count(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_GET_PIN_COUNT);
    if (!call.start(argc, argv, PAK_TCL_START::STATE)) return call.code;
    return pak_tcl_int_result(interp, s_oracle->get_pin_count());
}

int pak_tcl_create_pin_object(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_CREATE_PIN_OBJECT);
    // The state check guarantees an oracle with a device, which the creation calls below work on.
    if (!call.start(argc, argv, PAK_TCL_START::STATE)) return call.code;
    PAK_ASSERT(s_oracle != nullptr, PAK_TCL_IMPL_SOURCE);
    const char* atom_text = call.text(PAK_AUTO_ARGUMENT_ATOM);
    PAK_PIN* pin = nullptr;
    if (atom_text[0] != '\0') {
        // The netlist is read at the first pin made from an atom and reused for later ones until
        // the table is cleared.
        if (s_atom_nodes.empty() && !load_atom_nodes()) {
            pak_debug_printf("Error: Could not initialize the atom netlist");
            return TCL_ERROR;
        }
        KRB_ATOM_NODE* atom = nullptr;
        unsigned id = 0;
        if (read_atom_id(atom_text, id) && id < s_atom_nodes.size()) {
            atom = s_atom_nodes[id];
            // Node ids can have gaps, so an id inside the table may still name no atom.
            if (atom == nullptr) {
                btcl_error_msg("ERROR: No atom has the ID %u. Specify the ID of an atom of the current netlist.", id);
                return TCL_ERROR;
            }
        }
        pin = s_oracle->create_valid_pak_pin(atom);
        if (pin == nullptr) PAK_INTERNAL_ERROR("pin_object != nullptr", PAK_TCL_IMPL_SOURCE);
    } else {
        pin = s_oracle->create_valid_pak_pin(static_cast<KRB_ATOM_NODE*>(nullptr));
        if (pin == nullptr) PAK_INTERNAL_ERROR("pin_object != nullptr", PAK_TCL_IMPL_SOURCE);
        // The direction flags count only for a pin made without an atom. If both are given, output
        // is applied last.
        if (call.flag(PAK_AUTO_ARGUMENT_INPUT)) pin->set_io_direction(PAK_IO_DIRECTION_INPUT);
        if (call.flag(PAK_AUTO_ARGUMENT_OUTPUT)) pin->set_io_direction(PAK_IO_DIRECTION_OUTPUT);
    }
    // Takes the lowest free id: with entries pin, null, pin the new pin gets id 1, and with two
    // pins and no gap it is appended as id 2. An id can therefore come to name a different pin
    // after its first one was destroyed.
    size_t id = 0;
    while (id < s_pin_objects.size() && s_pin_objects[id] != nullptr) ++id;
    if (id == s_pin_objects.size())
        s_pin_objects.push_back(pin);
    else
        s_pin_objects[id] = pin;
    if (verbose()) pak_debug_printf("Creating new Pin Object with id %d", static_cast<int>(id));
    return pak_tcl_int_result(interp, static_cast<int>(id));
}

int pak_tcl_destroy_pin_object(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_DESTROY_PIN_OBJECT);
    if (!call.start(argc, argv, PAK_TCL_START::PIN)) return call.code;
    s_oracle->destroy_pak_pin(call.pin);
    // The slot is set to null and not erased, because erasing would shift the ids of later pins.
    // The index is in range, since the start has already looked up this same id.
    s_pin_objects[call.args.get_uint_arg_option(PAK_AUTO_ARGUMENT_PIN, nullptr)] = nullptr;
    return TCL_OK;
}

int pak_tcl_reset_atom_netlist(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_RESET_ATOM_NETLIST);
    if (!call.start(argc, argv, PAK_TCL_START::ARGUMENTS)) return call.code;
    // Empties the table only; existing pins stay. The next create_pin_object with -atom reads the
    // netlist that is current then, and no oracle is needed to run this command.
    s_atom_nodes.clear();
    return TCL_OK;
}

// ---- state and handler steps ------------------------------------------------------

PAK_ORACLE*& pak_tcl_oracle() { return s_oracle; }

// A reference to the live table: adding a pin may move its storage, so do not keep iterators into
// it across a creation.
std::vector<PAK_PIN*>& pak_tcl_pin_objects() { return s_pin_objects; }

bool pak_tcl_check_state()
{
    // The oracle is tested first because the device is asked from it. Both failures write a debug
    // line as well as the error for the script.
    if (s_oracle == nullptr) {
        pak_debug_printf("PAK Oracle is not initialized.");
        pak_tcl_fail(NOT_INITIALIZED);
        return false;
    }
    if (s_oracle->get_device() == nullptr) {
        pak_debug_printf("Device is not set.");
        pak_tcl_fail("ERROR: No device is set. set a device part.");
        return false;
    }
    return true;
}

PAK_PIN* pak_tcl_lookup_pin(unsigned id)
{
    // An id past the end of the table and the id of a destroyed pin both come back as null and get
    // the same message.
    PAK_PIN* pin = pak_tcl_get_pin_by_id(id);
    if (pin == nullptr) btcl_error_msg("ERROR: Invalid pin ID (%u). Specify a valid pin ID.", id);
    return pin;
}

bool PAK_TCL_CALL::start(int argc, const char** argv, PAK_TCL_START upto)
{
    bool help = false;
    code = pak_tcl_process_arguments(command, &args, &help, argc, argv);
    // After a help request the code is still TCL_OK, so the handler stops and returns success.
    if (code != TCL_OK || help) return false;
    // Set ahead of the remaining steps so that each false return below means TCL_ERROR. It keeps
    // that value when the start succeeds, so a handler must return its own result and not this
    // field.
    code = TCL_ERROR;
    if (upto == PAK_TCL_START::ARGUMENTS) return true;
    if (!pak_tcl_check_state()) return false;
    if (upto == PAK_TCL_START::STATE) return true;
    pin = pak_tcl_lookup_pin(args.get_uint_arg_option(PAK_AUTO_ARGUMENT_PIN, nullptr));
    if (pin == nullptr) return false;
    // The pin is already stored in the call at this point, but a false result still tells the
    // handler not to use it.
    return takes_any_io_standard(command) || pak_tcl_check_pin(pin, pak_check_io_standard(pin));
}

int pak_tcl_int_result(Tcl_Interp* interp, int value)
{
    // Changes the interpreter's result object in place, which Tcl allows only while that object is
    // not shared.
    Tcl_SetIntObj(Tcl_GetObjResult(interp), value);
    return TCL_OK;
}

int pak_tcl_text_result(Tcl_Interp* interp, const char* text)
{
    // A null text becomes an empty result. The length -1 makes Tcl read up to the terminating
    // null.
    Tcl_SetStringObj(Tcl_GetObjResult(interp), text != nullptr ? text : "", -1);
    return TCL_OK;
}

int pak_tcl_fail(const char* message)
{
    btcl_error_msg("%s", message);
    return TCL_ERROR;
}

bool pak_tcl_check_pin(const PAK_PIN* pin, const std::string& problem)
{
    // An empty problem text is how the pin checks say that nothing is wrong, so a check's result
    // can be passed straight in, as start() does.
    if (problem.empty()) return true;
    pak_tcl_fail(pak_tcl_pin_error(pin, problem).c_str());
    return false;
}

bool pak_tcl_check_output(const PAK_PIN* pin)
{
    if (pin->is_output()) return true;
    pak_tcl_fail("Error: Must call this function on an output pin");
    return false;
}

bool pak_tcl_check_input(const PAK_PIN* pin)
{
    if (pin->is_input()) return true;
    pak_tcl_fail("Error: Must call this function on an input pin");
    return false;
}

// ---- exported entry points ---------------------------------------------------------

int pak_oracle_register_tcl()
{
    btcl_begin_package_setup(PACKAGE, VERSION, nullptr, nullptr, false);
    // The command table ends with a null callback, and it is registered between the begin and end
    // calls so that its commands belong to this package.
    btcl_register_callbacks(s_commands);
    btcl_end_package_setup();
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr) PAK_INTERNAL_ERROR("A Tcl interpreter must exist before registering ::veltrim::pak!", PAK_TCL_IMPL_SOURCE);
    // Tells Tcl that the package is present in this version, so that "package require" can find
    // it.
    return Tcl_PkgProvideEx(interp, PACKAGE, VERSION, nullptr);
}

void pak_oracle_unregister_tcl()
{
    // The interpreter is fetched and tested before the package setup begins, because unregistering
    // needs it.
    Tcl_Interp* interp = btcl_get_interpreter();
    if (interp == nullptr)
        PAK_INTERNAL_ERROR("A Tcl interpreter must exist before unregistering ::veltrim::pak!", PAK_TCL_IMPL_SOURCE);
    btcl_begin_package_setup(PACKAGE, VERSION, "vrl_pak", "pak_oracle", true);
    btcl_unregister_package(interp);
    btcl_end_package_setup();
}

// Tcl finds this function by its unmangled name when it loads the library, hence the C linkage.
// Exceptions are turned into a Tcl error because they must not run through Tcl's C code.
extern "C" int Oracle_Init(Tcl_Interp* interp)
{
    // Must come first: the registration takes no interpreter and asks btcl for the current one.
    btcl_set_interpreter(interp);
    try {
        pak_oracle_register_tcl();
        return TCL_OK;
    } catch (const std::exception& error) {
        return report_init_failure(interp, error.what());
    }
}

extern "C" int Oracle_Unload(Tcl_Interp* interp, int)
{
    try {
        // The unregistration also asks btcl for its interpreter, so the scope is set up ahead of
        // it with the one being unloaded.
        BTCL_INTERP_SCOPE scope(interp);
        pak_oracle_unregister_tcl();
        return TCL_OK;
    } catch (const std::exception& error) {
        return report_init_failure(interp, error.what());
    }
}

PAK_PIN* pak_tcl_get_pin_by_id(unsigned int id)
{
    // Gives null without a message, so callers that want an error use pak_tcl_lookup_pin.
    return id < s_pin_objects.size() ? s_pin_objects[id] : nullptr;
}

std::string pak_tcl_pin_label(const PAK_PIN* pin)
{
    auto it = std::find(s_pin_objects.begin(), s_pin_objects.end(), pin);
    // The null test is needed besides the search, because a null pointer would match the first
    // free entry and be given that entry's id.
    if (pin == nullptr || it == s_pin_objects.end()) return pak_pin_label(pin, "with no name");
    // The distance from the start of the table is the script id: a pin in the third slot is
    // labelled "with ID 2".
    return pak_pin_label(pin, "with ID " + std::to_string(it - s_pin_objects.begin()));
}

std::string pak_tcl_pin_error(const PAK_PIN* pin, const std::string& problem)
{
    return "ERROR: Pin " + pak_tcl_pin_label(pin) + ": " + problem;
}

PAK_PIN* pak_tcl_pin_object_at(unsigned int id)
{
    // An id beyond the table is an internal error here, where pak_tcl_get_pin_by_id gives null. A
    // free id inside the table still gives null.
    if (id >= s_pin_objects.size()) PAK_INTERNAL_ERROR("Node ID greater than node vector size (next_id)", PAK_TCL_IMPL_SOURCE);
    return s_pin_objects[id];
}

PAK_PIN* PAK_UTILS::get_tcl_pin_object(unsigned int id) { return pak_tcl_pin_object_at(id); }
