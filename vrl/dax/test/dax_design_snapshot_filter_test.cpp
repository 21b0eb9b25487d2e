// Saving part of a design, and the delay annotator's snapshot dumps.
#include "vrl/dax/test/dax_snapshot_fixture.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using namespace snapshot_test;

namespace {

// Keeps the order and any repeats of the input, so a test can compare the result with an expected
// list and catch a wrong order as well as a wrong selection.
std::vector<std::string> names_of(const std::vector<const KRB_ATOM_NODE*>& atoms)
{
    std::vector<std::string> names;
    for (const KRB_ATOM_NODE* atom : atoms) names.push_back(atom->get_string_hpath());
    return names;
}

// The atoms this snapshot hands out are the design's own netlist nodes, not copies: tests compare
// them by pointer. The design must therefore outlive the snapshot, which the tests get by
// declaring it first.
DAX_DESIGN_SNAPSHOT snapshot_of(const ROUTED_DESIGN& design)
{
    DAX_DESIGN_SNAPSHOT snapshot;
    snapshot.initialize_from_veltrim_design(design.cmp, design.models, DAX_DELAY_ANNOTATOR::POST_FITTING, false, false);
    return snapshot;
}

// The routing-element names of one network array of a saved snapshot, and
// the parent each names ("" for a root).
std::map<std::string, std::string> network_of(const std::string& saved, const std::string& key)
{
    std::map<std::string, std::string> nodes;
    const std::size_t begin = saved.find("\"" + key + "\" : [");
    // The offset is that of the opening bracket: two quotes, the key and " : ". For "fcd_network"
    // that is 11 + 5 = 16 characters after begin. An empty array is written as "[]" on the same
    // line and has no "\n\t]" of its own, so the search below would run on into a later array.
    if (saved.compare(begin + key.size() + 5, 2, "[]") == 0) return nodes;
    // Elements are indented by two tabs, so the first newline, single tab and bracket after the
    // key close this array.
    const std::size_t end = saved.find("\n\t]", begin);
    std::istringstream lines(saved.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        // The marker is 10 characters long, from its first quote to the opening quote of the name,
        // hence the data + 10 below; the parent marker is 12 characters long in the same way.
        const std::size_t data = line.find("\"data\" : \"");
        // The first line of the cut text holds the key and the bracket but no element.
        if (data == std::string::npos) continue;
        const std::string name = line.substr(data + 10, line.find('"', data + 10) - data - 10);
        const std::size_t parent = line.find("\"parent\" : \"");
        // A name that came twice would land in one entry, so a size check against a node count
        // also notices repeated names.
        nodes[name] = parent == std::string::npos ? "" : line.substr(parent + 12, line.find('"', parent + 12) - parent - 12);
    }
    return nodes;
}

} // namespace

TEST(DaxSnapshotFilter, TheDefaultFilterKeepsEveryAtomInNetlistOrderAndTheNetworks)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    std::vector<const KRB_ATOM_NODE*> atoms;
    snapshot.get_filtered_atom(atoms, DAX_DESIGN_SNAPSHOT::FILTER());
    // The expected list comes straight from the chip's netlist, and the vectors are compared
    // element by element, so a missing, added or reordered atom fails.
    std::vector<const KRB_ATOM_NODE*> expected;
    for (const KRB_ATOM_NODE* a : design.chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        expected.push_back(a);
    EXPECT_EQ(atoms, expected);
    // A save with the default filter has to name as many distinct FCD elements as the forest has
    // nodes.
    EXPECT_EQ(network_of(design.save(), "fcd_network").size(), design.chip->get_fcd_re_network()->num_nodes());
}

