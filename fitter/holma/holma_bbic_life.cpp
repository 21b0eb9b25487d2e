// Black-boxing: the module's active flag, the switch of the black-boxed
// partitions to a named state, shutdown, and the detaching and re-attaching
// of partition netlists below the blackboxes that stand for them.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_mapping_model.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "periph_marku/marku_env.h"
#include "fitter/holma/holma_fit_timing.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vrl_muv/muv_accessories.h"
#include "vlg_yust/yust_utility.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <memory>
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_wif_model.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "h/vek_hash_lite.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vlg_wapl/wapl_bundle.h"

namespace {

// Takes black-boxing from activation through restore to shutdown. holma_bbic_initialize picks the
// partitions, computes what they keep, gives each an empty state with just those atoms and makes
// it active; the restore switches back to the state named "current". Around such a swap the child
// netlists are detached from their boxes first and tied back afterwards, and then directives, port
// maps and chip routing are rebuilt from the states now active. The flag here says whether emptied
// states are in use and is cleared once a full restore has finished.
bool s_active = false;

TOV_DESIGN* design_of_root() { return TOV_ROOT::get()->get_design(""); }

} // namespace

bool holma_bbic_is_active() { return s_active; }

void bbic_set_active(bool active) { s_active = active; }

void holma_bbic_reset_life_for_test() { s_active = false; }

// Goes back to the emptied contents after a restore that was not at final. Such a restore merely
// switches states and leaves the flag set, so this call can follow it; after a full restore it
// does nothing.
void holma_bbic_empty_state()
{
    if (s_active) set_active_state_for_all_bbic_partitions(bbic_empty_state_name(), false);
}

// Pairs the atoms of the two netlists by id, since each state has its own atom objects. Atoms
// found in one netlist alone are left as they are, and a missing state, model or netlist makes the
// call do nothing.
void copy_kept_atom_locations(const WIF_STATE* full, const WIF_STATE* empty)
{
    if (full == nullptr || empty == nullptr) return;
    const KRB_ATOM_WIF_MODEL* full_model = get_typed_model<KRB_ATOM_WIF_MODEL>(full, "netlist");
    const KRB_ATOM_WIF_MODEL* empty_model = get_typed_model<KRB_ATOM_WIF_MODEL>(empty, "netlist");
    if (full_model == nullptr || empty_model == nullptr) return;
    const KRB_ATOM_NETLIST* full_netlist = full_model->get_netlist();
    const KRB_ATOM_NETLIST* empty_netlist = empty_model->get_netlist();
    // When both states share one netlist, each atom would be its own counterpart, so there is
    // nothing to copy.
    if (full_netlist == nullptr || empty_netlist == nullptr || full_netlist == empty_netlist) return;
    std::unordered_map<int, KRB_ATOM_NODE*> by_id;
    for (KRB_ATOM_NODE* atom : full_netlist->nodes(KRB_TRAVERSE::LOCAL)) by_id.emplace(atom->get_id(), atom);
    for (const KRB_ATOM_NODE* kept : empty_netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        auto it = by_id.find(kept->get_id());
        if (it == by_id.end()) continue;
        KRB_ATOM_NODE* counterpart = it->second;
        // An unplaced atom has no location to give, so its counterpart keeps the one it had. Boxes
        // are passed over in the same way.
        if (kept->is_box() || !kept->is_placed()) continue;
        counterpart->set_location(kept->get_location_element(), kept->get_location_index());
        counterpart->set_location_x(kept->get_location_x());
        counterpart->set_location_y(kept->get_location_y());
    }
}

