/*
 * Computes advanced I/O delays of input and output buffers for one timing model and stores them,
 * with an uncertainty per output terminal, in that corner's delay cache. A buffer leads to its
 * pad, the pad to its I/O standard and package pin delay, and these go into a delay record that is
 * then simulated. The process model has to be loaded before a record is computed; it is loaded on
 * demand and unloaded by the destructor. One mutex per calculator guards the loaded flag, the
 * simulations-run flag and the deferred messages, while a separate global one guards the
 * configuration switches. The factory at the end ties a calculator to a builder's corner.
 */
#include "vrl/dax/dax_miradonte_atom_calculator.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_cdr_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_msg/msg_post.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_aiot_delays.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_msg.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_value_utils.h"

namespace {

constexpr const char* DAX_MZ_CALCULATOR_SOURCE = "vrl/dax/dax_miradonte_atom_calculator";
// One above the smallest 32-bit int. It marks a delay nobody has supplied, so that a real delay of
// 0 remains distinguishable.
constexpr std::int32_t DAX_MZ_CALCULATOR_UNSET = -2147483647;
// The pin delay of a pad whose instance carries the fixed-delay assignment.
constexpr int DAX_MZ_FIXED_PIN_DELAY_PS = 39;
constexpr int DAX_MZ_FIXED_PIN_DELAY_VARIABLE = 301;
constexpr int DAX_MZ_PIN_TRACE_DELAY_DATA = 9;
// Equal to the fixed pin delay above by value only: this is a trait number, that one a time in
// picoseconds. Changing one must not change the other.
constexpr int DAX_MZ_ZERO_TRACE_PART_TRAIT = 39;
constexpr int DAX_MZ_OUTPUT_ENABLE_PORT = 22;
constexpr int DAX_MZ_BUFFER_OUTPUT_PORT = 114;
constexpr int DAX_MZ_BUFFER_SECOND_OUTPUT_PORT = 115;

// The initial values repeat the fallbacks used in dax_mzac_read_switches; keep the two in step.
struct DAX_MZ_CALCULATOR_SWITCHES {
    bool zeb_pre_compute = true;
    bool ignore_per_pin_delay = false;
    bool print_trace_delays = false;
    bool enable_bcm_aiot = false;
};

DAX_MZ_CALCULATOR_SWITCHES dax_mzac_read_switches()
{
    DAX_MZ_CALCULATOR_SWITCHES switches;
    switches.zeb_pre_compute = cfg_is_on("zeb_pre_compute", true);
    switches.ignore_per_pin_delay = cfg_is_on("dax_ignore_per_pin_delay", false);
    switches.print_trace_delays = cfg_is_on("dax_print_trace_delays", false);
    switches.enable_bcm_aiot = cfg_is_on("enable_bcm_aiot", false);
    return switches;
}

// Guards the record behind dax_mzac_switch_store. Code that calls the store directly must hold it.
std::mutex dax_mzac_switch_mutex;

DAX_MZ_CALCULATOR_SWITCHES& dax_mzac_switch_store()
{
    // The first caller reads the configuration here; later calls return the same record until a
    // reload overwrites it.
    static DAX_MZ_CALCULATOR_SWITCHES switches = dax_mzac_read_switches();
    return switches;
}

// Returns a copy made under the lock, so the caller's values stay consistent even if a reload
// happens while it works.
DAX_MZ_CALCULATOR_SWITCHES dax_mzac_switches()
{
    std::lock_guard<std::mutex> lock(dax_mzac_switch_mutex);
    return dax_mzac_switch_store();
}

const DEV_DEVICE* dax_mzac_device()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != 0", DAX_MZ_CALCULATOR_SOURCE);
    return device;
}

const DEV_PAD* dax_mzac_pad_of(const KRB_ATOM_NODE* atom)
{
    const DEV_PAD_INFO* pad_info = dax_mzac_device()->get_pad_info();
    if (pad_info == nullptr) DAX_INTERNAL_ERROR("pad_info != 0", DAX_MZ_CALCULATOR_SOURCE);
    // The atom's location index serves as the global pad id. The lookup's result is passed on
    // unchecked, and get_pin_delay handles a null pad.
    return pad_info->get_pad_by_global_id(atom->get_location_index());
}

