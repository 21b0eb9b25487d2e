// The recompile request of a quickmend and what the fitter asks of it: the
// previous compile's placer hints per partition, its routing, the routing
// resources and assignments the change touched, the director's traits and
// the report folder.
#include "comp_quickmend/quickmend_values.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_re/krb_re_network_merger.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_wif/wif_state.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "h/fom_forest.h"
#include "kfm_msg/msg_internal_error.h"

#include <deque>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr const char* RECOMPILE_SOURCE = "platform/comp_quickmend/quickmend_recompile";

// All that one recompile request holds, in a single object for the whole process. The
// QUICKMEND_REQUEST setters fill it, the QUICKMEND_OP, assignment and report getters read it, and
// QUICKMEND_REQUEST::reset empties it.
struct REQUEST {
    // Partition path -> atom name -> hint.
    std::map<std::string, std::unordered_map<std::string, QUICKMEND_PLACER_HINT>> hints;
    // Tells "no set was given" from "the set is empty": without it get_changed_routing_resources
    // returns null.
    bool has_changed_resources = false;
    std::unordered_set<int> changed_resources;
    // While this is false the partition set below is ignored and no partition is ruled out; once
    // true, an empty set means that none is to be recompiled.
    bool limits_recompile = false;
    std::set<std::string> recompile_partitions;
    std::vector<std::unique_ptr<FOM::FOREST<int, int>>> previous_networks;
    // Raw pointers to the forests owned by previous_networks, in the same order. The two lists
    // must grow and be cleared together.
    std::vector<const FOM::FOREST<int, int>*> previous_network_views;
    // Index 0 holds added assignments, 1 deleted ones, and 2 changed or new ones.
    std::vector<QUICKMEND_ASSIGNMENT_INFO> assignments[3];
    std::map<std::string, int> hint_list_requests;
    // Atom id -> hint, filled by build_placer_hint_id_lookup.
    std::unordered_map<int, const QUICKMEND_PLACER_HINT*> by_atom_id;
    KUB_FOLDER_OBJECT* folder = nullptr;
    std::unique_ptr<R9W_DIRECTIVES> previous_directives;
};

REQUEST& request()
{
    static REQUEST r;
    return r;
}

QUICKMEND_DIRECTOR& director()
{
    static QUICKMEND_DIRECTOR d;
    return d;
}

// The third flag of set_recompile_trait, per director (the director's layout
// is fixed, so it is kept here).
std::map<const QUICKMEND_DIRECTOR*, std::array<bool, QUICKMEND_NUM_TRAITS>>& trait_set_by_fitter()
{
    static std::map<const QUICKMEND_DIRECTOR*, std::array<bool, QUICKMEND_NUM_TRAITS>> flags;
    return flags;
}

std::string full_name(const KRB_ATOM_NODE* atom)
{
    // An atom that is null or has no instance name gives an empty string, which is then looked up
    // like any other name.
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// The top partition's hints are kept under "": a request names it so, the
// fitter by its instance path.
std::string partition_key(const std::string& partition_path)
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    const ZAL_INSTANCE_NAME* name = top != nullptr ? top->get_instance_name() : nullptr;
    // If the top instance's path is "top", then "top" becomes "" while "top|u1" comes back
    // unchanged. A path already given as "" also stays "", so both spellings reach the same entry.
    return name != nullptr && name->get_short_hpath() == partition_path ? std::string() : partition_path;
}

// An atom's hint by its full name, or by the name below the design's root
// instance (as a request names it).
const QUICKMEND_PLACER_HINT* find_hint(const std::string& partition_path, const std::string& name)
{
    const auto partition = request().hints.find(partition_key(partition_path));
    if (partition == request().hints.end()) return nullptr;
    auto hint = partition->second.find(name);
    const std::size_t bar = name.find('|');
    // Only the first segment is cut, and only after the full name has failed. For example
    // "top|u1|ff" is tried as it stands and then as "u1|ff"; a name without a bar gets one try.
    if (hint == partition->second.end() && bar != std::string::npos) hint = partition->second.find(name.substr(bar + 1));
    return hint != partition->second.end() ? &hint->second : nullptr;
}

} // namespace

// ---- director ----------------------------------------------------------------------

void QUICKMEND_DIRECTOR::set_recompile_trait(QUICKMEND_TRAIT_ENUM trait, bool value, bool from_fitter)
{
    set_recompile_trait(trait, value);
    // The first write for a director creates its array with every flag false, so traits not yet
    // set this way read as not set by the fitter.
    trait_set_by_fitter()[this][trait] = from_fitter;
}