// With restore false this only changes which state is active and tells the bundle about the top
// netlist. With restore true it also takes the hierarchy apart, ties it together again over the
// full contents, rebuilds the chip-wide data and ends black-boxing.
void set_active_state_for_all_bbic_partitions(const std::string& name, bool restore)
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "set_active_state_for_all_bbic_partitions", "BBIC");
    // This has to happen before the switch: unlink_partitions walks the netlists that are active
    // at the time of the call, so after the switch it would miss the boxes of the emptied ones.
    if (restore) {
        bbic_return_kept_routing();
        unlink_partitions();
        J4H4_PORT_MAP_INTERFACE::destroy_instance();
    }
    TOV_DESIGN* design = design_of_root();
    for (TOV_PARTITION* p : design->get_partitions()) {
        // Partitions that were not emptied have no such state and keep the one they show.
        if (!p->has_named_state(bbic_empty_state_name())) continue;
        // The fit placed the kept atoms of the empty state: their full
        // counterparts take those locations, the others keep their own.
        if (restore) copy_kept_atom_locations(p->get_named_state("current"), p->get_named_state(bbic_empty_state_name()));
        p->set_active_named_state(name);
    }
    // If the top was among the emptied partitions, its netlist has just changed, and the bundle
    // would otherwise go on pointing at the former one. The active flag is left alone, so a later
    // full restore is still possible.
    if (!restore) {
        if (WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle())
            bundle->set_atom_netlist(design->get_top_partition()->get_netlist());
        return;
    }
    // The order counts: relinking first makes the hierarchy and the chip's netlist pointer valid
    // for the steps that follow. Passing false leaves the port maps cleared, as run_j4h4 further
    // down makes them anew where a director exists.
    relink_partitions_to_boxes();
    rebuild_top_r9w_and_port_map(false);
    merge_partition_routing_into_chip();
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", HOLMA_BBIC_SOURCE);
    env->indicate_that_atom_netlist_is_modified();
    // A family without a port-map builder has none to rerun, as the
    // flow's own builder steps skip it.
    if (env->get_j4h4_director() != nullptr) env->run_j4h4(muv_get_atom_netlist_taint_manager());
    bbic_remake_chip_routing_over_full_contents();
    // Cleared near the end, so the rebuilding calls above still run with black-boxing marked as
    // active. Later calls to the restore return at once.
    s_active = false;
    if (cfg_is_on("tov_bbic_debug", false)) {
        dump_bbic_netlist(design->get_top_partition()->get_netlist(), "done");
        dump_bbic_routing("done", nullptr, nullptr);
    }
}

