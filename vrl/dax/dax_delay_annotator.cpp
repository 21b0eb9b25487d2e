/*
 * Runs a full delay annotation request: it gathers every atom of the chip's netlist, registers one
 * corner per timing model and hands both to a single annotation pass. The constructor resolves
 * facade, database entries and chip entry, and picks up the timing netlist if one exists. start
 * wraps its model in a list for build_multicorner, which creates a missing netlist, brackets the
 * pass with dumps and drops a netlist it could not finish. Mode, models and netlist are kept as
 * members because the pass and the dumps read them from there. The switches are shared by the
 * whole process.
 */
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/zeb/zeb_value_utils.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "kfm_fio/fio_path.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator_switches.h"
#include "vrl/dax/dax_msg.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <atomic>
#include <limits>
#include <memory>

namespace {

constexpr const char* DAX_DELAY_ANNOTATOR_SOURCE = "vrl/dax/dax_delay_annotator";

DAX_ANNOTATOR_SWITCHES read_switches()
{
    DAX_ANNOTATOR_SWITCHES s;
    s.multicorner_dat = cfg_is_on("dax_enable_multicorner_dat", true);
    s.dump_post_fit_netlist = cfg_is_on("dax_dump_post_fit_netlist", false);
    s.super_debug = cfg_is_on("dax_super_debug", false);
    s.skip_routing_dat = cfg_is_on("dax_skip_routing_dat", false);
    s.incremental_routing_dat = cfg_is_on("dax_enable_incremental_routing_dat", false);
    s.disable_reordering = cfg_is_on("dax_disable_reordering", false);
    s.hack_crf_for_6lut = cfg_is_on("dax_hack_crf_for_6lut", true);
    s.always_expand_bcms = cfg_is_on("dax_always_expand_bcms", false);
    s.check_for_missing_tainted_atoms = cfg_is_on("dax_check_for_missing_tainted_atoms", false);
    s.duplicate_re_trees = cfg_get_int_value("dax_duplicate_re_trees", 0);
    s.dump_all_netlist_after_build = cfg_is_on("dax_dump_all_netlist_after_build", false);
    s.dump_roz_builder_atom_list = cfg_is_on("dax_dump_roz_builder_atom_list", false);
    s.dump_for_bsyn = cfg_is_on("dax_dump_for_bsyn", false);
    s.reverse_bcm_annotation_order = cfg_is_on("dax_reverse_bcm_annotation_order", false);
    // The key starts with "a2t_", unlike the others here, so a setting spelled
    // "dax_hack_core_transfers" is not read.
    s.hack_core_transfers = cfg_is_on("a2t_hack_core_transfers", true);
    s.atom_number_limit_to_unload_models = cfg_get_int_value("dax_atom_number_limit_to_unload_models", 10000);
    s.dont_unload_models = cfg_is_on("dax_dont_unload_models", false);
    s.force_unload_common_models = cfg_is_on("dax_force_unload_common_models", false);
    return s;
}

// Filled during static initialization, so a setting changed later has no effect on these switches
// until dax_reload_annotator_switches runs.
DAX_ANNOTATOR_SWITCHES s_switches = read_switches();

// The preliminary-timing warning is given on the first post-fit request of
// the process only.
std::atomic<bool> s_prelim_warning_given{false};

const char* invoke_mode_trace(DAX_DELAY_ANNOTATOR::INVOKE_MODE mode)
{
    switch (mode) {
    case DAX_DELAY_ANNOTATOR::POST_SYNTHESIS: return "DAT in post synthesis mode, all delays are not precise.";
    case DAX_DELAY_ANNOTATOR::DEM: return "DAT in DEM mode, all delays are not precise.";
    case DAX_DELAY_ANNOTATOR::POST_FITTING: return "DAT in post fitting mode, all delays are precise.";
    }
    // Reached only by a value outside the three enumerators, for example one cast from an integer;
    // set_invoke_mode then traces nothing.
    return nullptr;
}

} // namespace

