/*
 * Loads the circuit libraries, buffer models and DAG once per builder, then answers lookups in
 * them. The getters for circuits and models load nothing themselves, so load_simulation_models or
 * get_buffer_dag has to run first. Several queries have no common answer here and raise an
 * internal error or return the invalid micro-tnode. Board-description libraries are cached per
 * builder, while their parser and the record of reported files are shared by the whole process
 * under one mutex. Separate mutexes in the builder guard the loading and the list of pins that use
 * stored bit settings.
 */
#include "vrl/h/zeb_buffer_netlist_builder_export.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_ibis_parser.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl_werbo/werbo_library.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

namespace {

const char* const ZEB_BUFFER_NETLIST_BUILDER_SOURCE = "vrl/zeb/zeb_buffer_netlist_builder";

// Guards every builder's board-description cache and the record of files
// already reported.
std::mutex& board_library_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// One parser serves the builders of the whole process. Hold board_library_mutex while reading or
// replacing it.
ZEB_BOARD_DESCRIPTION_PARSER& board_parser()
{
    static ZEB_BOARD_DESCRIPTION_PARSER parser(&zeb_read_board_description);
    return parser;
}

// Shared by the process, so a file reported through one builder is not reported again through
// another. Needs board_library_mutex as well.
std::set<std::string>& reported_files()
{
    static std::set<std::string> files;
    return files;
}

constexpr auto FAMILY_HAS_VCCPD = static_cast<DEV_FAMILY_TRAIT_ENUM>(165);

// Board models come from ZEB_FACTORY and go back through its destroy, not through a plain delete.
struct BOARD_MODEL_DELETER {
    void operator()(const ZEB_BOARD_MODEL* board) const { ZEB_FACTORY::destroy(board); }
};

std::unique_ptr<ZEB_BOARD_MODEL, BOARD_MODEL_DELETER> board_model_of(const PAK_PIN* pin,
                                                                     const ZEB_SIMULATION_SETUP* setup)
{
    std::unique_ptr<ZEB_BOARD_MODEL, BOARD_MODEL_DELETER> board(ZEB_FACTORY::allocate_board_model(pin, setup));
    if (board == nullptr) ZEB_INTERNAL_ERROR("board_model != NULL", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return board;
}

} // namespace

// The builder owns the process model the factory returns and deletes it at the end. Both ini
// settings are read once, here.
ZEB_BUFFER_NETLIST_BUILDER::ZEB_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model)
    : m_process_model(ZEB_FACTORY::allocate_process_model(process_model)),
      m_verbose_debug_msgs(cfg_is_on("zeb_verbose_debug_msgs", false)),
      m_use_custom_board_trace_model(cfg_is_on("zeb_use_custom_board_trace_model", false))
{
    if (m_process_model == nullptr) ZEB_INTERNAL_ERROR("m_process_model != NULL", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
}

ZEB_BUFFER_NETLIST_BUILDER::~ZEB_BUFFER_NETLIST_BUILDER()
{
    werbo_wavsim_delete_library(m_circuit_models);
    werbo_wavsim_delete_library(m_netlist_key_circuit_models);
    werbo_wavsim_delete_library(m_buffer_models);
    // Deleted only under the setting read at construction, so that flag must keep its value for
    // the builder's whole life.
    if (m_use_custom_board_trace_model) werbo_wavsim_delete_library(m_custom_board_models);
    delete m_process_model;
    // The board-description libraries belong to the builder that read them.
    for (auto& entry : m_board_model_libraries) werbo_wavsim_delete_library(entry.second);
    m_board_model_libraries.clear();
}

// The lock is held for the whole load: a second thread waits, then finds the flag set. The mutex
// is not recursive, so load_models_once must not call this method or get_buffer_dag on the same
// builder.
void ZEB_BUFFER_NETLIST_BUILDER::load_simulation_models()
{
    const std::lock_guard<std::mutex> lock(m_load_mutex);
    if (m_models_loaded) return;
    load_models_once();
    // Set only after the load returns; if it throws, the flag stays false and the next call tries
    // again.
    m_models_loaded = true;
}

// Loads on first use. The DAG stays the builder's, so the pointer must not outlive the builder.
const ZEB_BUFFER_DAG* ZEB_BUFFER_NETLIST_BUILDER::get_buffer_dag()
{
    load_simulation_models();
    return m_micro_tnodes_dag.get();
}

// Unlike get_buffer_dag this does not load: the result is null before loading, and also for a DAG
// with no micro-tnode DAG behind it, such as a ZEB_BUFFER_DAG_TABLE.
ZEB_MICRO_TNODES_DAG* ZEB_BUFFER_NETLIST_BUILDER::get_micro_tnodes_dag()
{
    return m_micro_tnodes_dag == nullptr ? nullptr : m_micro_tnodes_dag->micro_tnodes_dag();
}

// Has to come before the first load. Once models are loaded the call changes nothing in the
// builder: the libraries stay with the caller, and the DAG passed in is destroyed.
void ZEB_BUFFER_NETLIST_BUILDER::set_buffer_dag_for_test(std::unique_ptr<ZEB_BUFFER_DAG> dag,
                                                         WERBO_WAVSIM_LIBRARY* circuits,
                                                         WERBO_WAVSIM_LIBRARY* key_circuits,
                                                         WERBO_WAVSIM_LIBRARY* models)
{
    const std::lock_guard<std::mutex> lock(m_load_mutex);
    if (m_models_loaded) return;
    zeb_buffer::adopt_buffer_models({m_circuit_models, m_netlist_key_circuit_models, m_buffer_models, m_micro_tnodes_dag},
                                    std::move(dag), circuits, key_circuits, models);
    // Marks the given models as loaded, so a later load_simulation_models does not read the device
    // database over them.
    m_models_loaded = true;
}

ZEB_MICRO_TNODES_ENUM ZEB_BUFFER_NETLIST_BUILDER::get_io_cell_name(const PAK_PIN*) { return ZEB_MICRO_TNODES_INVALID; }

ZEB_MICRO_TNODES_ENUM ZEB_BUFFER_NETLIST_BUILDER::get_io_decoder_type(const PAK_PIN*)
{
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_SIMULATION_RESULTS* ZEB_BUFFER_NETLIST_BUILDER::get_output_enable_results(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Cannot get output enable results", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return nullptr;
}

ZEB_SIMULATION_RESULTS* ZEB_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN*, ZEB_PORT_ENUM)
{
    ZEB_INTERNAL_ERROR("Cannot get input timing results", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return nullptr;
}

ZEB_SIMULATION_RESULTS* ZEB_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Cannot get input timing results", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return nullptr;
}

float ZEB_BUFFER_NETLIST_BUILDER::get_input_cap(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Unsupported", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return 0.0f;
}

// The setup decides the library: a netlist-key setup reads m_netlist_key_circuit_models, others
// m_circuit_models. A library not yet loaded and a name it lacks are separate internal errors.
WERBO_WAVSIM_SUB_CIRCUIT* ZEB_BUFFER_NETLIST_BUILDER::get_buffer_circuit(const ZEB_SIMULATION_SETUP* setup,
                                                                          const std::string& name)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    const WERBO_WAVSIM_LIBRARY* circuit = setup->is_for_netlist_key() ? m_netlist_key_circuit_models : m_circuit_models;
    if (circuit == nullptr) ZEB_INTERNAL_ERROR("circuit != nullptr", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    WERBO_WAVSIM_SUB_CIRCUIT* buffer_circuit = werbo_wavsim_get_sub_circuit(circuit, name);
    if (buffer_circuit == nullptr) ZEB_INTERNAL_ERROR("buffer_circuit != nullptr", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return buffer_circuit;
}

WERBO_WAVSIM_LIBRARY_ENTRY* ZEB_BUFFER_NETLIST_BUILDER::get_buffer_models(const std::string& name)
{
    WERBO_WAVSIM_LIBRARY_ENTRY* buffer_models = werbo_wavsim_get_library_entry(m_buffer_models, name);
    if (buffer_models == nullptr) ZEB_INTERNAL_ERROR("buffer_models != nullptr", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return buffer_models;
}

// The library returned belongs to this builder and must not be deleted by the caller. The
// process-wide lock is held while parsing, so builders parse one at a time, and a parser must not
// call back into this method or set_board_description_parser. Two builders asking for the same
// file each parse it once and keep their own library.
WERBO_WAVSIM_LIBRARY* ZEB_BUFFER_NETLIST_BUILDER::get_board_model_library(const std::string& file)
{
    std::lock_guard<std::mutex> lock(board_library_mutex());
    auto found = m_board_model_libraries.find(file);
    if (found != m_board_model_libraries.end()) return found->second;

    WERBO_WAVSIM_LIBRARY* library = werbo_create_wavsim_library();
    int line = 0;
    std::string what = "no reader for board-description files";
    const ZEB_BOARD_DESCRIPTION_PARSER& parser = board_parser();
    if (parser && parser(file, *library, line, what)) {
        m_board_model_libraries.insert(file, library);
        return library;
    }
    // A failed parse may have filled part of the library, so it is dropped whole.
    werbo_wavsim_delete_library(library);
    // Not cached: the file may be mended and read by a later builder, but
    // each file is reported once.
    if (reported_files().insert(file).second) {
        std::unique_ptr<MSG_E> msg(zeb_msg_cannot_read_ebd_file(file, line, what));
        msg->post();
    }
    return nullptr;
}

void ZEB_BUFFER_NETLIST_BUILDER::generate_measurements(const ZEB_SIMULATION_SETUP*, const PAK_PIN*,
                                                       WERBO_WAVSIM_NETLIST*, WERBO_MEASUREMENT_SET*)
{
}

ZEB_MICRO_TNODES_ENUM ZEB_BUFFER_NETLIST_BUILDER::get_io_cell_type(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Cannot get I/O cell type", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM ZEB_BUFFER_NETLIST_BUILDER::get_io_block_type(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Cannot get I/O block type", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return ZEB_MICRO_TNODES_INVALID;
}

void ZEB_BUFFER_NETLIST_BUILDER::overwrite_bit_settings(bool)
{
    ZEB_INTERNAL_ERROR("Cannot overwite bit settings", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
}

// Registers the pin for the life of this object; the builder must outlive it. A pin may be listed
// more than once, so scopes can nest: two scopes on one pin make two entries, and the pin stays
// registered until both have ended.
ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS::SCOPED_STORED_BITS(ZEB_BUFFER_NETLIST_BUILDER* builder,
                                                                   const PAK_PIN* pin)
    : m_builder(builder), m_pin(pin)
{
    std::lock_guard<std::mutex> lock(m_builder->m_stored_bits_mutex);
    m_builder->m_stored_bits_pins.push_back(pin);
    // Stored under the lock so that the count matches the list, which lets
    // uses_stored_bit_settings skip the lock when it is 0.
    m_builder->m_stored_bits_count.store(static_cast<int>(m_builder->m_stored_bits_pins.size()));
}

ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS::~SCOPED_STORED_BITS()
{
    std::lock_guard<std::mutex> lock(m_builder->m_stored_bits_mutex);
    std::vector<const PAK_PIN*>& pins = m_builder->m_stored_bits_pins;
    // Removes a single entry, not every one for the pin, so an outer scope on the same pin keeps
    // its own.
    auto found = std::find(pins.begin(), pins.end(), m_pin);
    if (found != pins.end()) pins.erase(found);
    m_builder->m_stored_bits_count.store(static_cast<int>(pins.size()));
}

bool ZEB_BUFFER_NETLIST_BUILDER::uses_stored_bit_settings(const PAK_PIN* pin) const
{
    // The common case of no open scope costs one atomic read and no lock. A thread inside its own
    // scope cannot be turned away here, since its entry keeps the count at 1 or more.
    if (m_stored_bits_count.load() == 0) return false;
    std::lock_guard<std::mutex> lock(m_stored_bits_mutex);
    return std::find(m_stored_bits_pins.begin(), m_stored_bits_pins.end(), pin) != m_stored_bits_pins.end();
}

double ZEB_BUFFER_NETLIST_BUILDER::get_ibis_voltage_drop(const ZEB_SIMULATION_SETUP*, const PAK_PIN*,
                                                         DEV_POWER_SUPPLY_ENUM)
{
    ZEB_INTERNAL_ERROR("Cannot get voltage drop.", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return 0.0;
}

// Only a pin that passes both tests takes the true-differential path; a differential pin that is
// not truly differential is handled as single-ended. The pin must not be null.
double ZEB_BUFFER_NETLIST_BUILDER::get_delay_through_predriver(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    if (pin->is_differential() && pin->is_true_differential())
        return get_true_differential_predriver_delay(setup, pin);
    return get_single_ended_predriver_delay(setup, pin);
}

// The answer follows the factory's effective family, not a particular pin or this builder's
// process model.
bool ZEB_BUFFER_NETLIST_BUILDER::has_vccpd()
{
    return DEV_FAMILY_MANAGER().test_trait_of(ZEB_FACTORY::get_effective_family(), FAMILY_HAS_VCCPD);
}

const DEV_IO_STANDARD_DESC* ZEB_BUFFER_NETLIST_BUILDER::get_io_standard_desc(DEV_IO_STANDARD_ENUM standard)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) ZEB_INTERNAL_ERROR("device != NULL", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    if (pad_info == nullptr) ZEB_INTERNAL_ERROR("pad_info != NULL", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    for (const DEV_IO_STANDARD_DESC* desc : pad_info->get_io_standard_descs()) {
        // A descriptor counts only when its boolean 0 is present and true; validity is tested
        // before the value is read. The first match in the pad info's order wins.
        if (desc->get_io_standard_enum() == standard && desc->is_valid_bool_enum(0) && desc->get_bool_data(0))
            return desc;
    }
    const char* name = dev_enum_table(DEV_ENUM_IO_STANDARD).get_user_string(standard);
    // The name may be null, and printing a null string with %s is undefined, hence the "?".
    zeb_debug_printf("IO Standard: %s\n", name != nullptr ? name : "?");
    ZEB_INTERNAL_ERROR("Could not find info for I/O standard.", ZEB_BUFFER_NETLIST_BUILDER_SOURCE);
    return nullptr;
}

// The board model is made for this one call and destroyed as soon as the time has been computed.
double ZEB_BUFFER_NETLIST_BUILDER::get_expected_simulation_end_time(const PAK_PIN* pin,
                                                                   const ZEB_SIMULATION_SETUP* setup, double a,
                                                                   double b)
{
    return board_model_of(pin, setup)->get_expected_simulation_end_time(a, b, 1.0);
}

std::string ZEB_BUFFER_NETLIST_BUILDER::stringify_board_trace_model(const PAK_PIN* pin,
                                                                   const ZEB_SIMULATION_SETUP* setup)
{
    // The returned string is complete before the temporary board model is destroyed.
    return board_model_of(pin, setup)->stringify();
}

ZEB_BUFFER_NETLIST_BUILDER* ZEB_BUFFER_NETLIST_BUILDER::zeb_allocate_buffer_netlist_builder_interface(
    const ZEB_PROCESS_MODEL* model)
{
    return ZEB_FACTORY::allocate_buffer_netlist_builder_interface(model, static_cast<DEV_DEVICE_ENUM>(0));
}

// An empty parser restores zeb_read_board_description, so the stored one is not left empty. The
// change waits for a parse in progress and does not touch libraries already cached: a builder that
// has read a file keeps that result.
void ZEB_BUFFER_NETLIST_BUILDER::set_board_description_parser(ZEB_BOARD_DESCRIPTION_PARSER parser)
{
    std::lock_guard<std::mutex> lock(board_library_mutex());
    board_parser() = parser ? std::move(parser) : ZEB_BOARD_DESCRIPTION_PARSER(&zeb_read_board_description);
}

// Forgets which files were reported, so the next failed read of one posts its message again.
// Cached libraries stay.
void ZEB_BUFFER_NETLIST_BUILDER::reset_reported_board_files_for_test()
{
    std::lock_guard<std::mutex> lock(board_library_mutex());
    reported_files().clear();
}