// Clears the chip-wide directives, port maps and configuration locations and fills them again from
// the active state of each partition. It must therefore run after the states have been switched.
// with_port_maps decides whether the maps and locations stored in the states are loaded too or
// just left cleared.
void rebuild_top_r9w_and_port_map(bool with_port_maps)
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("bundle", HOLMA_BBIC_SOURCE);
    J4H4_PORT_MAP_DB* port_map_db = bundle->get_port_map_db();
    J4H4_CFG_DB_MANAGER* cfg_db = J4H4_CFG_DB_MANAGER::get_instance();
    // Cleared before anything is loaded, since entries for atoms that are no longer in the active
    // netlists would otherwise remain among the new ones.
    if (port_map_db != nullptr) port_map_db->unmap_all();
    if (cfg_db != nullptr) cfg_db->clear_locations();
    // A fresh instance is made because the loop below merges into it; directives from the previous
    // contents would stay underneath.
    if (R9W_INTERFACE::get_instance() != nullptr) R9W_INTERFACE::destroy_instance();
    R9W_INTERFACE* r9w = R9W_INTERFACE::create_instance();
    // Sized by the next free atom id and not by the number of atoms, because locations are set by
    // id. With a next id of 1000 and 200 atoms left after emptying, the size is still 1000. It has
    // to be set before the locations are loaded below.
    if (cfg_db != nullptr) cfg_db->set_atom_netlist_size(static_cast<std::uint32_t>(KRB_ATOM_NODE::get_next_id()));
    TOV_DESIGN* design = design_of_root();
    for (TOV_PARTITION* p : design->get_partitions()) {
        const WIF_STATE* state = p->get_named_state("");
        if (r9w != nullptr) {
            // The directives of the active state: its directives model, else
            // what the partition was given.
            const R9W_WIF_MODEL* model = get_typed_model<R9W_WIF_MODEL>(state, R9W_WIF_MODEL::s_model_type_string);
            // The state's own directives model wins, and the partition's directives serve as a
            // fallback. The two are not merged together, so a partition contributes one source at
            // most.
            if (model != nullptr) r9w->merge(*const_cast<R9W_WIF_MODEL*>(model)->get_r9w());
            else if (p->has_r9w()) r9w->merge(*p->get_r9w());
        }
        // The port maps and configuration-model locations the state keeps
        // for its atoms go back into the bundle's database and the manager.
        const J4H4_MAPPING_MODEL* mapping =
            with_port_maps ? get_typed_model<J4H4_MAPPING_MODEL>(state, J4H4_MAPPING_MODEL::s_model_type_string)
                           : nullptr;
        if (mapping != nullptr && port_map_db != nullptr) port_map_db->reload_maps(mapping->get_port_map_db());
        // Entries whose element is -1 are passed over, so the manager receives no location for
        // those atoms.
        if (mapping != nullptr && cfg_db != nullptr)
            for (const auto& [atom_id, at] : mapping->get_locations())
                if (at.element != -1) cfg_db->set_location(atom_id, at);
    }
    TOV_DATABASE_UTILS::mark_read_only_r9w_constraints(design);
    if (cfg_is_on("tov_bbic_debug_high", false) && port_map_db != nullptr) {
        // Kept in memory and written whole at fclose, through the atomic
        // writer; null when the name holds no regular file.
        if (std::FILE* out = fio_fopen_atomically("post_bbic.port_map", false)) {
            port_map_db->debug_dump(out, 1, bundle->get_device());
            // Closing is the point where the dump is written, so a failure shows up here. It is
            // logged and the flow goes on, as the dump is just for debugging.
            if (std::fclose(out) != 0) holma_debug_printf("Dump skipped: post_bbic.port_map");
        } else {
            holma_debug_printf("Dump skipped: post_bbic.port_map holds no regular file");
        }
    }
}

// Works in two loops: the first gives the full contents back to any partition that still shows its
// empty state, the second removes the empty states. They must stay separate, because a box may
// refer to an emptied netlist until every partition has had its turn. After a full restore the
// first loop finds nothing to do.
void holma_bbic_shutdown()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "bbic_shutdown", "BBIC");
    if (TOV_DESIGN* design = design_of_root()) {
        // A partition still showing its empty state gets its full contents
        // back first, tied into the hierarchy again: the active state is
        // never deleted, and no blackbox may keep a netlist that goes.
        for (TOV_PARTITION* p : design->get_partitions()) {
            if (!p->has_named_state(bbic_empty_state_name()) ||
                p->get_active_state_name() != bbic_empty_state_name())
                continue;
            // Fetched before the switch, since the emptied netlist is what leads to the box above
            // it; afterwards get_netlist returns the full one.
            KRB_ATOM_NETLIST* emptied = p->get_netlist();
            p->set_active_named_state("current");
            KRB_ATOM_NETLIST* full = p->get_netlist();
            KRB_ATOM_BLACKBOX* box = emptied != nullptr ? emptied->get_parent_blackbox() : nullptr;
            if (box != nullptr && full != emptied) {
                // The link is set in both directions, as the box knows its child netlist and the
                // netlist knows its parent box.
                box->set_child_netlist(full);
                if (full != nullptr) full->set_parent_blackbox(box);
            }
            // The child partitions hang below the full netlist's boxes again.
            for (TOV_PARTITION* child : p->get_children()) {
                // The child may still show its emptied netlist, and either order works. If the
                // parent comes first, that netlist is tied to the box in the full parent, and the
                // child's own turn later finds this box and hangs its full netlist there. If the
                // child comes first, its full netlist is moved over here.
                KRB_ATOM_NETLIST* n = child->get_netlist();
                if (n == nullptr || full == nullptr || child->get_instance_name() == nullptr) continue;
                for (KRB_ATOM_NODE* atom : full->nodes(KRB_TRAVERSE::LOCAL)) {
                    // Names are compared by pointer, so box and child partition must share the
                    // same instance name object. A child without a name was skipped above.
                    if (!atom->is_box() || atom->get_instance_name() != child->get_instance_name()) continue;
                    if (KRB_ATOM_BLACKBOX* child_box = atom->cast_to_blackbox()) {
                        child_box->set_child_netlist(n);
                        n->set_parent_blackbox(child_box);
                    }
                    // The first box with the name settles the search, so the rest of the netlist
                    // is not scanned.
                    break;
                }
            }
            // The chip entry is moved to the full netlist if it still points at the emptied one;
            // any other netlist set there is respected.
            if (p->is_top() && design->get_chip_db_entry() != nullptr &&
                design->get_chip_db_entry()->get_atom_netlist() == emptied)
                design->get_chip_db_entry()->set_atom_netlist(full);
        }
        // By now no partition has its empty state active, which is what makes the removal
        // possible.
        for (TOV_PARTITION* p : design->get_partitions())
            if (p->has_named_state(bbic_empty_state_name())) p->remove_named_state(bbic_empty_state_name());
    }
    print_bbic_shutdown_banner();
}

