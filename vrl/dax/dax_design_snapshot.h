#pragma once
// A design snapshot: the whole input of one delay annotation (part, timing
// corners, invoke mode, atom netlist with terminals, connections, locations
// and port maps, configuration-bit instances, the three routing-element
// networks, the gou set, power-supply voltages and power-tile settings),
// written as JSON so that the annotation can be replayed outside the
// compile that produced it.
//
// Writing: initialize_from_veltrim_design, set_re_networks, save or
// save_filtered. Replaying: optionally set_override_corner_data, load
// (which makes a fake fitter environment for the file's part and rebuilds
// the design in it), create_fake_driver_atoms, then annotate through the
// accessors; the destructor tears the environment down.
//
// There is one fake environment per process: reading "part" replaces any
// fake environment that exists, and the snapshot that loaded it tears it
// down when destroyed. Copying a snapshot that owns its environment is an
// internal error.
//
// A snapshot file is user input. Every fault of a damaged file is an
// internal error (module DAX) whose text begins "line N:" with the line
// where the fault was seen; a number that does not fit its field is such a
// fault. An empty or missing file makes the loads return false.
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "h/fom_forest.h"
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CMP_FACADE;
class J4H4_PORT_MAP_DB;
class J4H4_TEST_UTILS;
class JSON_PARSER;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class ROZ_RE_HOP_MANAGER;
class WAPL_DB_MANAGER;
class WAPL_DEVICE;

// Orders atoms by id, ascending.
struct DAX_EXPORT DAX_COMPARE_ATOMS_BY_ID {
    bool operator()(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const;
};

// A connection read from a file whose source atom the file did not hold.
struct DAX_SNAPSHOT_PENDING_SOURCE {
    KRB_ATOM_ITERM* iterm = nullptr;
    std::string source_atom;
    int source_type = 0;
    int source_usage = 0;
    std::uint16_t source_index = 0;
};

// Labelled alternative networks read from a "wedge" object.
struct DAX_SNAPSHOT_WEDGE {
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK crf;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK blc;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK fcd;
};

class DAX_EXPORT DAX_DESIGN_SNAPSHOT {
public:
    using RE_NETWORK = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK;
    using ATOM_SET = std::set<const KRB_ATOM_NODE*, DAX_COMPARE_ATOMS_BY_ID>;

    // What to save (see dax_design_snapshot_filter.cpp).
    struct FILTER {
        std::vector<std::string> re_names;
        bool keep_sink_paths = false;
        bool include_parasitics = false;
        ATOM_SET atoms;
        bool anonymize_names = false;
        bool stable_output = false;
        bool complete_bcm_sets = false;
    };

    DAX_DESIGN_SNAPSHOT();
    ~DAX_DESIGN_SNAPSHOT();
    // Member-wise copies of a snapshot that does not own an environment;
    // copying one that does is an internal error (there is one environment
    // per process and one owner).
    DAX_DESIGN_SNAPSHOT(const DAX_DESIGN_SNAPSHOT& other);
    DAX_DESIGN_SNAPSHOT& operator=(const DAX_DESIGN_SNAPSHOT& other);

    // ---- writing -------------------------------------------------------------
    void initialize_from_veltrim_design(CMP_FACADE* facade, const std::vector<ROZ_TIMING_MODEL>& timing_models,
                                        DAX_DELAY_ANNOTATOR::INVOKE_MODE invoke_mode, bool store_power_info,
                                        bool retimer_mode);
    void set_re_networks(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks);
    const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& get_re_networks() const { return m_re_networks; }

    // Writes one snapshot of the atoms (in this order) and networks.
    void save(std::ostream& out, const std::vector<const KRB_ATOM_NODE*>& atoms,
              const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks, bool anonymize_names, bool stable_output) const;
    void save_filtered(std::ostream& out, const FILTER& filter) const;
    void get_filtered_atom(std::vector<const KRB_ATOM_NODE*>& atoms, const FILTER& filter) const;
    void get_atom_set_from_filter_strings(ATOM_SET& atoms, const VEK_HASH_SET_LITE<std::string>& atom_names,
                                          const VEK_HASH_SET_LITE<int>& original_atom_ids,
                                          const VEK_HASH_SET_LITE<std::string>& bcm_instance_names, bool add_drivers,
                                          bool add_sinks) const;

