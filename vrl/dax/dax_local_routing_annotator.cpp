/*
 * Computes routing delays for a hop manager supplied by the caller, and searches for unused wires
 * that would slow one input terminal if hung on its route. Both jobs go through a single inner
 * annotator, which the object owns and gives up when it is moved from. The search copies the
 * branch from source to terminal into a local hop manager, times it once for a baseline, then adds
 * candidate wires one by one and times the copy again after each. Trial hops go only into that
 * copy, so the design's routing tree does not grow; the caller receives a list of candidates.
 */
#include "vrl/dax/dax_local_routing_annotator.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

bool dax_lra_dump_on()
{
    return cfg_is_on("dax_dump_local_routing", false);
}

// Dumps of concurrent annotators take distinct numbers.
void dax_lra_dump(const ROZ_RE_HOP_MANAGER& manager, const ROZ_RE_HOP_DELAYS& delays, const char* label)
{
    // One counter serves the whole process and advances with each dump, so a lone run writes its
    // "before" file as number 0 and its "after" file as number 1.
    static std::atomic<int> counter{0};
    char path[96];
    std::snprintf(path, sizeof path, "roz_local_routing_%d_%s.txt", counter.fetch_add(1), label);
    manager.dump(path, delays, 0);
}

} // namespace

// Wraps the single model in a one-element vector, which is why the search below asks for tree
// annotator 0. The flag is set before construction because the inner annotator takes its flags as
// a constructor argument.
DAX_LOCAL_ROUTING_ANNOTATOR::DAX_LOCAL_ROUTING_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                                         const ROZ_TIMING_MODEL& model, CMP_FACADE* facade)
{
    DAX_ROUTING_ANNOTATOR::FLAGS flags;
    flags.m_no_timing_netlist = true;
    m_annotator = std::make_unique<DAX_RE_ROUTING_ANNOTATOR>(family, chip_entry, std::vector<ROZ_TIMING_MODEL>{model},
                                                             facade, flags);
}

// The source is left with a null annotator. It may still be destroyed or assigned to, but
// computing or searching with it fails the assertion at the top of those methods.
DAX_LOCAL_ROUTING_ANNOTATOR::DAX_LOCAL_ROUTING_ANNOTATOR(DAX_LOCAL_ROUTING_ANNOTATOR&& other) noexcept
    : m_annotator(std::move(other.m_annotator))
{
}

DAX_LOCAL_ROUTING_ANNOTATOR& DAX_LOCAL_ROUTING_ANNOTATOR::operator=(DAX_LOCAL_ROUTING_ANNOTATOR&& other) noexcept
{
    if (this != &other) m_annotator = std::move(other.m_annotator);
    return *this;
}

// Defaulted here, where the includes make the annotator's type complete; a unique_ptr cannot
// delete an incomplete type.
DAX_LOCAL_ROUTING_ANNOTATOR::~DAX_LOCAL_ROUTING_ANNOTATOR() = default;

// Builds one work item per output terminal that has hops and hands them to the inner annotator
// together. The items share the same manager and delay table, so neither may be replaced while the
// call runs.
void DAX_LOCAL_ROUTING_ANNOTATOR::compute_local_routing_delays(ROZ_RE_HOP_MANAGER& manager, ROZ_RE_HOP_DELAYS& delays,
                                                               bool serial, bool mark_dangling_ends)
{
    GEN_PROFILER profiler("DAX", "PDA Routing Delay Annotation Compute", "DAT - Routing Setup");
    DAX_ASSERT(m_annotator != nullptr, "vrl/dax/dax_local_routing_annotator");
    dax_debug_printf("DAX_ROUTING_ANNOTATOR is using local delays");
    if (dax_lra_dump_on()) dax_lra_dump(manager, delays, "before");
    // Sized before the items are made, so there is a slot for every hop when the work starts. The
    // search relies on this too, as it passes in an empty table after each added hop.
    delays.resize(manager.get_num_hops());
    std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
    for (KRB_ATOM_OTERM* oterm : manager.get_oterms()) {
        if (manager.get_re_hops_for_oterm(oterm).empty()) continue;
        auto* item = new DAX_RE_WORK_OBJECT;
        item->annotator = m_annotator.get();
        item->oterm = oterm;
        item->re_hop_manager = &manager;
        item->re_hop_delays = &delays;
        item->mark_dangling_ends = mark_dangling_ends;
        items.push_back(item);
    }
    m_annotator->annotate_delay_tree_netlist(items, serial);
    if (dax_lra_dump_on()) dax_lra_dump(manager, delays, "after");
}

// ---- dangling-route search ------------------------------------------------------

