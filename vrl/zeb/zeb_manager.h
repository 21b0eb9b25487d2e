#pragma once
// Simulation managers: one per process corner, holding the corner's
// simulation results between runs. ZEB_MANAGER is the persistent interface,
// ZEB_MANAGER_BODY what every family's manager keeps (its own copy of the
// process model, family and device, the reverted pins, a reference count
// that the database manager uses, the IBIS flow flag). Managers are made by
// ZEB_FACTORY::allocate_manager_body and stored by the database manager.
#include "db_yem/yem_segment.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <cstdint>
#include <map>
#include <string>

class HEP_ATOM_IO;
class KRB_ATOM_NODE;
class PAK_ORACLE;
class PAK_PIN;
class WERBO_SERIALIZED_WAVSIM_NETLIST;
class ZEB_MICRO_TNODES_DAG;
class ZEB_PROCESS_MODEL;
class ZEB_SIMULATION_CACHE;
class ZEB_SIMULATION_RESULTS;
class ZEB_SIMULATION_SETUP;

// Pin names ordered byte by byte with ASCII upper case folded to lower
// case: names that differ only in case are one key.
struct ZEB_EXPORT ZEB_PIN_NAME_LESS {
    bool operator()(const std::string& a, const std::string& b) const;
};
// Pin name to the error code of the simulation that sent it to the default
// board.
using ZEB_REVERTED_PIN_MAP = std::map<std::string, std::uint32_t, ZEB_PIN_NAME_LESS>;

class ZEB_MANAGER_BODY;

