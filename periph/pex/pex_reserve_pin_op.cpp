// The reserve-pin operation: its life cycle, the order of its steps and the
// user's RESERVE_PIN assignments.
#include "periph/pex/pex_reserve_pin_op.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_hep_dev/hep_dev_resource_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_instance_name.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_narv/narv_translator.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_msg.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <set>

namespace {

// Turns the user's RESERVE_PIN assignments into I/O atoms of the netlist and runs the
// programming-pin and special-pin steps after them. The initialize method, which refuses a second
// run, lists the pins and reads the Netsounder defaults that work later uses. The user step walks
// the partitions' assignments and hands one option at a time to reserve_user_pin, which drops it,
// refuses it, or makes or takes over an atom. Pad locations gather in a member list and are
// applied after the loop. Messages collect in a messenger that work posts at its end.
constexpr const char* PEX_RPO_SOURCE = "periph/pex/pex_reserve_pin_op";
// The name flag of names the compiler made for itself.
constexpr unsigned PEX_RPO_NAME_FLAG_INTERNAL = 0x10000000u;
// The I/O-standard feature that holds the Netsounder defaults.
constexpr int PEX_RPO_NETSOUNDER_FEATURE = 11;
// Key under which the default value for the atom's I/O standard is written to the pin's output
// buffer.
constexpr int PEX_RPO_NETSOUNDER_ATTRIBUTE = 285;
// Set on the atom of a Netsounder pin, provided the atom accepts this bit.
constexpr int PEX_RPO_NETSOUNDER_ATOM_BIT = 42;
// Set on an assignment once one of its reservations has passed the checks of code and name.
constexpr int PEX_RPO_ASSIGNMENT_FLAG_USED = 14;
// The atom flag bit that marks a Netsounder sink pin this operation made.
constexpr std::uint32_t PEX_RPO_FLAG_NETSOUNDER_SINK = 1u << 21;

bool pex_rpo_switch(const char* name, bool default_value) { return cfg_is_on(name, default_value); }

} // namespace

void PEX_RESERVE_PIN_OP::set_is_netsounder_sink(KRB_ATOM_NODE* atom, bool sink)
{
    if (sink)
        atom->set_flags(PEX_RPO_FLAG_NETSOUNDER_SINK);
    else
        atom->clear_flags(PEX_RPO_FLAG_NETSOUNDER_SINK);
}

bool PEX_RESERVE_PIN_OP::is_netsounder_sink(const KRB_ATOM_NODE* atom)
{
    // A null atom counts as no sink, so a lookup's result can be passed unchecked; the setter
    // needs a real atom.
    return atom != nullptr && atom->test_flags(PEX_RPO_FLAG_NETSOUNDER_SINK);
}

// ENV may be null here; initialize is where that becomes an internal error.
PEX_RESERVE_PIN_OP::PEX_RESERVE_PIN_OP(MARKU_ENV* env) : m_env(env), m_msgr(std::make_unique<HEP_MSGR>(0)) {}

PEX_RESERVE_PIN_OP::~PEX_RESERVE_PIN_OP()
{
    m_netsounder_defaults.reset();
    m_pins.clear();
    m_io_standard_util.reset();
}