// Detaches every box in the active hierarchy from the netlist below it, so that partitions can
// change their netlists one at a time. relink_partitions_to_boxes undoes this and has to be called
// once the new states are active.
void unlink_partitions()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "unlink_partitions", nullptr);
    // The boxes are gathered first and detached afterwards. Cutting a box loose during the walk
    // would hide the levels below it, and their boxes would keep their links.
    std::vector<KRB_ATOM_BLACKBOX*> boxes;
    for (KRB_ATOM_NODE* atom : design_of_root()->get_top_partition()->get_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_box()) boxes.push_back(atom->cast_to_blackbox());
    for (KRB_ATOM_BLACKBOX* box : boxes) {
        if (box == nullptr) HOLMA_INTERNAL_ERROR("box", HOLMA_BBIC_SOURCE);
        // Clears the downward link alone; the netlist's own pointer to its parent box is untouched
        // here and gets overwritten on relinking.
        box->set_child_netlist(nullptr);
    }
}

// Works in two steps: it collects the boxes of all active netlists by instance name, then gives
// each partition below the top the box that bears its name. The collecting must finish first,
// since a partition may come before the parent that holds its box.
void relink_partitions_to_boxes()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "relink_partitions_to_boxes", nullptr);
    TOV_DESIGN* design = design_of_root();
    VEK_HASH_LITE<const ZAL_INSTANCE_NAME*, KRB_ATOM_BLACKBOX*> iname_to_box(60);
    for (TOV_PARTITION* p : design->get_partitions()) {
        if (p->get_netlist() == nullptr) continue;
        for (KRB_ATOM_NODE* atom : p->get_netlist()->nodes(KRB_TRAVERSE::LOCAL)) {
            if (!atom->is_box()) continue;
            KRB_ATOM_BLACKBOX* box = atom->cast_to_blackbox();
            if (box == nullptr) HOLMA_INTERNAL_ERROR("bb", HOLMA_BBIC_SOURCE);
            // The first blackbox of a name wins; a box without a name ties
            // no partition.
            const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
            if (name != nullptr && iname_to_box.find(name) == iname_to_box.end()) iname_to_box.insert(name, box);
        }
    }
    for (TOV_PARTITION* p : design->get_partitions()) {
        // The top hangs below no box. Instead its active netlist is handed to the chip entry, and
        // from there to the bundle if there is one.
        if (p->is_top()) {
            KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
            if (chip != nullptr) {
                chip->set_atom_netlist(p->get_netlist());
                if (WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle())
                    bundle->set_atom_netlist(chip->get_atom_netlist());
            }
            continue;
        }
        auto it = iname_to_box.find(p->get_instance_name());
        // Each partition below the top must have a box of its name in some active netlist; without
        // one the relinking stops here.
        if (it == iname_to_box.end()) HOLMA_INTERNAL_ERROR("find_it != iname_to_box.end()", HOLMA_BBIC_SOURCE);
        KRB_ATOM_BLACKBOX* box = it->second;
        if (box == nullptr) HOLMA_INTERNAL_ERROR("bb", HOLMA_BBIC_SOURCE);
        // Done even for a partition without a netlist, whose box then has a null child; the link
        // back is set when there is a netlist to carry it.
        box->set_child_netlist(p->get_netlist());
        if (p->get_netlist() != nullptr) p->get_netlist()->set_parent_blackbox(box);
    }
}

