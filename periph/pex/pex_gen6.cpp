/*
 * Carries the I/O pins of the generation-6 families through the periphery flow. On the device side
 * it builds locations for banks, supply groups and pads, which the placement then chooses from. On
 * the netlist side it inserts atoms, reserves pins, applies assignments and checks legality, with
 * flags that keep the one-time parts from running again on later calls. During placement it orders
 * the candidate sites and decides which placed clusters must stay put. Afterwards it runs the chip
 * voltage pass and strips output-enable routing that the 3V buffers no longer need.
 */
#include "periph/pex/pex_gen6.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_io_assignment_legality.h"
#include "db_hep/hep_msgr.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_stitched_network_modifier.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_chip_voltage_op.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_insert_op.h"
#include "periph/pex/pex_io_standard_changer.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_reserve_pin_op.h"
#include "periph/pex/pex_wob.h"
#include "periph_bosk/bosk.h"
#include "periph_jov/jov_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_yust/yust_utility.h"
#include "periph_jov/jov_translator.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vrl/zeb/zeb_legality_checker.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

namespace {

constexpr const char* PEX_GEN6_SOURCE = "periph/pex/pex_gen6";

bool s_pex_gen6_banner_wxb = false;
bool s_pex_gen6_banner_kz_3vio = false;
bool s_pex_gen6_banner_voltage = false;
// Read by the first lock_placed_cells of the process: the switch
// "enable_detailed_io_tbioc_offsets_cv" and whether the device is of family 19.
struct PEX_GEN6_TBIOC_STATE {
    // Set once `on` has been worked out, so that a result of false is remembered as well.
    bool read = false;
    bool on = false;
};
PEX_GEN6_TBIOC_STATE s_pex_gen6_tbioc;

// Output-enable input of an output buffer, and the output of a wire-LUT.
constexpr int PEX_GEN6_OE_PORT = 22;
constexpr int PEX_GEN6_COMBOUT_PORT = 9;
// Assignment variable that marks a pad as a 3V output-only pad.
constexpr int PEX_GEN6_VARIABLE_3V_OUTPUT_ONLY = 1104;
constexpr int PEX_GEN6_WIRELUT_ATOM_TYPE = 306;
constexpr int PEX_GEN6_WIRELUT_BIT = 42;
// What the modification checker records as the wire-LUT's origin.
constexpr int PEX_GEN6_WIRELUT_ORIGIN = 4;

// The accepted numbers are 4 to 7, 10 and 11; 8 and 9 are not among them, so this cannot be
// shortened to one range.
bool pex_gen6_is_3v_output_standard(int standard)
{
    return standard == 4 || standard == 5 || standard == 6 || standard == 7 || standard == 10 || standard == 11;
}

// Registered for the generation-6 families when the library loads.
const BOSK_MODULE_REGISTRAR s_pex_gen6_registrars[] = {
    {DEV_FAMILY_MIRADONTEA, &PEX::create_gen6_module, "PEX_GEN6"},
    {DEV_FAMILY_KORVELA, &PEX::create_gen6_module, "PEX_GEN6"},
    {DEV_FAMILY_KORVEL, &PEX::create_gen6_module, "PEX_GEN6"},
    {DEV_FAMILY_MIRADONTE, &PEX::create_gen6_module, "PEX_GEN6"},
};

} // namespace

// Factory named in the registrar table above. The nothrow new makes a failed allocation of the
// module come back as a null pointer instead of an exception, and the void cast merely marks the
// table as used.
JOV_MODULE* PEX::create_gen6_module()
{
    (void)s_pex_gen6_registrars;
    return new (std::nothrow) PEX_GEN6();
}

// Fills the caller's symbol from the translator and returns the same reference, so the call can
// set a member and also serve inside an expression.
ZUD_SYMBOL& PEX::dev_element_symbol(ZUD_SYMBOL& symbol, std::uint16_t element)
{
    symbol = JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(element));
    return symbol;
}

// Predicate that clean_up_3vio_output_enables hands to the network modifier. It answers false
// whatever element it is asked about, so none is singled out to be kept.
bool pex_keep_no_routing_element(unsigned)
{
    return false;
}

