// Black-boxing: the three models of a partition's empty state, copied from
// its full state. The netlist is read again from the full netlist model's
// database path and renumbered so that each reloaded atom carries the id of
// its counterpart in the full netlist; the routing and the directives are
// copied in memory.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_wif_model.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_r9w/r9w_directives.h"
#include "h/vek_hash_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <memory>

namespace {

// Gives the atom id counter back on every way out.
struct NEXT_ID_GUARD {
    // Read when the guard is constructed, so the guard must be declared before the first call that
    // can create atoms or move the counter.
    unsigned saved = static_cast<unsigned>(KRB_ATOM_NODE::get_next_id());
    ~NEXT_ID_GUARD()
    {
        try {
            reset_next_atom_id(saved);
        } catch (...) {
            // A destructor never throws; the reset only fails when the id
            // lock could not be restored, which the normal path reports.
        }
    }
};

} // namespace

// Loads a second copy of the netlist from the full model's path, puts it into the empty state in
// place of its "netlist" model, and then pairs the two copies by position in their raw node lists
// to hand out ids. Needs a full state with a netlist; the routing and r9w models are bound to the
// netlist made here, so this has to run before them.
void reload_empty_netlist_model(WIF_STATE* empty, const WIF_STATE* full)
{
    NEXT_ID_GUARD guard;
    KRB_ATOM_WIF_MODEL* full_model = get_typed_model<KRB_ATOM_WIF_MODEL>(full, "netlist");
    if (full_model == nullptr) HOLMA_INTERNAL_ERROR("full_wif_netlist_model", HOLMA_BBIC_SOURCE);
    KRB_ATOM_NETLIST* full_netlist = full_model->get_netlist();
    if (full_netlist == nullptr) HOLMA_INTERNAL_ERROR("full_netlist", HOLMA_BBIC_SOURCE);
    const WIF_PATH path = full_model->get_header().get_path();
    holma_debug_printf("Reloading netlist from path: %s", path.as_string().c_str());

    holma_debug_printf("BEFORE next_id=%u", static_cast<unsigned>(KRB_ATOM_NODE::get_next_id()));
    std::unique_ptr<WIF_MODEL> loaded =
        TOV_ROOT::get()->get_wif_manager()->reload_model(path, KRB_ATOM_WIF_MODEL::s_model_type_string);
    if (!loaded || loaded->get_type() != KRB_ATOM_WIF_MODEL::s_model_type_string)
        HOLMA_INTERNAL_ERROR("empty_netlist_model", HOLMA_BBIC_SOURCE);
    // If the manager handed back the model already loaded, both states would share one netlist,
    // and the renumbering below would hit the full state's own atoms.
    if (loaded.get() == full_model)
        HOLMA_INTERNAL_ERROR("empty_netlist_model != full_wif_netlist_model", HOLMA_BBIC_SOURCE);
    holma_debug_printf("AFTER next_id=%u", static_cast<unsigned>(KRB_ATOM_NODE::get_next_id()));

    // The raw pointer is taken before the move: after it, `loaded` is null and the empty state
    // holds the model.
    auto* empty_model = static_cast<KRB_ATOM_WIF_MODEL*>(loaded.get());
    empty->remove_model("netlist");
    empty->add_model("netlist", std::move(loaded));

    KRB_ATOM_NETLIST* empty_netlist = empty_model->get_netlist();
    if (empty_netlist == nullptr) HOLMA_INTERNAL_ERROR("empty_netlist", HOLMA_BBIC_SOURCE);
    if (empty_netlist == full_netlist) HOLMA_INTERNAL_ERROR("empty_netlist != full_netlist", HOLMA_BBIC_SOURCE);
    // The ids are given by position, so differing atom counts would already make the pairing
    // meaningless.
    if (empty_netlist->size(KRB_TRAVERSE::LOCAL) != full_netlist->size(KRB_TRAVERSE::LOCAL))
        HOLMA_INTERNAL_ERROR("empty_netlist->size( KRB_TRAVERSE::LOCAL ) == full_netlist->size( KRB_TRAVERSE::LOCAL )",
                             HOLMA_BBIC_SOURCE);
    empty_netlist->set_namespace(full_netlist->get_namespace());

    const auto& full_nodes = full_netlist->get_raw_node_list();
    if (!full_nodes.empty()) {
        // The counter is set to the first full atom's id, and the reloaded atoms then draw ids in
        // list order. If the full list holds 40, 41, 42, the three reloaded atoms become 40, 41,
        // 42. This relies on both lists having the same order and on ids without gaps;
        // check_reloaded_atom_ids() stops the run otherwise. An empty full list has no first id
        // and is skipped.
        reset_next_atom_id(static_cast<unsigned>((*full_nodes.begin())->get_id()));
        for (KRB_ATOM_NODE* atom : empty_netlist->get_raw_node_list()) atom->reset_id();
    }
    // The dumps come before the check, so they are there to compare when the check stops the run.
    if (cfg_is_on("tov_bbic_debug_high", false)) {
        dump_bbic_netlist(full_netlist, "full");
        dump_bbic_netlist(empty_netlist, "empty-initial");
    }
    check_reloaded_atom_ids(full_netlist, empty_netlist);
}

