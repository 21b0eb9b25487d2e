/*
 * Builds the report folder for I/O timing: a table of board trace models, one of input transition
 * times, and one of signal-integrity figures for each corner. The corners are a static set shared
 * by all generators; add_corner fills it, and making a report empties it again. Each corner's
 * manager is loaded first, and its table then looks up a manager and cached results pin by pin.
 * Nothing is simulated directly here: a pin without results gets no row. The destructor unloads
 * the managers and keeps any error for take_unload_error.
 */
#include "vrl/zeb/zeb_advanced_io_timing_report_generator.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_scoped_helper_manager.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE = "vrl/zeb/zeb_advanced_io_timing_report_generator";

// Switches read once per process (forgotten by reset_for_test).
std::optional<bool> g_verbose_report;      // "zeb_verbose_debug_msgs"
// Kept apart from g_verbose_report: the two names differ only in case, and each switch has its own
// remembered value.
std::optional<bool> g_verbose_constructor; // "ZEB_VERBOSE_DEBUG_MSGS"
// Adds two columns at the end of the metrics tables.
std::optional<bool> g_dump_delay_adders;   // "ZEB_DUMP_OUTPUT_DELAY_ADDERS"

// An empty optional means that the setting has not been asked for yet. After the first call a
// change of the configuration has no effect until reset_for_test; a setting that is absent counts
// as off.
bool switch_once(std::optional<bool>& value, const char* name)
{
    if (!value) value = cfg_is_on(name, false);
    return *value;
}

// The error caught by the last destructor that failed. There is one slot, so a second failure
// replaces an error that nobody has taken.
std::exception_ptr g_unload_error;

using PIN_HOLDER = std::unique_ptr<PAK_PIN, std::function<void(PAK_PIN*)>>;

// The holder gives the pin back to the oracle that made it, so it must be gone before that oracle
// is deleted. It may hold null, which callers have to check.
PIN_HOLDER make_pin(PAK_ORACLE* oracle, KRB_ATOM_NODE* pad)
{
    return PIN_HOLDER(oracle->create_valid_pak_pin(pad), [oracle](PAK_PIN* p) {
        if (p != nullptr) oracle->destroy_pak_pin(p);
    });
}

// A std::string must not be built from a null pointer, so a standard without a text becomes an
// empty cell.
std::string user_string(DEV_IO_STANDARD_ENUM io_standard)
{
    const char* text = kolv_get_user_string(io_standard);
    return text != nullptr ? text : "";
}

// The cell text "%.3g %s" of a value, "%.3g" without a unit.
std::string number_text(double value, const char* unit)
{
    // Three significant digits are kept: 1.23456e-10 with the unit "s" becomes "1.23e-10 s".
    // snprintf cuts the text at the buffer's end and never writes past it.
    char text[64];
    if (unit != nullptr)
        std::snprintf(text, sizeof text, "%.3g %s", value, unit);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// The parameter columns of a trace board model, in the table's order; the
// two differential resistors show "-" for a single-ended standard.
constexpr ZEB_BOARD_MODEL_PARAMETER_ENUM BOARD_COLUMNS[] = {
    ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH,   ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH,
    ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH, ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R,
    ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R, ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R,
    ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R,     ZEB_BOARD_MODEL_PARAMETER_NEAR_C,
    ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH,        ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH,
    ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH,  ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R,
    ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R,        ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R,
    ZEB_BOARD_MODEL_PARAMETER_FAR_C,               ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V,
    ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R,
};

// The assignments naming a pin's board-description file, its signal and
// its far end.
constexpr int EBD_VARIABLES[] = {1745, 1746, 1747};

} // namespace

// Owns the process models it points to, and is shared by all generators in the process.
ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::CORNER_SET ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::s_corners;

// Frees the corners still present when the static set is destroyed at program end. After
// clear_corners the loop finds nothing.
ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::CORNER_SET::~CORNER_SET()
{
    for (ZEB_PROCESS_MODEL* model : *this) delete model;
}

