// A LAB of an example design placed by the fitter, through the build of its
// physical timing graph. No delay-calculation library computes a block
// netlist here, so the test makes the LAB's from the atoms the placer put in
// it: per logic cell its used inputs through one internal port to its
// output, per register clock-to-output, setup and asynchronous-clear arcs.
// Ports are mapped as the block's port map maps them, and the finished graph
// goes to the family's timing-netlist builder.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "h/veltrim_source_dir.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_roz_builder_korvel.h"
#include "vrl/dax/test/dax_block_netlist_support.h"
#include "vrl_roz/roz_netlist.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The logic atoms of the LAB (the outermost block around their sites)
// holding the most of them; the first such LAB in block order on a tie.
std::vector<KRB_ATOM_NODE*> holma_ptg_fullest_lab(std::string& lab_name)
{
    // Reads the placement through the process-wide fitter environment, so the design must already
    // be placed when this is called.
    GANDE_ENV* env = GANDE_ENV::get_env();
    const MOLP_PLACE_INFO* place = env->get_device()->get_place_info();
    // Both maps are keyed by the block's global id. The final scan therefore runs in id order, and
    // the LAB picked on a tie does not depend on the order in which the netlist yields atoms.
    std::map<MOLP_GID, std::vector<KRB_ATOM_NODE*>> labs;
    std::map<MOLP_GID, std::string> names;
    for (KRB_ATOM_NODE* atom : env->get_chip_db_entry()->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // The placement check comes before the location index is used below, so an unplaced atom
        // never reaches the block lookup.
        if (!(atom->is_lcell_comb() || atom->is_ff()) || !atom->is_placed()) continue;
        const MOLP_PLACE_BLOCK* block = place->get_place_block(atom->get_location_index());
        while (block != nullptr && block->get_container_block() != nullptr) block = block->get_container_block();
        // The climb above stops at a block without a container. A null here means that the
        // location had no block, and the atom is left out.
        if (block == nullptr) continue;
        labs[block->get_global_id()].push_back(atom);
        names[block->get_global_id()] = block->get_debug_coordinate_string();
    }
    std::vector<KRB_ATOM_NODE*> best;
    // The strict comparison keeps the earlier LAB on a tie: with sizes 8, 10, 10 the second one
    // wins. If no atom qualified, the result is empty and lab_name keeps the caller's value.
    for (const auto& [gid, atoms] : labs)
        if (atoms.size() > best.size()) {
            best = atoms;
            lab_name = names[gid];
        }
    return best;
}