void PEX_RESERVE_PIN_OP::initialize()
{
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env != NULL", PEX_RPO_SOURCE);
    // A second run would append the netlist's pins to both collections again.
    if (m_is_initialized) PEX_INTERNAL_ERROR("!m_is_initialized", PEX_RPO_SOURCE);

    if (KRB_ATOM_NETLIST* netlist = m_env->get_netlist())
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (atom->is_pin()) {
                m_pins.push_back(atom);
                // A list per name id lets pins that share an id stand side by side, those without
                // a name (id 0) included.
                m_pins_by_name[atom->get_instance_name_id()].push_back(atom);
            }

    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    // Where no I/O standard of the device defines the feature, no table is made, and
    // reserve_user_pin then skips the attribute.
    if (pad_info != nullptr &&
        HEP_DEV_RESOURCE_UTIL::is_2d_int_enum_defined_in_some_io_standard(pad_info, PEX_RPO_NETSOUNDER_FEATURE)) {
        // One slot for each standard below IO_STANDARD_NONE, indexed by the standard's code;
        // reserve_user_pin reads -1 in a slot as no default.
        m_netsounder_defaults = std::make_unique<std::int32_t[]>(IO_STANDARD_NONE);
        int table[IO_STANDARD_NONE] = {};
        HEP_DEV_RESOURCE_UTIL::get_iostd_2d_int_valid_array_default_feature(pad_info, 4, table,
                                                                            PEX_RPO_NETSOUNDER_FEATURE, 1);
        for (int i = 0; i < IO_STANDARD_NONE; ++i) m_netsounder_defaults[i] = table[i];
    }
    if (device != nullptr) m_io_standard_util = std::make_unique<PEX_IO_STANDARD_UTIL>();
    m_is_initialized = true;
}

bool PEX_RESERVE_PIN_OP::work()
{
    GEN_PROFILER profiler("PEX", "PEX_RESERVE_PIN_OP::work");
    // Must come before the user pins, whose names are tested against this set.
    collect_used_names();
    bool result = true;
    // A step that is switched off leaves the result true, so the later steps still run; a step
    // that fails blocks them.
    if (pex_rpo_switch("pex_reserve_user_pins", true)) result = reserve_user_pins();
    if (result && pex_rpo_switch("pex_reserve_programming_pins", true)) {
        if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env != 0", PEX_RPO_SOURCE);
        KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
        // The chip's base family decides when there is a chip, the environment's family otherwise.
        // KORVEL and KORVELA take the SDM path; when either switch below rules it out, they skip
        // the step instead of falling back to reserve_programming_pins.
        const int base_family = chip != nullptr ? chip->get_base_family_enum() : static_cast<int>(m_env->get_family());
        if (base_family == DEV_FAMILY_KORVEL || base_family == DEV_FAMILY_KORVELA) {
            if (pex_rpo_switch("pex_reserve_programming_pins_gen2", true) &&
                !pex_rpo_switch("use_sdm_io_as_loanio", false))
                result = reserve_sdm_programming_pins();
            else
                pex_debug_printf("======== skip pex_reserve_programming_pins_gen2 f========\n");
        } else {
            result = reserve_programming_pins();
        }
    }
    if (result) result = identify_special_pins();
    // Runs after a failure too, so that the errors the steps gathered still get out.
    m_msgr->post();
    return result;
}

void PEX_RESERVE_PIN_OP::collect_used_names()
{
    KRB_ATOM_NETLIST* netlist = m_env != nullptr ? m_env->get_netlist() : nullptr;
    if (netlist == nullptr) return;
    // An internal atom name is no clash of its own: the callers test the
    // name's internal flag before they ask.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // Id 0 means no name and stays out of the set.
        if (const KRB_NAME_ID id = atom->get_instance_name_id()) m_names_in_use.insert(id);
        // A pin's preferred output may bear a name of its own, and a reservation under that name
        // clashes as well.
        if (atom->is_pin())
            if (KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm())
                if (const KRB_NAME_ID id = oterm->get_instance_name_id()) m_names_in_use.insert(id);
    }
}

std::uint32_t PEX_RESERVE_PIN_OP::name_id(const ZAL_INSTANCE_NAME* name)
{
    KRB_INSTANCE_NAME_BINDER* binder = krb_get_instance_name_binder();
    // A null name or a missing binder gives 0, which is_name_in_use reads as a free name.
    return name != nullptr && binder != nullptr ? krb_find_instance_name(binder->get_hpath(name)) : 0;
}

bool PEX_RESERVE_PIN_OP::is_name_in_use(const ZAL_INSTANCE_NAME* name) const
{
    const KRB_NAME_ID id = name_id(name);
    return id != 0 && m_names_in_use.count(id) != 0;
}