namespace {

// A function-level static, hence one lock for all annotator objects in the process, not one per
// object.
std::mutex& dax_lra_search_mutex()
{
    static std::mutex m;
    return m;
}

// Element kinds whose unused wires may hang on a net without changing what
// the design does, by family.
bool dax_lra_is_dangling_candidate(int family, DEV_ELEMENT_ENUM element)
{
    // The two lists are not interchangeable: kind 272 passes only for families 15 and 47, kind 271
    // only for the others, and 273 for both.
    const int k = element;
    if (family == 15 || family == 47)
        return (k >= 272 && k <= 274) || (k >= 277 && k <= 279) || k == 292 || k == 294 || k == 298 || k == 299 ||
               k == 1637 || k == 1638;
    return k == 271 || k == 273 || k == 276 || (k >= 278 && k <= 280) || (k >= 286 && k <= 289) ||
           (k >= 292 && k <= 294) || k == 300;
}

} // namespace

// Subtracts base from now, matching entries by unateness. When the two differ, the entries within
// each pair (0 with 1, 2 with 3) are crossed: now {5, 7} against base {3, 4} gives {2, 3} with
// equal unateness, but {5-4, 7-3} = {1, 4} otherwise.
ROZ_RE_HOP DAX_LOCAL_ROUTING_ANNOTATOR::get_delay_increase(const ROZ_RE_HOP& now, const ROZ_RE_HOP& base)
{
    ROZ_RE_HOP inc;
    if (now.m_value == base.m_value) {
        inc.m_value = ROZ_UNATENESS_POSITIVE;
        for (int i = 0; i < 4; ++i) inc.m_delays[i] = now.m_delays[i] - base.m_delays[i];
    } else {
        inc.m_value = ROZ_UNATENESS_NEGATIVE;
        inc.m_delays[0] = now.m_delays[0] - base.m_delays[1];
        inc.m_delays[1] = now.m_delays[1] - base.m_delays[0];
        inc.m_delays[2] = now.m_delays[2] - base.m_delays[3];
        inc.m_delays[3] = now.m_delays[3] - base.m_delays[2];
    }
    return inc;
}