// Runs before the flow has handed over a compile, so it takes nothing from the chip or the
// project. It makes the helpers, reads INI switches and fills the element tables and symbols;
// read_framework_settings does the rest later.
PEX_GEN6::PEX_GEN6()
{
    m_io_standard_util = new (std::nothrow) PEX_IO_STANDARD_UTIL();
    m_io_standard_changer = new (std::nothrow) PEX_IO_STANDARD_CHANGER();
    // The module's own environment is used if it is already set, otherwise the global one. Like
    // the two helpers above, this pointer is null if the allocation fails, which
    // netlist_read_assignments reports before using it.
    reserve_pin_op = new (std::nothrow) PEX_RESERVE_PIN_OP(m_marku_env != nullptr ? m_marku_env : MARKU_ENV::get());

    pex_hack_banner(s_pex_gen6_banner_wxb, PEX_GEN6_SOURCE, __LINE__, 77016, "Make the following a WXB assignment");
    flexible_default_io_standard = cfg_is_on("pex_flexible_default_io_standard", false);
    refclk_input_buffer_fix = cfg_is_on("g10_refclk_input_buffer_fix", true);
    use_sdm_io_as_loanio = cfg_is_on("use_sdm_io_as_loanio", false);
    if (use_sdm_io_as_loanio) pex_debug_printf("use_sdm_io_as_loanio is set on by INI");

    pex_hack_banner(s_pex_gen6_banner_kz_3vio, PEX_GEN6_SOURCE, __LINE__, 373979, "Disable KZ 3VIO");
    enable_korvel_3vio = cfg_is_on("enable_korvel_3vio", true);
    enable_uib_io = cfg_is_on("enable_uib_io", true);

    PEX_ASSERT(m_pad_to_io_loc_map.size() == 0, PEX_GEN6_SOURCE);
    PEX_ASSERT(m_pad_atom_id_to_cell_hash.size() == 0, PEX_GEN6_SOURCE);

    // The position in this list becomes the table value: 887 maps to 0, 888 to 1, and 249, the
    // last of 25 entries, to 24. Reordering the list therefore changes the values, and a number
    // entered twice would keep its later position.
    static const std::uint16_t CLUSTERABLE[] = {887, 888, 889, 649, 647, 646, 682, 653, 650, 681, 679, 886, 1156,
                                                3318, 654, 651, 722, 885, 655, 652, 685, 884, 677, 643, 249};
    clusterable_element_table.clear();
    for (int i = 0; i < static_cast<int>(std::size(CLUSTERABLE)); ++i) clusterable_element_table[CLUSTERABLE[i]] = i;
    // The described parts place their pseudo-differential output blocks
    // (elements 473 and 444) inside the I/O block as well.
    clusterable_element_table[473] = static_cast<int>(std::size(CLUSTERABLE));
    // Continues the numbering of the list: with 25 entries there, 473 gets 25 and 444 gets 26.
    clusterable_element_table[444] = static_cast<int>(std::size(CLUSTERABLE)) + 1;
    skipped_element_table.clear();
    // This table is numbered on its own from zero, so its values overlap those of the clusterable
    // table and mean nothing without knowing which table they came from.
    skipped_element_table[678] = 0;
    skipped_element_table[683] = 1;
    // The PLL and clock buffers that the described parts keep inside some
    // I/O blocks (MDS20's I/O-PLL cells hold their own clock buffer, 2311)
    // belong to the clock modules, not to the I/O clusters.
    skipped_element_table[914] = 2;
    skipped_element_table[434] = 3;
    skipped_element_table[2311] = 4;

    disable_3v_ios = cfg_is_on("pex_disable_3v_ios", false);

    // These members come from element numbers through the translator, unlike the text symbols
    // below. Later steps compare cell types with them, so they have to be filled before the first
    // step runs.
    PEX::dev_element_symbol(IO_OUTPUT_BUFFER, 647);
    PEX::dev_element_symbol(IO_INPUT_BUFFER, 646);
    PEX::dev_element_symbol(ELEMENT_722, 722);
    PEX::dev_element_symbol(IO_BANK, 249);
    PEX::dev_element_symbol(IO_PAD, 649);
    PEX::dev_element_symbol(ELEMENT_682, 682);
    // Pairs each text symbol with its member for the loop below. A symbol member added to the
    // class needs a row here, or it keeps its initial value and comparisons with it go wrong.
    const std::pair<ZUD_SYMBOL*, const char*> TEXTS[] = {
        {&TYPE, "TYPE"}, {&IO_CLUSTER, "IO_CLUSTER"}, {&SE_IO, "SE_IO"}, {&DIFF_IO_IN, "DIFF_IO_IN"},
        {&DIFF_IO_OUT, "DIFF_IO_OUT"}, {&NEGATIVE_PAD, "NEGATIVE_PAD"}, {&NEGATIVE_OBUF, "NEGATIVE_OBUF"},
        {&POSITIVE_OBUF, "POSITIVE_OBUF"}, {&PSEUDO_DIFF_IO_OUT, "PSEUDO_DIFF_IO_OUT"},
        {&IO_FUNCTION, "IO_FUNCTION"}, {&GPIO, "GPIO"}, {&HSSI, "HSSI"}, {&HSSI_REFCLK, "HSSI_REFCLK"},
        {&ESRAM, "ESRAM"}, {&UIB, "UIB"}, {&UIB_REFCLK, "UIB_REFCLK"}, {&UIB_MSTACK, "UIB_MSTACK"},
        {&ESRAM_REFCLK, "ESRAM_REFCLK"}, {&LVDS, "LVDS"}, {&BONDED_IO_PAD, "BONDED_IO_PAD"},
        {&OCT_RZQ_PAD, "OCT_RZQ_PAD"}, {&PROGRAMMING_PAD, "PROGRAMMING_PAD"},
        {&DUAL_PURPOSE_PROGRAMMING_PAD, "DUAL_PURPOSE_PROGRAMMING_PAD"}, {&SDM_PAD, "SDM_PAD"},
        {&JTAG_PAD, "JTAG_PAD"}, {&JTAG_TDI, "JTAG_TDI"}, {&JTAG_TDO, "JTAG_TDO"}, {&JTAG_TCK, "JTAG_TCK"},
        {&JTAG_TMS, "JTAG_TMS"}, {&HPS_IO, "HPS_IO"}, {&DIB, "DIB"}, {&OCT_LOGIC_BLOCK, "OCT_LOGIC_BLOCK"},
        {&OCT_CAL_BLOCK, "OCT_CAL_BLOCK"}, {&IOSTD, "IOSTD"}, {&VCCIO, "VCCIO"}, {&VREF, "VREF"},
        {&VCCPD, "VCCPD"}, {&VCCPD_GROUP, "VCCPD_GROUP"}, {&VCCIO_GROUP, "VCCIO_GROUP"},
        {&VREF_GROUP, "VREF_GROUP"}, {&VREF_MODE, "VREF_MODE"}, {&VREF_EXTERNAL, "VREF_EXTERNAL"},
        {&VREF_CALIBRATED, "VREF_CALIBRATED"}, {&VREF_CALIBRATED_SSTL, "VREF_CALIBRATED_SSTL"},
        {&NEED_DIFF_SSTL_BUF, "NEED_DIFF_SSTL_BUF"},
        {&HSSI_C3_DUPLEX_CHANNEL_CLUSTER, "HSSI_C3_DUPLEX_CHANNEL_CLUSTER"},
        {&HSSI_TX_CHANNEL_CLUSTER, "HSSI_TX_CHANNEL_CLUSTER"}, {&HSSI_RX_CHANNEL_CLUSTER, "HSSI_RX_CHANNEL_CLUSTER"},
        {&HSSI_TX_ATT_CHANNEL_CLUSTER, "HSSI_TX_ATT_CHANNEL_CLUSTER"},
        {&HSSI_RX_ATT_CHANNEL_CLUSTER, "HSSI_RX_ATT_CHANNEL_CLUSTER"},
        {&HSSI_REFCLK_CLUSTER, "HSSI_REFCLK_CLUSTER"}, {&IO_BANK_TYPE_3V, "IO_BANK_TYPE_3V"},
        {&IO_BANK_TYPE_LVDS, "IO_BANK_TYPE_LVDS"}, {&IO_BANK_TYPE_HSSI, "IO_BANK_TYPE_HSSI"},
        {&IO_BANK_IP, "IO_BANK_IP"}, {&IO_BANK_IP_LVDS, "IO_BANK_IP_LVDS"}, {&IO_BANK_IP_EMIF, "IO_BANK_IP_EMIF"},
        {&PLOVA_3VIO, "PLOVA_3VIO"}, {&AIB_3VIO, "AIB_3VIO"}, {&AIB_3VIO_OE, "AIB_3VIO_OE"},
        {&AIB_3VIO_OUT, "AIB_3VIO_OUT"}, {&AIB_3VIO_IN, "AIB_3VIO_IN"}, {&AIB_3VIO_OE_OUT, "AIB_3VIO_OE_OUT"},
        {&OPORT_BUFFEROUT, "OPORT_BUFFEROUT"}, {&IPORT_BUFFERIN, "IPORT_BUFFERIN"},
        {&IPORT_OUTPUT_ENABLE, "IPORT_OUTPUT_ENABLE"},
    };
    for (const auto& [member, text] : TEXTS) *member = ZUD_SYMBOL::use(text);
}

