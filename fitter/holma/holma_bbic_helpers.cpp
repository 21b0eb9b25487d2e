// Black-boxing: keep-set and routing-forest helpers, atom counts, the
// statistics line, the debug dumps and the banners.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_dump.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <cstdio>
#include <memory>

namespace {

// A null name gives an empty string, so the log calls can print the result without checking first.
std::string short_name(const ZAL_INSTANCE_NAME* name)
{
    return name != nullptr ? name->get_short_hpath(0) : std::string();
}

} // namespace

// ---- keep-set helpers --------------------------------------------------------

void add_non_global_fanouts_to_keep_set(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse, BBIC_KEEP_SET& keep)
{
    // A null terminal leaves the keep set as it was, so callers can pass a port's single output
    // terminal unchecked.
    if (oterm == nullptr) return;
    for (KRB_ATOM_ITERM* iterm : oterm->fanout(traverse))
        if (!iterm->is_global()) keep.insert(iterm->get_node());
}

// Answers true when there is nothing to find, either because the terminal is null or because it
// has no fan-out. One modifiable sink is enough to make it false.
bool no_fanout_is_modifiable(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse)
{
    if (oterm == nullptr) return true;
    for (KRB_ATOM_ITERM* iterm : oterm->fanout(traverse))
        if (iterm->get_node()->is_modifiable()) return false;
    return true;
}

void print_port_keep_counts(const BBIC_PORT_COUNTS& counts, bool show_all)
{
    for (const auto& [port, count] : counts) {
        // A cone count starts at 1 for its own root, so a count below 2 means that nothing beyond
        // the root was newly counted. Such entries are left out unless show_all is set.
        if (count < 2 && !show_all) continue;
        holma_debug_printf(".... %s port(%s) led to %d keep nodes", port->is_input() ? "input" : "output",
                           short_name(port->get_instance_name()).c_str(), count);
    }
}

// ---- routing forests -----------------------------------------------------------

void copy_forest_to_kept_nodes(FOM::FOREST<int>& to_forest, const FOM::FOREST<int>& from_forest,
                               const BBIC_FOREST_SELECTION& selection)
{
    using FOREST = FOM::FOREST<int>;
    // The copy appends roots, so trees already in the target would end up mixed with the copied
    // ones. The target must therefore start empty.
    if (!to_forest.empty()) HOLMA_INTERNAL_ERROR("to_forest.empty()", HOLMA_BBIC_SOURCE);
    // One flag per node id, because the walks below index this vector directly with the ids of
    // from_forest.
    std::vector<char> marked(from_forest.num_node_ids(), 0);
    std::size_t num_marked = 0;
    for (int node : from_forest) {
        const int payload = from_forest.data(node);
        // The selection's ids are global ids when route_info is given, so the payload is
        // translated first. Without route_info the payload itself is compared.
        const std::uint32_t id = selection.route_info != nullptr
                                     ? selection.route_info->get_global_id(0, payload)
                                     : static_cast<std::uint32_t>(payload);
        // A null id set selects nothing, which leaves the target empty.
        if (selection.ids == nullptr || selection.ids->find(id) == selection.ids->end()) continue;
        // Marks the selected node and its ancestors, so that every kept node stays connected to
        // its root. The walk can stop at a marked node because its ancestors were marked along
        // with it. With 0 as the parent of 1 and 3, and 1 as the parent of 2, selecting 2 and 3
        // marks 2, 1, 0 and then only 3.
        for (int n = node; n != FOREST::NONE && !marked[std::size_t(n)]; n = from_forest.parent(n)) {
            marked[std::size_t(n)] = 1;
            ++num_marked;
        }
    }
    if (num_marked == 0) return;
    // Copy marked roots in order, then marked children under each copy.
    std::vector<std::pair<int, int>> pending; // (source node, copy)
    // An unmarked root has no marked descendants, since marking runs all the way up, so its whole
    // tree can be skipped here.
    for (int root = from_forest.first_root(); root != FOREST::NONE; root = from_forest.next_sibling(root))
        if (marked[std::size_t(root)]) pending.emplace_back(root, to_forest.append_root(from_forest.data(root)));
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        // Taking work from the back changes only which subtree is filled first. The children of
        // one node are still appended in source order, so sibling order survives the copy.
        for (int child = from_forest.first_child(from); child != FOREST::NONE; child = from_forest.next_sibling(child))
            if (marked[std::size_t(child)]) pending.emplace_back(child, to_forest.append_child(to, from_forest.data(child)));
    }
}