// ---- emptying and restoring ---------------------------------------------------------

void create_bbic_states_for_partition(TOV_PARTITION* partition, const BBIC_KEEP_SET* keep, const BBIC_ID_SET& roots)
{
    if (partition == nullptr) HOLMA_INTERNAL_ERROR("partition", HOLMA_BBIC_SOURCE);
    // Fetched before the empty state exists, so it is the state the partition has been showing up
    // to now and serves as the source for the models below.
    WIF_STATE* current = partition->get_named_state("");
    WIF_STATE* empty = partition->create_named_state(bbic_empty_state_name());
    empty->set_path(current->get_path());
    // The netlist model comes before the keep set is mapped, because the mapping looks up the
    // atoms in the new state's own netlist.
    reload_empty_netlist_model(empty, current);
    create_empty_routing_model(empty, current);
    create_empty_r9w_model(empty, current);
    BBIC_KEEP_SET kept(60);
    // The keep set names atoms of the full netlist, while the filter works on those of the empty
    // state, so each must be translated first. A null keep set leaves the translated one empty,
    // and the filter is then told to keep no atoms.
    if (keep != nullptr) map_keep_set_to_netlist(kept, *keep, get_state_netlist(empty));
    bbic_filter_partition_state(partition, empty, kept, roots);
    // The partition switches over after the filtering is done, and the state becomes read-only
    // last, since the steps above still write to it.
    partition->set_active_named_state(bbic_empty_state_name());
    empty->set_read_only(true);
    TOV_UTILS::set_read_only_status(partition, true);
}

// Full at the final snapshot, a mere switch of states anywhere else. In the second case
// black-boxing remains active and holma_bbic_empty_state can return to the emptied contents.
// Calling this while black-boxing is inactive does nothing.
void holma_bbic_restore_state()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "holma_bbic_restore_state", "BBIC");
    if (!s_active) return;
    TOV_DESIGN* design = design_of_root();
    TOV_STATE_ENUM state;
    // The flow names the snapshots; a database path without one is not
    // at "final".
    const std::string snapshot = WIF_PATH::get_snapshot(design->get_database_path());
    if (!snapshot.empty()) holma_tov_state_enum_from_string(state, snapshot);
    const bool full = !snapshot.empty() && state.get_value() == TOV_STATE::FINAL;
    set_active_state_for_all_bbic_partitions("current", full);
    // The unlocking below concerns a full restore alone, and not one where preservation is
    // inherited.
    if (cfg_is_on("tov_inherit_preservation", false) || !full) return;
    BBIC_PARTITION_SET work(60);
    for (TOV_PARTITION* p : design->get_partitions()) {
        if (p->is_pr_partition()) continue;
        const KRB_ATOM_NETLIST* netlist = p->get_netlist();
        TOV_PARTITION* parent = p->get_parent();
        // Looks for a modifiable partition directly below one that cannot be modified, leaving
        // partial-reconfiguration partitions aside. It is the parent that is collected, so two
        // such children of one parent add a single entry.
        if (netlist == nullptr || !netlist->is_modifiable() || parent == nullptr) continue;
        const KRB_ATOM_NETLIST* parent_netlist = parent->get_netlist();
        if (parent_netlist != nullptr && !parent_netlist->is_modifiable()) work.insert(parent);
    }
    // One locked parent with modifiable children is the limit; two different ones are an internal
    // error.
    if (work.size() > 1U) HOLMA_INTERNAL_ERROR("work.size() <= 1U", HOLMA_BBIC_SOURCE);
    for (TOV_PARTITION* parent : work) {
        // Read-only status is held on the state and on the partition, so both are lifted.
        parent->get_named_state("")->set_read_only(false);
        TOV_UTILS::set_read_only_status(parent, false);
    }
}