bool PEX_RESERVE_PIN_OP::reserve_user_pins()
{
    if (m_env == nullptr) PEX_INTERNAL_ERROR("m_env!=0", PEX_RPO_SOURCE);
    pex_debug_printf("RESERVE_USER_PINS: Starting...\n");
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    CMP_FACADE* facade = m_env->cmp();
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (chip == nullptr || facade == nullptr || device == nullptr)
        PEX_INTERNAL_ERROR("chip_db_entry!=0 && facade!=0 && device!=0", PEX_RPO_SOURCE);
    const NARV_TRANSLATOR* translator = narv_get_translator(facade->get_part());
    if (chip->get_atom_netlist() == nullptr || translator == nullptr)
        PEX_INTERNAL_ERROR("chip!=0 && loc_device!=0", PEX_RPO_SOURCE);
    DEV_DIE_INFO* die_info = device->get_die_info();
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    if (die_info == nullptr || basic_info == nullptr || pad_info == nullptr)
        PEX_INTERNAL_ERROR("die_info!=0 && basic_info!=0 && pad_info!=0", PEX_RPO_SOURCE);
    // Loaded ahead of the loop, in which reserve_user_pin asks this die for the global ids of
    // pads.
    die_info->load_data(4, "");

    const MARKU_NETSOUNDER* netsounder = m_env->get_netsounder();
    const bool netsounder_supported = netsounder != nullptr && netsounder->is_device_family_supported();
    // Made once for the chip's base family and lent to the reservations as a plain pointer; it
    // ends with this method, so it must not be kept.
    std::unique_ptr<HEP_ATOM_IO> hep_io(
        HEP_ATOM_IO::create_util(nullptr, static_cast<DEV_FAMILY_ENUM>(chip->get_base_family_enum()), false));
    if (hep_io == nullptr) PEX_INTERNAL_ERROR("hep_io != NULL", PEX_RPO_SOURCE);

    bool result = true;
    int created = 0;
    // Several generated options can lead to one assignment. The set lets its first appearance
    // through, and the assignment's own options are then walked in full; without it the same pins
    // would be handled and reported again.
    std::set<const ZAL_ASSIGNMENT*> processed;
    TOV_ROOT* root = TOV_ROOT::get();
    // Without a root or a design there is nothing to reserve, which counts as success.
    TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    if (design != nullptr) {
        for (TOV_PARTITION* partition : design->get_partitions()) {
            ZAL_NAMESPACE* ns = partition->get_zal();
            if (ns == nullptr) continue;
            for (ZAL_OPTION* option : ns->get_all_generated_options(VARIABLE_RESERVE_PIN)) {
                ZAL_ASSIGNMENT* assignment = option->get_assignment();
                if (assignment == nullptr || !processed.insert(assignment).second) continue;
                // An assignment without options is reported and passed over, but does not fail the
                // step.
                if (!assignment->has_options()) {
                    pex_debug_printf("RESERVE_USER_PINS: Failed to get inst name\n");
                    m_msgr->add_msg(pex_msg_invalid_reserve_pin_name(assignment->get_target_str()), nullptr);
                    continue;
                }
                // A failed option does not end the loop, so one run reports the errors of the
                // remaining reservations too.
                for (const auto& one : assignment->options())
                    if (!reserve_user_pin(translator, die_info, basic_info, pad_info, netsounder_supported,
                                          assignment, one.get(), hep_io.get(), m_user_pin_locations, created))
                        result = false;
            }
        }
    }

    // One failed reservation is enough to keep the gathered pad locations from being applied.
    if (!result) {
        pex_debug_printf("RESERVE_USER_PINS: Process failed.\n");
    } else if (created > 0) {
        pex_debug_printf("RESERVE_USER_PINS: Created %i new reserved IO atoms.\n", created);
        pex_debug_printf("RESERVE_USER_PINS: Now refresh netlist & add location assignments to the new IO atoms...\n");
        result = apply_pin_locations(m_user_pin_locations);
        if (!result) pex_debug_printf("RESERVE_USER_PINS: Process failed.\n");
        pex_debug_printf("RESERVE_USER_PINS: Done.\n");
    } else {
        pex_debug_printf("RESERVE_USER_PINS: No pins have been reserved.\n");
        pex_debug_printf("RESERVE_USER_PINS: Done.\n");
    }
    return result;
}