int dax_mzac_pin_id(const DEV_PAD* pad)
{
    // A missing pad and a pad without this datum both give -1, which dax_mz_package_pin_delay
    // takes to mean that there is no package pin.
    return pad != nullptr && pad->is_valid_int_enum(1) ? pad->get_int_data(1) : -1;
}

bool dax_mzac_is_io_pin(const KRB_ATOM_NODE* atom) { return atom != nullptr && atom->is_io_pad(); }

// Accepts only I/O pad atoms, so callers have to step from the buffer to its pad first. A missing
// interface and a failed query are treated alike.
int dax_mzac_io_standard(const KRB_ATOM_NODE* pad)
{
    if (!dax_mzac_is_io_pin(pad)) DAX_INTERNAL_ERROR("Invalid IO pin atom.", DAX_MZ_CALCULATOR_SOURCE);
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = 0;
    if (lof == nullptr || !lof->get_enum_data(pad, LOF_ENUM_IO_STANDARD, &value)) {
        // The atom id goes to the debug output because the error text that follows does not name
        // the atom.
        dax_debug_printf("Invalid IO standard query for atom ID: %d", pad->get_id());
        DAX_INTERNAL_ERROR("Invalid IO standard query", DAX_MZ_CALCULATOR_SOURCE);
    }
    return value;
}

bool dax_mzac_aiot_enabled()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Without a current device the family is passed as 0, and the support query then decides the
    // outcome.
    const DEV_FAMILY_ENUM family = device != nullptr ? device->get_family_enum() : static_cast<DEV_FAMILY_ENUM>(0);
    // Support by the family and the enabled setting are both required. The enabled query is not
    // made for an unsupported family.
    return ZEB_VALUE_UTILS::is_advanced_io_analysis_supported(family) &&
           ZEB_VALUE_UTILS::is_advanced_io_analysis_enabled(0, false, false, static_cast<DEV_FAMILY_ENUM>(0));
}

DAX_AIOT_MODEL dax_mzac_aiot_model(const ROZ_TIMING_MODEL& model)
{
    // Model, kind and speed are all derived from the same model id, so process models built at
    // different times for one calculator describe the same corner. The unload in
    // release_process_model depends on that.
    const int kind = static_cast<int>(model.get_id());
    return DAX_AIOT_MODEL{model.get_id(), YUST_UTILITY::get_loaded_timing_model_enum(kind),
                          YUST_UTILITY::get_speed_enum_for_model(kind)};
}

// Whether the compile's part has zero trace delays.
bool dax_mzac_zero_trace_part()
{
    const CMP_FACADE* facade = ZOF_FACADE_UTIL::get_instance()->get_facade();
    // With no compile open the part is unknown, and its trace delays are read from the package
    // data as usual.
    if (facade == nullptr || facade->get_cap_inst() == nullptr) return false;
    KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst());
    const KRB_CHIP_DB_ENTRY* chip = entries != nullptr ? entries->get_chip_db_entry() : nullptr;
    if (chip == nullptr) DAX_INTERNAL_ERROR("chip != nullptr", DAX_MZ_CALCULATOR_SOURCE);
    return DEV_PART_MANAGER().test_part_trait_of(static_cast<DEV_PART_ENUM>(chip->get_part_enum()),
                                                  static_cast<DEV_PART_TRAIT_ENUM>(DAX_MZ_ZERO_TRACE_PART_TRAIT));
}