// Appends to the list without clearing it, and returns with nothing added when the terminal has no
// source, no hop in the design or no branch to copy. A negative target turns off the early stop,
// so the walk collects candidates all the way up to the root.
void DAX_LOCAL_ROUTING_ANNOTATOR::find_dangling_routes_to_increase_iterm_delay(std::vector<DAX_DANGLING_RE_DELAY>& out,
                                                                               KRB_ATOM_ITERM* iterm, float target)
{
    DAX_ASSERT(m_annotator != nullptr, "vrl/dax/dax_local_routing_annotator");
    KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (source == nullptr) return;
    ROZ_NETLIST* netlist = ROZ_MANAGER::get() != nullptr ? ROZ_MANAGER::get()->get_roz_netlist() : nullptr;
    if (netlist == nullptr) return;
    ROZ_RE_HOP_MANAGER& design = *netlist->get_re_hop_manager();
    const int iterm_hop = design.get_re_hop_for_iterm(iterm);
    if (iterm_hop == -1) return;
    DAX_PARASITIC_INFO* parasitic = nullptr;
    {
        // Collecting the information and fetching the resulting transient happen under one lock,
        // so another search cannot come between the two steps.
        std::lock_guard<std::mutex> lock(dax_lra_search_mutex());
        m_annotator->collect_parasitic_information(design);
        parasitic = dynamic_cast<DAX_PARASITIC_INFO*>(design.get_transient());
    }
    if (parasitic == nullptr) return;
    // An input terminal is named by its atom and its input port type.
    const std::string iterm_name = (iterm->get_node() != nullptr ? iterm->get_node()->get_string_hpath() : "") +
                                   "|" + std::to_string(static_cast<int>(iterm->get_port_type()));
    dax_debug_printf("Finding dangling routes to increase iterm delay: %s", iterm_name.c_str());

    ROZ_RE_HOP_MANAGER local;
    ROZ_RE_HOP_DELAYS delays;
    local.duplicate_re_tree_branch(design, source, iterm);
    const int local_iterm_hop = local.get_re_hop_for_iterm(iterm);
    // The terminal's hops must lead back to its source's tree: a hop the
    // design routes from another terminal gives no branch to copy.
    if (local_iterm_hop == -1) {
        dax_debug_printf("No routing branch from the source to %s", iterm_name.c_str());
        return;
    }
    // Hop indices differ between the design and the copy, so the gid links them. The map is filled
    // before any trial wire is added and therefore holds only the copied branch; deleted hops are
    // left out.
    std::unordered_map<std::uint32_t, int> gid_to_local_re_hop;
    for (std::size_t h = 0; h < local.get_num_hops(); ++h)
        if (!local.get_hop(static_cast<int>(h)).m_deleted)
            gid_to_local_re_hop[local.get_gid(static_cast<int>(h))] = static_cast<int>(h);

    compute_local_routing_delays(local, delays, false, true);
    // Kept as a copy because the delay table is replaced in every trial. The baseline uses the
    // same flags as the trials, so the difference comes from the added wires alone.
    const ROZ_RE_HOP base = delays.get_partial_sum(local_iterm_hop);

    DAX_RE_TREE_ANNOTATOR& tree_annotator = m_annotator->get_tree_annotator(0);
    const MOLP_ROUTE_INFO* route = tree_annotator.get_molp_route_info();
    const int family = tree_annotator.get_family_enum();
    bool done = false;
    // Climbs from the terminal's parent towards the root, so wires nearest the terminal are tried
    // first. Each design hop on the way must exist in the copied branch; a missing one is an
    // internal error.
    for (int d = design.get_parent(iterm_hop); d != -1 && !done; d = design.get_parent(d)) {
        const std::uint32_t g = design.get_gid(d);
        const auto local_it = gid_to_local_re_hop.find(g);
        if (local_it == gid_to_local_re_hop.end())
            DAX_INTERNAL_ERROR("local_it != gid_to_local_re_hop.end()", "vrl/dax/dax_local_routing_annotator");
        const int l = local_it->second;
        // Integer datum 21 of the element's description limits its fan-outs.
        int limit = -1;
        const DEV_DIE_INFO* die = m_annotator->get_die();
        const DEV_ELEMENT_DESC* desc = die != nullptr ? die->get_element_desc(g) : nullptr;
        if (desc != nullptr && desc->is_valid_int_enum(21)) {
            limit = desc->get_int_data(21);
            dax_debug_printf("Fanout limit for GID %s: %d", route != nullptr ? route->get_name(g).c_str() : "", limit);
        }
        const MOLP_ROUTE_ELEMENT* element = route != nullptr ? route->get_route_element(g) : nullptr;
        if (element == nullptr) continue;
        const int positions = element->get_fanout_size_incl_purely_redundant_edges();
        for (int pos = 0; pos < positions && !done; ++pos) {
            // Trial wires already hung on this hop count as children. With a limit of 4 and 3
            // children, one more candidate is added and the next position stops here. Only this
            // hop is given up; the walk goes on to its parent. A limit of -1 means none.
            if (limit >= 0 && local.get_num_children(l) >= limit) {
                dax_debug_printf("Fanout limit for GID %s has been reached", route->get_name(g).c_str());
                break;
            }
            // The top bit is set once, up front, so the name, the kind, the in-use check and the
            // new hop all work with the same gid.
            const std::uint32_t c = element->get_fanout_incl_purely_redundant_edges(pos) | 0x80000000u;
            const std::string c_name = route->get_name(c);
            const DEV_ELEMENT_ENUM kind = tree_annotator.get_family_info_manager().get_dev_elem_for_gid(c);
            if (!dax_lra_is_dangling_candidate(family, kind)) {
                dax_debug_printf("Can't use GID %s to increase iterm delay since it may change design behavior",
                                 c_name.c_str());
                continue;
            }
            if (parasitic->get_roz_re_hop_for_gid(c) != -1) {
                dax_debug_printf("Can't use GID %s to increase iterm delay since it is already used in the design",
                                 c_name.c_str());
                continue;
            }
            local.create_re_hop(c, ROZ_UNATENESS_UNSET, l);
            delays = ROZ_RE_HOP_DELAYS();
            compute_local_routing_delays(local, delays, false, true);
            DAX_DANGLING_RE_DELAY found;
            // The design's index, not the copy's, since the local manager is gone once the search
            // returns.
            found.hop = d;
            found.gid = c;
            // The increase is cumulative, because earlier trial wires stay in the copy. If two
            // wires raise the delay by 5 and then to 8 in total, their entries hold 5 and 8, not 5
            // and 3.
            found.increase = get_delay_increase(delays.get_partial_sum(local_iterm_hop), base);
            out.push_back(found);
            // Both entries 2 and 3 must reach the target: with a target of 10, increases of 12 and
            // 9 keep the search going.
            if (target >= 0.0f && found.increase.m_delays[2] >= target && found.increase.m_delays[3] >= target)
                done = true;
        }
    }
    if (dax_lra_dump_on()) dax_lra_dump(local, delays, "dangling");
}