// The LAB's block netlist, port map and arcs.
struct HOLMA_PTG_LAB {
    HOLMA_PTG_LAB(const WAPL_DEVICE* device, const WAPL_INSTANCE& instance, const std::vector<KRB_ATOM_NODE*>& cells,
                  const std::string& lab_name)
    {
        // The top-level instance is set before the port map and the netlist are created, because
        // both are given a pointer to these modules.
        modules.set_top_level_instance(modules.add_instance("la_lab"));
        map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&modules, &naming, device, instance, caches);
        netlist = std::make_unique<VIRSK_TIMING_NETLIST>("la_lab_" + lab_name, "la_lab", &modules, 2);
        for (KRB_ATOM_NODE* atom : cells) {
            // A register skipped further down for lack of a clock or output still stays in this
            // map, which goes to the annotator together with the arcs.
            atoms[atom->get_id()] = atom;
            const std::string cell = "la_lab/" + atom->get_string_hpath() + "/";
            if (atom->is_lcell_comb()) {
                // This port is added straight to the modules and not through the port map, so it
                // has no atom terminal behind it. Joining inputs and outputs here keeps the arc
                // count to a sum: four inputs and two outputs give six arcs instead of eight.
                const VIRSK_PORT_ID lut = modules.add_port(cell + "lut");
                // The counter gives each input its own delay: 20e-12 for the first, 25e-12 for the
                // second, 30e-12 for the third. With the 60e-12 output arc, the paths through the
                // cell come to 80e-12, 85e-12 and 90e-12.
                int k = 0;
                for (KRB_ATOM_ITERM* in : atom->iterms())
                    arc(in_port(cell, in), lut, VIRSK_TIMING_COMBINATIONAL, 20e-12f + 5e-12f * static_cast<float>(k++), false);
                for (KRB_ATOM_OTERM* out : atom->oterms()) arc(lut, out_port(cell, out), VIRSK_TIMING_COMBINATIONAL, 60e-12f, false);
                continue;
            }
            const KRB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_CLK);
            const KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
            if (clk == nullptr || q == nullptr) continue;
            // Clock and output are mapped once and their ids reused for the arcs below, because
            // each call of in_port or out_port makes a new mapping request with a new key.
            const VIRSK_PORT_ID clk_port = in_port(cell, clk);
            const VIRSK_PORT_ID q_port = out_port(cell, q);
            arc(clk_port, q_port, VIRSK_TIMING_CLOCK_TO_OUTPUT, 100e-12f, true);
            for (KRB_ATOM_ITERM* in : atom->iterms()) {
                // The clock is already mapped. Letting it through would map it again and add a
                // setup arc from the clock to itself.
                if (in == clk) continue;
                const VIRSK_PORT_ID port = in_port(cell, in);
                // An asynchronous clear acts on the output without waiting for the clock, so its
                // arc runs from the clear port to the output. The other inputs are checked against
                // the clock, so their arcs run from the clock to the input port and end there.
                if (in->get_port_type() == DB_ACLR) arc(port, q_port, VIRSK_TIMING_ASYNC_RESET, 120e-12f, false);
                else arc(clk_port, port, VIRSK_TIMING_SETUP_HOLD, 40e-12f, true);
            }
        }
    }
    VIRSK_PORT_ID map_port(const std::string& path, const KRB_ATOM_LOGICAL_PORT& record)
    {
        // The key rises with each request, starting at 1, so no two ports of the LAB share one.
        return dax_test_map_block_port(*map, modules, dc, path, record, next_key++);
    }
    VIRSK_PORT_ID in_port(const std::string& cell, const KRB_ATOM_ITERM* in)
    {
        // The same symbol and index go into both the port path and the logical record. For index 2
        // the path is the cell prefix, the symbol and then "2"; if the two disagreed, the port
        // would be named after one terminal and mapped to another.
        const std::string symbol = krb_input_port_symbol_name(in->get_port_type());
        return map_port(cell + symbol + std::to_string(in->get_literal_index()),
                        {static_cast<std::uint32_t>(in->get_node()->get_id()),
                         BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, symbol),
                         static_cast<std::uint16_t>(in->get_literal_index())});
    }
    VIRSK_PORT_ID out_port(const std::string& cell, const KRB_ATOM_OTERM* out)
    {
        // Works as in_port does, but the symbol is registered in the output namespace, so input
        // and output port types are kept apart.
        const std::string symbol = krb_output_port_symbol_name(out->get_port_type());
        return map_port(cell + symbol + std::to_string(out->get_literal_index()),
                        {static_cast<std::uint32_t>(out->get_node()->get_id()),
                         BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, symbol),
                         static_cast<std::uint16_t>(out->get_literal_index())});
    }
    // Clocked arcs start on the rising clock edge only.
    void arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int type, float delay, bool rising)
    {
        // The arc is stored in the list as well as in the netlist because the annotator receives
        // both, and they have to describe the same arcs.
        arcs.push_back(dax_test_block_arc(src, dst, type, delay, {1.0f, 0.7f}, rising));
        netlist->add_arc(arcs.back());
    }

    // Declared before the port map and the netlist, which are built with its address. Members are
    // destroyed in reverse order, so those two go first.
    VIRSK_TIMING_MODULES_INTERFACE modules{3};
    DAX_BLOCK_NAMING naming{25, "la_lab", false};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
    // Held by pointer because it can be created only in the constructor body, once the top-level
    // instance is set.
    std::unique_ptr<DAX_BLOCK_PORT_MAP_DATA> map;
    VIRSK_DC_NETLIST dc;
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    std::map<int, KRB_ATOM_NODE*> atoms;
    std::vector<VIRSK_TIMING_ARC> arcs;
    std::uint64_t next_key = 1;
};