// Runs every AIOT simulation of the netlist for the model's corner.
void dax_mz_run_aiot_simulations(const ROZ_TIMING_MODEL& model, const KRB_ATOM_NETLIST* netlist)
{
    GEN_PROFILER profiler("DAX", "Running AIOT Simulations", "DAT - AIOT");
    if (netlist == nullptr) DAX_INTERNAL_ERROR("netlist != NULL", DAX_MZ_CALCULATOR_SOURCE);
    ZEB_DB_MANAGER* db = zeb_get_db_manager(nullptr, false);
    if (db == nullptr) DAX_INTERNAL_ERROR("zeb_db_manager != NULL", DAX_MZ_CALCULATOR_SOURCE);
    const DAX_AIOT_MODEL aiot = dax_mzac_aiot_model(model);
    // Both checks come before the allocation, so an unusable model is reported before there is a
    // process model to dispose of.
    if (aiot.m_corner == DEV_TIMING_MODEL_INVALID)
        DAX_INTERNAL_ERROR("timing_corner != DEV_TIMING_MODEL_INVALID", DAX_MZ_CALCULATOR_SOURCE);
    if (aiot.m_kind == DAT_INVALID_MODEL) DAX_INTERNAL_ERROR("timing_model != DAT_INVALID_MODEL", DAX_MZ_CALCULATOR_SOURCE);
    ZEB_PROCESS_MODEL* process_model = zeb_allocate_process_model(aiot.m_kind, aiot.m_corner, aiot.m_speed);
    if (process_model == nullptr) DAX_INTERNAL_ERROR("process_model != NULL", DAX_MZ_CALCULATOR_SOURCE);
    db->run_simulations(netlist, process_model);
    // The process model is needed only for the run and goes back to the manager that used it.
    db->delete_process_model(process_model);
}

} // namespace

void dax_miradonte_atom_calculator_reload_switches()
{
    // The configuration is read before the lock is taken, so other threads wait only for the
    // assignment.
    const DAX_MZ_CALCULATOR_SWITCHES fresh = dax_mzac_read_switches();
    std::lock_guard<std::mutex> lock(dax_mzac_switch_mutex);
    dax_mzac_switch_store() = fresh;
}

// Needs a package with parasitic data and a non-null pad, because the pad name is the lookup key.
// A zero-trace part skips the lookup and gets 0.
int dax_mz_trace_delay_of(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info, bool zero_trace_part)
{
    if (pkg_info == nullptr || pkg_info->get_parasitic() == nullptr)
        DAX_INTERNAL_ERROR("pkg_info->get_parasitic()", DAX_MZ_CALCULATOR_SOURCE);
    const std::string& pad_name = pad->get_name();
    const unsigned pin_id = static_cast<unsigned>(dax_mzac_pin_id(pad));
    int delay = 0;
    if (!zero_trace_part) {
        double value = 0.0;
        const bool read = pkg_info->get_parasitic_value("TRACE_D", pad_name, "", "", &value);
        // The cast drops the fraction: 47.9 becomes 47. `value` starts at 0.0, which is the result
        // of a failed read that leaves it untouched.
        delay = static_cast<int>(value);
        if (!read) {
            dax_debug_printf("Trace delay (for Pad: %s with id: %u) could not be successfuly obtained from new DB. Set "
                             "to default value of %dps.",
                             pad_name.c_str(), pin_id, delay);
            // Returning here keeps a default from also being printed as a used trace delay below.
            return delay;
        }
    }
    if (dax_mzac_switches().print_trace_delays)
        dax_debug_printf("Used Trace delay value of %dps (for Pad: %s with id: %u) from new DB.", delay,
                         pad_name.c_str(), pin_id);
    return delay;
}

int dax_mz_get_trace_delay(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info)
{
    return dax_mz_trace_delay_of(pad, pkg_info, dax_mzac_zero_trace_part());
}