// Called at the start of the steps that depend on these settings. While chip, compile and family
// are all unset it returns without marking anything as read, so a later call tries again. One of
// the three is enough to settle it, so the chip must be set by then for its default I/O standard
// to be picked up.
void PEX_GEN6::read_framework_settings()
{
    // The flow hands the module its compile after making it; what the
    // module takes from the compile is read once, before its first step.
    if (m_framework_read || (m_chip == nullptr && m_cmp == nullptr && m_second_family == DEV_FAMILY_INVALID)) return;
    m_framework_read = true;
    if (m_chip != nullptr) m_default_io_standard = static_cast<DEV_IO_STANDARD_ENUM>(m_chip->get_default_io_standard());
    // Stays false unless the INI switch is on, the family has trait 58 and option 893 is true. The
    // option is not looked up when one of the first two conditions fails. lock_placed_cells locks
    // everything while this is false.
    allow_io_moves_in_vpr = false;
    if (cfg_is_on("unlock_ios_for_vpr", true) &&
        DEV_FAMILY_MANAGER().test_trait_of(m_second_family, static_cast<DEV_FAMILY_TRAIT_ENUM>(58))) {
        const ZAL_OPTION_INTERFACE* scope = m_cmp != nullptr ? m_cmp->get_option_interface() : nullptr;
        const PEX_BOOL_OPTION* bool_option = PEX_BOOL_OPTION::get_single_option(scope, 893, true);
        if (bool_option == nullptr) PEX_INTERNAL_ERROR("bool_option != NULL", PEX_GEN6_SOURCE);
        allow_io_moves_in_vpr = bool_option->get_value();
    }
    pex_debug_printf("PEX_GEN6 --> I/O moves will be %s in VPR", allow_io_moves_in_vpr ? "Enabled" : "Disabled");
}