    // ---- reading -------------------------------------------------------------
    bool load(const std::string& path);
    bool load_only_routing(const std::string& path, std::vector<int>& removed_atom_ids);
    bool load_added_atom_list(const std::string& path, std::vector<KRB_ATOM_NODE*>& added_atoms,
                              std::vector<int>& fake_driver_ids);
    bool load_incremental_atom_list(std::istream& in, std::vector<KRB_ATOM_NODE*>& atoms) const;
    // A load's fault ("line 15: m_atom_name_map.find(name) == ...") as a
    // user reads it: the line, and what is wrong in words ("line 15: an
    // atom name is used twice"). A fault already in words is kept.
    static std::string describe_load_fault(const std::string& condition);
    static void save_incremental_atom_list(std::ostream& out, const std::vector<KRB_ATOM_NODE*>& atoms);
    void create_fake_driver_atoms();
    void disconnect_fake_driver_atoms(std::vector<int>& fake_driver_ids);
    void set_wedge_label(const std::string& label);
    // Overrides for the next load: the part (and, with it, every voltage and
    // temperature) and the timing-model name. Empty texts override nothing.
    // The texts are copied.
    void set_override_corner_data(const std::string& part, int temperature, int voltage,
                                  const std::string& timing_model);

    // ---- accessors -------------------------------------------------------------
    KRB_ATOM_NETLIST* get_netlist() const;
    CMP_FACADE* get_facade() const { return m_facade; }
    KRB_CHIP_DB_ENTRY* get_chip_entry() const { return m_chip_entry; }
    const std::vector<ROZ_TIMING_MODEL>& get_timing_models() const { return m_timing_models; }
    DAX_DELAY_ANNOTATOR::INVOKE_MODE get_invoke_mode() const { return m_invoke_mode; }
    bool is_store_power_info() const { return m_store_power_info; }
    bool is_retimer_mode() const { return m_retimer_mode; }
    bool owns_environment() const { return m_owns_environment; }
    const std::vector<DAX_SNAPSHOT_PENDING_SOURCE>& get_pending_sources() const { return m_pending_sources; }
    // The atom a load made for a name in the file; null when none.
    KRB_ATOM_NODE* find_atom(const std::string& name) const;

    // The atom's name in a snapshot ("atom%d" of its original id when
    // anonymized) and the id it had when first saved.
    static std::string get_snapshot_name(const KRB_ATOM_NODE* atom, bool anonymize);
    static int get_original_atom_id(const KRB_ATOM_NODE* atom);

private:
    void apply_filter(const FILTER& filter, std::vector<const KRB_ATOM_NODE*>& atoms,
                      KRB_ROUTING_MODEL_TRANSFER_PACKAGE& package, RE_NETWORK& crf, RE_NETWORK& blc,
                      RE_NETWORK& fcd) const;
    void include_parasitic_dependencies(ROZ_RE_HOP_MANAGER& hops) const;
    void load_atom_netlist(JSON_PARSER& parser, KRB_CHIP_DB_ENTRY* chip_entry, WAPL_DB_MANAGER* manager,
                           const WAPL_DEVICE* device);
    bool read_top_level(JSON_PARSER& parser, const std::string& path);
    void release_environment();

    std::unique_ptr<J4H4_TEST_UTILS> m_utils;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE m_re_networks;
    VEK_HASH_SET_LITE<std::uint32_t> m_gou_set;
    VEK_HASH_LITE<std::string, std::shared_ptr<DAX_SNAPSHOT_WEDGE>> m_wedges;
    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_entry = nullptr;
    J4H4_PORT_MAP_DB* m_port_map_db = nullptr;
    std::vector<ROZ_TIMING_MODEL> m_timing_models;
    DAX_DELAY_ANNOTATOR::INVOKE_MODE m_invoke_mode = DAX_DELAY_ANNOTATOR::POST_FITTING;
    bool m_store_power_info = false;
    bool m_retimer_mode = false;
    std::vector<DAX_SNAPSHOT_PENDING_SOURCE> m_pending_sources;
    bool m_owns_environment = false;
    VEK_HASH_LITE<std::string, KRB_ATOM_NODE*> m_atom_name_map;
    std::optional<std::string> m_override_part;
    int m_override_temperature = 0;
    int m_override_voltage = 0;
    std::optional<std::string> m_override_timing_model;
    // State of a load: the configuration database and device of "part".
    WAPL_DB_MANAGER* m_load_manager = nullptr;
    const WAPL_DEVICE* m_load_device = nullptr;
    bool m_owns_bundle = false;
};

// Reads the snapshot switches of veltrim.ini again. For tests only.
DAX_EXPORT void dax_design_snapshot_reload_switches_for_test();
// Waits until the background preloads that loads started have finished (they
// read the current device, so this comes before the device can change).
DAX_EXPORT void dax_design_snapshot_wait_for_preload();
// Couplings (aggressor output, victim output) that the parasitic
// information of include_parasitics reports until the device's parasitic
// data exists here. For tests only.
class KRB_ATOM_OTERM;
DAX_EXPORT void dax_design_snapshot_set_parasitic_couplings_for_test(
    const std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>>& couplings);