TEST(DaxSnapshotFilter, OneRoutingElementKeepsItsDriversTreesAndEveryAncestor)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    // The FCD trees are chains; pick the second hop of a chain that has three.
    const KRB_CHIP_DB_ENTRY::RE_NETWORK& fcd = *design.chip->get_fcd_re_network();
    // Both stay -1 until a root with a child and a grandchild turns up. The chosen element then
    // has a node above it and one below it, so the test can see the filter keep both directions.
    int chosen = -1, root = -1;
    for (int r = fcd.first_root(); r != -1 && chosen == -1; r = fcd.next_sibling(r)) {
        const int first = fcd.first_child(r);
        if (first != -1 && fcd.first_child(first) != -1) {
            chosen = first;
            root = r;
        }
    }
    // Must stop the test here: with -1 the name lookups below would index the forest with no node.
    ASSERT_NE(chosen, -1);
    const MOLP_ROUTE_INFO* route = design.molp->get_route_info();
    // The forest's data are route-graph ids, while names hang on global ids, so the id is
    // converted first.
    auto name = [&](int node) { return route->get_name(route->get_global_id(0, fcd.data(node))); };
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.re_names = {name(chosen)};
    std::ostringstream out;
    snapshot.save_filtered(out, filter);
    const std::map<std::string, std::string> kept = network_of(out.str(), "fcd_network");
    // The driver's whole tree, each node with its parent.
    std::size_t tree_size = 0;
    // Following first children visits the whole tree because these trees are chains. With a
    // branching tree the count would come out too small and the size check below would fail.
    for (int node = root; node != -1; node = fcd.first_child(node)) {
        ++tree_size;
        // An ASSERT, so that at() on the next line cannot throw for a missing name.
        ASSERT_EQ(kept.count(name(node)), 1u) << name(node);
        EXPECT_EQ(kept.at(name(node)), fcd.parent(node) == -1 ? "" : name(fcd.parent(node)));
    }
    // Together with the loop this makes the match exact: the elements of the driver's tree are
    // there and nothing from other trees is.
    EXPECT_EQ(kept.size(), tree_size);
    EXPECT_TRUE(network_of(out.str(), "blc_network").empty());

    // The atoms: the driver and the sink at the leaf below the element.
    std::vector<const KRB_ATOM_NODE*> atoms;
    snapshot.get_filtered_atom(atoms, filter);
    // The map is asked with the data of the root element, the one the output terminal drives; the
    // sink below is found the same way from the leaf.
    const KRB_ATOM_OTERM* driver = ROZ_RE_TERMINAL_MAP::get().get_source(static_cast<std::uint32_t>(fcd.data(root)));
    ASSERT_NE(driver, nullptr);
    std::set<std::string> expected{driver->get_node()->get_string_hpath()};
    // Walks from the chosen element down to the end of the chain, where the input terminal is
    // attached.
    int leaf = chosen;
    while (fcd.first_child(leaf) != -1) leaf = fcd.first_child(leaf);
    const KRB_ATOM_ITERM* sink = ROZ_RE_TERMINAL_MAP::get().get_sink(static_cast<std::uint32_t>(fcd.data(leaf)));
    ASSERT_NE(sink, nullptr);
    expected.insert(sink->get_node()->get_string_hpath());
    std::set<std::string> got;
    // The check is inclusion: driver and sink must be among the atoms, while further atoms may be
    // there too.
    for (const std::string& n : names_of(atoms))
        if (!design.atom(n)->is_io_pad()) got.insert(n);  // pads next to them join as neighbours
    for (const std::string& n : expected) EXPECT_EQ(got.count(n), 1u) << n;
}

// A bad name is no error for the save: it prints one line and goes on. The filter still counts as
// set, so the result is empty networks, not the whole design that a default filter gives.
TEST(DaxSnapshotFilter, UnknownRoutingElementsAreReportedAndSkipped)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.re_names = {"NO_SUCH_WIRE"};
    std::ostringstream out;
    ::testing::internal::CaptureStderr();
    snapshot.save_filtered(out, filter);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Invalid RE: NO_SUCH_WIRE\n");
    // The unknown name was the sole entry in the filter, so nothing selects a tree in the three
    // networks.
    for (const char* key : {"crf_network", "blc_network", "fcd_network"}) EXPECT_TRUE(network_of(out.str(), key).empty());
}