// Hands out a reference to the one shared object, not a copy: a caller that holds it across a
// reload sees the new values.
const DAX_ANNOTATOR_SWITCHES& dax_annotator_switches() { return s_switches; }

void dax_reload_annotator_switches() { s_switches = read_switches(); }

// Each lookup depends on the one before it, so each pointer is checked before it is used to fetch
// the next.
DAX_DELAY_ANNOTATOR::DAX_DELAY_ANNOTATOR(CMP_FACADE* facade) : m_facade(facade)
{
    if (m_facade == nullptr) DAX_INTERNAL_ERROR("m_facade", DAX_DELAY_ANNOTATOR_SOURCE);
    const ZAL_NAMESPACE* cap_inst = m_facade->get_cap_inst();
    if (cap_inst == nullptr) DAX_INTERNAL_ERROR("cap_inst", DAX_DELAY_ANNOTATOR_SOURCE);
    KRB_DB_ENTRIES* db_entries = KRB_CMP_ENTRY::get_db_entries(cap_inst);
    if (db_entries == nullptr) DAX_INTERNAL_ERROR("db_entries", DAX_DELAY_ANNOTATOR_SOURCE);
    m_chip_entry = db_entries->get_chip_db_entry();
    if (m_chip_entry == nullptr) DAX_INTERNAL_ERROR("m_chip_entry", DAX_DELAY_ANNOTATOR_SOURCE);

    // Set without an annotator instance: constructing another annotator on a different facade
    // passes that facade here as well.
    ZEB_VALUE_UTILS::set_facade(m_facade);
    m_re_networks.m_crf_network = m_chip_entry->get_crf_re_network();
    m_re_networks.m_fcd_network = m_chip_entry->get_fcd_re_network();
    m_re_networks.m_blc_network = m_chip_entry->get_blc_re_network();
    // May be null. build_multicorner then creates the netlist, and set_invoke_mode_from_roz tests
    // for it.
    m_netlist = ROZ_MANAGER::get()->get_roz_netlist();
}

// The facade, chip entry and netlist are raw pointers that are not released here. A finished
// timing netlist stays with ROZ_MANAGER, where the next annotator's constructor finds it.
DAX_DELAY_ANNOTATOR::~DAX_DELAY_ANNOTATOR() = default;

void DAX_DELAY_ANNOTATOR::set_invoke_mode(INVOKE_MODE mode)
{
    m_invoke_mode = mode;
    if (const char* trace = invoke_mode_trace(mode)) dax_debug_printf("%s", trace);
}

void DAX_DELAY_ANNOTATOR::set_invoke_mode_from_roz()
{
    // Without a netlist the result is POST_FITTING. DEM is never chosen here, although it counts
    // as pre-route too; it has to be set explicitly.
    const bool pre_route = m_netlist != nullptr && m_netlist->get_re_hop_manager()->is_pre_route();
    set_invoke_mode(pre_route ? POST_SYNTHESIS : POST_FITTING);
}