// The netlist is only borrowed and must outlive the generator; the oracle is owned and serves to
// make pins for all tables.
ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR(KRB_ATOM_NETLIST* atom_netlist)
    : m_atom_netlist(atom_netlist)
{
    if (switch_once(g_verbose_constructor, "ZEB_VERBOSE_DEBUG_MSGS"))
        zeb_debug_printf("Instantiating ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR");
    m_oracle = new PAK_ORACLE();
    if (m_oracle == nullptr) ZEB_INTERNAL_ERROR("m_oracle != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
}

ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::~ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR()
{
    // An exception leaving a destructor would end the program, so a failure while unloading is
    // stored for take_unload_error. The oracle is deleted in either case.
    try {
        zeb_unload_all_managers_and_delete_db_manager();
    } catch (...) {
        g_unload_error = std::current_exception();
    }
    delete m_oracle;
    m_oracle = nullptr;
}

// Hands over the stored error and forgets it, so a second call returns null. To learn whether
// unloading worked, call this after the generator has been destroyed.
std::exception_ptr ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::take_unload_error()
{
    std::exception_ptr error = g_unload_error;
    g_unload_error = nullptr;
    return error;
}

// Brings the process-wide state back to its start: no corners, switches to be read again, no
// stored error.
void ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::reset_for_test()
{
    clear_corners();
    g_verbose_report.reset();
    g_verbose_constructor.reset();
    g_dump_delay_adders.reset();
    g_unload_error = nullptr;
}

void ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::add_corner(dat_timing_models timing_model,
                                                         DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed)
{
    std::unique_ptr<ZEB_PROCESS_MODEL> model(ZEB_FACTORY::allocate_process_model(timing_model, timing_corner, speed));
    // A null model adds no corner and is not an error.
    if (model == nullptr) return;
    // An equal corner keeps its place; the new model goes at once.
    if (s_corners.insert(model.get()).second) model.release();
}

// Until clear() has run the set holds pointers to destroyed models, so nothing may search or
// insert between the two steps.
void ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::clear_corners()
{
    for (ZEB_PROCESS_MODEL* model : s_corners) ZEB_FACTORY::destroy(model);
    s_corners.clear();
}

// Returns a folder that the caller then owns. The order of the objects in it is fixed: board
// models, transition times, then the metrics folder with a table for each corner.
KUB_FOLDER_OBJECT* ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::allocate_and_generate_report()
{
    if (switch_once(g_verbose_report, "zeb_verbose_debug_msgs"))
        zeb_debug_printf("Entering ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::allocate_and_generate_report()");
    // The defaults apply only if no corner was added. A caller that adds a single corner gets that
    // one alone, not that one besides the slow and the fast one.
    if (s_corners.empty()) {
        const DEV_SPEED_ENUM speed = ZEB_VALUE_UTILS::get_speed();
        add_corner(DAT_SLOW_MODEL, YUST_UTILITY::get_loaded_timing_model_enum(DAT_SLOW_MODEL), speed);
        add_corner(DAT_FAST_MODEL, YUST_UTILITY::get_loaded_timing_model_enum(DAT_FAST_MODEL), speed);
    }
    // The corners are forgotten whatever happens below.
    struct CLEAR_CORNERS {
        // Runs on an exception as well as on a normal return. The next report starts without
        // corners and must be given them again, or it takes the defaults.
        ~CLEAR_CORNERS() { clear_corners(); }
    } clear_at_end;

    // Held by a unique_ptr so that an error in any table below does not leak the folder.
    std::unique_ptr<KUB_FOLDER_OBJECT> si_report(new KUB_FOLDER_OBJECT("Advanced I/O Timing"));
    if (si_report == nullptr) ZEB_INTERNAL_ERROR("si_report != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    KUB_TABLE_OBJECT* board_trace_models = allocate_board_trace_models_table();
    if (board_trace_models == nullptr) ZEB_INTERNAL_ERROR("board_trace_models != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    si_report->add_object_to_list(board_trace_models);
    KUB_TABLE_OBJECT* input_transition_times = allocate_input_transition_times_table();
    if (input_transition_times == nullptr) ZEB_INTERNAL_ERROR("input_transition_times != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    si_report->add_object_to_list(input_transition_times);
    auto* metrics = new KUB_FOLDER_OBJECT("Signal Integrity Metrics");
    si_report->add_object_to_list(metrics);

    for (const ZEB_PROCESS_MODEL* process_model : s_corners) {
        // The null atom loads the corner as a whole. This must happen before the per-pin lookups
        // of the table, which only find managers that are loaded.
        ZEB_MANAGER* mgr = load_corner_manager(process_model, nullptr);
        // A corner without a manager is left out, and the others are still reported.
        if (mgr == nullptr) continue;
        const std::string title = process_model->get_report_panel_string();
        // A null table is simply not added; the manager's messages are posted all the same.
        if (KUB_TABLE_OBJECT* table = allocate_si_metrics_table(process_model, title.c_str()))
            metrics->add_object_to_list(table);
        mgr->post_messages();
    }
    return si_report.release();
}

// Works in two ways. With a null atom it reads or creates the corner's manager and loads it; with
// an atom it only looks up the manager for that atom. The first kind of call has to come before
// the second.
ZEB_MANAGER* ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::load_corner_manager(const ZEB_PROCESS_MODEL* process_model,
                                                                          const KRB_ATOM_NODE* atom)
{
    ZEB_DB_MANAGER* db_mgr = zeb_get_db_manager(nullptr, false);
    if (db_mgr == nullptr) ZEB_INTERNAL_ERROR("db_mgr != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    // Every load holds the manager once more until all are unloaded, and a
    // manager can be held at most 255 times: the per-pin lookups find the
    // corner that the table has loaded already instead of loading it again.
    if (atom != nullptr) return db_mgr->get_manager(process_model, atom);
    // Makes sure that there is a manager for the corner to load in the next step.
    db_mgr->read_or_create_manager(process_model);
    // A report comes here twice for a corner, once from its loop and once from the metrics table,
    // so the holds do not grow with the pins. Loading per pin would pass the limit of 255 on a
    // design with 300 outputs.
    return db_mgr->load_manager(process_model, atom);
}

// Gives one row to each output that can be simulated. Other pins get no row, but their pad and pin
// configuration are still checked.
KUB_TABLE_OBJECT* ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::allocate_board_trace_models_table()
{
    std::unique_ptr<KUB_TABLE_OBJECT> table(new KUB_TABLE_OBJECT("Board Trace Model Assignments"));
    const ZEB_SCOPED_HELPER_MANAGER helper(ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    // 22 columns: two for the pin and its standard, 17 in the order of BOARD_COLUMNS and three in
    // that of EBD_VARIABLES. A change to either array needs the same change here.
    table->add_row_to_top(kub_create_row(std::vector<std::string>{
        "Pin", "I/O Standard", "Near Tline Length", "Near Tline L per Length", "Near Tline C per Length",
        "Near Series R", "Near Differential R", "Near Pull-up R", "Near Pull-down R", "Near C", "Far Tline Length",
        "Far Tline L per Length", "Far Tline C per Length", "Far Series R", "Far Pull-up R", "Far Pull-down R",
        "Far C", "Termination Voltage", "Far Differential R", "EBD File Name", "EBD Signal Name", "EBD Far-end"}));
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);

    for (KRB_ATOM_ITERATOR it = m_atom_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL);
         it != m_atom_netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!helper->can_simulate_output_atom(atom)) {
            if (!atom->is_pin()) continue;
            KRB_ATOM_NODE* pad_atom = ZEB_VALUE_UTILS::get_io_pad(atom, true);
            if (pad_atom == nullptr) ZEB_INTERNAL_ERROR("pad_atom != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
            // The pin is made only to prove that it can be made; the temporary holder destroys it
            // at the end of the condition.
            if (make_pin(m_oracle, pad_atom) == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
            continue;
        }
        std::vector<std::string> row{ZEB_VALUE_UTILS::get_pin_name(atom)};
        KRB_ATOM_NODE* pad_atom = ZEB_VALUE_UTILS::get_io_pad(atom, true);
        if (pad_atom == nullptr) ZEB_INTERNAL_ERROR("pad_atom != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
        // Declared before the board model, which is allocated from this pin, so that the pin is
        // destroyed after it.
        const PIN_HOLDER pin = make_pin(m_oracle, pad_atom);
        if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
        const DEV_IO_STANDARD_ENUM io_standard = pin->get_io_standard();
        row.push_back(user_string(io_standard));

        std::unique_ptr<ZEB_BOARD_MODEL, void (*)(const ZEB_BOARD_MODEL*)> board(
            ZEB_FACTORY::allocate_board_model(pin.get(), &setup),
            [](const ZEB_BOARD_MODEL* b) { ZEB_FACTORY::destroy(b); });
        // The two kinds of board model fill opposite parts of the row: a flexible one has only the
        // three description-file cells, a trace model only the 17 parameters. The rest is padded
        // with "n/a", so every row has 2 + 17 + 3 = 22 cells.
        if (board->can_cast_to_flexible()) {
            row.insert(row.end(), std::size(BOARD_COLUMNS), "n/a");
            for (int variable : EBD_VARIABLES)
                row.push_back(pin->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(variable), false));
        } else {
            // If the board model is not valid for this pin, default values are asked for in place
            // of the pin's own.
            const bool use_default = !board->is_valid(pin.get());
            const bool differential = ZEB_VALUE_UTILS::is_differential(io_standard);
            for (ZEB_BOARD_MODEL_PARAMETER_ENUM parameter : BOARD_COLUMNS) {
                const bool resistor_of_pair = parameter == ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R ||
                                              parameter == ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R;
                row.push_back(resistor_of_pair && !differential
                                  ? std::string("-")
                                  : pin->get_board_model_parameter_string(parameter, use_default));
            }
            row.insert(row.end(), std::size(EBD_VARIABLES), "n/a");
        }
        table->add_row(kub_create_row(row));
    }
    // Up to here an exception frees the table; from now on the caller is responsible for it.
    return table.release();
}

// Lists the input pins with their rise and fall times. No manager or corner is involved, so the
// table is the same for all corners.
KUB_TABLE_OBJECT* ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::allocate_input_transition_times_table()
{
    std::unique_ptr<KUB_TABLE_OBJECT> table(new KUB_TABLE_OBJECT("Input Transition Times"));
    table->add_row_to_top(
        kub_create_row(std::vector<std::string>{"Pin", "I/O Standard", "10-90 Rise Time", "90-10 Fall Time"}));
    for (KRB_ATOM_ITERATOR it = m_atom_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL);
         it != m_atom_netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!atom->is_pin() || !atom->is_input()) continue;
        std::vector<std::string> row{ZEB_VALUE_UTILS::get_pin_name(atom)};
        KRB_ATOM_NODE* pad_atom = ZEB_VALUE_UTILS::get_io_pad(atom, true);
        if (pad_atom == nullptr) ZEB_INTERNAL_ERROR("pad_atom != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
        const DEV_IO_STANDARD_ENUM io_standard = ZEB_VALUE_UTILS::get_io_standard(pad_atom);
        row.push_back(user_string(io_standard));
        const int voltage = ZEB_VALUE_UTILS::get_io_voltage(io_standard);
        // A negative voltage leaves the pin out of the table, and the row begun above is dropped.
        if (voltage < 0) continue;
        // Unassigned edges take 0.8 times the I/O voltage's number.
        for (bool rising : {true, false}) {
            int time = HEP_ATOM_IO::get_io_input_transition_time(atom, rising);
            // Each edge is judged alone, so a pin may show an assigned rise time beside a derived
            // fall time. A voltage number of 2500 gives "2000 ps"; the cast cuts off a fraction,
            // so 1201 gives 960.
            if (time == HEP_ATOM_IO::NO_TRANSITION_TIME) time = static_cast<int>(voltage * 0.8);
            row.push_back(std::to_string(time) + " ps");
        }
        table->add_row(kub_create_row(row));
    }
    return table.release();
}

// Needs a process model and a title, and returns null if there is no manager or no current device.
// Each row comes from results the manager already has; an output without them is skipped.
KUB_TABLE_OBJECT* ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::allocate_si_metrics_table(
    const ZEB_PROCESS_MODEL* process_model, const char* title)
{
    if (process_model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    if (title == nullptr) ZEB_INTERNAL_ERROR("title != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    ZEB_MANAGER* mgr = load_corner_manager(process_model, nullptr);
    if (mgr == nullptr || YUST_UTILITY::get_current_device() == nullptr) return nullptr;
    if (!mgr->can_cast_to_body()) ZEB_INTERNAL_ERROR("mgr->can_cast_to_body()", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
    // The corner's own body decides which atoms are outputs to report; the values themselves come
    // from the manager found for each atom.
    ZEB_MANAGER_BODY* def_mgr_body = mgr->cast_to_body();
    if (def_mgr_body == nullptr) ZEB_INTERNAL_ERROR("def_mgr_body != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);

    std::unique_ptr<KUB_TABLE_OBJECT> table(new KUB_TABLE_OBJECT(title));
    // Read once before the header, so that the header and all rows agree on whether there are 24
    // or 26 columns.
    const bool delay_adders = switch_once(g_dump_delay_adders, "ZEB_DUMP_OUTPUT_DELAY_ADDERS");
    std::vector<std::string> header{"Pin",
                                    "I/O Standard",
                                    "Board Delay on Rise",
                                    "Board Delay on Fall",
                                    "Steady State Voh at FPGA Pin",
                                    "Steady State Vol at FPGA Pin",
                                    "Voh Max at FPGA Pin",
                                    "Vol Min at FPGA Pin",
                                    "Ringback Voltage on Rise at FPGA Pin",
                                    "Ringback Voltage on Fall at FPGA Pin",
                                    "10-90 Rise Time at FPGA Pin",
                                    "90-10 Fall Time at FPGA Pin",
                                    "Monotonic Rise at FPGA Pin",
                                    "Monotonic Fall at FPGA Pin",
                                    "Steady State Voh at Far-end",
                                    "Steady State Vol at Far-end",
                                    "Voh Max at Far-end",
                                    "Vol Min at Far-end",
                                    "Ringback Voltage on Rise at Far-end",
                                    "Ringback Voltage on Fall at Far-end",
                                    "10-90 Rise Time at Far-end",
                                    "90-10 Fall Time at Far-end",
                                    "Monotonic Rise at Far-end",
                                    "Monotonic Fall at Far-end"};
    if (delay_adders) {
        header.push_back("Delay Adder on Rise");
        header.push_back("Delay Adder on Fall");
    }
    table->add_row_to_top(kub_create_row(header));

    for (KRB_ATOM_ITERATOR it = m_atom_netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL);
         it != m_atom_netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!def_mgr_body->can_simulate_output_atom(atom)) continue;
        ZEB_MANAGER* atom_mgr = load_corner_manager(process_model, atom);
        if (atom_mgr != nullptr && !atom_mgr->can_cast_to_body())
            ZEB_INTERNAL_ERROR("mgr->can_cast_to_body()", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
        ZEB_MANAGER_BODY* mgr_body = atom_mgr != nullptr ? atom_mgr->cast_to_body() : nullptr;
        if (mgr_body == nullptr) ZEB_INTERNAL_ERROR("mgr_body != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);

        const std::string pin_name = ZEB_VALUE_UTILS::get_pin_name(atom);
        KRB_ATOM_NODE* pad_atom = ZEB_VALUE_UTILS::get_io_pad(atom, true);
        if (pad_atom == nullptr) ZEB_INTERNAL_ERROR("pad_atom != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
        const PIN_HOLDER pin = make_pin(m_oracle, pad_atom);
        if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR_SOURCE);
        // Results go back to the body that gave them out. The holder is declared after the pin and
        // is therefore emptied before the pin is destroyed.
        std::unique_ptr<ZEB_SIMULATION_RESULTS, std::function<void(ZEB_SIMULATION_RESULTS*)>> results(
            mgr_body->get_cached_results(&setup, pin.get()),
            [mgr_body](ZEB_SIMULATION_RESULTS* r) { mgr_body->destroy_results(r); });
        // No results means no row at all. Results of a failed simulation do get a row, with "-" in
        // the value cells.
        if (results == nullptr) continue;

        const DEV_IO_STANDARD_ENUM io_standard = pin->get_io_standard();
        const bool differential = ZEB_VALUE_UTILS::is_differential(io_standard);
        const ZEB_SIMULATION_RESULTS* r = results.get();
        std::vector<std::string> row{pin_name, user_string(io_standard)};
        // Scratch text shared by the helpers below. Each helper appends to the row, so the order
        // of the calls further down is the order of the columns and must match the header.
        std::string cell;
        const auto value = [&](ZEB_DOUBLE_DATA_ENUM key, const char* unit) {
            format_double_data(cell, r, key, unit);
            row.push_back(cell);
        };
        const auto difference = [&](ZEB_DOUBLE_DATA_ENUM a, ZEB_DOUBLE_DATA_ENUM b, const char* unit,
                                    int decimals = -1) {
            format_double_data_difference(cell, r, a, b, unit, decimals);
            row.push_back(cell);
        };
        const auto monotonic = [&](ZEB_INTEGER_DATA_ENUM key) {
            // The success test comes first, so values of a failed simulation are never shown. A
            // stored 0 gives "Yes", any other number "No".
            if (!r->get_simulation_success() || !r->has_integer_data(key))
                row.push_back("-");
            else
                row.push_back(r->get_integer_data(key) == 0 ? "Yes" : "No");
        };
        // The steady states, extremes and ringbacks at one end; a
        // differential standard shows the swing and no extremes.
        const auto end_levels = [&](ZEB_DOUBLE_DATA_ENUM vol, ZEB_DOUBLE_DATA_ENUM voh, ZEB_DOUBLE_DATA_ENUM max,
                                    ZEB_DOUBLE_DATA_ENUM min, ZEB_DOUBLE_DATA_ENUM rise_ringback,
                                    ZEB_DOUBLE_DATA_ENUM fall_ringback) {
            // Both branches add six cells, which keeps the later columns in place. With Voh 1.4
            // and Vol 1.0 a differential pin shows "0.4 V", "-0.4 V" and four dashes.
            if (differential) {
                difference(voh, vol, "V");
                difference(vol, voh, "V");
                row.insert(row.end(), 4, "-");
                return;
            }
            value(voh, "V");
            value(vol, "V");
            value(max, "V");
            value(min, "V");
            // Shows how far the voltage swings back from its steady state, not the ringback
            // voltage itself: Voh 2.5 and a rising ringback of 2.38 give "0.12 V". The fall has
            // the operands reversed, so that swinging back is positive there too.
            difference(voh, rise_ringback, "V", 3);
            difference(fall_ringback, vol, "V", 3);
        };

        // The board's share of the delay is the arrival at the far end less that at the FPGA pin:
        // 1.5e-9 and 1.2e-9 give "3e-10 s". No decimals are passed, because rounding seconds to
        // three places would turn such a value into 0.
        difference(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FAR_END, ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN,
                   "s");
        difference(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FAR_END, ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN,
                   "s");
        // Vol is passed before Voh, the reverse of the column order. Exchanging them would swap
        // the two steady-state cells and turn the sign of the rising ringback.
        end_levels(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN, ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN,
                   ZEB_DOUBLE_DATA_RISING_MAX_OUTPUT_VOLTAGE_AT_FPGA_PIN,
                   ZEB_DOUBLE_DATA_FALLING_MIN_OUTPUT_VOLTAGE_AT_FPGA_PIN,
                   ZEB_DOUBLE_DATA_RISING_RINGBACK_VOLTAGE_AT_FPGA_PIN,
                   ZEB_DOUBLE_DATA_FALLING_RINGBACK_VOLTAGE_AT_FPGA_PIN);
        value(ZEB_DOUBLE_DATA_RISE_TIME_AT_FPGA_PIN, "s");
        value(ZEB_DOUBLE_DATA_FALL_TIME_AT_FPGA_PIN, "s");
        monotonic(ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FPGA_PIN);
        monotonic(ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN);
        // The same ten cells again, now for the far end of the board trace.
        end_levels(ZEB_DOUBLE_DATA_VOL_AT_FAR_END, ZEB_DOUBLE_DATA_VOH_AT_FAR_END,
                   ZEB_DOUBLE_DATA_RISING_MAX_OUTPUT_VOLTAGE_AT_FAR_END,
                   ZEB_DOUBLE_DATA_FALLING_MIN_OUTPUT_VOLTAGE_AT_FAR_END,
                   ZEB_DOUBLE_DATA_RISING_RINGBACK_VOLTAGE_AT_FAR_END,
                   ZEB_DOUBLE_DATA_FALLING_RINGBACK_VOLTAGE_AT_FAR_END);
        value(ZEB_DOUBLE_DATA_RISE_TIME_AT_FAR_END, "s");
        value(ZEB_DOUBLE_DATA_FALL_TIME_AT_FAR_END, "s");
        monotonic(ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FAR_END);
        monotonic(ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FAR_END);
        // These cells come last, like their headings, so the 24 columns before them do not move
        // when the switch is on.
        if (delay_adders) {
            value(ZEB_DOUBLE_DATA_ADJUSTED_DELTA_RISE_DELAY_TO_FPGA_PIN, "s");
            value(ZEB_DOUBLE_DATA_ADJUSTED_DELTA_FALL_DELAY_TO_FPGA_PIN, "s");
        }
        table->add_row(kub_create_row(row));
    }
    return table.release();
}

// Writes one value as cell text. A failed simulation or an absent key gives "-"; the key is tested
// before its value is fetched.
void ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::format_double_data(std::string& out,
                                                                 const ZEB_SIMULATION_RESULTS* results,
                                                                 ZEB_DOUBLE_DATA_ENUM key, const char* unit)
{
    if (!results->get_simulation_success() || !results->has_double_data(key)) {
        out = "-";
        return;
    }
    out = number_text(results->get_double_data(key), unit);
}

// Writes a minus b. One missing operand is enough for "-", since a difference against nothing
// would look like a real value. Negative decimals mean no rounding before the text is made.
void ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::format_double_data_difference(std::string& out,
                                                                            const ZEB_SIMULATION_RESULTS* results,
                                                                            ZEB_DOUBLE_DATA_ENUM a,
                                                                            ZEB_DOUBLE_DATA_ENUM b, const char* unit,
                                                                            int decimals)
{
    if (!results->get_simulation_success() || !results->has_double_data(a) || !results->has_double_data(b)) {
        out = "-";
        return;
    }
    double d = results->get_double_data(a) - results->get_double_data(b);
    // Differences this small become a plain 0, so that rounding noise between nearly equal values,
    // such as 2.2e-16, does not appear in the table.
    if (std::fabs(d) < 1e-12) {
        d = 0;
    } else if (d != 0 && decimals >= 0) {
        // The factor moves the wanted decimals in front of the point: 1000 for three decimals, 1
        // for none.
        const double f = decimals == 2 ? 100.0 : std::pow(10.0, decimals);
        // To the nearest integer, ties to even, within 32 bits.
        const double scaled = std::nearbyint(f * d);
        // Converting NaN or a number outside the range of int is undefined, so NaN becomes 0 and
        // the rest is limited first. With three decimals the result stays between -2147483.648 and
        // 2147483.647.
        const double bounded = std::isnan(scaled) ? 0.0 : std::fmin(std::fmax(scaled, INT_MIN), INT_MAX);
        // With three decimals 0.1234567 becomes 123 and then 0.123, and the tie 0.0625 becomes 62
        // and then 0.062. Going through int also removes a negative zero: -0.0004 shows as "0 V"
        // and not as "-0 V".
        d = static_cast<int>(bounded) / f;
    }
    // The text keeps three significant digits whatever the decimals were: 12.3456 is rounded to
    // 12.346 above and still shows as "12.3 V".
    out = number_text(d, unit);
}