// Roots are compared pairwise in order, so the same trees in a different root order count as
// unequal. Two empty forests are equal.
bool forests_equal(const FOM::FOREST<int>& a, const FOM::FOREST<int>& b)
{
    int ra = a.first_root();
    int rb = b.first_root();
    for (; ra != FOM::INVALID_ID && rb != FOM::INVALID_ID; ra = a.next_sibling(ra), rb = b.next_sibling(rb))
        if (!a.subtrees_equal(ra, b, rb)) return false;
    // Both lists must end together. If a has two roots and b has three, the loop stops after two
    // matches with rb still valid, and the result is false.
    return ra == FOM::INVALID_ID && rb == FOM::INVALID_ID;
}

// Counts forest nodes whose payload is not in ids, not ids absent from the forest. The payload is
// used as the global id without translation, and a payload that occurs on two nodes is counted
// twice.
unsigned count_missing_gids(const BBIC_ID_SET& ids, const FOM::FOREST<int>& forest)
{
    unsigned missing = 0;
    for (int node : forest) {
        const auto gid = static_cast<std::uint32_t>(forest.data(node));
        if (ids.find(gid) != ids.end()) continue;
        holma_debug_printf("Missing GID %u", gid);
        ++missing;
    }
    return missing;
}

std::function<bool(unsigned)> route_element_kind_filter(const MOLP_ROUTE_INFO* route_info)
{
    // The returned function holds the raw pointer, so route_info must outlive it. With a null
    // route_info or an unknown element it rejects the id.
    return [route_info](unsigned id) {
        const MOLP_ROUTE_ELEMENT* element = route_info != nullptr ? route_info->get_route_element(id) : nullptr;
        if (element == nullptr) return false;
        const int kind = int(element->get_element_enum());
        return kind == 659 || kind == 318;
    };
}

// Collects the input terminals on connections that cross the edge of the keep set, in either
// direction. For a chain A to B to C with only B kept, the result is B's input terminal, driven
// from outside, and C's input terminal, driven from inside.
void collect_keep_set_boundary_iterms(BBIC_ITERM_SET& out, const BBIC_KEEP_SET& keep)
{
    out.clear();
    // The cast only matches the set's key type for the lookup; the atom is not changed.
    auto outside = [&keep](const KRB_ATOM_NODE* atom) { return keep.find(const_cast<KRB_ATOM_NODE*>(atom)) == keep.end(); };
    for (KRB_ATOM_NODE* atom : keep) {
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            // An undriven input has no connection to cut, so it is not part of the boundary.
            if (source != nullptr && outside(source->get_node())) out.insert(iterm);
        }
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::LOCAL))
                if (outside(iterm->get_node())) out.insert(iterm);
    }
}

// ---- counts and statistics -------------------------------------------------------

namespace {

// Boxes and boundary ports are left out of both totals, so the kept percentage compares like with
// like.
bool counts_as_atom(const KRB_ATOM_NODE* atom)
{
    const int type = atom->get_basic_type();
    return type != KRB_ATOM_BASIC_TYPE_BOX && type != KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT;
}

} // namespace

std::int32_t count_atoms(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse)
{
    std::int32_t count = 0;
    if (netlist == nullptr) return 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(traverse))
        if (counts_as_atom(atom)) ++count;
    return count;
}

std::int32_t count_keep_set_atoms(const BBIC_KEEP_SET& keep)
{
    std::int32_t count = 0;
    for (KRB_ATOM_NODE* atom : keep)
        if (counts_as_atom(atom)) ++count;
    return count;
}

// The netlist total is taken over the hierarchy, while the kept total comes from the set alone.
// With 200 atoms and 50 of them kept, the line reports 25.00%.
void print_bbic_stats(const KRB_ATOM_NETLIST* netlist, const BBIC_KEEP_SET& keep, std::string label)
{
    const std::int32_t atoms = count_atoms(netlist, KRB_TRAVERSE::HIERARCHICAL);
    const std::int32_t kept = count_keep_set_atoms(keep);
    // An empty netlist is reported as fully kept, which also avoids dividing by zero.
    const double percent = atoms == 0 ? 100.0 : double(kept) / double(atoms) * 100.0;
    const std::string name = short_name(netlist->get_instance_name());
    holma_debug_printf("BBIC stats @ %s: Netlist (%s) atoms(%d) ==> KEEPING (%d = %.2f%%)", label.c_str(),
                       name.c_str(), atoms, kept, percent);
}