KRB_ATOM_NODE* PEX_RESERVE_PIN_OP::find_name_bearer(const ZAL_INSTANCE_NAME* name)
{
    // Built at the first clash, so a run without clashes does not pay for the walk; atoms made
    // afterwards come in through note_bearer.
    if (!m_bearers_built) {
        // One walk for all clashes: each name goes to the first atom that
        // bears it.
        m_bearers_built = true;
        if (KRB_ATOM_NETLIST* netlist = m_env->get_netlist())
            for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
                const KRB_NAME_ID atom_name = atom->get_instance_name_id();
                // A nameless atom would enter the map under 0, the id name_id also gives when it
                // has no binder, and would then be found as the bearer of such a name.
                if (atom_name == 0) PEX_INTERNAL_ERROR("l_atom_iname != 0", PEX_RPO_SOURCE);
                // The emplace call leaves an existing entry alone; an assignment through the index
                // operator would hand the name to its last bearer instead.
                m_bearers.emplace(atom_name, atom);
                // An output's name leads to the atom that owns the output, so the caller gets a
                // node whose direction it can test.
                for (auto it = atom->begin_oterm(); it != atom->end_oterm(); ++it)
                    if (*it != nullptr)
                        if (const KRB_NAME_ID out_name = (*it)->get_instance_name_id()) m_bearers.emplace(out_name, atom);
            }
    }
    const auto found = m_bearers.find(name_id(name));
    return found != m_bearers.end() ? found->second : nullptr;
}

void PEX_RESERVE_PIN_OP::note_bearer(const ZAL_INSTANCE_NAME* name, KRB_ATOM_NODE* atom)
{
    // Nothing is noted before the map is built, since the walk that builds it covers the atoms in
    // the netlist by then.
    if (m_bearers_built && name != nullptr) m_bearers.emplace(name_id(name), atom);
}

namespace {

// Reduces a reservation code to one of three cell directions. The default takes the driving codes,
// VCC and Netsounder among them, but would also turn an unknown code into an output, so the caller
// must check the range first.
int pex_rpo_cell_mode_of(int code)
{
    switch (code) {
    case PEX_RESERVE_PIN_OP::RESERVE_INPUT_TRI_STATED: return PEX_RESERVE_PIN_OP::CELL_INPUT;
    case PEX_RESERVE_PIN_OP::RESERVE_BIDIR: return PEX_RESERVE_PIN_OP::CELL_BIDIR;
    default: return PEX_RESERVE_PIN_OP::CELL_OUTPUT;
    }
}

} // namespace

