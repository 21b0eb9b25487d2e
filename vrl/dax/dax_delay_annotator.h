#pragma once
// Entry point of delay annotation (DAT). A caller makes one on the stack for
// a request, may exchange the routing-element networks with it, asks it to
// annotate one timing model or several (one corner each) and destroys it.
//
// A request takes the timing netlist of the timing database (creating it
// when there is none), registers every corner with the netlist's corner
// manager and runs one annotation pass over all atoms: it makes the
// routing-element trees of the output terminals in the netlist's RE-hop
// manager, lets the routing annotator and the physical timing interface
// turn trees and atoms into work objects, runs them through the parallel
// work graph and finally lets the family builder build or update the
// timing netlist. The routing annotator, the family builders and the
// physical timing interface are made through the pass seam
// (dax_annotation_passes.h); the library installs none of them yet, so a
// request of the product makes the trees but annotates no delays and
// builds no timing-netlist objects.
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_power_info.h"
#include "vrl_roz/roz_timing_model.h"

#include <cstdint>
#include <string>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class ROZ_NETLIST;
class ROZ_NETLIST_ATOM_DELETOR;
class ROZ_RE_HOP_MANAGER;
class ROZ_RE_NETWORK_ATOM_MANAGER;

class DAX_EXPORT DAX_DELAY_ANNOTATOR {
public:
    // Ordered: a mode below POST_FITTING is pre-route.
    enum INVOKE_MODE : std::int32_t {
        POST_SYNTHESIS = 0,
        DEM = 1,
        POST_FITTING = 2,
    };
    using CACHED_DELAY_USAGE_ENUM = DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM;
    static constexpr CACHED_DELAY_USAGE_ENUM CACHED_DELAY_USAGE_DISABLED = DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED;
    static constexpr CACHED_DELAY_USAGE_ENUM CACHED_DELAY_USAGE_DEFAULT = DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT;
    static constexpr CACHED_DELAY_USAGE_ENUM CACHED_DELAY_USAGE_FORCED = DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_FORCED;
    // Routing scope of one annotation pass.
    enum REBUILD_ROUTING_MODE : std::int32_t {
        REBUILD_ALL_ROUTING = 0,
        REBUILD_TOUCHED_ROUTING = 1,
        REBUILD_NO_ROUTING = 2,
    };

    // A null facade, or one without namespace, database entries or chip
    // entry, is an internal error. Takes the chip entry's three networks and
    // the timing database's current netlist (which may not exist yet).
    explicit DAX_DELAY_ANNOTATOR(CMP_FACADE* facade);
    ~DAX_DELAY_ANNOTATOR();
    DAX_DELAY_ANNOTATOR(const DAX_DELAY_ANNOTATOR&) = default;
    DAX_DELAY_ANNOTATOR& operator=(const DAX_DELAY_ANNOTATOR&) = default;

    // Stores the mode and traces what it means for the delays.
    void set_invoke_mode(INVOKE_MODE mode);
    // POST_SYNTHESIS when the netlist's RE-hop manager is marked pre-route,
    // else POST_FITTING.
    void set_invoke_mode_from_roz();
    void set_cached_delay_usage(CACHED_DELAY_USAGE_ENUM usage);
    void set_retimer_mode() { m_retimer_mode = true; }
    void set_skip_cell_dat() { m_skip_cell_dat = true; }
    bool is_pre_route() const { return m_invoke_mode < POST_FITTING; }
    // "post_synthesis", "dem", "post_fitting"; null for any other value.
    static const char* get_invoke_mode_string(INVOKE_MODE mode);
    // POST_SYNTHESIS and DEM for exactly their strings, POST_FITTING for
    // any other text.
    static INVOKE_MODE get_invoke_mode_enum(const std::string& mode);

    void set_re_networks(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks);
    const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& get_re_networks() const { return m_re_networks; }

