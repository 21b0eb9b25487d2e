#pragma once
// The I/O-buffer part of a pin's simulation netlist. One builder per process
// model: the family's subclass instantiates the buffer sub-circuit and drives
// its gates as the micro-tnode DAG records, adds measurements of internal
// buffer nodes, and answers per-pin questions without a simulation
// (pre-driver delay, input timing, output enable, supply voltages).
//
// The base owns a copy of the process model, the circuit, netlist-key
// circuit and transistor-model libraries and the micro-tnode DAG (filled by
// the subclass's load_models_once, which load_simulation_models runs once),
// the optional custom board-trace library and the libraries read from
// board-description (EBD) files. Builders are not
// copied: each one owns its libraries.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/zeb/zeb_export.h"

#include "h/vek_hash_lite.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DEV_IO_STANDARD_DESC;
class PAK_PIN;
class WERBO_MEASUREMENT_SET;
class WERBO_NODE;
class WERBO_WAVSIM_LIBRARY;
class WERBO_WAVSIM_LIBRARY_ENTRY;
class WERBO_WAVSIM_NETLIST;
class WERBO_WAVSIM_SUB_CIRCUIT;
class ZEB_BUFFER_DAG;
class ZEB_MICRO_TNODES_DAG;
class ZEB_PROCESS_MODEL;
class ZEB_SIMULATION_RESULTS;
class ZEB_SIMULATION_SETUP;

// Reads the board-description file FILE into LIBRARY as one sub-circuit per
// signal. False when the file cannot be read; LINE then holds the line of
// the first fault (0 when the file does not open) and WHAT says what it is.
using ZEB_BOARD_DESCRIPTION_PARSER =
    std::function<bool(const std::string& file, WERBO_WAVSIM_LIBRARY& library, int& line, std::string& what)>;