// Atom ids depend on what the process made before: each "[koj<id>]" of a
// LAB atom becomes "[koj@<its position in the LAB>]".
std::string holma_ptg_stable_ids(std::string text, const std::vector<KRB_ATOM_NODE*>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The closing bracket is part of the pattern, so id 81 does not match inside "[koj812]".
        const std::string from = "[koj" + std::to_string(cells[i]->get_id()) + "]";
        // The "@" keeps new text from matching a later atom's pattern. Without it, position 7
        // written as "[koj7]" would be replaced again if a later atom had id 7.
        const std::string to = "[koj@" + std::to_string(i) + "]";
        // The search resumes behind the inserted text, whose length may differ from that of the
        // text it replaced.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

// The dump switch on and the block chip's bundle installed for one test.
struct HOLMA_PTG_SETTING {
    // The chip is created in the initializer list because the bundle installed in the body takes a
    // raw pointer to it.
    explicit HOLMA_PTG_SETTING(const WAPL_DEVICE* device) : chip(WAPL_CHIP::create_sparse_chip(device, 0))
    {
        cfg_set_value("dax_enable_mz_prototype_flow_dump", "on");
        // The reload follows the configuration change so that the new value takes effect; the
        // destructor keeps the same order.
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
    }
    ~HOLMA_PTG_SETTING()
    {
        // A destructor body runs before the members are destroyed, so the bundle is removed while
        // the chip it was given still exists.
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        cfg_set_value("dax_enable_mz_prototype_flow_dump", "off");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    // The object stands for process-wide state, and a second copy would tear down the singleton
    // twice.
    HOLMA_PTG_SETTING(const HOLMA_PTG_SETTING&) = delete;
    HOLMA_PTG_SETTING& operator=(const HOLMA_PTG_SETTING&) = delete;
    std::unique_ptr<WAPL_CHIP> chip;
};

TEST(HolmaBlockTimingGraph, APlacedCounterLabBuildsItsGraphIntoTheTimingNetlist)
{
    const VELTRIM_TEMP_FOLDER folder("holma_block_timing_graph");
    const std::filesystem::path& dir = folder.path();
    // The working folder belongs to the whole process, so it is remembered here and put back after
    // the build.
    const std::filesystem::path before = std::filesystem::current_path();

    HUB_SETUP setup;
    setup.design = "counter";
    setup.part = "KVS10";
    // The expected graph is that of the LAB a wirelength-only placement fills.
    setup.switch_off("holma_fit_timing");
    FIT_FIXTURE f(setup);
    // These are assertions and not expectations because the later steps read the placement the fit
    // leaves in the environment.
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    std::string lab_name;
    // The order of this vector matters beyond the choice of LAB: it gives the positions that
    // replace atom ids in the comparison with the stored graph.
    const std::vector<KRB_ATOM_NODE*> cells = holma_ptg_fullest_lab(lab_name);
    // counter has no carry chain: its LABs hold logic cells and registers.
    ASSERT_GE(cells.size(), 2u);

    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    // Created before the timing API and outside its scope, so the dump switch and the bundle stay
    // in force until the API, the annotator and the LAB are gone.
    const HOLMA_PTG_SETTING setting(device);
    const WAPL_CHIP* chip = setting.chip.get();
    KRB_CHIP_DB_ENTRY* chip_entry = GANDE_ENV::get_env()->get_chip_db_entry();
    const std::vector<ROZ_TIMING_MODEL> models = {ROZ_TIMING_MODEL::create_default_timing_model(f.cmp, DAT_SLOW_MODEL),
                                                  ROZ_TIMING_MODEL::create_default_timing_model(f.cmp, DAT_FAST_MODEL)};
    {
        DAX_PHYSICAL_TIMING_API api(models, f.cmp, chip_entry, nullptr, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, "la_lab", false);
        HOLMA_PTG_LAB lab(device, chip->get_instance(device->get_top_level_instance_ids().at(0)), cells, lab_name);

        ROZ_NETLIST timing(45);
        DAX_ROZ_BUILDER_RECORD record;
        record.m_atom_netlist = chip_entry->get_atom_netlist();
        // The builder works on this netlist through a pointer, which is how the checks at the end
        // can look up the nodes it made.
        record.m_netlist = &timing;
        record.m_facade = f.cmp;
        record.m_timing_models = models;
        std::unique_ptr<DAX_ROZ_BUILDER> builder(dax_create_korvel_roz_builder(record));
        THR_MUTEX_HANDLE mutex = thr_mutex_create();
        DAX_ROZ_BUILDER_CONTEXT sink{builder.get(), mutex};

        // The dumps go to the working folder.
        std::filesystem::current_path(dir);
        bool built = false;
        // Catching the internal error reports its condition as a test failure and still lets the
        // lines below restore the working folder and destroy the mutex. The flag stays false in
        // that case.
        try {
            built = annotator.build_cell_timing_graph(lab.netlist.get(), nullptr, lab.atoms, lab.map.get(), lab.arcs,
                                                      nullptr, &sink, nullptr, nullptr, VIRSK_ILLEGAL_PORT_ID,
                                                      VIRSK_ILLEGAL_PORT_ID, false, false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            ADD_FAILURE() << e.condition();
        }
        std::filesystem::current_path(before);
        thr_mutex_destroy(mutex);
        EXPECT_TRUE(built);

        // Rebuilds the name a dump is expected under from the corner description, the netlist
        // name, which contains the LAB's coordinates, and the stage.
        const auto dump = [&](std::size_t corner, const char* stage) {
            return dir / virsk_safe_file_name("dax_phys_graph_" + api.get_corner_description(corner) + "_netlist_" +
                                              lab.netlist->get_name() + "_" + stage + ".dot");
        };
        // Two corners with two stages each make four expected files. Only the final graph of
        // corner 0 is also compared by content.
        for (std::size_t c = 0; c < 2; ++c)
            for (const char* stage : {"initial", "final"})
                EXPECT_TRUE(std::filesystem::is_regular_file(dump(c, stage))) << dump(c, stage);
        const std::string final_dot = dax_test_read_text(dump(0, "final"));
        EXPECT_EQ(final_dot.find("\"node"), std::string::npos) << "every node named\n" << final_dot;
        EXPECT_EQ(final_dot.find("(ASYNC)"), std::string::npos) << final_dot;
        EXPECT_EQ(final_dot.find("[koj-1]"), std::string::npos) << "no node without atom\n" << final_dot;
        // The stored text depends on which LAB is fullest and on the order of its atoms, so a
        // change in placement can alter this comparison even if the graph code is untouched.
        EXPECT_EQ(holma_ptg_stable_ids(final_dot, cells),
                  dax_test_read_text(veltrim_source_dir() + "/fitter/holma/test/data/holma_counter_lab_final.dot"))
            << final_dot;

        // The builder made the LAB's cells: a node per register output fed
        // from its keeper, a node per logic-cell output.
        for (KRB_ATOM_NODE* atom : cells) {
            // An atom without the wanted output gives a null terminal and then a null node, so the
            // assertion below fails with the atom's path.
            const KRB_ATOM_OTERM* out =
                atom->is_ff() ? atom->get_output_term_by_type(DB_REG_OUT) : atom->get_preferred_oterm();
            const ROZ_NODE* node = out != nullptr ? timing.get_node_for_oterm(out) : nullptr;
            ASSERT_NE(node, nullptr) << atom->get_string_hpath();
            // This has to be an assertion, since taking the front of an empty edge list below
            // would be undefined.
            ASSERT_FALSE(node->get_fanin_edges().empty()) << atom->get_string_hpath();
            if (atom->is_ff()) {
                EXPECT_EQ(node->get_fanin_edges().front()->get_src_node()->get_kind(), 1) << "fed from its keeper";
            }
        }
    }
}

} // namespace
