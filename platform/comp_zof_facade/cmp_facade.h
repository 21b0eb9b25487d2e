#pragma once
// The compiler facade: what the fitter and the timing libraries ask of the
// running compile. It names the project, revision and output files, gives
// the target family, part and device, the compile's hierarchy namespace
// (its assignment database), the report database and the compile's modes,
// and takes the progress and status the fitter reports back.
#include "vlg_dev/dev_enums.h"

#include <memory>
#include <string>
#include <vector>

class KUB_REPORT;
class ZAL_NAMESPACE;
class ZAL_OPTION_INTERFACE;
class ZAL_SECTION;

class CMP_FACADE {
public:
    CMP_FACADE(std::string project_name, std::string project_directory, std::string revision_name);
    virtual ~CMP_FACADE();
    CMP_FACADE(const CMP_FACADE&) = delete;
    CMP_FACADE& operator=(const CMP_FACADE&) = delete;

    // Names and places.
    const std::string& get_project_name() const { return m_project; }
    const std::string& get_project_directory() const { return m_directory; }
    const std::string& get_revision_name() const { return m_revision; }
    // Prefix of the compile's output and dump files: "<dir>/<revision>".
    std::string get_output_base_name() const;
    // The name of the current compilation database ("<revision>.db").
    std::string get_db_name() const { return m_revision + ".db"; }

    // Target device.
    // The device's family; its base family (the code families are told
    // apart by); the family the compile uses internally.
    DEV_FAMILY_ENUM get_family() const { return m_family; }
    DEV_FAMILY_ENUM get_base_family() const { return m_base_family; }
    DEV_FAMILY_ENUM get_internal_family() const { return m_internal_family; }
    DEV_PART_ENUM get_part() const { return m_part; }
    const std::string& get_part_name() const { return m_part_name; }
    DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
    void set_device(DEV_FAMILY_ENUM family, DEV_FAMILY_ENUM internal_family, DEV_PART_ENUM part,
                    const std::string& part_name, DEV_DEVICE_ENUM device);
    void set_base_family(DEV_FAMILY_ENUM family) { m_base_family = family; }

    // The hierarchy namespace of the compile (the "cap instance" of its
    // action point): names and assignments. Not owned.
    ZAL_NAMESPACE* get_cap_inst() const { return m_cap_inst; }
    void set_cap_inst(ZAL_NAMESPACE* ns) { m_cap_inst = ns; }
    // Makes NS, read back from a checkpoint, the cap instance and takes it
    // over (freed with the facade). FLAGS 0: the namespace it replaces stays
    // with its owner, since names of it may still be in use.
    void set_cap_inst(ZAL_NAMESPACE* ns, int flags);
    // The same namespace as the scope of project settings.
    const ZAL_OPTION_INTERFACE* get_option_interface() const;
    // The section of the current revision's settings.
    ZAL_SECTION* get_current_revision_section() const;

    // The compile's report database (owned).
    KUB_REPORT* get_report() const { return m_report.get(); }

    // Kinds of compile.
    bool is_check_ios_compile() const { return m_check_ios; }
    bool is_eco_compile() const { return m_eco; }
    bool is_fast_recompile() const { return m_fast_recompile; }
    bool is_quickmend_compile() const { return m_quickmend; }
    bool is_castweld_compile_using_post_fit_netlist() const { return m_post_fit_netlist; }
    bool is_fitter_post_operations_only() const { return m_post_operations_only; }
    bool is_write_fitter_post_operations_database() const { return m_write_post_operations_db; }
    void set_check_ios_compile(bool on) { m_check_ios = on; }
    void set_eco_compile(bool on) { m_eco = on; }
    void set_fast_recompile(bool on) { m_fast_recompile = on; }
    void set_quickmend_compile(bool on) { m_quickmend = on; }
    void set_castweld_compile_using_post_fit_netlist(bool on) { m_post_fit_netlist = on; }
    void set_fitter_post_operations_only(bool on) { m_post_operations_only = on; }
    void set_write_fitter_post_operations_database(bool on) { m_write_post_operations_db = on; }
    // A signal-probe compile, and an incremental-routing compile: both
    // route probes onto an earlier fit.
    bool is_netsounder_compile_requested() const { return m_netsounder_requested; }
    bool is_incremental_routing_compile() const { return m_incremental_routing; }
    void set_netsounder_compile_requested(bool on) { m_netsounder_requested = on; }
    void set_incremental_routing_compile(bool on) { m_incremental_routing = on; }
    // A compile of a post-fit atom file, an I/O smart recompile and a live
    // I/O check.
    bool is_koj_compile() const { return m_koj_compile; }
    bool is_io_smart_recompile() const { return m_io_smart_recompile; }
    bool is_live_io_check() const { return m_live_io_check; }
    void set_koj_compile(bool on) { m_koj_compile = on; }
    void set_io_smart_recompile(bool on) { m_io_smart_recompile = on; }
    void set_live_io_check(bool on) { m_live_io_check = on; }
    // A compile that constrains and places the periphery only: the core's
    // logic is left to a later compile, so the fitter reads no location
    // assignments of core atoms.
    virtual bool is_periphery_only_compile() const { return m_periphery_only; }
    void set_periphery_only_compile(bool on) { m_periphery_only = on; }