TEST(DaxSnapshotFilter, IsolatingCanDumpTheHopTrees)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    TEMP_DIR dir;
    // The snapshot code keeps its switches in a cached copy, so setting the value has no effect
    // until the reload on the next line.
    cfg_set_value("dax_dump_isolate_re_hops", "on");
    dax_design_snapshot_reload_switches_for_test();
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    // Which element is chosen does not matter here: the dump covers the design's trees, and the
    // filter just has to make the isolation run.
    filter.re_names = {design.re_names.front()};
    std::vector<const KRB_ATOM_NODE*> atoms;
    snapshot.get_filtered_atom(atoms, filter);
    // Read by a bare file name, so the dump is expected in the current directory.
    const std::string dump = TEMP_DIR::read("dax_isolate_re_hops");
    // rfind with position 0 tests for a prefix. The header being the first line also means that
    // the first "tree" line has a newline before it and is found by the search below.
    EXPECT_EQ(dump.rfind("RE hops of corner 0: ", 0), 0u) << dump;
    // One "tree" line per routed output terminal.
    std::size_t trees = 0;
    for (std::size_t at = dump.find("\ntree "); at != std::string::npos; at = dump.find("\ntree ", at + 1)) ++trees;
    // A set of atom names, so an atom that appears in several source bindings counts once.
    std::set<std::string> sources;
    for (const BINDING& b : design.bindings)
        if (b.source) sources.insert(b.atom);
    EXPECT_EQ(trees, sources.size());
}

// With the CRF forest empty, the atoms given in the filter are the selection itself, and the one
// addition expected is the neighbouring pad.
TEST(DaxSnapshotFilter, AtomModeWithAnEmptyNetworkKeepsTheSelectionAndItsPads)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    // Has to come before the snapshot and the filtering, so that no routing tree can widen the
    // selection.
    design.chip->get_crf_re_network()->clear();
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.atoms = {design.atom("clk~ibuf"), design.atom("cnt[0]")};
    std::vector<const KRB_ATOM_NODE*> atoms;
    snapshot.get_filtered_atom(atoms, filter);
    // The selection in id order, then the pad that drives the input buffer.
    std::vector<std::string> expected = names_of({design.atom("clk~ibuf"), design.atom("cnt[0]")});
    // The ids depend on the order in which the design was built. The two names are swapped when
    // cnt[0] has the lower id, so the expectation follows the ids and not the order in the filter.
    if (design.atom("cnt[0]")->get_id() < design.atom("clk~ibuf")->get_id()) std::swap(expected[0], expected[1]);
    expected.push_back("clk");
    EXPECT_EQ(names_of(atoms), expected);
}

// Sorting by name must be stable: atoms with equal names keep the order they had before, so the
// same design gives the same file.
TEST(DaxSnapshotFilter, StableOutputSortsByNameAndKeepsTies)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    // Two atoms that answer to one name.
    design.atom("cnt[3]")->set_instance_name("cnt[1]");
    // Taken after the renaming, so the snapshot meets two atoms called cnt[1].
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.stable_output = true;
    std::vector<const KRB_ATOM_NODE*> atoms;
    snapshot.get_filtered_atom(atoms, filter);
    std::vector<std::string> names = names_of(atoms);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Collects the ids in output order; their order is what shows whether the sort moved the tied
    // atoms.
    std::vector<int> tie_ids;
    for (const KRB_ATOM_NODE* a : atoms)
        if (a->get_string_hpath() == "cnt[1]") tie_ids.push_back(a->get_id());
    ASSERT_EQ(tie_ids.size(), 2u);
    EXPECT_LT(tie_ids[0], tie_ids[1]);  // netlist order, which is id order here
}

TEST(DaxSnapshotFilter, FilterStringsSelectAtomsByNameIdAndNeighbours)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    DAX_DESIGN_SNAPSHOT::ATOM_SET atoms;
    // Empty name, id and pattern sets select nothing, and the two neighbour flags have no atom to
    // start from, so the result stays empty even with both on.
    snapshot.get_atom_set_from_filter_strings(atoms, {}, {}, {}, true, true);
    EXPECT_TRUE(atoms.empty());

    VEK_HASH_SET_LITE<std::string> names;
    names.insert("cnt[0]~comb");
    // Here just the first flag is on, and it brings in cnt[0] next to the named atom.
    snapshot.get_atom_set_from_filter_strings(atoms, names, {}, {}, true, false);
    EXPECT_EQ(atoms, (DAX_DESIGN_SNAPSHOT::ATOM_SET{design.atom("cnt[0]~comb"), design.atom("cnt[0]")}));

    // Starts the id case from an empty set, so it cannot pass on atoms left from the name case.
    atoms.clear();
    VEK_HASH_SET_LITE<int> ids;
    ids.insert(design.atom("en")->get_id());
    // The mirror case: the atom is found by id, and the second flag alone brings in the input
    // buffer behind the pad.
    snapshot.get_atom_set_from_filter_strings(atoms, {}, ids, {}, false, true);
    EXPECT_EQ(atoms, (DAX_DESIGN_SNAPSHOT::ATOM_SET{design.atom("en"), design.atom("en~ibuf")}));
}