// Builds a complete new model from copies of the full state's networks, routing and tile data,
// bound to the empty state's netlist, and swaps it in at the end.
void create_empty_routing_model(WIF_STATE* empty, const WIF_STATE* full)
{
    KRB_ROUTING_MODEL* full_routing = get_typed_model<KRB_ROUTING_MODEL>(full, "routing");
    // A chosen partition is final, hence routed; a full state without
    // routing gives an empty state without it.
    if (full_routing == nullptr) {
        empty->remove_model("routing");
        return;
    }
    std::vector<std::unique_ptr<KRB_ROUTING_MODEL::NETWORK>> networks;
    for (int type = 0; type < KRB_ROUTING_MODEL::NUM_NETWORKS; ++type) {
        const KRB_ROUTING_MODEL::NETWORK* network = full_routing->get_network(type);
        // A missing network is passed on as null to keep the vector index equal to the network
        // type.
        networks.push_back(network != nullptr ? std::make_unique<KRB_ROUTING_MODEL::NETWORK>(*network) : nullptr);
    }
    std::unique_ptr<KRB_ROUTING_MODEL> model = KRB_ROUTING_MODEL::create(std::move(networks));
    if (!model) HOLMA_INTERNAL_ERROR("empty_routing_model", HOLMA_BBIC_SOURCE);
    KRB_ATOM_NETLIST* empty_netlist = get_state_netlist(empty);
    if (empty_netlist == nullptr) HOLMA_INTERNAL_ERROR("empty_netlist", HOLMA_BBIC_SOURCE);
    model->set_atom_netlist(empty_netlist);
    auto routing = std::make_unique<KRB_RE_ROUTING>();
    if (const KRB_RE_ROUTING* full_re = full_routing->get_routing()) routing->assign_from(*full_re);
    // The copied routing is detached before the model takes it, so that it doesn't stay bound to
    // the full state's atoms.
    routing->detach_atom_netlist();
    model->set_routing(std::move(routing));
    if (full_routing->has_tile_settings()) model->set_tile_settings(*full_routing->get_tile_settings());
    if (full_routing->has_tile_usage()) model->set_tile_usage(*full_routing->get_tile_usage());
    model->set_power_supply_voltages(full_routing->get_power_supply_voltages());
    model->set_path(full_routing->get_header().get_path());
    empty->remove_model("routing");
    empty->add_model("routing", std::move(model));
}

// Merging into a fresh model serves as the copy. Unlike the routing, a full state without this
// model leaves whatever the empty state already holds.
void create_empty_r9w_model(WIF_STATE* empty, const WIF_STATE* full)
{
    R9W_WIF_MODEL* full_r9w = get_typed_model<R9W_WIF_MODEL>(full, R9W_WIF_MODEL::s_model_type_string);
    if (full_r9w == nullptr) return;
    auto model = std::make_unique<R9W_WIF_MODEL>();
    model->get_r9w()->merge(*full_r9w->get_r9w());
    KRB_ATOM_NETLIST* empty_netlist = get_state_netlist(empty);
    if (empty_netlist == nullptr) HOLMA_INTERNAL_ERROR("empty_netlist", HOLMA_BBIC_SOURCE);
    model->set_atom_netlist(empty_netlist);
    model->set_path(full_r9w->get_header().get_path());
    empty->remove_model(R9W_WIF_MODEL::s_model_type_string);
    empty->add_model(R9W_WIF_MODEL::s_model_type_string, std::move(model));
}

void check_reloaded_atom_ids(const KRB_ATOM_NETLIST* full, const KRB_ATOM_NETLIST* loaded)
{
    VEK_HASH_LITE<int, KRB_NAME_ID> atom_to_name_id_map(60);
    // If an id occurs twice in the full netlist, the first atom's name is the one compared.
    for (KRB_ATOM_NODE* node : full->nodes(KRB_TRAVERSE::LOCAL))
        if (atom_to_name_id_map.find(node->get_id()) == atom_to_name_id_map.end())
            atom_to_name_id_map.insert(node->get_id(), node->get_instance_name_id());
    // Looks from the reloaded atoms to the full ones; the caller has compared the atom counts
    // before.
    for (KRB_ATOM_NODE* node : loaded->nodes(KRB_TRAVERSE::LOCAL)) {
        auto find_it = atom_to_name_id_map.find(node->get_id());
        if (find_it == atom_to_name_id_map.end())
            HOLMA_INTERNAL_ERROR("find_it != atom_to_name_id_map.end()", HOLMA_BBIC_SOURCE);
        if (!(find_it->second == node->get_instance_name_id()))
            HOLMA_INTERNAL_ERROR("find_it->second == node->get_instance_name_id()", HOLMA_BBIC_SOURCE);
    }
}