int dax_mz_package_pin_delay(const DEV_PAD* pad, const DEV_PKG_INFO* pkg_info, const std::string& instance_name)
{
    if (pkg_info == nullptr) DAX_INTERNAL_ERROR("pkg_info", DAX_MZ_CALCULATOR_SOURCE);
    const int pin_id = dax_mzac_pin_id(pad);
    // A pad without a package pin, or the switch that ignores pin delays, gives 0 before any
    // package data is looked at.
    if (pin_id == -1 || dax_mzac_switches().ignore_per_pin_delay) return 0;
    // Stays at this mark if the per-pin table has no entry, which ends in the error below instead
    // of passing for a zero delay.
    int delay = DAX_MZ_CALCULATOR_UNSET;
    // Parasitic data takes precedence; the per-pin integer table is consulted only when the
    // package has none.
    if (pkg_info->get_parasitic() != nullptr) {
        delay = dax_mz_get_trace_delay(pad, pkg_info);
    } else {
        const auto item = static_cast<DEV_PIN_INT_DATA_ENUM>(DAX_MZ_PIN_TRACE_DELAY_DATA);
        if (pkg_info->is_valid_pin_int_enum(static_cast<unsigned>(pin_id), item))
            delay = pkg_info->get_pin_int_data(static_cast<unsigned>(pin_id), item);
    }
    // Integer division cuts to a multiple of ten towards zero: 47 gives 40, 9 gives 0 and -47
    // gives -40. The mark must be tested first, because the rounding would turn -2147483647 into
    // -2147483640.
    if (delay != DAX_MZ_CALCULATOR_UNSET) return delay / 10 * 10;
    DAX_INTERNAL_ERROR("Illegal trace delay for pin " + instance_name + " (" + pad->get_name() + ")",
                       DAX_MZ_CALCULATOR_SOURCE);
    return 0;
}

bool dax_mz_has_fixed_pin_delay(const KRB_ATOM_NODE* pad)
{
    const ZAL_INSTANCE_NAME* iname = pad->get_instance_name();
    if (iname == nullptr) DAX_INTERNAL_ERROR("iname != NULL", DAX_MZ_CALCULATOR_SOURCE);
    const ZAL_DERIVED_OPTION<1, 0>* option =
        ZAL_DERIVED_OPTION<1, 0>::get_single_option(iname, DAX_MZ_FIXED_PIN_DELAY_VARIABLE, true);
    // A missing assignment and one set to false mean the same.
    return option != nullptr && option->get_value();
}

// The calculator owns the I/O helper it creates here. The delay cache and the atom netlist are
// borrowed: the destructor does not delete them, so they must outlive the calls that use them.
DAX_MIRADONTE_ATOM_CALCULATOR::DAX_MIRADONTE_ATOM_CALCULATOR(const ROZ_TIMING_MODEL& model,
                                                             DAX_PHYSICAL_TIMING_DELAY_CACHE* delay_cache,
                                                             KRB_ATOM_NETLIST* atom_netlist)
    : m_model(model), m_delay_cache(delay_cache), m_atom_netlist(atom_netlist)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_FAMILY_ENUM family = device != nullptr ? device->get_family_enum() : static_cast<DEV_FAMILY_ENUM>(0);
    m_io_util = HEP_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), family, false);
    // With this switch on, the process model is loaded at construction; otherwise the first buffer
    // that needs it triggers the load.
    if (dax_mzac_switches().enable_bcm_aiot) ensure_process_model();
}

DAX_MIRADONTE_ATOM_CALCULATOR::~DAX_MIRADONTE_ATOM_CALCULATOR()
{
    // An exception leaving a destructor would end the program, so a failure while unloading is
    // swallowed and the remaining clean-up still runs.
    try {
        release_process_model();
    } catch (...) {
        // An unload that fails leaves the manager to the database's own end.
    }
    delete m_io_util;
    // Messages still in the list are owned by the calculator and go with it.
    for (MSG_POST* message : m_deferred_messages) delete message;
}

bool DAX_MIRADONTE_ATOM_CALCULATOR::is_process_model_loaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_process_model_loaded;
}

bool DAX_MIRADONTE_ATOM_CALCULATOR::are_simulations_run() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_simulations_run;
}

std::size_t DAX_MIRADONTE_ATOM_CALCULATOR::get_num_deferred_messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deferred_messages.size();
}