    // build_multicorner with one model.
    bool start(INVOKE_MODE mode, bool show_progress, const ROZ_TIMING_MODEL& model, bool store_power_info);
    // A request for all the models (an empty list, or power values asked
    // for more than one model, is an internal error). With
    // "dax_enable_multicorner_dat" off, one request per model. Always true.
    bool build_multicorner(INVOKE_MODE mode, bool show_progress, const std::vector<ROZ_TIMING_MODEL>& models,
                           bool store_power_info);
    // Incremental rebuild for changed atoms and deleted atom ids; the
    // timing netlist must exist.
    void rebuild_netlist_for_atoms(const std::vector<KRB_ATOM_NODE*>& atoms,
                                   const std::vector<unsigned>& deleted_atom_ids, REBUILD_ROUTING_MODE routing_mode);
    // Cell delays of the atoms for one model (no routing).
    void update_cell_delays_for_atoms(const ROZ_TIMING_MODEL& model, const std::vector<KRB_ATOM_NODE*>& atoms);

    // The stored power values of a routing element; an id never stored
    // gives -3e38 in all three.
    void get_power_info(std::uint32_t re_gid, DAX_POWER_INFO& info) const;

    INVOKE_MODE get_invoke_mode() const { return m_invoke_mode; }
    const std::vector<ROZ_TIMING_MODEL>& get_timing_models() const { return m_timing_models; }
    ROZ_NETLIST* get_netlist() const { return m_netlist; }
    KRB_CHIP_DB_ENTRY* get_chip_entry() const { return m_chip_entry; }
    bool get_retimer_mode() const { return m_retimer_mode; }
    bool get_skip_cell_dat() const { return m_skip_cell_dat; }
    CACHED_DELAY_USAGE_ENUM get_cached_delay_usage() const { return m_cached_delay_usage; }

    // ---- predicates and model unloading (no annotator needed) --------------
    // The core-transfer inversion of the MIRADONTE family (codes 15, 47).
    static bool is_hack_core_transfers_enabled();
    static bool is_core_block(const KRB_ATOM_NODE* atom);
    static bool iterm_is_clkmx(const KRB_ATOM_ITERM* iterm);
    static bool re_edge_should_inv_dst_iterm(const KRB_ATOM_ITERM* iterm);
    static bool re_edge_should_inv_src_oterm(const KRB_ATOM_OTERM* oterm);
    // Whether the current compilation has enough atoms to unload models.
    static bool is_unload_all_models_allowed();
    static void unload_all_models(bool keep_common_models);

    // Reads the switches kept from the first request again and forgets that
    // the preliminary-timing warning was given. For tests only.
    static void reload_switches_for_test();

private:
    void annotate_routing_and_cell(std::vector<KRB_ATOM_NODE*> atoms, ROZ_NETLIST_ATOM_DELETOR* deleter, bool rebuild,
                                   REBUILD_ROUTING_MODE routing_mode, bool show_progress, bool store_power_info);
    void build_re_trees(ROZ_RE_HOP_MANAGER* hops, const std::vector<KRB_ATOM_NODE*>& atoms, bool rebuild,
                        REBUILD_ROUTING_MODE routing_mode);
    void set_all_re_delays_to_1ps(ROZ_RE_HOP_MANAGER* hops, bool store_power_info);
    void print_prelim_warning_msg() const;
    void check_for_missing_tainted_atoms(const KRB_ATOM_NETLIST* atom_netlist,
                                         const ROZ_RE_NETWORK_ATOM_MANAGER& networks, const ROZ_RE_HOP_MANAGER& live,
                                         const std::vector<KRB_ATOM_NODE*>& tainted) const;
    void dump_pre_annotation(bool store_power_info) const;
    void dump_post_annotation() const;
    void dump_incremental_atom_list(const std::vector<KRB_ATOM_NODE*>& atoms, const char* pass_name) const;

    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_entry = nullptr;
    INVOKE_MODE m_invoke_mode = POST_SYNTHESIS;
    std::vector<ROZ_TIMING_MODEL> m_timing_models;
    ROZ_NETLIST* m_netlist = nullptr;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE m_re_networks;
    bool m_skip_cell_dat = false;
    bool m_retimer_mode = false;
    CACHED_DELAY_USAGE_ENUM m_cached_delay_usage = CACHED_DELAY_USAGE_DEFAULT;
    DAX_POWER_INFO_MAP m_power_info;
};

// The dump number the next snapshot dump uses, and a reset of the dump
// switches and number. For tests only.
DAX_EXPORT int dax_delay_annotator_get_dump_number();
DAX_EXPORT void dax_delay_annotator_reset_dumps_for_test();