// The three helpers are owned through raw pointers, which is why they are deleted by hand; one
// that could not be allocated is null, and delete accepts that.
PEX_GEN6::~PEX_GEN6()
{
    delete m_io_standard_util;
    m_io_standard_util = nullptr;
    delete m_io_standard_changer;
    m_io_standard_changer = nullptr;
    delete reserve_pin_op;
    reserve_pin_op = nullptr;
}

const std::string& PEX_GEN6::module_name() const
{
    static const std::string name = "PEX_GEN6";
    return name;
}

// Three things make the module necessary: modules being forced, a pad atom in the netlist, or a
// device with at least one placed IO element. If the basic or place information is missing, the
// last test answers no.
bool PEX_GEN6::is_required()
{
    read_framework_settings();
    if (JOV_ENV::exists() && JOV_ENV::get()->force_modules()) return true;
    if (find_io_pad_atom() != nullptr) return true;
    const DEV_BASIC_INFO* basic = basic_info();
    if (basic == nullptr || basic->get_element_by_enum(DEV_ELEMENT_IO) == nullptr) return false;
    const MOLP_PLACE_INFO* place = place_info();
    return place != nullptr && place->get_num_element(DEV_ELEMENT_IO) >= 1;
}

// Builds from the outside in: banks first, then the supply and reference groups, then the pads,
// and last the steps that add voltages, options and clusters. Keep new steps behind the ones whose
// locations they use.
bool PEX_GEN6::create_device()
{
    read_framework_settings();
    GEN_PROFILER profiler("PEX", "PEX_GEN6::create_device");
    PEX_ASSERT(m_die_info != nullptr, PEX_GEN6_SOURCE);
    // Place and route data are loaded on demand, so data already present in the die information is
    // not loaded a second time.
    if (!m_die_info->is_data_loaded(MOLP_DIE_DATA_PLACE)) m_die_info->load(MOLP_DIE_DATA_PLACE, "");
    if (!m_die_info->is_data_loaded(MOLP_DIE_DATA_ROUTE)) {
        pex_debug_printf("PEX_GEN6: Loading ROUTE info...");
        m_die_info->load(MOLP_DIE_DATA_ROUTE, "");
    }
    create_io_bank_locations();
    create_vccpd_group();
    create_vccio_groups();
    create_vref_groups();
    PEX_ASSERT(m_pad_to_io_loc_map.size() == 0, PEX_GEN6_SOURCE);
    create_pad_locations(false);
    create_pad_locations(true);
    create_voltage_resources();
    add_io_function_options();
    add_bank_ip_options();
    cluster_symmetry_groups();
    // The switch affects only the 3V cells; the mstack clusters are made for both of these
    // families whatever it says.
    if (m_family == DEV_FAMILY_KORVEL || m_family == DEV_FAMILY_KORVELA) {
        if (enable_korvel_3vio) create_aib_3vio_cells();
        create_uib_mstack_clusters();
    }
    if (is_dump_io_bank_info_on()) dump_io_bank_info("pex_io_bank_info.txt", false);
    return true;
}

// Counterpart of create_device, which asserts that the pad map is empty before it fills it.
// Building the device again without this call in between would trip that assertion.
bool PEX_GEN6::cleanup_device()
{
    m_pad_to_io_loc_map.clear();
    m_io_bank_locations.clear();
    m_vccpd_group_locs.clear();
    m_vccio_group_locs.clear();
    m_vref_group_locs.clear();
    return true;
}

// Empties what was gathered from the netlist, but leaves the flags of netlist_read_assignments
// alone. An insertion or reservation that has been done is therefore not repeated after this call.
bool PEX_GEN6::cleanup_design()
{
    skipped_pad_count = 0;
    m_pad_atom_id_to_cell_hash.clear();
    m_pad_atom_hash.clear();
    m_uib_pad_atom_hash.clear();
    m_unclustered_io_atom_hash.clear();
    m_unclustered_uib_io_atom_hash.clear();
    m_obuf_to_dca_map.clear();
    m_hps_pads_set.clear();
    m_esram_pads_set.clear();
    m_uib_pads_set.clear();
    bank_cells.clear();
    return true;
}