// ---- the annotator's dumps ---------------------------------------------------------------

namespace {

// The members are built before the constructor body runs, so the design and the directory exist
// when the switches are set. The switch and dump-number state belongs to the process, which is why
// each object sets it up anew.
struct DUMPS {
    explicit DUMPS(std::initializer_list<std::pair<const char*, const char*>> switches)
    {
        // The dumps do not depend on routing delays: every hop gets 1 ps.
        cfg_set_value("dax_skip_routing_dat", "on");
        // Applied after the default above, so a test may name the same switch again and its value
        // wins.
        for (const auto& [key, value] : switches) cfg_set_value(key, value);
        DAX_DELAY_ANNOTATOR::reload_switches_for_test();
        // The dump number lives outside the annotator object; without the reset the file names
        // would depend on the tests that ran before.
        dax_delay_annotator_reset_dumps_for_test();
    }
    // The design places only some atoms, so no cell pass runs: the dumps
    // are of the routing.
    void request(bool store_power_info = false)
    {
        const DAX_ANNOTATION_PASSES previous = dax_get_annotation_passes();
        DAX_ANNOTATION_PASSES routing_only = previous;
        routing_only.m_physical_timing_api = nullptr;
        dax_set_annotation_passes(routing_only);
        DAX_DELAY_ANNOTATOR annotator(design.cmp);
        try {
            // One model is passed, so a dumping request writes one netlist file, the one with
            // "slow" in its name.
            annotator.build_multicorner(DAX_DELAY_ANNOTATOR::POST_FITTING, false, {design.models[0]}, store_power_info);
        } catch (...) {
            dax_set_annotation_passes(previous);
            throw;
        }
        dax_set_annotation_passes(previous);
    }
    // A set, because directory order is unspecified. Tests compare it whole, so an unexpected
    // extra file fails as well as a missing one.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    ROUTED_DESIGN design{"counter.json", "KVS10"};
    TEMP_DIR dir;
};

} // namespace

TEST(DaxSnapshotDumps, EachRequestWritesItsSnapshotAndNetlistsUnderTheNextNumber)
{
    DUMPS d({{"dax_dump_design_snapshot", "on"}});
    d.request();
    d.request();
    // The JSON name carries just the number; the netlist name adds part, model and
    // "_netlist_base".
    EXPECT_EQ(d.files(), (std::set<std::string>{"dax_design_snapshot0.json", "dax_design_snapshot0_KVS10_slow_netlist_base",
                                                "dax_design_snapshot1.json", "dax_design_snapshot1_KVS10_slow_netlist_base"}));
    // The number is the one the next request will take: two requests used 0 and 1.
    EXPECT_EQ(dax_delay_annotator_get_dump_number(), 2);
    // The dump is a whole snapshot of the request.
    EXPECT_EQ(TEMP_DIR::read("dax_design_snapshot0.json").rfind("{\n\t\"part\" : \"KVS10\",\n\t\"timing_model\" : \"slow\"", 0), 0u);
    EXPECT_NE(TEMP_DIR::read("dax_design_snapshot0.json").find("\"atoms\" : ["), std::string::npos);
}

TEST(DaxSnapshotDumps, TheSnapshotSwitchCountsWhenTheRequestIsMadeNotAtLoad)
{
    // Off when the switches are read; the fitter turns it on for one request.
    DUMPS d({{"dax_dump_design_snapshot", "off"}});
    d.request();
    EXPECT_TRUE(d.files().empty());
    // Set after the cached switches were read and without another reload, so the request sees it
    // just if it asks for the current value.
    cfg_set_on("dax_dump_design_snapshot");
    d.request();
    cfg_set_off("dax_dump_design_snapshot");
    d.request();
    // Every request takes a number, dumped or not.
    EXPECT_EQ(d.files(), (std::set<std::string>{"dax_design_snapshot1.json", "dax_design_snapshot1_KVS10_slow_netlist_base"}));
    // Requests 0 and 2 wrote nothing, request 1 wrote its two files, and the counter stands at 3.
    EXPECT_EQ(dax_delay_annotator_get_dump_number(), 3);
}