// The default usage is stored without a trace, since only a departure from it is worth a debug
// line.
void DAX_DELAY_ANNOTATOR::set_cached_delay_usage(CACHED_DELAY_USAGE_ENUM usage)
{
    m_cached_delay_usage = usage;
    if (usage == CACHED_DELAY_USAGE_DISABLED) dax_debug_printf("Disabling usage of cached delays");
    else if (usage == CACHED_DELAY_USAGE_FORCED) dax_debug_printf("Forcing usage of cached delays, even if unnecessary");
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

// The comparison is exact and case-sensitive: "dem" gives DEM, but "DEM" or an empty string falls
// through to POST_FITTING.
DAX_DELAY_ANNOTATOR::INVOKE_MODE DAX_DELAY_ANNOTATOR::get_invoke_mode_enum(const std::string& mode)
{
    if (mode == "post_synthesis") return POST_SYNTHESIS;
    if (mode == "dem") return DEM;
    return POST_FITTING;
}

// Replaces all three networks the constructor took from the chip entry. Call it before start or
// build_multicorner, since the snapshot taken ahead of the pass records the networks held at that
// time.
void DAX_DELAY_ANNOTATOR::set_re_networks(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    dax_debug_printf("Using set_re_networks");
    m_re_networks = networks;
}

void DAX_DELAY_ANNOTATOR::get_power_info(std::uint32_t re_gid, DAX_POWER_INFO& info) const
{
    const auto found = m_power_info.find(re_gid);
    if (found != m_power_info.end()) {
        info = found->second;
        return;
    }
    // Near the lowest float (about -3.4e38) but still finite, so callers can compare against it,
    // which NaN would not allow.
    const float unset = -3.0e38f;
    info = DAX_POWER_INFO{unset, unset, unset};
}

bool DAX_DELAY_ANNOTATOR::start(INVOKE_MODE mode, bool show_progress, const ROZ_TIMING_MODEL& model,
                                bool store_power_info)
{
    return build_multicorner(mode, show_progress, std::vector<ROZ_TIMING_MODEL>{model}, store_power_info);
}

bool DAX_DELAY_ANNOTATOR::build_multicorner(INVOKE_MODE mode, bool show_progress,
                                            const std::vector<ROZ_TIMING_MODEL>& models, bool store_power_info)
{
    const DAX_ANNOTATOR_SWITCHES& sw = dax_annotator_switches();
    if (models.empty()) DAX_INTERNAL_ERROR("!timing_models.empty()", DAX_DELAY_ANNOTATOR_SOURCE);
    // With multicorner off, three models become three nested requests of one model each. A list of
    // one fails the size test, so the nesting stops there. The first request can create the
    // netlist and the later ones reuse it; afterwards m_timing_models holds just the last model,
    // and each request made its own dumps.
    if (!sw.multicorner_dat && models.size() >= 2) {
        for (const ROZ_TIMING_MODEL& model : models)
            build_multicorner(mode, show_progress, std::vector<ROZ_TIMING_MODEL>{model}, store_power_info);
        return true;
    }

    GEN_PROFILER profiler("DAX", "Delay Annotation", "DAT - Other");
    if ((sw.dump_post_fit_netlist || sw.super_debug) && mode == POST_FITTING) {
        HEP_ATOM_DUMPER dumper(m_chip_entry);
        dumper.dump_current_atom_netlist("dax_post_fit_netlist.dump", true);
    }
    if (m_facade == nullptr) DAX_INTERNAL_ERROR("m_facade != 0", DAX_DELAY_ANNOTATOR_SOURCE);
    // Power values are looked up by routing element id alone, with no corner in the key, so values
    // of two corners could not be told apart.
    if (store_power_info && models.size() != 1)
        DAX_INTERNAL_ERROR("!store_power_info || timing_models.size() == 1", DAX_DELAY_ANNOTATOR_SOURCE);

    dax_debug_printf("Annotating Database: %s", m_facade->get_db_name().c_str());
    // Models and mode must be stored before dump_pre_annotation, which writes both, and before the
    // corner loop, whose trace depends on is_pre_route.
    m_timing_models = models;
    set_invoke_mode(mode);

    // A timing netlist this request creates and leaves half built (an
    // internal error in a pass) is discarded, so that the next request
    // builds afresh instead of updating it.
    struct DISCARD_ON_ERROR {
        DAX_DELAY_ANNOTATOR& annotator;
        ROZ_NETLIST* created = nullptr;
        ~DISCARD_ON_ERROR()
        {
            // Null means there is nothing to undo: either the netlist existed before this request,
            // or the request reached its end and cleared the pointer.
            if (created == nullptr) return;
            // The annotator's own pointer is cleared before the netlist is deleted, so it cannot
            // be left dangling. The manager is asked to delete only if it still holds this same
            // netlist.
            if (annotator.m_netlist == created) annotator.m_netlist = nullptr;
            ROZ_MANAGER* manager = ROZ_MANAGER::get();
            if (manager->get_roz_netlist() == created) manager->delete_roz_netlist();
        }
    } discard_on_error{*this};
    if (m_netlist == nullptr) {
        m_netlist = ROZ_MANAGER::get()->create_roz_netlist(m_facade);
        m_netlist->set_retimer_mode(m_retimer_mode);
        // Armed only for a netlist made here. One that was already present may hold results of
        // earlier requests and is kept even on an error.
        discard_on_error.created = m_netlist;
    } else if (m_netlist->get_retimer_mode() && !m_retimer_mode) {
        dax_debug_printf("Warning: The ROZ_NETLIST is in retimer mode but DAX is not - forcing retimer mode");
        // The existing netlist's mode wins, and the annotator stays in retimer mode for its later
        // requests as well.
        m_retimer_mode = true;
    }

    dump_pre_annotation(store_power_info);

    // The mode is tested first, so a pre-route request does not use up the warning. exchange
    // returns the old value, so of several threads arriving together just one sees false and
    // prints.
    if (mode == POST_FITTING && !s_prelim_warning_given.exchange(true)) print_prelim_warning_msg();

    KRB_ATOM_NETLIST* atom_netlist = m_chip_entry->get_atom_netlist();
    if (atom_netlist == nullptr) DAX_INTERNAL_ERROR("atom_netlist != 0", DAX_DELAY_ANNOTATOR_SOURCE);
    std::vector<KRB_ATOM_NODE*> atoms;
    atoms.reserve(static_cast<std::size_t>(atom_netlist->size(KRB_TRAVERSE::FULL_HIERARCHICAL)));
    for (KRB_ATOM_NODE* atom : atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.push_back(atom);

    ROZ_CORNER_MANAGER* corners = m_netlist->get_corner_manager();
    for (const ROZ_TIMING_MODEL& model : m_timing_models) {
        // Every corner has to be known to the manager before the pass starts, because one pass
        // serves all of them.
        corners->insert_corner(model, m_netlist);
        dax_debug_printf(is_pre_route() ? "Running full pre-fit DAT for corner: %s"
                                        : "Running full post-fit DAT for corner: %s",
                         model.get_debug_string().c_str());
    }

    corners->set_annotation_in_progress(true);
    // No deleter and rebuild false make this a build from scratch over all routing. The atom list
    // is moved in and must not be used afterwards.
    annotate_routing_and_cell(std::move(atoms), nullptr, false, REBUILD_ALL_ROUTING, show_progress, store_power_info);
    dump_post_annotation();
    corners->set_annotation_in_progress(false);
    // From here on the netlist is kept. An error thrown earlier, even in the post dump, still
    // discards a newly created one.
    discard_on_error.created = nullptr;
    dax_debug_printf("DAT Completed successfully");
    return true;
}

void DAX_DELAY_ANNOTATOR::print_prelim_warning_msg() const
{
    const DEV_PART_MANAGER parts;
    const auto part = static_cast<DEV_PART_ENUM>(m_chip_entry->get_part_enum_for_timing());
    // A timing part with this trait gets no message at all. The caller has already marked the
    // warning as given, so it is not tried again for another part.
    if (parts.test_part_trait_of(part, static_cast<DEV_PART_TRAIT_ENUM>(20))) return;
    // The device name for timing: that of the timing part's device.
    const DEV_DEVICE_ENUM device = parts.get_device_of(part);
    const char* timing_device_name = parts.get_device_name(device);
    // Falls back to the chip entry's device name, because building a std::string from a null
    // pointer is undefined.
    const std::string device_name = timing_device_name != nullptr ? timing_device_name : m_chip_entry->get_device_name();
    dax_debug_printf("Checking out estimated vs preliminary\n");
    const bool advance = parts.test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(19));
    // Both helpers return a message this function owns; the unique_ptr frees it after posting.
    std::unique_ptr<MSG_POST> msg(advance ? dax_msg_estimated_timing(device_name)
                                          : dax_msg_preliminary_timing(device_name));
    msg->post();
}

void DAX_DELAY_ANNOTATOR::reload_switches_for_test()
{
    dax_reload_annotator_switches();
    // Without this reset, a second test in the same process would never see the warning.
    s_prelim_warning_given = false;
}