// ---- dumps -------------------------------------------------------------------------

namespace {

// Indexed by dump kind: 0 for directives, 1 for netlists, 2 for routing. The switches below use
// the same index.
unsigned s_dump_counters[3] = {0, 0, 0};

// Each dump kind reads the switch at its first call and keeps the answer.
struct DUMP_SWITCH {
    bool read = false;
    bool on = false;
};
DUMP_SWITCH s_dump_switches[3];

bool dump_enabled(int kind)
{
    DUMP_SWITCH& s = s_dump_switches[kind];
    if (!s.read) {
        s.on = cfg_is_on("tov_bbic_debug", false);
        s.read = true;
    }
    return s.on;
}

// "bbic-<kind>-<nnn>-<label>.dump" with the kind's next number.
std::string dump_path(int kind, const char* kind_name, const std::string& label)
{
    // Taking a path uses up the number, so this must be called once per dump, and only after the
    // switch has been found on. Otherwise the numbering would have gaps.
    const unsigned n = s_dump_counters[kind]++;
    char number[16];
    // Numbers are padded to at least three digits, so 7 becomes 007 and 1000 stays 1000.
    std::snprintf(number, sizeof number, "%03u", n);
    return std::string("bbic-") + kind_name + "-" + number + "-" + label + ".dump";
}

} // namespace

// Gives the number the next dump of this kind will use, which is also how many have been taken so
// far. A kind outside 0 to 2 gives 0.
unsigned bbic_dump_counter(int kind) { return kind >= 0 && kind < 3 ? s_dump_counters[kind] : 0; }

void dump_bbic_directives(const KRB_ATOM_NETLIST* netlist, const R9W_DIRECTIVES* directives, const std::string& label)
{
    if (!dump_enabled(0)) return;
    const std::string path = dump_path(0, "directives", label);
    holma_debug_printf("Dumping directives to %s", path.c_str());
    if (directives != nullptr) directives->debug_dump(netlist, path);
}

void dump_bbic_netlist(const KRB_ATOM_NETLIST* netlist, const std::string& label)
{
    if (!dump_enabled(1)) return;
    const std::string path = dump_path(1, "netlist", label);
    holma_debug_printf("Dumping netlist to %s", path.c_str());
    HEP_ATOM_DUMPER::dump_netlist(netlist, path, true);
}

// Dumps the given network, or builds a stitched one from the chip database when network is null.
// In that case the caller's netlist is replaced by the chip's own, so that network and netlist
// belong together.
void dump_bbic_routing(const std::string& label, const KRB_RE_STITCHED_NETWORK* network,
                       const KRB_ATOM_NETLIST* netlist)
{
    if (!dump_enabled(2)) return;
    // Owns the network only when it is built here, and keeps it alive until the final dump has
    // used it. A network passed in stays with the caller.
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> built;
    if (network == nullptr) {
        // A family without a port-map builder has its networks stitched
        // without one.
        J4H4_PORT_MAP_INTERFACE* port_map = bbic_port_map_interface_if_any();
        TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
        // The missing design and missing chip cases fall through to this one check, since either
        // leaves crf null.
        const FOM::FOREST<int, int>* crf = chip != nullptr ? chip->get_crf_re_network() : nullptr;
        if (crf == nullptr) HOLMA_INTERNAL_ERROR("crf", HOLMA_BBIC_SOURCE);
        const FOM::FOREST<int, int>* blc = chip->get_blc_re_network();
        if (blc == nullptr) HOLMA_INTERNAL_ERROR("blc", HOLMA_BBIC_SOURCE);
        const FOM::FOREST<int, int>* fcd = chip->get_fcd_re_network();
        if (fcd == nullptr) HOLMA_INTERNAL_ERROR("fcd", HOLMA_BBIC_SOURCE);
        char pattern[4096];
        // The counter is read but not advanced, so these files share their number with the
        // stitched dump that follows. The doubled percent sign leaves a %s in the pattern for the
        // network dumper: label x and counter 3 give bbic-routing-003-x-%s.dump.
        std::snprintf(pattern, sizeof pattern, "bbic-routing-%03u-%s-%%s.dump", s_dump_counters[2], label.c_str());
        krb_re_dump_networks(crf, blc, fcd, pattern);
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
        // Each step of this chain may be null, in which case the network is stitched with a null
        // route info.
        const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
        netlist = chip->get_atom_netlist();
        built.reset(krb_re_create_stitched_network(blc, fcd, crf, netlist, port_map,
                                                   molp != nullptr ? molp->get_route_info() : nullptr));
        if (built == nullptr) HOLMA_INTERNAL_ERROR("stitched_network", HOLMA_BBIC_SOURCE);
        network = built.get();
    }
    const std::string path = dump_path(2, "routing", label);
    holma_debug_printf("Dumping routing to %s", path.c_str());
    krb_re_dump_stitched_network(network, path, netlist);
}