void bbic_restore_full_contents()
{
    // Read before the restore, which clears the flag at final. It says that black-boxing was
    // active, so it is true even when the restore merely switched states.
    const bool restored = s_active;
    holma_bbic_restore_state();
    holma_debug_printf("BBIC: Done - restored all original partition contents!");
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", HOLMA_BBIC_SOURCE);
    if (GANDE_DESIGN* design = env->get_design()) design->load_basic_atom_information();
    // The partial-reconfiguration utility is made again over the full
    // contents; the periphery flow's environment follows it.
    const GANDE_TOV_PR_UTILITY* old_pr = GANDE_TOV_PR_UTILITY::get_existing_instance();
    // The old pointer is fetched before this call so it can be compared with the one the periphery
    // environment holds. It serves for that comparison alone and is not dereferenced afterwards.
    GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_new_instance();
    if (pr_util == nullptr) HOLMA_INTERNAL_ERROR("pr_util", HOLMA_BBIC_SOURCE);
    if (MARKU_ENV* marku = MARKU_ENV::get(); marku != nullptr && old_pr != nullptr && marku->get_tov_pr_utility() == old_pr)
        marku->set_tov_pr_utility(pr_util);
    env->indicate_that_atom_netlist_is_modified();
    // The timing netlist names the emptied partitions' atoms: a timed fit
    // times the full contents, with their routing, again.
    if (restored && holma_fit_timing_is_on(env)) holma_annotate_fit_timing(env, true);
}

