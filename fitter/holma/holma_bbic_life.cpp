// Black-boxing: the module's active flag, the switch of the black-boxed
// partitions to a named state, shutdown, and the detaching and re-attaching
// of partition netlists below the blackboxes that stand for them.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "h/vek_hash_lite.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vlg_wapl/wapl_bundle.h"

namespace {

bool s_active = false;

TOV_DESIGN* design_of_root() { return TOV_ROOT::get()->get_design(""); }

} // namespace

bool holma_bbic_is_active() { return s_active; }

void bbic_set_active(bool active) { s_active = active; }

void holma_bbic_reset_life_for_test() { s_active = false; }

void holma_bbic_empty_state()
{
    if (s_active) set_active_state_for_all_bbic_partitions(bbic_empty_state_name(), false);
}

void set_active_state_for_all_bbic_partitions(const std::string& name, bool restore)
{
    if (restore) HOLMA_INTERNAL_ERROR("!restore", HOLMA_BBIC_SOURCE); // the full restore is not built yet
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "set_active_state_for_all_bbic_partitions", "BBIC");
    TOV_DESIGN* design = design_of_root();
    for (TOV_PARTITION* p : design->get_partitions())
        if (p->has_named_state(bbic_empty_state_name())) p->set_active_named_state(name);
    if (WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle())
        bundle->set_atom_netlist(design->get_top_partition()->get_netlist());
    GEN_PROFILE_BINS::close("set_active_state_for_all_bbic_partitions");
}

void holma_bbic_shutdown()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "bbic_shutdown", "BBIC");
    if (TOV_DESIGN* design = design_of_root()) {
        for (TOV_PARTITION* p : design->get_partitions()) {
            if (!p->has_named_state(bbic_empty_state_name())) continue;
            // A partition still showing its empty state gets its full
            // contents back first: the active state is never deleted.
            if (p->get_active_state_name() == bbic_empty_state_name()) p->set_active_named_state("current");
            p->remove_named_state(bbic_empty_state_name());
        }
    }
    print_bbic_shutdown_banner();
    GEN_PROFILE_BINS::close("bbic_shutdown");
}

void unlink_partitions()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "unlink_partitions", nullptr);
    std::vector<KRB_ATOM_BLACKBOX*> boxes;
    for (KRB_ATOM_NODE* atom : design_of_root()->get_top_partition()->get_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_box()) boxes.push_back(atom->cast_to_blackbox());
    for (KRB_ATOM_BLACKBOX* box : boxes) {
        if (box == nullptr) HOLMA_INTERNAL_ERROR("box", HOLMA_BBIC_SOURCE);
        box->set_child_netlist(nullptr);
    }
    GEN_PROFILE_BINS::close("unlink_partitions");
}

void relink_partitions_to_boxes()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "relink_partitions_to_boxes", nullptr);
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
        if (it == iname_to_box.end()) HOLMA_INTERNAL_ERROR("find_it != iname_to_box.end()", HOLMA_BBIC_SOURCE);
        KRB_ATOM_BLACKBOX* box = it->second;
        if (box == nullptr) HOLMA_INTERNAL_ERROR("bb", HOLMA_BBIC_SOURCE);
        box->set_child_netlist(p->get_netlist());
        if (p->get_netlist() != nullptr) p->get_netlist()->set_parent_blackbox(box);
    }
    GEN_PROFILE_BINS::close("relink_partitions_to_boxes");
}