// May be called as often as needed. The mutex is held through the load, so a second thread waits
// and then finds the flag set. Callers must not hold m_mutex, which is not recursive.
void DAX_MIRADONTE_ATOM_CALCULATOR::ensure_process_model()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_process_model_loaded) return;
    ZEB_DB_MANAGER* db = zeb_get_db_manager(nullptr, false);
    if (db == nullptr) DAX_INTERNAL_ERROR("zeb_db_manager != NULL", DAX_MZ_CALCULATOR_SOURCE);
    const DAX_AIOT_MODEL aiot = dax_mzac_aiot_model(m_model);
    ZEB_PROCESS_MODEL* process_model = zeb_allocate_process_model(aiot.m_kind, aiot.m_corner, aiot.m_speed);
    if (process_model == nullptr) DAX_INTERNAL_ERROR("process_model != NULL", DAX_MZ_CALCULATOR_SOURCE);
    if (db->read_or_create_manager(process_model) == nullptr) {
        // Released before the error is raised. The flag is still false at this point, so a later
        // call would try the load again.
        db->delete_process_model(process_model);
        DAX_INTERNAL_ERROR("zeb_manager != NULL", DAX_MZ_CALCULATOR_SOURCE);
    }
    // The process model only describes what to load. The manager read from it stays with the
    // database after the description is deleted.
    db->delete_process_model(process_model);
    m_process_model_loaded = true;
}

// Counterpart of ensure_process_model. It does nothing if no load succeeded, and it clears the
// flag at the end so that the model could be loaded again.
void DAX_MIRADONTE_ATOM_CALCULATOR::release_process_model()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_process_model_loaded) return;
    const DAX_AIOT_MODEL aiot = dax_mzac_aiot_model(m_model);
    // The description used for loading was not kept, so an equal one is built from the same timing
    // model to name the manager to unload.
    ZEB_PROCESS_MODEL* process_model = zeb_allocate_process_model(aiot.m_kind, aiot.m_corner, aiot.m_speed);
    if (process_model == nullptr) DAX_INTERNAL_ERROR("process_model != NULL", DAX_MZ_CALCULATOR_SOURCE);
    zeb_unload_manager(process_model);
    ZEB_FACTORY::destroy(process_model);
    m_process_model_loaded = false;
}

int DAX_MIRADONTE_ATOM_CALCULATOR::get_pin_delay(const KRB_ATOM_NODE* atom) const
{
    if (!dax_mzac_is_io_pin(atom)) {
        dax_debug_printf("Atom type \"%s\" is not a supported IO type in get_pin_delay",
                         atom != nullptr ? atom->get_type_info().name : "");
        // A null atom arrives here as well, since dax_mzac_is_io_pin rejects it; the message above
        // therefore guards its type name.
        DAX_INTERNAL_ERROR("Incorrect IO atom type", DAX_MZ_CALCULATOR_SOURCE);
    }
    const DEV_PAD* pad = dax_mzac_pad_of(atom);
    const DEV_PKG_INFO* pkg_info = dax_mzac_device()->get_pkg_info();
    if (pkg_info == nullptr) DAX_INTERNAL_ERROR("pkg_info", DAX_MZ_CALCULATOR_SOURCE);
    // An I/O atom whose location maps to no pad has no package trace, so it adds no delay.
    if (pad == nullptr) return 0;
    // The path serves only to name the pin in the error text.
    return dax_mz_package_pin_delay(pad, pkg_info, atom->get_string_hpath());
}

int DAX_MIRADONTE_ATOM_CALCULATOR::pad_pin_delay(const KRB_ATOM_NODE* pad) const
{
    // The fixed value replaces the package lookup altogether and skips its rounding: it stays 39,
    // where the rounding to tens would make it 30.
    return dax_mz_has_fixed_pin_delay(pad) ? DAX_MZ_FIXED_PIN_DELAY_PS : get_pin_delay(pad);
}