// Entry point of black-boxing. The early returns cover a disabling switch, the test mode, an
// unsupported state and an empty choice, and all of them come before the flag is set, so a later
// restore then does nothing. Past that point the order is: compute what stays, unlink, create the
// empty states, relink, rebuild the chip-wide data.
void holma_bbic_initialize(const TOV_STATE_ENUM& state)
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "bbic_initialize", "BBIC");
    if (cfg_is_on("tov_disable_bbic", false)) {
        holma_debug_printf("BBIC off due to INI");
        return;
    }
    if (cfg_is_on("bbic_test_blackboxify", false)) {
        test_blackboxify_all_partitions();
        return;
    }
    if (!is_bbic_supported_for_state(state)) {
        holma_debug_printf("BBIC is not active");
        return;
    }
    BBIC_PARTITION_SET chosen(60);
    collect_bbic_partitions(chosen);
    if (chosen.empty()) {
        holma_debug_printf("Nothing to BBIC!");
        return;
    }
    TOV_DESIGN* design = design_of_root();
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("dev_device", HOLMA_BBIC_SOURCE);
    DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) HOLMA_INTERNAL_ERROR("di", HOLMA_BBIC_SOURCE);
    // The routing steps below read the device's routing graph.
    if (MOLP_DIE_INFO* molp = die->get_molp_die_info())
        if (!molp->is_data_loaded(MOLP_DIE_DATA_ROUTE)) molp->load(MOLP_DIE_DATA_ROUTE, "");
    print_bbic_activation_banner();
    holma_debug_printf("BBIC activated - buckle up!");
    // Set once all early returns and device checks are behind, so that an active flag means the
    // emptying has really begun.
    s_active = true;
    bbic_take_previous_routing(chosen);
    merge_partition_routing_into_chip();

    TOV_PARTITION* top = design->get_top_partition();
    dump_bbic_netlist(top->get_netlist(), "initial");
    if (cfg_is_on("tov_bbic_debug", false)) {
        dump_bbic_directives(top->get_netlist(), R9W_INTERFACE::get_instance(), "initial");
        dump_bbic_routing("initial", nullptr, nullptr);
    }
    // Counted while the full contents are still linked, for comparison with the count after
    // relinking. Between unlinking and relinking, a hierarchical count would miss what lies below
    // the boxes.
    const std::int32_t before = count_atoms(top->get_netlist(), KRB_TRAVERSE::HIERARCHICAL);
    if (cfg_is_on("tov_inherit_preservation", false)) remove_cross_partition_routing();
    if (cfg_is_on("tov_detect_placement_dead_zones", false)) detect_placement_dead_zones();

    // The keep sets belong to this call; whatever ends it frees them.
    struct TABLE {
        BBIC_KEEP_SET_TABLE sets;
        ~TABLE()
        {
            // Slots of partitions that were not chosen, and of those already dealt with, are null,
            // and deleting null has no effect.
            for (BBIC_KEEP_SET* k : sets) delete k;
        }
    } table;
    // Each step builds on the one before: the second call adds to the sets of the first, and the
    // routing is chosen from the finished sets.
    determine_nodes_to_keep(chosen, table.sets);
    bbic_keep_what_the_restore_needs(chosen, table.sets);
    BBIC_ID_SET roots(60);
    determine_routing_to_keep(roots, chosen, table.sets);
    // Must come before the loop, which switches partitions to their empty netlists one by one
    // while boxes would still refer to the full ones.
    unlink_partitions();
    J4H4_PORT_MAP_INTERFACE::destroy_instance();

    const bool root_only = cfg_is_on("tov_bbic_debug_root_only", false);
    for (TOV_PARTITION* p : chosen) {
        // With the root-only switch, partitions other than the top are skipped here, and the run
        // ends in the internal error after the loop. The normal flow below is not reached in that
        // mode.
        if (root_only && !p->is_top()) continue;
        holma_debug_printf("create_bbic_states_for_partition: %d %s", p->get_id(), p->get_name().c_str());
        // A reference to the table slot, so that setting it to null after the delete reaches the
        // table. With a plain copy the destructor of TABLE would free the set a second time.
        BBIC_KEEP_SET*& keep = table.sets[std::size_t(p->get_id())];
        create_bbic_states_for_partition(p, keep, roots);
        delete keep;
        keep = nullptr;
    }
    if (root_only) HOLMA_INTERNAL_ERROR("!ini_debug_top", HOLMA_BBIC_SOURCE);
    holma_debug_printf("Blackboxed %u partitions", static_cast<unsigned>(chosen.size()));
    relink_partitions_to_boxes();
    // Unlike in the restore, the port maps and locations come from the states themselves, as no
    // director is run here to make them.
    rebuild_top_r9w_and_port_map(true);
    merge_partition_routing_into_chip();
    dump_bbic_netlist(top->get_netlist(), "bboxed");
    dump_bbic_routing("bboxed", nullptr, nullptr);
    // The bboxed dumps have to come before this, since it leaves the chip's three routing networks
    // empty.
    if (KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry()) {
        chip->get_crf_re_network()->clear();
        chip->get_blc_re_network()->clear();
        chip->get_fcd_re_network()->clear();
    }
    const std::int32_t after = count_atoms(top->get_netlist(), KRB_TRAVERSE::HIERARCHICAL);
    print_bbic_result_banner(before, after);
    holma_debug_printf("Post-BBIC Design Stats");
    std::ostringstream stats;
    TOV_UTILS::dump_design_partition_stat(design, stats);
    // Split into lines so that each one goes out as its own debug message.
    std::istringstream lines(stats.str());
    for (std::string line; std::getline(lines, line);) holma_debug_printf("%s", line.c_str());
    // A fitter set up before the partitions were emptied holds records of
    // their full contents: they follow the emptied netlists now.
    if (GANDE_ENV* env = GANDE_ENV::get_env()) {
        if (GANDE_DESIGN* gande = env->get_design()) gande->load_basic_atom_information();
        env->indicate_that_atom_netlist_is_modified();
    }
}
