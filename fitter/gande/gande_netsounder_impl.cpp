// Signal probing's compile modes: switches, family support, the chip
// entry's probe information for full fits and probing compiles, saving it
// after a fit, and the I/O standards incremental debug pins may use.
#include "fitter/gande/gande_netsounder_impl.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"

#include <algorithm>
#include <cstdarg>

namespace {

constexpr const char* GANDE_NETSOUNDER_IMPL_SOURCE = "fitter/gande/gande_netsounder";
// These ids are plain integers that must match the numbering used by the option and trait look-ups
// they are passed to.
constexpr int VARIABLE_FAMILY = 355;
constexpr int VARIABLE_PROBE_ROUTING_OVERUSE = 1428;
constexpr int VARIABLE_ALLOW_ROUTING_OVERUSE = 1442;
constexpr int TRAIT_SUPPORTS_NETSOUNDER = 18;
constexpr int TRAIT_RESERVES_NETSOUNDER_PINS = 19;

bool family_has(DEV_FAMILY_ENUM family, int trait)
{
    return DEV_FAMILY_MANAGER().test_trait_of(family, static_cast<DEV_FAMILY_TRAIT_ENUM>(trait));
}

} // namespace

GANDE_NETSOUNDER_IMPL::GANDE_NETSOUNDER_IMPL(GANDE_ENV* env) : m_env(env), m_msgr(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_NETSOUNDER_IMPL_SOURCE);
    m_incremental_utility = m_env->get_netlist_reuse_utility();
    if (m_incremental_utility == nullptr) GANDE_INTERNAL_ERROR("m_incremental_utility != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    // Switches come first: the debug flag decides whether the family check below prints anything,
    // and initialization() reads the post-synthesis switch.
    cfg_settings_on_ini_variables();
    m_cmp = m_env->get_cmp();
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("m_cmp != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    m_cmp_action_pt = m_cmp->get_cap_inst();
    if (m_cmp_action_pt == nullptr) GANDE_INTERNAL_ERROR("m_cmp_action_pt != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    // Needs m_cmp_action_pt, which the family option is read from, and must come before the test
    // that guards initialization().
    set_is_device_family_supported();
    m_chip = m_env->get_chip_db_entry();
    if (m_chip == nullptr) GANDE_INTERNAL_ERROR("m_chip_db_entry != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    m_zal_chip = m_chip->get_chip();
    if (m_zal_chip == nullptr) GANDE_INTERNAL_ERROR("m_zal_chip != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    m_netlist = m_chip->get_atom_netlist();
    if (m_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    // For an unsupported family the mode flags keep their false defaults and
    // m_output_to_bidir_names stays null, which find_output_to_bidir allows for.
    if (m_is_device_family_supported) initialization();
}

// The environment, compile facade and incremental utility stay null here, so methods that go
// through incremental_utility() end in an internal error on such an object.
GANDE_NETSOUNDER_IMPL::GANDE_NETSOUNDER_IMPL(KRB_ATOM_NETLIST* netlist, KRB_CHIP_DB_ENTRY* chip)
    : m_netlist(netlist), m_chip(chip)
{
}

GANDE_NETSOUNDER_IMPL::~GANDE_NETSOUNDER_IMPL() = default;

void GANDE_NETSOUNDER_IMPL::cfg_settings_on_ini_variables()
{
    m_verbose_debug_msg = cfg_is_on("netsounder_verbose_debug_msg", false);
    // Verbose output implies plain debug output, so turning on the verbose switch alone enables
    // both message helpers.
    m_debug_msg = m_verbose_debug_msg || cfg_is_on("netsounder_debug_msg", false);
    m_use_csf_back_annotate = cfg_is_on("netsounder_use_csf_back_annotate", false);
    m_use_back_annotation_file = cfg_is_on("netsounder_use_back_annotation_file", false);
    m_post_syn_netlist_used = cfg_is_on("netsounder_use_post_syn_netlist", false);
    m_check_final_re_connections = cfg_is_on("netsounder_check_final_re_connections", false);
    m_dump_location_constraints = cfg_is_on("netsounder_dump_location_constraints", false);
    m_force_use_baf = cfg_is_on("netsounder_force_use_baf", false);
}

// Tries three grounds for support in turn, and the first that holds wins: the family supports
// probing, it reserves probe pins, or the configuration switch forces it. The order affects only
// which debug text is printed, as each ground sets the same flag.
void GANDE_NETSOUNDER_IMPL::set_is_device_family_supported()
{
    const auto* family_opt =
        ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_STRING, 0>::get_single_option(m_cmp_action_pt, VARIABLE_FAMILY, true);
    if (family_opt == nullptr) GANDE_INTERNAL_ERROR("family_opt != 0", GANDE_NETSOUNDER_IMPL_SOURCE);
    const std::string name = family_opt->get_value();
    const int found = dev_enum_table(DEV_ENUM_FAMILY).find(name);
    // A name the table does not know gives a negative index, which is replaced by family 0 before
    // the trait tests.
    const auto family = static_cast<DEV_FAMILY_ENUM>(found < 0 ? 0 : found);
    if (family_has(family, TRAIT_SUPPORTS_NETSOUNDER)) {
        nsd_msg_vdebug("device family %s is supported by Netsounder.", name.c_str());
        m_is_device_family_supported = true;
    } else if (family_has(family, TRAIT_RESERVES_NETSOUNDER_PINS)) {
        nsd_msg_vdebug("device family %s will reserve Netsounder pins.", name.c_str());
        m_is_device_family_supported = true;
    } else if (cfg_is_on("wfit_force_netsounder", false)) {
        nsd_msg_vdebug("Forcing Netsounder Support for %s", name.c_str());
        m_is_device_family_supported = true;
    } else {
        nsd_msg_vdebug("device family %s is not supported by Netsounder.", name.c_str());
        m_is_device_family_supported = false;
    }
}

// Sorts the compile into one of two modes. A probing compile reads information that must already
// exist and returns early; a full fit creates or resets that information and decides whether to
// save it afterwards.
void GANDE_NETSOUNDER_IMPL::initialization()
{
    if (!m_is_device_family_supported) GANDE_INTERNAL_ERROR("m_is_device_family_supported", GANDE_NETSOUNDER_IMPL_SOURCE);
    KRB_NETSOUNDER_INFO* info = m_chip->get_netsounder_info();
    // The design is asked of the hub at each use: the hub may replace it.
    if (m_env->get_design() == nullptr) GANDE_INTERNAL_ERROR("m_design != 0", GANDE_NETSOUNDER_IMPL_SOURCE);
    if (info != nullptr && m_post_syn_netlist_used) info->clear_netsounder_status_info();
    // With an output base name of "top" this gives "top_nsd.baf".
    m_baf_file_name = m_cmp->get_output_base_name() + "_nsd.baf";

    // The two requests are tested separately and may both hold; either one is enough to make this
    // a probing compile.
    if (m_cmp->is_netsounder_compile_requested()) {
        m_netsounder_compile_requested = true;
        gande_debug_printf("Netsounder: Netsounder Compilation");
    }
    if (m_cmp->is_incremental_routing_compile()) {
        m_incremental_compilation = true;
        gande_debug_printf("Netsounder: Incremental Compilation");
    }

    if (m_netsounder_compile_requested || m_incremental_compilation) {
        post_gande_message(msg_IGANDE_GANDE_NETSOUNDER_COMPILATION_ON());
        // A probing compile depends on what an earlier fit left in the chip entry, so a missing
        // entry is an error here, while a full fit simply creates one.
        if (info == nullptr) GANDE_INTERNAL_ERROR("netsounder_info != 0", GANDE_NETSOUNDER_IMPL_SOURCE);
        // Binds the list without clearing it, so the names recorded by the earlier fit stay
        // visible to find_output_to_bidir. The full-fit path below empties the list instead.
        m_output_to_bidir_names = &info->m_output_to_bidir_names;
        if (m_post_syn_netlist_used)
            nsd_msg_vdebug("Old flow: use post synthesis netlists and retrieve placement and routing information from KRB");
        m_netsounder_compilation = true;
        m_save_to_database = false;
        const auto* overuse = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(
            m_cmp_action_pt, VARIABLE_PROBE_ROUTING_OVERUSE, true);
        // An option that is present decides alone, even when its value is false. Only without it
        // does the routing overuse assignment count, and then only in an incremental compile. For
        // example, an option set to false forbids overuse although the chip carries the
        // assignment.
        const bool allowed = overuse != nullptr
                                 ? overuse->get_value()
                                 : m_incremental_compilation &&
                                       m_zal_chip->find_assignment(VARIABLE_ALLOW_ROUTING_OVERUSE) != nullptr;
        if (allowed) {
            gande_debug_printf("Netsounder: Netsounder Allow Overuse");
            m_netsounder_overuse_allowed = true;
        }
        // Returning here keeps a probing compile away from the resets below, which would discard
        // the information it has to read.
        return;
    }

    if (info == nullptr) {
        nsd_msg_vdebug("Created database storage");
        info = m_chip->initialize_netsounder_info();
    } else {
        // The pin list of an earlier fit no longer matches once a new full fit starts. The mark is
        // set again in save_usable_pin_list, after the new list is stored.
        info->set_unused_pins_saved(false);
    }
    if (info == nullptr) GANDE_INTERNAL_ERROR("m_output_to_bidir_names != 0", GANDE_NETSOUNDER_IMPL_SOURCE);
    m_output_to_bidir_names = &info->m_output_to_bidir_names;
    // Names of pins turned bidirectional in an earlier fit must not carry over into this one.
    m_output_to_bidir_names->clear();
    m_netsounder_compilation = false;
    nsd_msg_vdebug("Full re-fit in progress");
    if (cfg_is_on("netsounder_dont_save_required_info", false)) {
        gande_debug_printf("Netsounder: netsounder_dont_save_required_info is specified in veltrim.ini.");
        gande_debug_printf("So Information required for Netsounder will NOT be saved to database.");
        // The compile still counts as a full fit, but save_netsounder_required_info() may not be
        // called after it, since that method insists on m_save_to_database.
        m_save_to_database = false;
    } else {
        gande_debug_printf(
            "Netsounder: Smart Compilation ON: Information required for Netsounder will be saved to database.");
        m_save_to_database = true;
    }
}

bool GANDE_NETSOUNDER_IMPL::save_netsounder_required_info()
{
    // Both conditions are settled during construction, so a caller can test is_save_to_database()
    // beforehand. Probing compiles and unsupported families never satisfy them.
    if (!(m_save_to_database && m_is_device_family_supported))
        GANDE_INTERNAL_ERROR("m_save_to_database && m_is_device_family_supported", GANDE_NETSOUNDER_IMPL_SOURCE);
    KRB_NETSOUNDER_INFO* info = m_chip->get_netsounder_info();
    if (info == nullptr) GANDE_INTERNAL_ERROR("netsounder_info != 0", GANDE_NETSOUNDER_IMPL_SOURCE);
    nsd_msg_vdebug("Saving Netsounder required information...");
    // The older post-synthesis flow keeps the routing as routing
    // constraints; whether there were any does not matter here.
    if (m_post_syn_netlist_used) incremental_utility()->re_to_kwf(true);
    // Rebuilds the list from the device pads and the fitted netlist, so it has to run after
    // placement is final. The saved status is set only once this has returned.
    save_usable_pin_list();
    nsd_msg_vdebug("Information required has been saved successfully.");
    info->set_netsounder_flow_status(NETSOUNDER_FLOW_STATUS_SAVED);
    // The part is stored next to the pin list because pin names mean something only for a
    // particular part; an invalid or generic part identifies none.
    const int part = m_chip->get_part_enum();
    if (part == DEV_PART_INVALID || part == DEV_PART_GENERIC)
        GANDE_INTERNAL_ERROR("part_enum != DEV_PART_INVALID && part_enum != DEV_PART_GENERIC", GANDE_NETSOUNDER_IMPL_SOURCE);
    info->m_saved_part = part;
    nsd_msg_vdebug("End of saving Netsounder required information...");
    return true;
}

bool GANDE_NETSOUNDER_IMPL::load_netsounder_required_info()
{
    nsd_msg_vdebug("Loading Netsounder required information...");
    if (!(m_netsounder_compilation || m_netsounder_as_part_of_normal || m_wavetrap_in_operation))
        GANDE_INTERNAL_ERROR("m_netsounder_compilation || m_netsounder_as_part_of_normal || m_wavetrap_in_operation",
                             GANDE_NETSOUNDER_IMPL_SOURCE);
    nsd_msg_vdebug("End of loading Netsounder required information...");
    return true;
}

// Takes an int so that it needs no device header; the facade's enum converts implicitly. A
// standard is accepted unless its number is in the table: 54 gives false, while 55 is not listed
// and gives true. A newly added standard is therefore accepted until it is entered here.
bool GANDE_NETSOUNDER_IMPL::io_standard_ok_for_incremental_debug_pin(int io_standard)
{
    static constexpr int REFUSED[] = {1, 54, 62, 66, 67, 68, 69, 70, 71, 72, 77, 79, 80, 81, 94, 123};
    return std::find(std::begin(REFUSED), std::end(REFUSED), io_standard) == std::end(REFUSED);
}

// Checked at each use because the constructor that takes a netlist and a chip entry leaves the
// pointer null.
GANDE_INCREMENTAL_UTILITY* GANDE_NETSOUNDER_IMPL::incremental_utility() const
{
    if (m_incremental_utility == nullptr) GANDE_INTERNAL_ERROR("m_incremental_utility != NULL", GANDE_NETSOUNDER_IMPL_SOURCE);
    return m_incremental_utility;
}

void GANDE_NETSOUNDER_IMPL::post_gande_message(MSG_POST* msg)
{
    m_msgr.add_msg(msg, nullptr, nullptr);
    m_msgr.post();
    // The messenger is a member used for each message, so it is emptied after posting to keep this
    // message from going out again with the next one.
    m_msgr.clear();
}

void GANDE_NETSOUNDER_IMPL::nsd_msg_vdebug(const char* format, ...) const
{
    // Leaves before va_start, so a disabled message costs no formatting and each started argument
    // list reaches its va_end. The arguments themselves are still evaluated by the caller.
    if (!m_debug_msg) return;
    va_list args;
    va_start(args, format);
    gande_debug_vprintf_with_prefix("GANDE_NETSOUNDER", format, args);
    va_end(args);
}

// Same path and prefix as nsd_msg_vdebug, but tied to the verbose flag; use it for output produced
// per pin or per pad.
void GANDE_NETSOUNDER_IMPL::nsd_verbose_msg_vdebug(const char* format, ...) const
{
    if (!m_verbose_debug_msg) return;
    va_list args;
    va_start(args, format);
    gande_debug_vprintf_with_prefix("GANDE_NETSOUNDER", format, args);
    va_end(args);
}