// Stores one delay record per input buffer. A bypassed buffer gets a record too, with its pin
// delay but without a simulation, and needs no process model.
void DAX_MIRADONTE_ATOM_CALCULATOR::compute_ibuf_aiot_delays(KRB_ATOM_NODE* atom)
{
    if (!dax_mzac_aiot_enabled()) return;
    if (atom == nullptr) DAX_INTERNAL_ERROR("node", DAX_MZ_CALCULATOR_SOURCE);
    KRB_ATOM_NODE* pad = HEP_ATOM_IO::get_pad_from_buffer(atom, true);
    if (pad == nullptr) DAX_INTERNAL_ERROR("Invalid connectivity of the IO_IBUF", DAX_MZ_CALCULATOR_SOURCE);
    const int io_standard = dax_mzac_io_standard(pad);
    const int pin_delay = pad_pin_delay(pad);
    bool bypass = false;
    // Standards 0 and 1 are never bypassed. For the others one of three reasons is enough: a
    // differential transceiver pin, a standard used only by transceivers, or a buffer that is not
    // a regular one.
    if (io_standard > 1)
        bypass = HEP_CDR_UTIL::is_hssi_differential_pin(pad) ||
                 HEP_ATOM_IO::is_hssi_only_io_standard(static_cast<DEV_IO_STANDARD_ENUM>(io_standard)) ||
                 !PAK_UTILS::is_regular_io_buffer(atom);
    auto record = std::make_unique<DAX_IO_IBUF_AIOT_DELAYS>(bypass, pin_delay);
    if (!bypass) {
        ensure_process_model();
        record->compute(atom, dax_mzac_aiot_model(m_model));
    }
    // release() gives up ownership, so the record must not be touched through `record` after this
    // line.
    m_delay_cache->set_delays_by_atom(atom, record.release());
    const KRB_ATOM_OTERM* output = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(DAX_MZ_BUFFER_OUTPUT_PORT));
    // Two positive entries followed by the two negative ones of the same size. Output buffers use
    // the same layout with 25.
    const std::int32_t uncertainty[4] = {15, 15, -15, -15};
    if (output != nullptr) m_delay_cache->set_uncertainty_by_oterm(output, uncertainty);
}

// Collects what the output buffer's record needs from its pad and its enable terminal, and queues
// a message if a load assignment will have no effect.
void DAX_MIRADONTE_ATOM_CALCULATOR::fill_obuf_aiot_delays(KRB_ATOM_NODE* atom, std::int32_t& pin_delay,
                                                         bool& output_enable)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("current_device != NULL", DAX_MZ_CALCULATOR_SOURCE);
    if (device->get_basic_info() == nullptr) DAX_INTERNAL_ERROR("basic_info != NULL", DAX_MZ_CALCULATOR_SOURCE);
    KRB_ATOM_NODE* pad = HEP_ATOM_IO::get_pad_from_buffer(atom, true);
    if (pad == nullptr) DAX_INTERNAL_ERROR("Invalid connectivity of the IO_OBUF", DAX_MZ_CALCULATOR_SOURCE);
    const KRB_ATOM_ITERM* enable = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DAX_MZ_OUTPUT_ENABLE_PORT));
    // Three things must hold: the terminal exists, its flag bit 6 (0x40) is set, and it is
    // connected. A terminal that is merely present does not count as an output enable.
    output_enable = enable != nullptr && enable->test_flag_bits(1u << 6) && enable->is_connected();
    const int io_standard = dax_mzac_io_standard(pad);
    pin_delay = pad_pin_delay(pad);
    // A load of -1 means that none was assigned. Standard 1 raises no message, whatever its load.
    if (io_standard != 1 && HEP_ATOM_IO::get_io_output_load(pad) != -1) {
        MSG_POST* message = dax_msg_output_pin_load_assingments_will_be_ignored_on_pin(pad->get_string_hpath());
        // Buffers may be handled on several threads, so the list is changed under the lock. The
        // message is built before the lock is taken.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deferred_messages.push_back(message);
    }
}