bool QUICKMEND_DIRECTOR::get_trait_set_by_fitter(QUICKMEND_TRAIT_ENUM trait) const
{
    if (trait < 0 || trait >= QUICKMEND_NUM_TRAITS)
        MSG_INTERNAL_ERROR::report("trait < QUICKMEND_NUM_TRAITS", "QUICKMEND", RECOMPILE_SOURCE, __LINE__);
    const auto found = trait_set_by_fitter().find(this);
    // A director with no entry has had no trait recorded through the three-argument setter, or has
    // been reset since, and the answer is false.
    return found != trait_set_by_fitter().end() && found->second[trait];
}

QUICKMEND_DIRECTOR* QUICKMEND_DIRECTOR::instance() { return &director(); }

// Sets traits 0 and 2 together from one question: does the netlist hold at least one post-fit
// atom? A null netlist or one without such an atom sets both to false, so values from an earlier
// netlist do not linger. Both are recorded as not set by the fitter.
void QUICKMEND_DIRECTOR::set_recompile_traits_based_on_netlist(const KRB_ATOM_NETLIST* netlist, bool)
{
    bool has_post_fit_atom = false;
    if (netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (atom != nullptr && atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) &&
                atom->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM)) {
                has_post_fit_atom = true;
                break;
            }
    set_recompile_trait(QUICKMEND_TRAIT_ENUM(0), has_post_fit_atom, false);
    set_recompile_trait(QUICKMEND_TRAIT_ENUM(2), has_post_fit_atom, false);
}

void QUICKMEND_DIRECTOR::reset()
{
    for (bool& flag : m_flags) flag = false;
    s_fully_placement_locked = false;
    // The record lives outside the object, so it has to be dropped here as well, or old fitter
    // flags would outlast the traits they describe.
    trait_set_by_fitter().erase(this);
}

// ---- previous compile ----------------------------------------------------------------

void QUICKMEND_OP::build_placer_hint_id_lookup(const KRB_ATOM_NETLIST* netlist, const std::string& partition_path)
{
    if (netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) continue;
        // Atoms without a hint get no entry. Calls add up, so the lookup can be filled partition
        // by partition; an atom id seen again takes the newer hint.
        if (const QUICKMEND_PLACER_HINT* hint = find_hint(partition_path, full_name(atom)))
            request().by_atom_id[atom->get_id()] = hint;
    }
}

// Answers from the id lookup alone, so it returns null for every atom until
// build_placer_hint_id_lookup has run. Hints set after that call are not seen until it runs again.
const QUICKMEND_PLACER_HINT* QUICKMEND_OP::get_placer_hint(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return nullptr;
    const auto found = request().by_atom_id.find(atom->get_id());
    return found != request().by_atom_id.end() ? found->second : nullptr;
}

const QUICKMEND_PLACER_HINT* QUICKMEND_OP::get_original_placement(const KRB_ATOM_NODE* atom,
                                                                  const std::string& partition_path)
{
    // Searches by name at each call, so unlike get_placer_hint it needs no lookup built
    // beforehand, but the caller has to name the partition.
    return atom != nullptr ? find_hint(partition_path, full_name(atom)) : nullptr;
}

void QUICKMEND_OP::get_list_of_placer_hints_by_string_name(const std::string& partition_path, const ZAL_NAMESPACE*,
                                                           NAME_TO_HINT& hints)
{
    // Counted before the partition is looked up, so a request for a partition without hints counts
    // too.
    ++request().hint_list_requests[partition_path];
    const auto partition = request().hints.find(partition_key(partition_path));
    if (partition == request().hints.end()) return;
    // The caller receives pointers to the stored hints, not copies; they hold until a hint is
    // replaced or the request is reset.
    for (const auto& [name, hint] : partition->second) hints.emplace(name, &hint);
}

const std::unordered_set<int>* QUICKMEND_OP::get_changed_routing_resources()
{
    return request().has_changed_resources ? &request().changed_resources : nullptr;
}

void QUICKMEND_OP::reset_quickmend_to_current()
{
    // Only the contents go and the flag stays set, so the getter afterwards returns an empty set,
    // meaning nothing changed, and not null, meaning no set was given.
    if (request().has_changed_resources) request().changed_resources.clear();
}

namespace {

std::vector<int>& spar_modified_atom_ids()
{
    static std::vector<int> ids;
    return ids;
}

} // namespace