TEST(DaxSnapshotDumps, KeepingTheDumpNumberOverwritesDumpZero)
{
    DUMPS d({{"dax_dump_design_snapshot", "on"}, {"dax_do_not_increment_dump_count", "on"}});
    d.request();
    d.request();
    // Both requests wrote under number 0, so one pair of files remains instead of two.
    EXPECT_EQ(d.files(), (std::set<std::string>{"dax_design_snapshot0.json", "dax_design_snapshot0_KVS10_slow_netlist_base"}));
    EXPECT_EQ(dax_delay_annotator_get_dump_number(), 0);
}

TEST(DaxSnapshotDumps, InTheToolOnlyThePowerFileIsWritten)
{
    DUMPS d({{"dax_dump_design_snapshot", "on"}, {"dax_in_dax_tool", "on"}, {"dax_skip_routing_dat", "on"}});
    d.request(true);
    // The snapshot switch is on too, yet neither JSON nor netlist appears: the tool switch takes
    // precedence over it.
    EXPECT_EQ(d.files(), (std::set<std::string>{"dax_power_info0_KVS10_slow"}));
    const std::string power = TEMP_DIR::read("dax_power_info0_KVS10_slow");
    // One line is expected for each BLC and each FCD node; CRF nodes do not enter the sum.
    EXPECT_EQ(std::count(power.begin(), power.end(), '\n'),
              static_cast<long>(d.design.chip->get_blc_re_network()->num_nodes() + d.design.chip->get_fcd_re_network()->num_nodes()));
}

TEST(DaxSnapshotDumps, TheDumpManagerAloneWritesNetlistsAndCounts)
{
    DUMPS d({{"dax_dump_manager", "on"}});
    d.request();
    // Without the snapshot switch there is no JSON, but the netlist is named with the same stem
    // and the request still takes a number.
    EXPECT_EQ(d.files(), (std::set<std::string>{"dax_design_snapshot0_KVS10_slow_netlist_base"}));
    EXPECT_EQ(dax_delay_annotator_get_dump_number(), 1);
}

TEST(DaxSnapshotDumps, ASymbolicLinkIsNotWrittenThrough)
{
    DUMPS d({{"dax_dump_design_snapshot", "on"}});
    const std::string target = d.dir.file("elsewhere");
    TEMP_DIR::write(target, "kept");
    // The link has the name that the first request gives its JSON dump, so the request runs into
    // it.
    std::filesystem::create_symlink(target, "dax_design_snapshot0.json");
    d.request();
    EXPECT_EQ(TEMP_DIR::read(target), "kept");
    // The refused JSON does not end the request: the netlist of the same number is still written.
    EXPECT_TRUE(std::filesystem::exists("dax_design_snapshot0_KVS10_slow_netlist_base"));
}

TEST(DaxSnapshotFilter, ParasiticCouplingKeepsTheCoupledDriversToo)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    KRB_ATOM_OTERM* aggressor = design.atom("cnt[0]")->get_preferred_oterm();
    KRB_ATOM_OTERM* victim = design.atom("en~ibuf")->get_preferred_oterm();
    // The couplings are held outside the snapshot, so this replaces them for both selections
    // below, and they have to be emptied again for later tests.
    dax_design_snapshot_set_parasitic_couplings_for_test({{aggressor, victim}});
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    // The root element of cnt[0]'s tree.
    const MOLP_ROUTE_INFO* route = design.molp->get_route_info();
    // The binding holds a route-graph id, which goes through the global id to the name the filter
    // expects.
    for (const BINDING& b : design.bindings)
        if (b.source && b.atom == "cnt[0]") filter.re_names = {route->get_name(route->get_global_id(0, b.id))};
    ASSERT_EQ(filter.re_names.size(), 1u);
    std::vector<const KRB_ATOM_NODE*> without, with;
    snapshot.get_filtered_atom(without, filter);
    // Same filter and same couplings, so the flag alone accounts for the difference between the
    // two results.
    filter.include_parasitics = true;
    snapshot.get_filtered_atom(with, filter);
    dax_design_snapshot_set_parasitic_couplings_for_test({});
    auto has = [](const std::vector<const KRB_ATOM_NODE*>& atoms, const KRB_ATOM_NODE* atom) {
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    };
    EXPECT_FALSE(has(without, design.atom("en~ibuf")));
    EXPECT_TRUE(has(with, design.atom("en~ibuf")));
    EXPECT_TRUE(has(with, design.atom("cnt[0]")));
}