// Handles one reservation. False marks an error that fails the step; true covers success as well
// as requests that are dropped, with or without a message. The checks that can return false come
// before create_io_atom, so a refused reservation leaves no new atom behind. LOCATIONS and
// CREATED_COUNT accumulate over the calls.
bool PEX_RESERVE_PIN_OP::reserve_user_pin(const NARV_TRANSLATOR* translator, DEV_DIE_INFO* die_info,
                                          const DEV_BASIC_INFO* basic_info, const DEV_PAD_INFO* pad_info,
                                          bool netsounder_supported, ZAL_ASSIGNMENT* assignment,
                                          const ZAL_OPTION* option, HEP_ATOM_IO* hep_io,
                                          std::vector<PEX_PIN_LOCATION>& locations, int& created_count)
{
    int io_standard = IO_STANDARD_NONE;

    ZAL_INSTANCE_NAME* name = option->cast_target_to_iname();
    if (name == nullptr) {
        pex_debug_printf("RESERVE_USER_PINS: Failed to get inst name\n");
        m_msgr->add_msg(pex_msg_invalid_reserve_pin_name(assignment->get_target_str()), nullptr);
        return true;
    }
    const std::string pin_name = name->get_short_hpath(0);

    // The code is looked up by name; OPTION itself supplies just the target.
    const ZAL_OPTION* pin_option = ZAL_OPTION::get_option(name, VARIABLE_RESERVE_PIN, false);
    if (pin_option == nullptr) PEX_INTERNAL_ERROR("pin_opt!=0", PEX_RPO_SOURCE);
    const int code = pin_option->get_enum_value();
    // Tested ahead of the range check, so that this request gets its own message and returns true,
    // and the other reservations and later steps go on.
    if (code == RESERVE_AS_VREF) {
        pex_debug_printf("RESERVE_USER_PINS: Trying to reserve a pin AS_VREF... What's up with that?\n");
        m_msgr->add_msg(pex_msg_invalid_reserve_pin_as_vref(), nullptr);
        return true;
    }
    // Relies on the supported codes lying between these two. A code added inside the range becomes
    // an output unless pex_rpo_cell_mode_of gets a case for it; one added outside is refused here.
    if (code < RESERVE_INPUT_TRI_STATED || code > RESERVE_BIDIR) {
        pex_debug_printf("RESERVE_USER_PINS: Can't reserve pin %s of type other than input tristated, output driving "
                         "ground/unspecified signal/VCC or Netsounder\n",
                         pin_name.c_str());
        m_msgr->add_msg(pex_make_error(12538, pin_name), nullptr);
        return false;
    }
    const bool netsounder = code == RESERVE_NETSOUNDER_OUTPUT;
    CMP_FACADE* facade = m_env->cmp();
    // Missing family support does not fail the step: the pin is reported and left unreserved.
    if (netsounder && !netsounder_supported) {
        const char* family_text = kolv_get_user_string(facade->get_family());
        const std::string family = family_text != nullptr ? family_text : "";
        pex_debug_printf("RESERVE_USER_PINS: Can't reserve Netsounder pin %s - %s does not support Netsounder\n",
                         pin_name.c_str(), family.c_str());
        m_msgr->add_msg(pex_msg_netsounder_not_supported_for_family(pin_name, family), nullptr);
        return true;
    }
    const int cell_mode = pex_rpo_cell_mode_of(code);

    // Must come before the clash test: a pin reserved earlier already bears the name and would be
    // reported there as a clash.
    if (find_reserved_pin(name, cell_mode, hep_io, RESERVED_USER) != nullptr) {
        pex_debug_printf("RESERVE_USER_PINS: User reserved pin %s already exists.\n", pin_name.c_str());
        return true;
    }

    // A name that is taken: find who bears it. A name borne by nobody is
    // treated as free.
    KRB_ATOM_NODE* taken_over = nullptr;
    // Either test merely raises the question; what follows depends on the atom that
    // find_name_bearer returns.
    if (name->get_flags().test_flag(PEX_RPO_NAME_FLAG_INTERNAL) || is_name_in_use(name)) {
        KRB_ATOM_NODE* bearer = find_name_bearer(name);
        if (bearer != nullptr) {
            // Netsounder may take over an output that is itself a user reservation, as long as
            // nothing but constants feeds it. With a single non-constant fan-in, a plain output
            // falls to the next branch and the new reservation is ignored.
            if (netsounder && bearer->is_output() && hep_io->is_reserved_as(bearer, RESERVED_USER) &&
                bearer->get_number_of_non_constant_fanin() == 0) {
                pex_debug_printf("RESERVE_USER_PINS: Grabbing %s for Netsounder use\n", pin_name.c_str());
                taken_over = bearer;
            } else if ((bearer->is_output() && !bearer->is_input() && cell_mode == CELL_OUTPUT) ||
                       (bearer->is_input() && !bearer->is_output() && cell_mode == CELL_INPUT) ||
                       (bearer->is_bidir() && cell_mode == CELL_BIDIR)) {
                // The existing pin stays and the step goes on. A bidirectional reservation on the
                // name of a pure input matches none of the three pairs, so it ends in the error
                // branch below.
                pex_debug_printf("RESERVE_USER_PINS: Reserved pin assignment is ignored due to already existing "
                                 "name.\n");
                MSG_POST* msg = pex_msg_reserve_pin_name_exists_same_direction(pin_name);
                HEP_MSGR::add_atom_location_to_msg(msg, bearer);
                m_msgr->add_msg(msg, nullptr);
                return true;
            } else {
                pex_debug_printf("RESERVE_USER_PINS: Can't reserve pin %s%s - as it already exists with a different "
                                 "direction%s%s.\n",
                                 pin_name.c_str(), netsounder ? " even for Netsounder" : "", "",
                                 bearer->has_fanin() ? ", and is connected" : "");
                MSG_POST* msg = pex_msg_reserve_pin_name_exists_different_direction(pin_name);
                HEP_MSGR::add_atom_location_to_msg(msg, bearer);
                m_msgr->add_msg(msg, nullptr);
                return false;
            }
        }
    }

    // Reservations dropped above do not mark the assignment; one refused below for its standard or
    // location still does.
    assignment->set_flag(PEX_RPO_ASSIGNMENT_FLAG_USED);

    // I/O standard: one error per reservation, the unknown standard first.
    if (const ZAL_OPTION* std_option = ZAL_OPTION::get_option(name, VARIABLE_IO_STANDARD, true)) {
        const std::string& text = std_option->get_value_str();
        if (kolv_exists_dev_io_standard_enum_by_string(text.c_str())) {
            io_standard = kolv_get_dev_io_standard_enum_by_string(text.c_str());
        } else {
            pex_debug_printf("RESERVE_USER_PINS: Error - invalid IO standard for reserved pin %s\n", pin_name.c_str());
            m_msgr->add_msg(pex_msg_reserve_pin_invalid_io_std(pin_name), nullptr);
            return false;
        }
        // NETSOUNDER_SUPPORTED is true just when the caller saw a non-null Netsounder interface,
        // which is why the pointer is used here without a test.
        if (netsounder && netsounder_supported &&
            !m_env->get_netsounder()->io_standard_ok_for_incremental_debug_pin(
                static_cast<DEV_IO_STANDARD_ENUM>(io_standard))) {
            pex_debug_printf("RESERVE_USER_PINS: Error - invalid IO standard for reserved pin %s\n", pin_name.c_str());
            m_msgr->add_msg(pex_msg_reserve_pin_differential_io_std(pin_name), nullptr);
            return false;
        }
    }

    // Location: a pad makes a pin-location record, a bank or an area a
    // region.
    bool has_pin_location = false, has_region = false;
    NARV_LOCATION location;
    std::string location_text;
    if (const ZAL_OPTION* loc_option = ZAL_LOCATION_OPTION::get_option(name, true)) {
        const ZAL_PARSED_LOCATION parsed = ZAL_PARSED_LOCATION::parse(loc_option->get_value_str());
        // A text the parser leaves RAW goes to the translator as written, any other is rewritten
        // first. The resulting text also goes into the pin-location record.
        location_text = parsed.kind == ZAL_PARSED_LOCATION::RAW ? loc_option->get_value_str()
                                                                 : ZAL_LOCATION_OPTION::create_asgn_string(parsed);
        if (translator->translate_location(location_text, location) != NARV_STATUS_OK) {
            pex_debug_printf("RESERVE_USER_PINS: Can't create reserve pin %s because this name has an invalid "
                             "LOCATION assignment, value= %s\n",
                             pin_name.c_str(), location_text.c_str());
            m_msgr->add_msg(pex_msg_reserve_pin_invalid_loc(pin_name), nullptr);
            return false;
        }
        // The two flags exclude each other. An element of another kind sets neither, and the pin
        // is then made without a placement constraint from here.
        const int element = static_cast<int>(location.element);
        if (element == DEV_ELEMENT_IO || element == DEV_ELEMENT_IO_PAD)
            has_pin_location = true;
        else if (element == 240 || element == 249 || element == 556)
            has_region = true;
    }

    // A taken-over atom passes through the same steps as a new one from here on, except for
    // creation and the sink flag.
    KRB_ATOM_NODE* atom = taken_over;
    if (atom == nullptr) {
        // VCC travels as a separate argument because the cell mode no longer tells it from the
        // other outputs.
        atom = create_io_atom(name, pin_name, cell_mode, hep_io, RESERVED_USER, code == RESERVE_OUTPUT_VCC, false);
        if (atom == nullptr) PEX_INTERNAL_ERROR("atom!=0", PEX_RPO_SOURCE);
    }

    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    // Still IO_STANDARD_NONE when the name has no I/O standard option; the atom then gets the
    // default standard.
    if (io_standard != IO_STANDARD_NONE) {
        if (LUZ_ATOM_MOD_UTILITY* amu = m_env->get_amu())
            amu->set_int_attribute(atom, LUZ_ATOM_MOD_UTILITY::INT_ATTRIBUTE_IO_STANDARD, io_standard);
    } else {
        set_default_io_standard(atom, chip);
    }

    if (netsounder) {
        // Read back from the atom after the standard was set above, so that a default standard
        // finds its table entry too. If the standard is 7 and slot 7 holds 12, the output buffer
        // gets 12; with -1 in the slot it is left alone.
        const int atom_standard = static_cast<int>(HEP_ATOM_IO::get_atom_io_std_using_lof(atom));
        if (m_netsounder_defaults != nullptr && atom_standard >= 0 && atom_standard < IO_STANDARD_NONE &&
            m_netsounder_defaults[atom_standard] != -1) {
            KRB_ATOM_NODE* obuf = hep_io->get_output_buffer(atom);
            if (obuf == nullptr) PEX_INTERNAL_ERROR("NULL != atom_obuf", PEX_RPO_SOURCE);
            if (LOF_INTERFACE* lof = lof_current_interface())
                lof->set_int_data(obuf, static_cast<LOF_INT_DATA_ENUM>(PEX_RPO_NETSOUNDER_ATTRIBUTE),
                                  m_netsounder_defaults[atom_standard]);
        }
        // A pin made for Netsounder is its sink; one taken over stays what it was.
        if (taken_over == nullptr) set_is_netsounder_sink(atom, true);
        if (atom->bit_is_legal(PEX_RPO_NETSOUNDER_ATOM_BIT)) atom->set_bit(PEX_RPO_NETSOUNDER_ATOM_BIT);
        // The reference changes the name itself. Input and bidirectional are cleared before output
        // is set, so that whatever direction the name carried before, it now agrees with the
        // output atom.
        ZAL_INSTANCE_NAME_FLAG& flags = name->get_flags();
        flags.clear_flag(ZAL_INSTANCE_NAME_FLAG::INPUT_PIN | ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN);
        flags.set_flag(ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN);
    }

    if (has_pin_location) {
        const DEV_ELEMENT_DESC* element = basic_info->get_element_by_enum(location.element);
        // Without an element description the pad is looked up under the all-ones id. A null pad is
        // an internal error, because the translator has already accepted the location.
        const unsigned gid = element != nullptr ? die_info->get_global_id(location.first, location.element)
                                                : static_cast<unsigned>(-1);
        const DEV_PAD* pad = pad_info->get_pad_by_global_id(gid);
        if (pad == nullptr) PEX_INTERNAL_ERROR("pad!=0", PEX_RPO_SOURCE);
        PEX_TRANSLATED_LOCATION translated;
        translated.kind = static_cast<int>(location.type);
        translated.element = location.element;
        translated.first = location.first;
        translated.second = location.second;
        PEX_PIN_LOCATION record;
        make_pin_location(atom, location_text, translated, record, pad->get_id());
        // Just collected here; reserve_user_pins applies the whole list once the loop has ended
        // without a failure.
        locations.push_back(record);
    } else if (has_region) {
        // A region needs no pad: the box between the translated location's two corners goes to the
        // constraints at once, whatever becomes of later reservations.
        const ZUD_BBOX box(location.first.get_x(), location.first.get_y(), location.second.get_x(),
                           location.second.get_y());
        m_env->location_constraints()->add(atom, box);
    }
    // Taken-over atoms count too. The caller applies the pad locations when the count is above
    // zero, so a run that took over a single pin and made none still gets its location applied.
    ++created_count;
    return true;
}