const std::vector<int>& QUICKMEND_OP::get_spar_modified_atom_ids()
{
    return spar_modified_atom_ids();
}

void QUICKMEND_OP::set_spar_modified_atom_ids(std::vector<int> ids)
{
    spar_modified_atom_ids() = std::move(ids);
}

const std::vector<const QUICKMEND_OP::ROUTING_NETWORK*>* QUICKMEND_OP::get_previous_routing_networks()
{
    // Callers see null, not an empty list, when the request brought no previous routing.
    return request().previous_networks.empty() ? nullptr : &request().previous_network_views;
}

namespace {

// The CRF networks that the partitions of the current design hold (the
// routing the compile handed to them, or kept from their previous compile),
// appended in partition order; false when no partition holds one.
bool merge_partition_routing(QUICKMEND_OP::ROUTING_NETWORK& merged)
{
    TOV_ROOT* root = TOV_ROOT::get();
    const TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    if (design == nullptr) return false;
    bool found = false;
    KRB_RE_NETWORK_MERGER merger;
    merger.set_target(&merged);
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        const WIF_STATE* state = partition->get_named_state("");
        const WIF_MODEL* model = state != nullptr ? state->find_model("routing") : nullptr;
        // The model was found by its name, which does not prove its class; the type string is
        // compared before the static_cast below relies on it.
        if (model == nullptr || model->get_type() != KRB_ROUTING_MODEL::s_model_type_string) continue;
        const auto* network = static_cast<const KRB_ROUTING_MODEL*>(model)->get_network(KRB_ROUTING_MODEL::CRF);
        if (network == nullptr) continue;
        // Set for any network found, even one without nodes, so in that case
        // get_merged_previous_routing does not fall back to the request's networks.
        found = true;
        merger.merge(*network);
    }
    return found;
}

} // namespace

// Returns the routing held by the design's partitions if there is any; only when no partition
// holds a network are the request's previous networks copied together. The two sources are never
// mixed.
QUICKMEND_OP::ROUTING_NETWORK QUICKMEND_OP::get_merged_previous_routing(bool)
{
    ROUTING_NETWORK merged;
    if (merge_partition_routing(merged)) return merged;
    for (const auto& network : request().previous_networks) {
        // Breadth-first, so that each parent's children keep their order.
        using ID = decltype(network->first_root());
        // Each entry pairs a node's id in the source forest with the id of its copy in the merged
        // one. The ids differ from the second network on, because the merged forest already holds
        // nodes by then.
        std::deque<std::pair<ID, ID>> queue;
        for (ID root = network->first_root(); root != ROUTING_NETWORK::NONE; root = network->next_sibling(root))
            queue.emplace_back(root, merged.append_root(network->data(root)));
        while (!queue.empty()) {
            // The pair is copied out, not bound by reference, because pop_front destroys the front
            // element.
            const auto [id, made] = queue.front();
            queue.pop_front();
            for (ID child = network->first_child(id); child != ROUTING_NETWORK::NONE; child = network->next_sibling(child))
                queue.emplace_back(child, merged.append_child(made, network->data(child)));
        }
    }
    return merged;
}

// Counts how many routing elements of the stitched network also occur in the request's previous
// networks. If the network uses four elements and three of them were used before, the result is
// made from 3 and 4; a null network gives 0 and 0.
QUICKMEND_ROUTING_PRESERVATION_STATS
QUICKMEND_OP::compute_routing_preservation_stats(const KRB_ATOM_NETLIST*,
                                                 const FOM::FOREST<KRB_RE_STITCHED_NETWORK_NODE, int>* stitched)
{
    // One set over all previous networks, so an element counts as preserved whichever network held
    // it. Free slots are skipped because ids may have gaps where nodes were removed.
    std::unordered_set<int> previous;
    for (const auto& network : request().previous_networks)
        for (int id = 0; id < static_cast<int>(network->num_node_ids()); ++id)
            if (!network->is_free(id)) previous.insert(network->data(id));
    int total = 0;
    int preserved = 0;
    if (stitched != nullptr)
        for (int id = 0; id < static_cast<int>(stitched->num_node_ids()); ++id) {
            // The free test must come first, since data is read only from slots in use. Nodes that
            // are not routing elements enter neither count.
            if (stitched->is_free(id) || !stitched->data(id).is_routing_element()) continue;
            ++total;
            if (previous.count(static_cast<int>(stitched->data(id).low())) != 0) ++preserved;
        }
    return QUICKMEND_ROUTING_PRESERVATION_STATS::make(static_cast<std::uint64_t>(preserved), static_cast<std::uint64_t>(total));
}