// Works in three stages: atom insertion, pin reservation, then a chain of updates and checks that
// stops at its first failure. The result is true only if the chain ran to its end. Collected
// messages are posted whatever the outcome.
bool PEX_GEN6::netlist_read_assignments()
{
    read_framework_settings();
    GEN_PROFILER profiler("PEX", "PEX_GEN6::netlist_read_assignments");
    // Taken before assignments_read is set at the end, which happens even if this call fails. The
    // assignment legality check and the report of missing locations belong to the first call
    // alone.
    const bool first_call = !assignments_read;
    bool ok = true;
    // The insertion runs until it has once succeeded: a later call after a
    // failed one runs it again rather than go on without its atoms.
    if (!m_insert_done) {
        PEX_INSERT_OP op(static_cast<std::uint32_t>(m_second_family), m_atom_netlist, m_amu, false);
        ok = op.work();
        m_insert_done = ok;
    }
    HEP_MSGR msgr(0);
    // Remains false when the insertion failed, which skips the chain below.
    bool r = false;
    if (reserve_pin_op == nullptr) PEX_INTERNAL_ERROR("reserve_pin_op", PEX_GEN6_SOURCE);
    if (!m_reservation_done) {
        // An earlier call whose insertion failed may have initialized the operation already, hence
        // the question first.
        if (!reserve_pin_op->is_initialized()) reserve_pin_op->initialize();
        // After a failed insertion m_reservation_done stays off, so the reservation is still owed
        // on the next call.
        if (ok) {
            // Once only: the atoms it made stay, so a second run would meet
            // them as pins of other names.
            r = reserve_pin_op->work();
            m_reservation_done = true;
            // Keeps the outcome for later calls: since the work is not run again, a reservation
            // that failed once goes on failing through this flag.
            m_reservation_ok = r;
        }
    } else {
        // Later calls put the saved user and programming pin locations back without making atoms
        // again. Either list failing to apply skips the chain.
        r = m_reservation_ok &&
            reserve_pin_op->apply_reserved_locations(reserve_pin_op->get_user_pin_locations()) &&
            reserve_pin_op->apply_reserved_locations(reserve_pin_op->get_programming_pin_locations());
    }
    if (r) {
        // The order matters. Complement pins are made after the assignments are in and before the
        // I/O checks, so the checks see them too. The wire-LUTs go in just before the last check,
        // which therefore covers them as well.
        r = update_netlist_with_project_level_user_assignments(&msgr) &&
            update_netlist_with_atom_level_user_assignments(&msgr) && create_complement_pins() &&
            check_io_legality() &&
            (!first_call || HEP_ATOM_IO_ASSIGNMENT_LEGALITY::check_legality(m_cmp, m_atom_netlist)) &&
            check_pins_sharing_a_location() && insert_3vio_obuf_oe_wireluts() &&
            ZEB_LEGALITY_CHECKER::check_legality(m_atom_netlist);
    }
    if (first_call) report_missing_location_assignments();
    msgr.post();
    assignments_read = true;
    return r;
}

// A flexible default standard means that no default is applied, and that counts as success. The
// complement pins and the legality check then follow in the same order as in
// netlist_read_assignments.
bool PEX_GEN6::netlist_legalize_without_design()
{
    read_framework_settings();
    HEP_MSGR msgr(0);
    bool ok = flexible_default_io_standard || apply_default_io_standards(&msgr);
    if (ok) ok = create_complement_pins() && check_io_legality();
    msgr.post();
    return ok;
}

// The returned result is that of the voltage pass alone, or true for the three devices that skip
// it. A failed pass does not hold back the output-enable clean-up or the dump.
bool PEX_GEN6::post_process_legal_placement()
{
    read_framework_settings();
    pex_hack_banner(s_pex_gen6_banner_voltage, PEX_GEN6_SOURCE, __LINE__, 532339, "disable voltage check for now");
    bool result = true;
    const DEV_BASIC_INFO* basic = basic_info();
    // Without basic information the device counts as 0, which matches none of the excluded
    // numbers, so the voltage pass still runs.
    const int device = basic != nullptr ? static_cast<int>(basic->get_device_enum()) : 0;
    if (device != 309 && device != 308 && device != 312) {
        PEX_CHIP_VOLTAGE_OP op(m_cmp, m_chip, m_zud_design, m_zud_device);
        result = op.work();
    }
    clean_up_3vio_output_enables();
    if (is_dump_io_bank_info_on()) dump_io_bank_info("pex_io_bank_info.post.txt", true);
    return result;
}

// Second caller of the clean-up. The clean-up reports no result, so this step succeeds regardless.
bool PEX_GEN6::post_core_clock_planning_op()
{
    clean_up_3vio_output_enables();
    return true;
}

