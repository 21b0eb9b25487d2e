// The stage runner's debug dumps and the checks at the end of the fit.
#include "fitter/holma/holma_expert.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_atom_netlist_subgraph_import_export.h"
#include "db_hep/hep_re_network_dump.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_mac_location_check.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_services.h"
#include "fitter_vosk/vosk_netlist_check_op.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "h/json/json_writer.h"
#include "h/vek_hash_set_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"

#include <ostream>
#include <optional>

namespace {

constexpr const char* DUMPS_SOURCE = "fitter/holma/holma_expert";
constexpr int DUMPS_SNAPSHOT_LEAPAHEAD = 11;

std::optional<bool>& json_dump_switch()
{
    // An empty optional means the switch was not read yet, which a plain bool could not tell apart
    // from off.
    static std::optional<bool> on;
    return on;
}

} // namespace

// For the base name "top" and the stage "post_place" the files are "top.post_place.json",
// "top.post_place" and "top.post_place.koj". The JSON file depends on its own switch and not on
// the key.
void HOLMA_EXPERT::debug_dump_netlist(const std::string& key, const std::string& stage)
{
    const std::string base = m_cmp->get_output_base_name() + "." + stage;
    std::optional<bool>& json_on = json_dump_switch();
    // This switch is read once and kept, while the one named by the key is read on each call.
    if (!json_on) json_on = cfg_is_on("debug_dump_netlist_to_json", false);
    if (*json_on) dump_netlist_to_json(m_env->get_atom_netlist(), base + ".json");
    // An empty key skips this test, for callers that have checked a switch of their own. A named
    // switch that is off ends the method here, after the JSON file was written.
    if (!key.empty() && !cfg_is_on(key.c_str(), false)) return;
    HEP_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(base), true);
    m_env->get_design()->dump_current_atom_netlist_to_koj_file(base + ".koj");
}

// Uses the subgraph exporter for the whole netlist by first collecting the ids of the atoms in the
// full hierarchy.
void HOLMA_EXPERT::dump_netlist_to_json(const KRB_ATOM_NETLIST* netlist, const std::string& file)
{
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("netlist", DUMPS_SOURCE);
    VEK_HASH_SET_LITE<std::uint32_t> atoms;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        atoms.insert(static_cast<std::uint32_t>(atom->get_id()));
    // A copy of the same ids, so the netlist as a whole is both the selection and its boundary.
    const VEK_HASH_SET_LITE<std::uint32_t> boundary = atoms;
    const json::Object document =
        HEP_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(atoms, boundary, *netlist, 0);
    // The lambda holds the document by reference, so it has to run before this method returns.
    holma_write_dump(file, [&document](std::ostream& out) { json::Writer::Write(document, out); });
}

void HOLMA_EXPERT::dump_final_placement()
{
    if (!cfg_is_on("gande_dump_final_placement", false)) return;
    holma_debug_printf("Dumping final placement annotated on atoms to file gande_final_placement.echo...");
    m_env->get_design()->dump_locations_annotated_on_atoms("gande_final_placement.echo");
    // The empty key makes the atom and koj dumps unconditional, since the switch above has already
    // decided. The JSON file still needs its own switch.
    debug_dump_netlist("", "post_place");
}

void HOLMA_EXPERT::dump_krb_re_networks(std::string stage)
{
    if (!cfg_is_on("gande_dump_krb_re_networks", false)) return;
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    // Without a chip entry there are no networks, and the dump is left out without an error.
    if (chip == nullptr) return;
    // The stage becomes the file's ending: "routed" gives "blc_re_network.routed".
    hep_dump_re_network(chip->get_blc_re_network(), "blc_re_network." + stage);
    hep_dump_re_network(chip->get_fcd_re_network(), "fcd_re_network." + stage);
    hep_dump_re_network(chip->get_crf_re_network(), "crf_re_network." + stage);
}

void HOLMA_EXPERT::check_final_postfit_netlist(const KRB_ATOM_NETLIST* netlist)
{
    // The two cases below change the default alone. A value set for
    // "enable_mz_postfit_netlist_check" overrides it, so the check can be forced on at the
    // Leapahead snapshot or turned off in a normal fit.
    bool by_default = true;
    if (holma_get_current_snapshot_state() == DUMPS_SNAPSHOT_LEAPAHEAD) {
        holma_debug_printf("Final postfit netlist check skipped (leapahead)");
        by_default = false;
    }
    if (HEP_DEV_UTPL_UTIL::is_ultra_retimer_debugging_flow_enabled()) {
        holma_debug_printf("Final postfit netlist check skipped (debugging greedy retiming mode)");
        by_default = false;
    }
    if (!cfg_is_on("enable_mz_postfit_netlist_check", by_default)) return;
    VOSK_NETLIST_CHECK_OP check(netlist);
    if (check.netlist_is_ok()) {
        holma_debug_printf("Final postfit netlist check succeeded");
        return;
    }
    holma_debug_printf("Final postfit netlist check failed");
    // The outcome goes to the debug output first, because the error leaves the method.
    HOLMA_INTERNAL_ERROR("Final postfit netlist check failed", DUMPS_SOURCE);
}

// Static and given its hub, so it works without the singleton.
void HOLMA_EXPERT::check_mac_locations_post_fit(GANDE_ENV* env)
{
    GANDE_MAC_LOCATION_CHECK check(env, "post_check");
    if (!check.work(true)) HOLMA_INTERNAL_ERROR("Post Fit Check of MAC failed", DUMPS_SOURCE);
}

void HOLMA_EXPERT::reset_process_state_for_test()
{
    // Emptying the optional makes the next debug_dump_netlist read the JSON switch again. The two
    // calls after it clear the LUTRAM and finalisation switches, so a test needs this one entry
    // for all three; the block-resynthesis flag has a reset of its own.
    json_dump_switch().reset();
    reset_lutram_switches_for_test();
    reset_finalize_switches_for_test();
}
