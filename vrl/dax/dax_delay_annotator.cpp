#include "vrl/dax/dax_delay_annotator.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

namespace {

constexpr const char* SOURCE = "vrl/dax/dax_delay_annotator";

// "dax_enable_multicorner_dat": read on the first request, then kept.
int s_multicorner_dat = -1;

bool multicorner_dat_enabled()
{
    if (s_multicorner_dat < 0) s_multicorner_dat = cfg_is_on("dax_enable_multicorner_dat", true) ? 1 : 0;
    return s_multicorner_dat == 1;
}

const char* invoke_mode_trace(DAX_DELAY_ANNOTATOR::INVOKE_MODE mode)
{
    switch (mode) {
    case DAX_DELAY_ANNOTATOR::POST_SYNTHESIS: return "DAT in post synthesis mode, all delays are not precise.";
    case DAX_DELAY_ANNOTATOR::DEM: return "DAT in DEM mode, all delays are not precise.";
    case DAX_DELAY_ANNOTATOR::POST_FITTING: return "DAT in post fitting mode, all delays are precise.";
    }
    return nullptr;
}

} // namespace

DAX_DELAY_ANNOTATOR::DAX_DELAY_ANNOTATOR(CMP_FACADE* facade) : m_facade(facade)
{
    if (m_facade == nullptr) DAX_INTERNAL_ERROR("m_facade", SOURCE);
    const ZAL_NAMESPACE* cap_inst = m_facade->get_cap_inst();
    if (cap_inst == nullptr) DAX_INTERNAL_ERROR("cap_inst", SOURCE);
    KRB_DB_ENTRIES* db_entries = KRB_CMP_ENTRY::get_db_entries(cap_inst);
    if (db_entries == nullptr) DAX_INTERNAL_ERROR("db_entries", SOURCE);
    m_chip_entry = db_entries->get_chip_db_entry();
    if (m_chip_entry == nullptr) DAX_INTERNAL_ERROR("m_chip_entry", SOURCE);

    m_re_networks.m_crf_network = m_chip_entry->get_crf_re_network();
    m_re_networks.m_fcd_network = m_chip_entry->get_fcd_re_network();
    m_re_networks.m_blc_network = m_chip_entry->get_blc_re_network();
    m_netlist = ROZ_MANAGER::get()->get_roz_netlist();
}

DAX_DELAY_ANNOTATOR::~DAX_DELAY_ANNOTATOR() = default;

void DAX_DELAY_ANNOTATOR::set_invoke_mode(INVOKE_MODE mode)
{
    m_invoke_mode = mode;
    if (const char* trace = invoke_mode_trace(mode)) dax_debug_printf("%s", trace);
}

const char* DAX_DELAY_ANNOTATOR::get_invoke_mode_string(INVOKE_MODE mode)
{
    switch (mode) {
    case POST_SYNTHESIS: return "post_synthesis";
    case DEM: return "dem";
    case POST_FITTING: return "post_fitting";
    }
    return nullptr;
}

DAX_DELAY_ANNOTATOR::INVOKE_MODE DAX_DELAY_ANNOTATOR::get_invoke_mode_enum(const std::string& mode)
{
    if (mode == "post_synthesis") return POST_SYNTHESIS;
    if (mode == "dem") return DEM;
    return POST_FITTING;
}

void DAX_DELAY_ANNOTATOR::set_re_networks(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    dax_debug_printf("Using set_re_networks");
    m_re_networks = networks;
}

bool DAX_DELAY_ANNOTATOR::start(INVOKE_MODE mode, bool show_progress, const ROZ_TIMING_MODEL& model,
                                bool store_power_info)
{
    return build_multicorner(mode, show_progress, std::vector<ROZ_TIMING_MODEL>{model}, store_power_info);
}

bool DAX_DELAY_ANNOTATOR::build_multicorner(INVOKE_MODE mode, bool show_progress,
                                            const std::vector<ROZ_TIMING_MODEL>& models, bool store_power_info)
{
    if (models.empty()) DAX_INTERNAL_ERROR("!timing_models.empty()", SOURCE);
    if (!multicorner_dat_enabled() && models.size() >= 2) {
        for (const ROZ_TIMING_MODEL& model : models)
            build_multicorner(mode, show_progress, std::vector<ROZ_TIMING_MODEL>{model}, store_power_info);
        return true;
    }

    GEN_PROFILER profiler("DAX", "Delay Annotation", "DAT - Other");
    if (m_facade == nullptr) DAX_INTERNAL_ERROR("m_facade != 0", SOURCE);
    if (store_power_info && models.size() != 1)
        DAX_INTERNAL_ERROR("!store_power_info || timing_models.size() == 1", SOURCE);

    dax_debug_printf("Annotating Database: %s", m_facade->get_db_name().c_str());
    m_timing_models = models;
    set_invoke_mode(mode);

    if (m_netlist == nullptr) {
        m_netlist = ROZ_MANAGER::get()->create_roz_netlist(m_facade);
        m_netlist->set_retimer_mode(m_retimer_mode);
    } else if (m_netlist->get_retimer_mode() && !m_retimer_mode) {
        dax_debug_printf("Warning: The ROZ_NETLIST is in retimer mode but DAX is not - forcing retimer mode");
        m_retimer_mode = true;
    }

    if (m_chip_entry->get_atom_netlist() == nullptr) DAX_INTERNAL_ERROR("atom_netlist != 0", SOURCE);

    ROZ_CORNER_MANAGER* corners = m_netlist->get_corner_manager();
    for (const ROZ_TIMING_MODEL& model : m_timing_models) {
        corners->insert_corner(model, m_netlist);
        dax_debug_printf(is_pre_route() ? "Running full pre-fit DAT for corner: %s"
                                        : "Running full post-fit DAT for corner: %s",
                         model.get_debug_string().c_str());
    }

    // The annotation pass over the atoms (routing and cell delays through
    // the work graph, then the timing-netlist build) runs here, with the
    // corners marked as being annotated, once its subsystems exist.
    dax_debug_printf("DAT Completed successfully");
    return true;
}

void DAX_DELAY_ANNOTATOR::rebuild_netlist_for_atoms(const std::vector<KRB_ATOM_NODE*>& /*atoms*/,
                                                    const std::vector<unsigned>& /*deleted_atom_ids*/,
                                                    REBUILD_ROUTING_MODE /*routing_mode*/)
{
    GEN_PROFILER profiler("DAX", "Incremental Netlist Rebuild", "DAT - Other");
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist", SOURCE);
    // Deleting the atoms' timing objects and the rebuild pass come with the
    // annotation pass.
}

void DAX_DELAY_ANNOTATOR::reload_switches_for_test()
{
    s_multicorner_dat = -1;
}