// ---- assignments and reports ------------------------------------------------------------

const std::vector<QUICKMEND_ASSIGNMENT_INFO>& QUICKMEND_ASSIGNMENT_MANAGER::get_added_assignments()
{
    return request().assignments[0];
}

const std::vector<QUICKMEND_ASSIGNMENT_INFO>& QUICKMEND_ASSIGNMENT_MANAGER::get_deleted_assignments()
{
    return request().assignments[1];
}

const std::vector<QUICKMEND_ASSIGNMENT_INFO>& QUICKMEND_ASSIGNMENT_MANAGER::get_changed_or_new_assignments()
{
    return request().assignments[2];
}

void QUICKMEND_REPORT::set_folder(KUB_FOLDER_OBJECT* folder) { request().folder = folder; }
KUB_FOLDER_OBJECT* QUICKMEND_REPORT::get_folder() { return request().folder; }

// ---- the request ----------------------------------------------------------------------

void QUICKMEND_REQUEST::set_placer_hint(const std::string& partition_path, const std::string& atom_name,
                                        const QUICKMEND_PLACER_HINT& hint)
{
    auto& partition = request().hints[partition_key(partition_path)];
    // emplace leaves an existing entry as it is, so the old hint has to be erased for the new one
    // to take effect. The erase also ends the life of any pointer the id lookup holds to the old
    // hint, so build the lookup after the hints are set.
    partition.erase(atom_name);
    partition.emplace(atom_name, hint);
}

bool QUICKMEND_OP::is_recompile_requested_for_any_partition()
{
    // In the user quickmend flow the answer is true if set_recompile_partitions was never called,
    // true if it named a partition, and false if it was called with an empty list.
    return is_user_quickmend_flow() && (!request().limits_recompile || !request().recompile_partitions.empty());
}

void QUICKMEND_REQUEST::set_recompile_partitions(const std::vector<std::string>& partition_paths)
{
    // Set even for an empty list, because that is how a request says that no partition is to be
    // recompiled.
    request().limits_recompile = true;
    request().recompile_partitions.clear();
    for (const std::string& path : partition_paths) request().recompile_partitions.insert(partition_key(path));
}

void QUICKMEND_REQUEST::set_changed_routing_resources(const std::unordered_set<int>& ids)
{
    request().has_changed_resources = true;
    request().changed_resources = ids;
}

void QUICKMEND_REQUEST::add_previous_routing_network(const FOM::FOREST<int, int>& network)
{
    request().previous_networks.push_back(std::make_unique<FOM::FOREST<int, int>>(network));
    // The forest has its own heap allocation, so this pointer stays good when either vector grows
    // and moves its elements.
    request().previous_network_views.push_back(request().previous_networks.back().get());
}

const R9W_DIRECTIVES* QUICKMEND_OP::get_previous_r9w_directives() { return request().previous_directives.get(); }

void QUICKMEND_REQUEST::set_previous_r9w_directives(const R9W_DIRECTIVES& directives)
{
    // The request keeps its own copy, so the caller's directives need not outlive this call.
    request().previous_directives = std::make_unique<R9W_DIRECTIVES>(directives);
}

void QUICKMEND_REQUEST::add_assignment(int which, const QUICKMEND_ASSIGNMENT_INFO& info)
{
    if (which < 0 || which > 2) MSG_INTERNAL_ERROR::report("which <= 2", "QUICKMEND", RECOMPILE_SOURCE, __LINE__);
    request().assignments[which].push_back(info);
}

int QUICKMEND_REQUEST::get_num_hint_list_requests(const std::string& partition_path)
{
    // Paths are matched as given, without partition_key, just as they were counted: requests for
    // "" and for the top instance's path are tallied apart.
    const auto found = request().hint_list_requests.find(partition_path);
    return found != request().hint_list_requests.end() ? found->second : 0;
}

void QUICKMEND_REQUEST::reset()
{
    REQUEST& r = request();
    r.hints.clear();
    r.has_changed_resources = false;
    r.changed_resources.clear();
    r.limits_recompile = false;
    r.recompile_partitions.clear();
    r.previous_networks.clear();
    r.previous_network_views.clear();
    for (auto& list : r.assignments) list.clear();
    r.hint_list_requests.clear();
    r.by_atom_id.clear();
    r.folder = nullptr;
    r.previous_directives.reset();
    // The traits belong to the request as well, so the shared director is put back together with
    // it.
    director().reset();
}