// Looks through the I/O clusters that require PLOVA_3VIO and disconnects the output-enable input
// of their output buffers. All removals go through one network modifier, which is committed once
// after the walk. Buffers without an atom or without that input are passed over.
void PEX_GEN6::clean_up_3vio_output_enables()
{
    // Only the AIB 3VIO path drives the output enables of 3V output
    // buffers; without it there is no routing to remove.
    if (!m_has_aib_3vio) return;
    // The environment's netlist takes precedence; the module's own serves when there is no
    // environment or it holds no netlist.
    KRB_ATOM_NETLIST* netlist = m_marku_env != nullptr && m_marku_env->get_netlist() != nullptr
                                    ? m_marku_env->get_netlist()
                                    : m_atom_netlist;
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const J4H4_PORT_MAP_INTERFACE* port_map =
        J4H4_PORT_MAP_INTERFACE::get_instance(bundle != nullptr ? bundle->get_port_map_db() : nullptr);
    KRB_RE_STITCHED_NETWORK_MODIFIER modifier(
        netlist, m_chip != nullptr ? m_chip->get_blc_re_network() : nullptr,
        m_chip != nullptr ? m_chip->get_fcd_re_network() : nullptr, m_chip != nullptr ? m_chip->get_crf_re_network() : nullptr,
        route_info(), port_map);
    if (m_zud_design != nullptr) {
        for (ZUD_CELL* cluster : m_zud_design->get_cells(IO_CLUSTER)) {
            if (!cluster->has_requirement(PLOVA_3VIO)) continue;
            for (ZUD_CELL* child : cluster->children()) {
                if (child->type() != IO_OUTPUT_BUFFER) continue;
                KRB_ATOM_NODE* atom = get_atom_from_zud_cell(child);
                KRB_ATOM_ITERM* oe =
                    atom != nullptr ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_GEN6_OE_PORT), 0)
                                    : nullptr;
                if (oe == nullptr) continue;
                const KRB_ATOM_OTERM* source = oe->get_source();
                // One modifiable end is enough: a buffer that may not be changed is still handled
                // when the atom driving its enable may be. If the buffer is fixed and has no
                // source, it is skipped.
                if (!atom->is_modifiable() && (source == nullptr || !source->get_node()->is_modifiable())) continue;
                pex_debug_printf("clean up oe on atom %s", atom->get_string_hpath().c_str());
                modifier.remove_connectivity_for_iterm(oe, pex_keep_no_routing_element);
            }
        }
    }
    modifier.commit();
}

// Gives 3V output-only buffers that lack an output-enable input a constant driver, one wire-LUT
// shared by them all. Other families, or the switch being off, leave the netlist alone and count
// as success. Buffers that already have the input are not touched.
bool PEX_GEN6::insert_3vio_obuf_oe_wireluts()
{
    read_framework_settings();
    if (!cfg_is_on("PEX_FORCE_INSERT_WIRELUT_TO_3VIO_OUTPUT_ONLY_OBUF_OE_PORT", true) ||
        m_second_family != DEV_FAMILY_KORVEL)
        return true;
    const bool vcc = cfg_is_on("PEX_FORCE_INSERT_WIRELUT_TO_3VIO_OUTPUT_ONLY_OBUF_OE_PORT_WITH_VCC_LUT_MASK", false);
    // Gathered first and changed afterwards, so that no atom is created while the netlist is still
    // being walked.
    std::vector<KRB_ATOM_NODE*> obufs;
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        if (atom->is_io_obuf() && atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_GEN6_OE_PORT), 0) == nullptr)
            obufs.push_back(atom);
    });
    KRB_ATOM_NODE* wirelut = nullptr;
    for (KRB_ATOM_NODE* obuf : obufs) {
        KRB_ATOM_NODE* pad = HEP_ATOM_IO::get_pad_from_buffer(obuf, true);
        if (pad == nullptr || !is_3v_output_only_pad(pad)) continue;
        // Made at the first buffer that qualifies, so a netlist without one gets no extra atom;
        // later buffers reuse it.
        if (wirelut == nullptr) {
            KRB_ATOM_OTERM* preferred = obuf->get_preferred_oterm();
            ZAL_INSTANCE_NAME* base = preferred != nullptr ? preferred->get_instance_name() : nullptr;
            // The name derives from the first buffer's preferred output. If that has no instance
            // name, the buffer's own path is used with a tilde and the suffix, so a buffer `top|b`
            // gives a name starting with `top|b~`.
            ZAL_INSTANCE_NAME* name =
                base != nullptr ? base->create_synthesized_name("veltrim_inserted_3vio_obuf_oe_wirelut", false, true)
                                : nullptr;
            const std::string text = name != nullptr ? name->get_hierarchy_path()
                                                     : obuf->get_string_hpath() + "~veltrim_inserted_3vio_obuf_oe_wirelut";
            wirelut = m_amu != nullptr ? m_amu->create_atom(PEX_GEN6_WIRELUT_ATOM_TYPE,
                                                            static_cast<DB_OUTPUT_PORT_TYPE>(PEX_GEN6_COMBOUT_PORT), text,
                                                            obuf->get_parent_netlist())
                                       : nullptr;
            // A null m_amu ends here too, because no wire-LUT could be made; the connect call
            // below is thus not reached without one.
            if (wirelut == nullptr) {
                pex_debug_printf("Cannot create wirelut for OE port of output only 3VIO OBUF");
                return false;
            }
            // A six-input mask of a constant, ground unless the switch asks for VCC, so the output
            // does not depend on the LUT's inputs, none of which is connected here.
            wirelut->set_sum_lutmask(vcc ? KRB_LUTMASK::get_vcc_mask(6) : KRB_LUTMASK::get_gnd_mask(6), false);
            if (m_mod_checker != nullptr) m_mod_checker->register_new_atom(wirelut, PEX_GEN6_WIRELUT_ORIGIN);
            wirelut->set_bit(PEX_GEN6_WIRELUT_BIT);
            m_3vio_oe_wirelut = wirelut;
        }
        KRB_ATOM_OTERM* combout_oterm =
            wirelut->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PEX_GEN6_COMBOUT_PORT), 0);
        if (combout_oterm == nullptr) PEX_INTERNAL_ERROR("combout_oterm != nullptr", PEX_GEN6_SOURCE);
        // One record per buffer, with the same wire-LUT output as source and the buffer's
        // output-enable port as destination; this is how a single LUT fans out to them all.
        LUZ_CONNECTION_RECORD record;
        record.source_oterm = combout_oterm;
        record.destination_node = obuf;
        record.destination_port_type = static_cast<DB_INPUT_PORT_TYPE>(PEX_GEN6_OE_PORT);
        m_amu->connect(record);
    }
    return true;
}