class ZEB_EXPORT ZEB_BUFFER_NETLIST_BUILDER {
public:
    explicit ZEB_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model);
    virtual ~ZEB_BUFFER_NETLIST_BUILDER();
    ZEB_BUFFER_NETLIST_BUILDER(const ZEB_BUFFER_NETLIST_BUILDER&) = delete;
    ZEB_BUFFER_NETLIST_BUILDER& operator=(const ZEB_BUFFER_NETLIST_BUILDER&) = delete;

    // A single-ended buffer as instance INSTANCE_NAME; T0 seconds are added
    // to every switching delay.
    virtual void build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                      WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad, WERBO_NODE* reference,
                                      WERBO_NODE* vccio, WERBO_NODE* vccpd, std::string instance_name,
                                      double t0) = 0;
    virtual void build_true_differential_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                        WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                        WERBO_NODE* pad_complement, WERBO_NODE* reference,
                                                        WERBO_NODE* vccio, WERBO_NODE* vccpd,
                                                        std::string instance_name, double t0) = 0;
    // Seconds.
    virtual double get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) = 0;
    virtual double get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) = 0;
    // The invalid micro-tnode here.
    virtual ZEB_MICRO_TNODES_ENUM get_io_cell_name(const PAK_PIN* pin);
    virtual ZEB_MICRO_TNODES_ENUM get_io_decoder_type(const PAK_PIN* pin);
    // Volts of SUPPLY (1 VCCIO, 2 VCCPD) at LEVEL, or at the process
    // model's corner.
    virtual double get_supply_voltage(const PAK_PIN* pin, int level, DEV_POWER_SUPPLY_ENUM supply) = 0;
    virtual double get_supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply) = 0;
    // The results belong to the caller. Internal errors here.
    virtual ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin);
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port);
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin);
    virtual float get_input_cap(const PAK_PIN* pin);
    virtual double get_termination_voltage(const PAK_PIN* pin) = 0;
    // The named sub-circuit of the circuit library (the netlist-key library
    // for a netlist-key set-up); missing ones are internal errors.
    virtual WERBO_WAVSIM_SUB_CIRCUIT* get_buffer_circuit(const ZEB_SIMULATION_SETUP* setup, const std::string& name);
    virtual WERBO_WAVSIM_LIBRARY_ENTRY* get_buffer_models(const std::string& name);
    // The library read from a board-description file, cached per file. A
    // file that cannot be read posts one error naming the file and line (once
    // per file) and gives null: the caller then uses the default board.
    virtual WERBO_WAVSIM_LIBRARY* get_board_model_library(const std::string& file);
    virtual WERBO_WAVSIM_LIBRARY* get_custom_board_model_library() { return m_custom_board_models; }
    // Loads the libraries and the DAG on first use (the family's
    // load_models_once, under the builder's lock, so that threads sharing
    // the builder wait for one load); at once afterwards.
    virtual void load_simulation_models();
    // The micro-tnode DAG read from the device database (null before loading
    // and for a DAG a test gave); the builder reads it through get_buffer_dag.
    virtual ZEB_MICRO_TNODES_DAG* get_micro_tnodes_dag();
    // Nothing here.
    virtual void generate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                       WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements);
    virtual ZEB_MICRO_TNODES_ENUM get_io_cell_type(const PAK_PIN* pin);
    virtual ZEB_MICRO_TNODES_ENUM get_io_block_type(const PAK_PIN* pin);
    // Builder-wide: every pin's netlists take the bit settings stored in the
    // pin. The calibration uses the per-pin form below instead.
    virtual void overwrite_bit_settings(bool overwrite);
    // While it lives, the netlists of PIN (a calibration's pin copy) take the
    // bit settings stored in the pin instead of those its settings imply;
    // other pins, on any thread, keep theirs.
    class ZEB_EXPORT SCOPED_STORED_BITS {
    public:
        SCOPED_STORED_BITS(ZEB_BUFFER_NETLIST_BUILDER* builder, const PAK_PIN* pin);
        ~SCOPED_STORED_BITS();
        SCOPED_STORED_BITS(const SCOPED_STORED_BITS&) = delete;
        SCOPED_STORED_BITS& operator=(const SCOPED_STORED_BITS&) = delete;

    private:
        ZEB_BUFFER_NETLIST_BUILDER* m_builder;
        const PAK_PIN* m_pin;
    };
    // Whether a SCOPED_STORED_BITS for PIN lives.
    bool uses_stored_bit_settings(const PAK_PIN* pin) const;
    virtual double get_ibis_voltage_drop(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                         DEV_POWER_SUPPLY_ENUM supply);
    virtual bool is_ibis_flow() const { return m_ibis_flow; }
    virtual void set_ibis_flow(bool ibis_flow) { m_ibis_flow = ibis_flow; }

    ZEB_PROCESS_MODEL* get_process_model() const { return m_process_model; }
    // The loaded DAG (loading first).
    const ZEB_BUFFER_DAG* get_buffer_dag();
    // Gives the builder its DAG and libraries instead of loading them (the
    // builder owns them); only before anything was loaded.
    void set_buffer_dag_for_test(std::unique_ptr<ZEB_BUFFER_DAG> dag, WERBO_WAVSIM_LIBRARY* circuits,
                                 WERBO_WAVSIM_LIBRARY* key_circuits, WERBO_WAVSIM_LIBRARY* models);
    // The true-differential pre-driver delay for a true-differential pin,
    // the single-ended one otherwise (pseudo-differential pins included).
    double get_delay_through_predriver(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    // Whether the current family has a separate pre-driver supply (VCCPD).
    static bool has_vccpd();
    // The first descriptor of STANDARD in the current device's pad
    // information whose boolean datum 0 is defined and true.
    static const DEV_IO_STANDARD_DESC* get_io_standard_desc(DEV_IO_STANDARD_ENUM standard);
    // From the pin's board model.
    static double get_expected_simulation_end_time(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup, double a,
                                                   double b);
    static std::string stringify_board_trace_model(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup);
    static ZEB_BUFFER_NETLIST_BUILDER* zeb_allocate_buffer_netlist_builder_interface(const ZEB_PROCESS_MODEL* model);

    // How board-description files are read: the EBD reader unless a test
    // gives its own; null goes back to the EBD reader.
    static void set_board_description_parser(ZEB_BOARD_DESCRIPTION_PARSER parser);
    // Forgets which unreadable files were reported; for tests.
    static void reset_reported_board_files_for_test();

protected:
    // Loads what is missing of the libraries and the DAG; a load that
    // failed part way is retried from where it stopped.
    virtual void load_models_once() = 0;

    ZEB_PROCESS_MODEL* m_process_model = nullptr;
    bool m_verbose_debug_msgs = false;
    bool m_use_custom_board_trace_model = false;
    WERBO_WAVSIM_LIBRARY* m_custom_board_models = nullptr;
    WERBO_WAVSIM_LIBRARY* m_buffer_models = nullptr;
    WERBO_WAVSIM_LIBRARY* m_circuit_models = nullptr;
    WERBO_WAVSIM_LIBRARY* m_netlist_key_circuit_models = nullptr;
    VEK_HASH_LITE<std::string, WERBO_WAVSIM_LIBRARY*> m_board_model_libraries;
    bool m_ibis_flow = false;
    std::unique_ptr<ZEB_BUFFER_DAG> m_micro_tnodes_dag;

private:
    // Pins with stored bit settings in force (a pin may be listed more than
    // once); the count lets the common case skip the lock.
    mutable std::mutex m_stored_bits_mutex;
    std::vector<const PAK_PIN*> m_stored_bits_pins;
    std::atomic<int> m_stored_bits_count{0};
    // Guards the model loading; set once everything is loaded. (std::call_once
    // is not used: a load that throws would leave some runtimes' once flag
    // taken for good, and the next caller waits forever.)
    std::mutex m_load_mutex;
    bool m_models_loaded = false;
};