void DAX_MIRADONTE_ATOM_CALCULATOR::compute_obuf_aiot_delays(KRB_ATOM_NODE* atom)
{
    if (!dax_mzac_aiot_enabled()) return;
    if (atom == nullptr) DAX_INTERNAL_ERROR("node", DAX_MZ_CALCULATOR_SOURCE);
    // Unlike on the input side, a buffer that is not a regular one gets no record and no
    // uncertainty here.
    if (!PAK_UTILS::is_regular_io_buffer(atom)) return;
    const DAX_MZ_CALCULATOR_SWITCHES switches = dax_mzac_switches();
    // The run over the whole netlist is left out when enable_bcm_aiot is on; the buffers are then
    // computed one by one below.
    if (switches.zeb_pre_compute && !switches.enable_bcm_aiot) {
        // The first buffer runs every simulation of the netlist; the others
        // wait for it.
        bool run = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            run = !m_simulations_run;
        }
        // The lock above has ended on purpose: ensure_process_model takes the same mutex and would
        // deadlock if it were still held.
        if (run) {
            ensure_process_model();
            std::lock_guard<std::mutex> lock(m_mutex);
            // Two threads may both have read false above. The later one waits for the lock during
            // the first one's run and must then skip its own. The flag is set only after the run
            // has returned.
            if (!m_simulations_run) {
                dax_mz_run_aiot_simulations(m_model, m_atom_netlist);
                m_simulations_run = true;
            }
        }
    }
    std::int32_t pin_delay = DAX_MZ_CALCULATOR_UNSET;
    bool output_enable = false;
    fill_obuf_aiot_delays(atom, pin_delay, output_enable);
    auto record = std::make_unique<DAX_IO_OBUF_AIOT_DELAYS>(pin_delay, output_enable);
    // Needed because the block above may have been skipped; if the model is already loaded, this
    // returns at once.
    ensure_process_model();
    record->compute(atom, dax_mzac_aiot_model(m_model));
    m_delay_cache->set_delays_by_atom(atom, record.release());
    const std::int32_t uncertainty[4] = {25, 25, -25, -25};
    const KRB_ATOM_OTERM* output = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(DAX_MZ_BUFFER_OUTPUT_PORT));
    if (output != nullptr) m_delay_cache->set_uncertainty_by_oterm(output, uncertainty);
    const KRB_ATOM_OTERM* second =
        atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(DAX_MZ_BUFFER_SECOND_OUTPUT_PORT));
    // The second output gets the same uncertainty, but only if it drives something.
    if (second != nullptr && second->has_fanout()) m_delay_cache->set_uncertainty_by_oterm(second, uncertainty);
}

void dax_mz_compute_bcm_aiot_delays(const DAX_PHYSICAL_TIMING_API& api, const std::map<int, KRB_ATOM_NODE*>& atoms)
{
    if (!dax_mzac_switches().enable_bcm_aiot) return;
    // Works through the corners one after another, and within a corner through the atoms in
    // ascending id, since the map is ordered. Each corner has its own calculator and cache, so no
    // result is shared between them.
    for (std::size_t c = 0; c < api.get_num_corners(); ++c) {
        DAX_BCM_ATOM_CALCULATOR* calculator = api.get_atom_calculator(c);
        // A corner can be without a calculator, for instance when the factory below returned null
        // for it; such a corner is skipped.
        if (calculator == nullptr) continue;
        for (const auto& [id, atom] : atoms) {
            // Atoms that are neither input nor output buffers are passed over.
            if (atom->is_io_ibuf()) calculator->compute_ibuf_aiot_delays(atom);
            else if (atom->is_io_obuf()) calculator->compute_obuf_aiot_delays(atom);
        }
    }
}

DAX_BCM_ATOM_CALCULATOR_FACTORY dax_get_library_bcm_atom_calculator_factory()
{
    return [](const DAX_PHYSICAL_TIMING_API& api, std::size_t corner,
              DAX_ROZ_BUILDER* builder) -> std::unique_ptr<DAX_BCM_ATOM_CALCULATOR> {
        // A builder without the corner has no delay cache for it.
        if (builder == nullptr || corner >= builder->num_corners()) return nullptr;
        KRB_CHIP_DB_ENTRY* chip = api.get_chip_db_entry();
        // The netlist may be null when the API has no chip entry. That matters only for the run
        // over the whole netlist, which raises an internal error without one.
        return std::make_unique<DAX_MIRADONTE_ATOM_CALCULATOR>(api.get_corner(corner).m_model,
                                                               builder->get_delay_cache(corner),
                                                               chip != nullptr ? chip->get_atom_netlist() : nullptr);
    };
}