// Either reason suffices: the user's assignment being on, or the pad's I/O standard being one of
// the 3V output standards. Switching the assignment off therefore does not overrule the standard:
// a pad with standard 5 and the assignment off still gives true.
bool PEX_GEN6::is_3v_output_only_pad(const KRB_ATOM_NODE* pad)
{
    PEX_INAME_LIST names;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(pad, names, false, false, false);
    HEP_MSGR msgr(0);
    // A user assignment decides by its value: off does not make the pad
    // output-only.
    const PEX_BOOL_OPTION* option =
        PEX::get_bool_assignment_for_atom(pad, names, PEX_GEN6_VARIABLE_3V_OUTPUT_ONLY, &msgr);
    const bool user_on = option != nullptr && option->get_assignment() != nullptr &&
                         !option->get_assignment()->is_default() && option->get_value();
    msgr.post();
    return user_on || pex_gen6_is_3v_output_standard(HEP_ATOM_IO::get_atom_io_std_using_lof(pad));
}

// Orders the candidate sites of an I/O cluster in two steps, by bank and then by distance; cells
// of other types keep the order they came with. The distance sort is stable, so sites equally far
// away stay in the bank grouping made before it.
void PEX_GEN6::sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>& locations)
{
    // Read once per process; changing the switch later has no effect.
    static const bool sort_in_bank_order = cfg_is_on("pex_sort_ios_in_bank_order", true);
    if (cell == nullptr || cell->type() != IO_CLUSTER) return;
    if (sort_in_bank_order) group_locations_by_bank(locations);
    // Once the core has estimated places, a pin goes to the legal site
    // nearest its logic.
    double x = 0.0, y = 0.0;
    // When no connected atom has an estimated place yet, logic_position returns false and the
    // order from the bank step stands.
    if (locations.size() > 1 && logic_position(cell, x, y)) sort_by_distance(locations, x, y);
}

// Averages the estimated places of the atoms that drive the cluster or are driven by it.
// Connections are counted, not atoms, so a neighbour linked twice weighs double. Neighbours at
// (10, 4) and (20, 8) give (15, 6). If none has a place, x and y are left as they were and the
// result is false.
bool PEX_GEN6::logic_position(const ZUD_CELL* cluster, double& x, double& y) const
{
    // A clock's or reset's thousands of loads say no more than a sample.
    constexpr long MAX_LOADS = 4096;
    std::vector<KRB_ATOM_NODE*> atoms;
    get_all_atoms_in_hierarchy(cluster, atoms);
    double sx = 0.0, sy = 0.0;
    long n = 0;
    // Leaves out the cluster's own atoms, whose place is what is being decided, and atoms with a
    // negative coordinate, which counts as having no estimate.
    auto note = [&](const KRB_ATOM_NODE* other) {
        if (other == nullptr || std::find(atoms.begin(), atoms.end(), other) != atoms.end()) return;
        const auto [ex, ey] = other->get_eplace_location();
        if (ex < 0 || ey < 0) return;
        sx += ex;
        sy += ey;
        ++n;
    };
    for (const KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL)) note(source->get_node());
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            long loads = 0;
            for (const KRB_ATOM_ITERM* sink : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                // Counted for each output separately and before `note` filters anything, so loads
                // without an estimate use up the allowance too. The 4097th load ends the loop.
                if (++loads > MAX_LOADS) break;
                note(sink->get_node());
            }
        }
    }
    if (n == 0) return false;
    x = sx / double(n);
    y = sy / double(n);
    return true;
}

// Sorts by the sum of horizontal and vertical distance to the point. From (15, 6), a site at (12,
// 10) is 3 + 4 = 7 away and one at (16, 7) is 2 away, so the second comes first. Without a current
// device or its die information the order is left alone.
void PEX_GEN6::sort_by_distance(std::vector<ZUD_LOCATION*>& locations, double x, double y)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die == nullptr) return;
    std::vector<std::pair<double, ZUD_LOCATION*>> keyed;
    keyed.reserve(locations.size());
    std::vector<ZUD_LOCATION*> pads;
    for (ZUD_LOCATION* location : locations) {
        // A site whose position cannot be found keeps this value and ends up behind those with a
        // known one.
        double distance = INFINITY;
        location->get_descendants(pads, ZUD_SYMBOL::use("IO_PAD"));
        if (location->payload() >= 0 || !pads.empty()) {
            // The first pad below the location gives the position; the location's own payload is
            // used only when it has no pad. A negative id gives no position.
            const long long gid = !pads.empty() ? pads.front()->payload() : location->payload();
            DEV_LOCATION at;
            if (gid >= 0 && die->get_location(static_cast<unsigned>(gid), at))
                distance = std::abs(at.get_x() - x) + std::abs(at.get_y() - y);
        }
        keyed.emplace_back(distance, location);
    }
    // Compares the distances alone, so ties keep their incoming order and the result does not
    // depend on pointer values.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) locations[i] = keyed[i].second;
}