TEST(DaxSnapshotFilter, CompletingConfigurationSetsAddsTheAtomsThatShareASelectedAtomsInstance)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    design.chip->get_crf_re_network()->clear();
    auto is_io = [](const KRB_ATOM_NODE* atom) { return atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf(); };
    // Two counter cells at one configuration location share its instance.
    KRB_ATOM_NODE* placed = design.atom("cnt[2]~comb");
    KRB_ATOM_NODE* moved = design.atom("cnt[3]~comb");
    const WAPL_DEVICE* device = design.wapl_chip->get_device();
    // Any real device location will do; it just has to be one that resolves to an instance.
    WAPL_COORDINATE at = device->get_coordinate(device->get_top_level_instance_ids().back());
    at.layer = 0;
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
    // Locations are stored by atom id, so the table must reach past the higher one before they are
    // set: ids 12 and 15 need a size of 16.
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(std::max(placed->get_id(), moved->get_id())) + 1);
    ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(placed->get_id()), at));
    ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(moved->get_id()), at));
    const DAX_DESIGN_SNAPSHOT snapshot = snapshot_of(design);
    // The atoms of each configuration instance (id, layer), I/O atoms aside.
    std::map<std::pair<int, int>, std::vector<const KRB_ATOM_NODE*>> by_instance;
    for (const KRB_ATOM_NODE* atom : design.chip->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (is_io(atom)) continue;
        int layer = -1;
        // The lookup returns the instance and fills in layer. Atoms without an instance are left
        // out of the map, since completion has nothing to join them by.
        if (std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer))
            by_instance[{instance->get_id(), layer}].push_back(atom);
    }
    const std::vector<const KRB_ATOM_NODE*>* shared = nullptr;
    // Points into by_instance, which is not changed afterwards, so the pointer stays good to the
    // end of the test.
    for (const auto& [instance, atoms] : by_instance)
        if (std::find(atoms.begin(), atoms.end(), moved) != atoms.end()) shared = &atoms;
    ASSERT_NE(shared, nullptr);
    // At least two atoms in the group, or completing the set would have nothing to show.
    ASSERT_GE(shared->size(), 2u);

    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.atoms = {placed};
    std::vector<const KRB_ATOM_NODE*> plain, completed;
    snapshot.get_filtered_atom(plain, filter);
    filter.complete_bcm_sets = true;
    snapshot.get_filtered_atom(completed, filter);

    // The plain selection first; then atoms that share an instance with it,
    // each once, never an I/O atom; every atom of the chosen instance is in.
    ASSERT_GT(completed.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), completed.begin()));
    // A set of the pointers is smaller than the vector as soon as one atom is in it twice.
    EXPECT_EQ(std::set<const KRB_ATOM_NODE*>(completed.begin(), completed.end()).size(), completed.size());
    // Built from the whole plain selection, since atoms that joined as neighbours bring their
    // instances along as well.
    std::set<std::pair<int, int>> selected_instances;
    for (const KRB_ATOM_NODE* atom : plain) {
        int layer = -1;
        if (std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer))
            selected_instances.emplace(instance->get_id(), layer);
    }
    // Starts behind the plain selection, so just the atoms added by the completion are examined.
    for (std::size_t i = plain.size(); i < completed.size(); ++i) {
        const KRB_ATOM_NODE* atom = completed[i];
        EXPECT_FALSE(is_io(atom)) << atom->get_string_hpath();
        int layer = -1;
        std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer);
        // Must hold before the instance is dereferenced on the next line.
        ASSERT_TRUE(instance.has_value()) << atom->get_string_hpath();
        EXPECT_EQ(selected_instances.count({instance->get_id(), layer}), 1u) << atom->get_string_hpath();
    }
    for (const KRB_ATOM_NODE* atom : *shared)
        EXPECT_NE(std::find(completed.begin(), completed.end(), atom), completed.end()) << atom->get_string_hpath();
}