    // Flow requests read by the stage runner.
    bool m_fitter_exit_after_preprocess = false;
    bool m_fitter_exit_after_placement = false;
    // Clear: the timing update chooses its mode by use_incremental_timing.
    bool m_incremental_mode = false;
    bool use_incremental_timing() const { return m_incremental_timing; }
    void set_incremental_timing(bool on) { m_incremental_timing = on; }

    // What the fitter reports back.
    void set_fit_failed(bool failed) { m_fit_failed = failed; }
    bool get_fit_failed() const { return m_fit_failed; }
    void set_skip_place_and_route(bool skip) { m_skip_place_and_route = skip; }
    bool get_skip_place_and_route() const { return m_skip_place_and_route; }
    void set_fitter_ran_dat(bool ran) { m_fitter_ran_dat = ran; }
    bool get_fitter_ran_dat() const { return m_fitter_ran_dat; }
    // Called after a timing annotation; counts the calls that said true.
    void notify_timing_annotated(bool complete);
    int get_timing_annotation_count() const { return m_annotations; }

    // Progress: the percent of the running stage (0..100), and the overall
    // progress as value out of maximum. Values out of range are clamped.
    void report_progress(int percent);
    void set_overall_progress(int value, int maximum);
    int get_progress() const { return m_progress; }
    int get_overall_progress() const { return m_overall; }
    int get_overall_progress_maximum() const { return m_overall_max; }

    // Flow steps: begun and ended in pairs; the names of the steps begun and
    // not ended, innermost last.
    void begin_flow_step(const std::string& name);
    // False when the step was not begun.
    bool end_flow_step(const std::string& name, bool success);
    const std::vector<std::string>& get_open_flow_steps() const { return m_open_steps; }
    const std::vector<std::string>& get_failed_flow_steps() const { return m_failed_steps; }

private:
    std::string m_project;
    std::string m_directory;
    std::string m_revision;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM m_base_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM m_internal_family = DEV_FAMILY_INVALID;
    DEV_PART_ENUM m_part = DEV_PART_INVALID;
    std::string m_part_name;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
    ZAL_NAMESPACE* m_cap_inst = nullptr;
    std::vector<std::unique_ptr<ZAL_NAMESPACE>> m_adopted_cap_insts;
    std::unique_ptr<KUB_REPORT> m_report;
    bool m_check_ios = false;
    bool m_koj_compile = false;
    bool m_io_smart_recompile = false;
    bool m_live_io_check = false;
    bool m_eco = false;
    bool m_fast_recompile = false;
    bool m_quickmend = false;
    bool m_post_fit_netlist = false;
    bool m_post_operations_only = false;
    bool m_write_post_operations_db = false;
    bool m_netsounder_requested = false;
    bool m_incremental_routing = false;
    bool m_periphery_only = false;
    bool m_incremental_timing = false;
    bool m_fit_failed = false;
    bool m_skip_place_and_route = false;
    bool m_fitter_ran_dat = false;
    int m_annotations = 0;
    int m_progress = 0;
    int m_overall = 0;
    int m_overall_max = 100;
    std::vector<std::string> m_open_steps;
    std::vector<std::string> m_failed_steps;
};