// Brings the sites of one bank together while keeping the order in which banks first appear and
// the order within each bank: sites in banks 3, 5, 3, 5 come out as 3, 3, 5, 5. Each location must
// have a bank above it; one without is an internal error.
void PEX_GEN6::group_locations_by_bank(std::vector<ZUD_LOCATION*>& locations) const
{
    // The hash map gives no dependable order, so the sequence in which the banks were first seen
    // is kept separately.
    std::vector<int> bank_order;
    std::unordered_map<int, std::vector<ZUD_LOCATION*>> by_bank;
    for (ZUD_LOCATION* location : locations) {
        const ZUD_LOCATION* bank = location->ancestor(IO_BANK);
        if (bank == nullptr) PEX_INTERNAL_ERROR("bank", PEX_GEN6_SOURCE);
        auto [it, fresh] = by_bank.try_emplace(bank->id());
        if (fresh) bank_order.push_back(bank->id());
        it->second.push_back(location);
    }
    // With a single bank, or no location at all, grouping would reproduce the same order.
    if (bank_order.size() < 2) return;
    std::vector<ZUD_LOCATION*> grouped;
    grouped.reserve(locations.size());
    for (int bank : bank_order)
        for (ZUD_LOCATION* location : by_bank[bank]) grouped.push_back(location);
    locations.swap(grouped);
}

// Makes the next lock_placed_cells read the switch and the device family again, so one process can
// test both outcomes.
void PEX_GEN6::reset_lock_statics_for_test() { s_pex_gen6_tbioc = PEX_GEN6_TBIOC_STATE(); }

// True means the cell stays locked where it was placed, false that its I/O may still be moved. The
// early returns are the reasons to lock. What gets through is a single-ended cluster without a
// parent, without a link it heads and without any of the block types tested below.
bool PEX_GEN6::lock_placed_cells(ZUD_CELL* cell)
{
    read_framework_settings();
    if (!allow_io_moves_in_vpr) return true;
    ZUD_CELL* cluster = cell != nullptr ? cell->ancestor(IO_CLUSTER) : nullptr;
    if (cluster == nullptr) return true;
    if (!cluster->has_requirement(SE_IO) || cluster->parent() != nullptr) return true;
    // Only links that name this cluster as their first cell lock it; being the other cell of a
    // link does not count here.
    for (const ZUD_LINK* link : cluster->links())
        if (link->first_cell() == cluster) return true;
    // The constructor registered both names through their symbol members, so the lookup is
    // expected to find them and a null symbol is an internal error.
    const ZUD_SYMBOL oct_cal = ZUD_SYMBOL::lookup("OCT_CAL_BLOCK");
    if (oct_cal.is_null()) PEX_INTERNAL_ERROR("OCT_CAL_BLOCK != ZUD_NULL", PEX_GEN6_SOURCE);
    const ZUD_SYMBOL oct_logic = ZUD_SYMBOL::lookup("OCT_LOGIC_BLOCK");
    if (oct_logic.is_null()) PEX_INTERNAL_ERROR("OCT_LOGIC_BLOCK != ZUD_NULL", PEX_GEN6_SOURCE);
    std::vector<ZUD_CELL*> descendants;
    // Fetches descendants rather than children, so a block nested deeper in the cluster locks it
    // too.
    cluster->get_descendants(descendants);
    for (const ZUD_CELL* d : descendants)
        if (d->type() == ELEMENT_682 || d->type() == oct_cal || d->type() == oct_logic) return true;
    // Worked out with the device that is current at the first call to get this far. Having no
    // device then settles the answer as off.
    if (!s_pex_gen6_tbioc.read) {
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        s_pex_gen6_tbioc.on = cfg_is_on("enable_detailed_io_tbioc_offsets_cv", false) && device != nullptr &&
                              static_cast<int>(device->get_family_enum()) == 19;
        s_pex_gen6_tbioc.read = true;
    }
    // Without detailed offsets, a cluster on a location with several I/O
    // clock registers stays where it was placed.
    if (s_pex_gen6_tbioc.on && JOV_ENV::exists() && !JOV_ENV::get()->io_tbioc_offsets_flag() &&
        cluster->location() != nullptr && cluster->location()->has_resource(ZUD_SYMBOL::use("HAS_MULTIPLE_TBIOCLK_REGS")))
        return true;
    if (pex_debug) pex_debug_printf("Not locking IO %d (%s)", cluster->id(), cluster->name().c_str());
    return false;
}