// The per-pin queries. Every results object they return belongs to the
// caller, who gives it back with destroy_results. USE_DEFAULT_BOARD picks
// the default board model over the user's. The atom forms return null for
// an atom that cannot be simulated.
class ZEB_EXPORT ZEB_MANAGER : public YEM_VIRTUAL_OBJECT {
public:
    ~ZEB_MANAGER() override;
    void serialize(YEM_SEGMENT&) override {}
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    virtual bool can_simulate_output_pin(const PAK_PIN* pin) = 0;
    virtual bool can_simulate_output_atom(KRB_ATOM_NODE* atom) = 0;
    virtual bool can_simulate_power_pin(const PAK_PIN* pin) = 0;
    virtual bool can_simulate_power_atom(KRB_ATOM_NODE* atom) = 0;
    virtual bool can_simulate_ibis_pin(const PAK_PIN* pin) = 0;
    virtual bool can_simulate_ibis_atom(KRB_ATOM_NODE* atom) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_simulation_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_output_timing_results(const PAK_PIN* pin) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_output_timing_results(KRB_ATOM_NODE* atom, bool use_default_board) = 0;
    // OUTPUT_WEIGHT scales what an output draws; INPUT_WEIGHT splits an
    // input's static draw between its own on-chip termination and none.
    virtual ZEB_SIMULATION_RESULTS* get_weighted_power_results(const PAK_PIN* pin, float output_weight,
                                                               float input_weight, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_power_results(const PAK_PIN* pin, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_weighted_power_results(KRB_ATOM_NODE* atom, float output_weight,
                                                               float input_weight, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_power_results(KRB_ATOM_NODE* atom, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_output_enable_results(KRB_ATOM_NODE* atom, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(KRB_ATOM_NODE* atom, ZEB_PORT_ENUM port,
                                                             bool use_default_board) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(KRB_ATOM_NODE* atom, bool use_default_board) = 0;
    virtual unsigned get_device_revision(KRB_ATOM_NODE* atom) = 0;
    virtual unsigned get_device_revision(const PAK_PIN* pin) const = 0;
    virtual ZEB_SIMULATION_RESULTS* get_eye_diagram_results(const PAK_PIN* pin, double period) = 0;
    virtual float get_input_capacitance(const PAK_PIN* pin) = 0;
    virtual float get_input_capacitance(KRB_ATOM_NODE* atom) = 0;
    virtual void destroy_results(ZEB_SIMULATION_RESULTS* results) const = 0;
    virtual void post_messages() = 0;
    virtual KRB_ATOM_NODE* get_io_buffer(KRB_ATOM_NODE* atom) = 0;
    virtual bool can_cast_to_body() const { return false; }
    virtual ZEB_MANAGER_BODY* cast_to_body() { return nullptr; }
};

// What sets the three families' bodies apart in the per-pin queries.
struct ZEB_FAMILY_MANAGER_RULES {
    const char* source; // the source path internal errors name
    // An output atom must also be a regular I/O buffer.
    bool requires_regular_io_buffer;
    // LORMA pins qualify for power only as outputs or bidirectional pins.
    bool lorma_power_needs_output;
    // The family, revision and LORMA conditions of the enable, input,
    // eye-diagram and capacitance queries apply.
    bool checks_family_conditions;
    // The default-board error line names the error code.
    bool error_line_with_code;
    // The characterised power of a cell other than the 3-V buffer sits one
    // level lower, under B or C by the device's revision.
    bool power_revision_level;
    // Outputs of the SSTL and POD standards with pre-emphasis read the
    // pre-emphasis level; in the unweighted query only at the fast slew
    // rate when the second flag is set.
    bool power_preemphasis_level;
    bool unweighted_preemphasis_needs_fast_slew;
    // True-differential outputs: VOD then pre-emphasis (two keys) rather
    // than the four-key LVDS output path.
    bool power_vod_first;
    // The pre-driver supply's leaves are named VCCPD rather than VCCR.
    bool predriver_leaf_vccpd;
};

class ZEB_EXPORT ZEB_MANAGER_BODY : public ZEB_MANAGER {
public:
    // The state a body is read into: no model yet, reference count 0.
    ZEB_MANAGER_BODY();
    // A body for a copy of MODEL, of the current family, for DEVICE (0: the
    // current device).
    ZEB_MANAGER_BODY(const ZEB_PROCESS_MODEL* model, bool ibis_flow, DEV_DEVICE_ENUM device);
    ~ZEB_MANAGER_BODY() override;
    ZEB_MANAGER_BODY(const ZEB_MANAGER_BODY&) = delete;
    ZEB_MANAGER_BODY& operator=(const ZEB_MANAGER_BODY&) = delete;

    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
    bool can_cast_to_body() const override { return true; }
    ZEB_MANAGER_BODY* cast_to_body() override { return this; }

    bool can_simulate_output_pin(const PAK_PIN* pin) override;
    bool can_simulate_output_atom(KRB_ATOM_NODE* atom) override;
    bool can_simulate_power_pin(const PAK_PIN* pin) override;
    bool can_simulate_power_atom(KRB_ATOM_NODE* atom) override;
    bool can_simulate_ibis_pin(const PAK_PIN* pin) override;
    bool can_simulate_ibis_atom(KRB_ATOM_NODE* atom) override;
    // Through the cache; a failure is counted, booked and retried on the
    // default board (IBIS set-ups excepted). A pin that fails on the
    // default board too is an internal error, outside regression mode.
    ZEB_SIMULATION_RESULTS* get_simulation_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    ZEB_SIMULATION_RESULTS* get_output_timing_results(const PAK_PIN* pin) override;
    ZEB_SIMULATION_RESULTS* get_output_timing_results(KRB_ATOM_NODE* atom, bool use_default_board) override;
    // The power a pin draws: the characterised values of its configuration
    // from the micro-tnode DAG plus, for outputs, what the user's board
    // draws beyond the default board.
    ZEB_SIMULATION_RESULTS* get_weighted_power_results(const PAK_PIN* pin, float output_weight, float input_weight,
                                                       bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_power_results(const PAK_PIN* pin, bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_weighted_power_results(KRB_ATOM_NODE* atom, float output_weight, float input_weight,
                                                       bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_power_results(KRB_ATOM_NODE* atom, bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin, bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_output_enable_results(KRB_ATOM_NODE* atom, bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(KRB_ATOM_NODE* atom, ZEB_PORT_ENUM port,
                                                     bool use_default_board) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(KRB_ATOM_NODE* atom, bool use_default_board) override;
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port);
    unsigned get_device_revision(KRB_ATOM_NODE* atom) override;
    unsigned get_device_revision(const PAK_PIN* pin) const override;
    ZEB_SIMULATION_RESULTS* get_eye_diagram_results(const PAK_PIN* pin, double period) override;
    float get_input_capacitance(const PAK_PIN* pin) override;
    float get_input_capacitance(KRB_ATOM_NODE* atom) override;
    KRB_ATOM_NODE* get_io_buffer(KRB_ATOM_NODE* atom) override;

    // The count is 8 bits wide: a 256th reference, or a release without
    // one, is an internal error rather than a count that wraps.
    std::uint8_t add_reference();
    std::uint8_t remove_reference();
    void set_reference_count(std::uint8_t count) { m_reference_count = count; }
    std::uint8_t get_reference_count() const { return m_reference_count; }
    ZEB_MANAGER* as_manager() { return this; }

    ZEB_PROCESS_MODEL* get_process_model() const { return m_process_model; }
    // Copies the six corner values of MODEL into the body's own model.
    void update_process_model(const ZEB_PROCESS_MODEL* model);
    DEV_FAMILY_ENUM get_family() const { return m_family; }
    DEV_DEVICE_ENUM get_device() const { return m_device; }
    ZEB_PROCESS_ENUM get_process() const;
    ZEB_TEMPERATURE_ENUM get_temperature() const;
    ZEB_REVERTED_PIN_MAP& get_reverted_pins() { return m_reverted_pins; }
    const ZEB_REVERTED_PIN_MAP& get_reverted_pins() const { return m_reverted_pins; }

    // Bookkeeping of the pin simulations; safe from several threads.
    void count_failed_pin();
    void count_simulated_pin();
    std::uint32_t get_failed_count() const { return m_failed_count; }
    std::uint32_t get_simulated_count() const { return m_simulated_count; }
    // An existing entry (the same name in any case) keeps its code and name.
    void add_reverted_pin(std::string pin_name, ZEB_ERROR_CODE_ENUM code);
    void remove_reverted_pin(const std::string& pin_name);

    // With "zeb_print_si_metrics" on: debug lines with every datum RESULTS
    // hold for PIN, under a title with the pin name.
    void print_si_metrics(const PAK_PIN* pin, const ZEB_SIMULATION_RESULTS* results) const;
    void print_double_metric(const ZEB_SIMULATION_RESULTS* results, ZEB_DOUBLE_DATA_ENUM key, const char* label) const;
    void print_integer_metric(const ZEB_SIMULATION_RESULTS* results, ZEB_INTEGER_DATA_ENUM key,
                              const char* label) const;

    // Results returned by the queries belong to the caller, who gives them
    // back here (null is ignored).
    void destroy_results(ZEB_SIMULATION_RESULTS* results) const override;

    // Forwarded to the cache.
    bool add_ibis_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results);
    bool add_aiot_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist, ZEB_SIMULATION_RESULTS* results);
    ZEB_SIMULATION_RESULTS* get_cached_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    ZEB_MICRO_TNODES_DAG* get_micro_tnodes_dag();

    // The atom-I/O utility of the body's family (owned), made when first
    // asked for.
    HEP_ATOM_IO* get_hep_io();

    // The body's result cache (owned); null only for a body read without one.
    ZEB_SIMULATION_CACHE* get_simulation_cache() const { return m_simulation_cache; }

    void set_ibis_flow(bool ibis_flow) { m_ibis_flow = ibis_flow; }
    virtual bool is_ibis_flow() const { return m_ibis_flow; }

    // The body's family is the current effective family.
    bool is_valid() const;
    // Also: MODEL's process and temperature are the body's, and the device
    // revision check passes.
    bool is_valid(const ZEB_PROCESS_MODEL* model) const;
    virtual bool check_device_revision(DEV_DEVICE_ENUM device) const;

    // Posts one warning for the pins that fell back to the default board,
    // with one sub-message per pin; nothing when there are none. The book
    // is kept.
    void post_messages() override;

    // The body's pin oracle (owned), made on the current device when first
    // asked for.
    PAK_ORACLE* get_oracle();
    // The device whose database manager serves the pin; 0 for the body's
    // own. Only the Korvel bodies send pins elsewhere.
    virtual DEV_DEVICE_ENUM get_device_for_pin(const PAK_PIN* pin) const;
    // The same for the pin the oracle makes of an I/O atom (0 for null).
    DEV_DEVICE_ENUM get_device_for_atom(const KRB_ATOM_NODE* atom);

protected:
    // The cache; an internal error for a body without one.
    ZEB_SIMULATION_CACHE* cache_or_error() const;
    // The family's rules; null in the shared body, whose per-pin queries
    // are unsupported.
    virtual const ZEB_FAMILY_MANAGER_RULES* family_rules() const { return nullptr; }
    // The source path internal errors name.
    const char* error_source() const;
    // The rules, or the internal error "Unsupported".
    const ZEB_FAMILY_MANAGER_RULES& rules() const;
    // The internal error "Unsupported" for the shared body and "pin_config !=
    // NULL" for a null pin.
    const ZEB_FAMILY_MANAGER_RULES& rules_for(const PAK_PIN* pin) const;
    // Runs QUERY on a valid pin made from ATOM by the oracle, freed after.
    template <typename QUERY>
    auto with_pin(KRB_ATOM_NODE* atom, QUERY query);
    // The pad of ATOM, or the internal error "pad_node != NULL".
    KRB_ATOM_NODE* pad_of(KRB_ATOM_NODE* atom) const;
    // The buffer of ATOM's pad when it passes TEST, else null.
    KRB_ATOM_NODE* simulated_buffer(KRB_ATOM_NODE* atom, bool (ZEB_MANAGER_BODY::*test)(KRB_ATOM_NODE*));
    // The HSSI and placement conditions of every capability test.
    static bool simulatable_configuration(const PAK_PIN* pin);
    // The conditions of the revision-435 internal error and the LORMA ones.
    void refuse_dedicated_io(const PAK_PIN* pin) const;
    void refuse_lorma_pin(const PAK_PIN* pin) const;
    void refuse_lorma_family() const;
    // The pin is of the dedicated configuration I/O: its cell is "IO_CONFIG"
    // or its pad has property 158.
    static bool is_dedicated_io(const PAK_PIN* pin);
    // DEVICE (0: the current device) is of the revision-A kind.
    static bool has_revision_a_trait(DEV_DEVICE_ENUM device);

    ZEB_PROCESS_MODEL* m_process_model = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
    ZEB_REVERTED_PIN_MAP m_reverted_pins;
    ZEB_SIMULATION_CACHE* m_simulation_cache = nullptr;
    PAK_ORACLE* m_oracle = nullptr;
    HEP_ATOM_IO* m_hep_io = nullptr;
    bool m_verbose_debug = false;
    bool m_regtest_mode = false;
    THR_MUTEX_HANDLE m_mutex = nullptr;
    bool m_ibis_flow = false;
    std::uint32_t m_failed_count = 0;
    std::uint32_t m_simulated_count = 0;
    std::uint8_t m_reference_count = 0;

private:
    // The destructor's statistics and cache lines.
    void report_statistics() const;
    // Both power queries; WEIGHTED splits the input path by INPUT_WEIGHT.
    ZEB_SIMULATION_RESULTS* power_results(const PAK_PIN* pin, float output_weight, float input_weight,
                                          bool use_default_board, bool weighted);
};

// The family bodies add no members of their own; each streams its base.
#define ZEB_DECLARE_FAMILY_MANAGER_BODY(NAME)                                                                         \
    class ZEB_EXPORT NAME : public ZEB_MANAGER_BODY {                                                                 \
    public:                                                                                                            \
        NAME() = default;                                                                                              \
        NAME(const ZEB_PROCESS_MODEL* model, bool ibis_flow, DEV_DEVICE_ENUM device)                                   \
            : ZEB_MANAGER_BODY(model, ibis_flow, device)                                                               \
        {                                                                                                              \
        }                                                                                                              \
        ~NAME() override;                                                                                              \
        const YEM_THUNK_INFO* yem_thunk_info() const override;                                                        \
        DEV_DEVICE_ENUM get_device_for_pin(const PAK_PIN* pin) const override;                                        \
        unsigned get_device_revision(const PAK_PIN* pin) const override;                                              \
        using ZEB_MANAGER_BODY::get_device_revision;                                                                   \
        bool check_device_revision(DEV_DEVICE_ENUM device) const override;                                            \
                                                                                                                       \
    protected:                                                                                                         \
        const ZEB_FAMILY_MANAGER_RULES* family_rules() const override;                                                 \
    };
ZEB_DECLARE_FAMILY_MANAGER_BODY(ZEB_KORVEL_MANAGER_BODY)
ZEB_DECLARE_FAMILY_MANAGER_BODY(ZEB_KORVEL_REVA_MANAGER_BODY)
ZEB_DECLARE_FAMILY_MANAGER_BODY(ZEB_MIRADONTE_MANAGER_BODY)
#undef ZEB_DECLARE_FAMILY_MANAGER_BODY
