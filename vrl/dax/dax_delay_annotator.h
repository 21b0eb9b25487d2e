#pragma once
// Entry point of delay annotation (DAT). A caller makes one on the stack for
// a request, may exchange the routing-element networks with it, asks it to
// annotate one timing model or several (one corner each) and destroys it.
//
// What a request does here: it takes the timing netlist of the timing
// database (creating it when there is none), follows the netlist's retimer
// mode, registers every requested corner with the netlist's corner manager
// and marks the corner manager busy while the pass runs. The annotation
// pass itself (routing annotation of the routing-element trees, the
// family's timing-netlist builder, the physical timing interface and the
// parallel work graph) belongs to subsystems that do not exist yet, so a
// request annotates no delays and a rebuild for atoms changes nothing.
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <cstdint>
#include <string>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class ROZ_NETLIST;

class DAX_EXPORT DAX_DELAY_ANNOTATOR {
public:
    // Ordered: a mode below POST_FITTING is pre-route.
    enum INVOKE_MODE : std::int32_t {
        POST_SYNTHESIS = 0,
        DEM = 1,
        POST_FITTING = 2,
    };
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

    INVOKE_MODE get_invoke_mode() const { return m_invoke_mode; }
    const std::vector<ROZ_TIMING_MODEL>& get_timing_models() const { return m_timing_models; }
    ROZ_NETLIST* get_netlist() const { return m_netlist; }
    KRB_CHIP_DB_ENTRY* get_chip_entry() const { return m_chip_entry; }
    bool get_retimer_mode() const { return m_retimer_mode; }
    bool get_skip_cell_dat() const { return m_skip_cell_dat; }

    // Reads the switches kept from the first request again. For tests only.
    static void reload_switches_for_test();

private:
    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_entry = nullptr;
    INVOKE_MODE m_invoke_mode = POST_SYNTHESIS;
    std::vector<ROZ_TIMING_MODEL> m_timing_models;
    ROZ_NETLIST* m_netlist = nullptr;
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE m_re_networks;
    bool m_skip_cell_dat = false;
    bool m_retimer_mode = false;
};
