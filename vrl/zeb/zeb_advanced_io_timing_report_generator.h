#pragma once
// Builds the "Advanced I/O Timing" report folder: the board trace model of
// every simulated output pin, the input transition times of every input
// pin, and per timing corner a table of the signal-integrity metrics that
// the corner's simulation cache holds (nothing is simulated; a pin without
// cached results has no row).
//
// A generator lives for one report. Destroying it unloads every simulation
// manager and deletes the simulation database manager. The corners to
// report are process-wide and emptied by every report; nothing here is
// entered from two threads at once.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl_roz/roz_timing_model.h"

#include <exception>
#include <set>
#include <string>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KUB_FOLDER_OBJECT;
class KUB_TABLE_OBJECT;
class PAK_ORACLE;
class ZEB_MANAGER;
class ZEB_SIMULATION_RESULTS;

class ZEB_EXPORT ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR {
public:
    explicit ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR(KRB_ATOM_NETLIST* atom_netlist);
    // Unloads every manager and deletes the database manager. A failure
    // there is kept for take_unload_error, never thrown from here.
    virtual ~ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR();
    ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR(const ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR&) = delete;
    ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR& operator=(const ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR&) = delete;

    // The new folder, owned by the caller. Empties the corners.
    virtual KUB_FOLDER_OBJECT* allocate_and_generate_report();

    static void add_corner(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed);
    // The error that the last destructor met while unloading, once; null
    // when there was none.
    static std::exception_ptr take_unload_error();
    // Forgets the corners and the switches read once. For tests only.
    static void reset_for_test();

private:
    // The corners own their process models.
    class CORNER_SET : public std::set<ZEB_PROCESS_MODEL*, ZEB_PROCESS_MODEL_OPS> {
    public:
        CORNER_SET() = default;
        ~CORNER_SET();
        CORNER_SET(const CORNER_SET&) = delete;
        CORNER_SET& operator=(const CORNER_SET&) = delete;
    };

    static void clear_corners();
    KUB_TABLE_OBJECT* allocate_board_trace_models_table();
    KUB_TABLE_OBJECT* allocate_input_transition_times_table();
    KUB_TABLE_OBJECT* allocate_si_metrics_table(const ZEB_PROCESS_MODEL* process_model, const char* title);
    // ATOM null: the corner's manager, read or created (and held until the
    // managers are unloaded). With an atom: the loaded corner manager that
    // serves the atom, taking no further hold on it.
    ZEB_MANAGER* load_corner_manager(const ZEB_PROCESS_MODEL* process_model, const KRB_ATOM_NODE* atom);
    void format_double_data(std::string& out, const ZEB_SIMULATION_RESULTS* results, ZEB_DOUBLE_DATA_ENUM key,
                            const char* unit);
    // a - b; DECIMALS below 0 keeps every digit.
    void format_double_data_difference(std::string& out, const ZEB_SIMULATION_RESULTS* results,
                                       ZEB_DOUBLE_DATA_ENUM a, ZEB_DOUBLE_DATA_ENUM b, const char* unit,
                                       int decimals);

    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    PAK_ORACLE* m_oracle = nullptr;

    static CORNER_SET s_corners;
};