void holma_bbic_reset_dump_switches_for_test()
{
    // Only the switches are cleared. The counters go on, so later dumps continue the numbering.
    for (DUMP_SWITCH& s : s_dump_switches) s = DUMP_SWITCH{};
}

// ---- banners -------------------------------------------------------------------------

namespace {

const char* const k_border = " _______________________________________________";
const char* const k_empty = "|                                               |";

} // namespace

void print_bbic_result_banner(std::int32_t before, std::int32_t after)
{
    // The product is formed in 64 bits because 30,000,000 times 100 no longer fits in 32. The
    // division truncates, so 2 of 3 prints as 66. An empty start gives 0 here, unlike the 100 in
    // the statistics line.
    const std::int32_t percent = before == 0 ? 0 : static_cast<std::int32_t>((std::int64_t(after) * 100) / before);
    holma_debug_printf("%s", k_border);
    for (int i = 0; i < 10; ++i) holma_debug_printf("%s", k_empty);
    holma_debug_printf("|                 _   _                         |");
    holma_debug_printf("|              __( )_( )__                      |");
    holma_debug_printf("|             (_         _)                     |");
    holma_debug_printf("|             (_  B B i C %02d%% (_                |", percent);
    holma_debug_printf("|              (__   __   _)                    |");
    holma_debug_printf("|                 (_)  (_)                      |");
    holma_debug_printf("%s", k_empty);
    holma_debug_printf("|                                               | Before: %d", before);
    holma_debug_printf("|_______________________________________________| After : %d", after);
}

void print_bbic_activation_banner()
{
    holma_debug_printf("%s", k_border);
    for (int row = 0; row < 19; ++row) {
        // Row 13 would otherwise be a middle row of the pattern (13 % 3 is 1). The text line takes
        // its place, so the three-row rhythm carries on unbroken at row 14.
        if (row == 13) {
            holma_debug_printf("|  _( )_   _( )_   B B i C   _( )_   _( )_      |");
            continue;
        }
        switch (row % 3) {
        case 0: holma_debug_printf("|   _   _    _   _    _   _    _   _    _   _   |"); break;
        case 1: holma_debug_printf("| _( )_( )_ _( )_( )_ _( )_( )_ _( )_( )_ _( )_ |"); break;
        default: holma_debug_printf("|(_     _ (_     _ (_     _ (_     _ (_     _ ( |"); break;
        }
    }
    holma_debug_printf("                See the fast preservation guide for what BBIC keeps.");
}

void print_bbic_shutdown_banner()
{
    const char* const lines[] = {
        "        ________",        "       |        |",      "       |        |",     "   ____|________|____",
        "  |         |        |", "  |         |        |", "  |_________|________|", " ____|________|____|____",
        "|         |         |    |", "|         |         |    |", "|_________|_________|____|",
        "   all partitions restored", "   empty states removed",   "   ----------------------",
        "   see you next fit, BBiC"};
    for (const char* line : lines) holma_debug_printf("%s", line);
}

// ---- test mode ---------------------------------------------------------------------------

void test_blackboxify_all_partitions()
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) return;
    for (TOV_PARTITION* partition : design->get_partitions()) {
        // Each partition gets a fresh set that is dropped after the call, so no partition sees
        // what another one kept. What remains of the run is its log output.
        auto keep = std::make_unique<BBIC_KEEP_SET>(60);
        blackboxify(partition, partition->get_netlist(), keep.get());
    }
}
