// The delay estimation model: its process-wide instance, the default body's
// set-up from the device, options, breakdown dumps, the netlist cache and
// LUT input rotation.
#include "dax_dem_test_support.h"

#include "h/veltrim_source_dir.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_dem_body_kz.h"

#include <filesystem>
#include <fstream>

// Exercises the process-wide delay model through DEM_FIXTURE, which resets the model, compiles a
// part in its own folder and captures the debug lines. The model sets itself up when
// get_instance() first creates it, usually through f.body(), so switches, die data and link files
// that steer the set-up must be in place before that call. Later calls return the same object
// until a shutdown or reset. Results are checked on the body's tables, on exact counts of printed
// lines and on the echo files in the fixture's folder.
TEST(DaxDem, ShutdownBeforeUseAndANewInstanceAfterIt)
{
    DEM_FIXTURE f;
    // Neither call finds an instance, so both report 0. They still mark the subsystem as shut
    // down, which is what makes the get_instance() below complain.
    DAX_DEM::shutdown();
    DAX_DEM::shutdown();
    EXPECT_EQ(f.count("DAX_DEM: shutting down 0 instances"), 2u);

    DAX_DEM* first = DAX_DEM::get_instance(f.cmp, 0);
    EXPECT_EQ(f.count("DAX_DEM::get_instance() called after the DAX_DEM subsystem was shut down!"), 1u);
    EXPECT_EQ(f.count("DAX_DEM::get_instance() use the INI:dax_dem_allow_get_instance_after_shutdown=on to bypass "
                      "this error.  Warning: will burn runtime!"),
              1u);
    ASSERT_NE(first, nullptr);
    // Facade and corner matter only while no instance exists; here a null facade and corner 3 are
    // ignored.
    EXPECT_EQ(DAX_DEM::get_instance(nullptr, 3), first) << "a later facade or corner gets the same instance";
    // The destructor's line shows that shutdown deletes the body, so `first` dangles from here on
    // and must not be used again.
    DAX_DEM::shutdown();
    EXPECT_EQ(f.count("DAX_DEM: shutting down 1 instances"), 1u);
    EXPECT_EQ(f.count("DAX_DEM_BODY::dtor()"), 1u);

    // The subsystem was shut down again just above. With the switch off, get_instance() stops with
    // an internal error carrying the text of the failed condition, instead of printing and going
    // on.
    cfg_set_value("dax_dem_allow_get_instance_after_shutdown", "off");
    EXPECT_EQ(internal_error_of([] { DAX_DEM::get_instance(); }), "dax_dem_shutdown == false");
}

TEST(DaxDem, TheKorvelFamiliesGetTheKorvelBody)
{
    struct CASE {
        const char* part;
        bool korvel;
        int longest_wire;
    };
    for (const CASE& c : {CASE{"KVS10", true, 24}, CASE{"MDS20", false, 32}}) {
        // A new fixture per part is essential: without its reset, get_instance() would hand back
        // the body made for the previous part.
        DEM_FIXTURE f(c.part);
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(body, nullptr) << c.part;
        EXPECT_EQ(dynamic_cast<DAX_DEM_BODY_KZ*>(body) != nullptr, c.korvel) << c.part;
        EXPECT_EQ(f.count(c.korvel ? "DAX_DEM: getting an G10 DEM" : "DAX_DEM: getting a default (E10) DEM"), 1u);
        // The first two lengths are the same for both parts; only the third tells them apart, 24
        // against 32.
        const int* lengths = body->get_wire_lengths();
        EXPECT_EQ(lengths[0], 6);
        EXPECT_EQ(lengths[1], 10);
        EXPECT_EQ(lengths[2], c.longest_wire) << c.part;
    }
}

TEST(DaxDem, WithoutDeviceTheBodyIsEmptyAndTestPrintsTheDefaults)
{
    DEM_FIXTURE f;
    // Environment and current device must both be gone before the first get_instance(), since the
    // set-up runs inside it. No facade is passed below, because f.cmp still holds the pointer
    // fetched before the environment was destroyed.
    zof_destroy_fake_fitter_environment();
    YUST_UTILITY::set_current_device(nullptr);
    DAX_DEM* dem = DAX_DEM::get_instance();
    EXPECT_EQ(f.count("DAX_DEM: getting a default (E10) DEM"), 1u);
    EXPECT_EQ(f.count("DEM: begin setup"), 0u) << "no device: the set-up does nothing";
    DAX_DEM::OPTIONS options = dem->get_options();
    // Set to the opposite of the default so that a reset becomes visible: test() must print 0 for
    // this option, and the option must read false afterwards.
    options.use_precise_clock_tree_delay = true;
    dem->set_options(options);
    dem->test();
    EXPECT_EQ(f.count("DAX_DEM_BODY::test()"), 1u);
    EXPECT_EQ(f.count("  ignore_spine_crossing=0, use_spine_crossing_penalty=1, use_precise_clock_tree_delay=0"), 1u);
    // A single test() run prints this line twice, while its heading and the spine options appear
    // once.
    EXPECT_EQ(f.count("  signoff_extraction_mode=0, use_gou_for_ic_delays=0"), 2u);
    EXPECT_FALSE(dem->get_options().use_precise_clock_tree_delay) << "test restores the defaults";
    EXPECT_FALSE(dem->get_default_dem_options().use_j4h4_to_map_inputs);
    cfg_set_value("dax_use_j4h4_to_map_inputs", "on");
    EXPECT_TRUE(dem->get_default_dem_options().use_j4h4_to_map_inputs) << "read at each call";
}

TEST(DaxDemSetup, MapsBlockKindsAlutsAndCachedDelaysOfTheDevice)
{
    DEM_FIXTURE f;
    DAX_DEM_BODY* body = f.body();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->get_nx(), 16);
    ASSERT_EQ(body->get_ny(), 10);
    // Columns of MDS20: I/O at 0, 8 and 15, RAM every 6 from 3, DSP every 6
    // from 5, MLAB every 4 from 2, LAB elsewhere.
    struct TILE {
        int x;
        int y;
        int kind;
    };
    // The kind follows from the column, so the rows vary freely: x = 5 is the first DSP column and
    // maps to MAC, and x = 4 fits none of the special patterns and falls to LAB.
    for (const TILE& t : {TILE{0, 4, DAX_DEM_BLOCK_PERIPHERY}, TILE{8, 1, DAX_DEM_BLOCK_PERIPHERY},
                          TILE{3, 0, DAX_DEM_BLOCK_RAM}, TILE{3, 1, DAX_DEM_BLOCK_RAM}, TILE{5, 7, DAX_DEM_BLOCK_MAC},
                          TILE{2, 3, DAX_DEM_BLOCK_MLAB}, TILE{1, 3, DAX_DEM_BLOCK_LAB}, TILE{4, 9, DAX_DEM_BLOCK_LAB}})
        EXPECT_EQ(body->get_block_kind(t.x, t.y), t.kind) << t.x << "," << t.y;
    // Two sub-locations make one ALUT, so 20 / 2 = 10.
    EXPECT_EQ(body->get_aluts_per_lab(), 10) << "20 sub-locations in a LAB";
    EXPECT_EQ(f.count("DAX_DEM: aluts per lab: 10"), 1u);

    // Cached delays 9-18 average the tiles of their block kind: a LAB input
    // is LAB_LINE + the switch into LAB_RE + the tile's outputs.
    for (int k = 9; k <= 18; ++k) {
        DAX_DEM_DELAY d;
        ASSERT_TRUE(body->get_cached_delay(&d, k));
        // Loose bounds of 10 ps to 1 ns: they catch an entry left at zero or one in the wrong unit
        // without tying the test to exact averages.
        EXPECT_GT(d.max_rise, 1e-11f) << k;
        EXPECT_LT(d.max_rise, 1e-9f) << k;
        EXPECT_LE(d.min_rise, d.max_rise) << k;
        float avg = 0;
        ASSERT_TRUE(body->get_avg_cached_delay(&avg, k));
        EXPECT_FLOAT_EQ(avg, d.average());
    }
    const DAX_DEM_DELAY lab_in = body->get_input_map(1, 3);
    // The input figure contains the whole output figure of the same tile, so the expected value is
    // 118 ps plus lab_out, within 0.001 ps.
    const DAX_DEM_DELAY lab_out = body->get_output_map(1, 3);
    // LAB_LINE (88 ps) and MDS20's switch from LAB_LINE into LAB_RE (30 ps).
    EXPECT_NEAR(lab_in.max_rise, 88e-12f + 30e-12f + lab_out.max_rise, 1e-15f);
    EXPECT_EQ(body->get_input_map(0, 4), body->get_output_map(0, 4)) << "no input buffer on a periphery tile";

    DAX_DEM_DELAY d;
    // Indices just below and just above the table are refused through the return value, not
    // through an internal error.
    EXPECT_FALSE(body->get_cached_delay(&d, -1));
    EXPECT_FALSE(body->get_cached_delay(&d, DAX_DEM_NUM_CACHED_DELAYS)) << "no read past the table";
    EXPECT_STREQ(DAX_DEM_BODY::get_cached_delay_name(33), "Unknown");
}

TEST(DaxDemSetup, PhysicalLegalityByAtomKindAndTile)
{
    DEM_FIXTURE f;
    DAX_DEM_BODY* body = f.body();
    ASSERT_NE(body, nullptr);
    struct CASE {
        int atom;
        int x;
        int y;
        bool ram_alt;
        bool other_alt;
        bool legal;
    };
    // Tiles are the ones mapped above: (1,3) LAB, (2,3) MLAB, (3,0) RAM, (5,7) MAC, (0,4)
    // periphery. Atom 376 is legal on RAM only with ram_alt, and 434 on periphery only with
    // other_alt; that flag does not open a LAB tile to 434.
    for (const CASE& c : {CASE{306, 1, 3, false, false, true}, CASE{59, 2, 3, false, false, true},
                          CASE{306, 3, 0, false, false, false}, CASE{334, 5, 7, false, false, true},
                          CASE{60, 1, 3, false, false, false}, CASE{323, 2, 3, false, false, true},
                          CASE{323, 1, 3, false, false, false}, CASE{376, 3, 0, false, false, false},
                          CASE{376, 3, 0, true, false, true}, CASE{434, 0, 4, false, false, false},
                          CASE{434, 0, 4, false, true, true}, CASE{434, 1, 3, false, true, false}})
        EXPECT_EQ(body->is_physically_legal(c.atom, c.x, c.y, c.ram_alt, c.other_alt), c.legal)
            << c.atom << " at " << c.x << "," << c.y;
    // Coordinates off the grid are a broken precondition and raise an internal error, not a false
    // result. The grid is 16 wide, so x = 16 is the first column outside.
    EXPECT_EQ(internal_error_of([&] { body->is_physically_legal(306, 16, 0, false, false); }), "x >= 0 && x < m_nx");
    EXPECT_EQ(internal_error_of([&] { body->is_physically_legal(306, 0, -1, false, false); }), "y >= 0 && y < m_ny");
}

TEST(DaxDemSetup, TheDebugEchoFileOfTheCachedDelays)
{
    DEM_FIXTURE f;
    // The echo file is written while the body is set up, so both the switch and the link have to
    // exist before f.body().
    cfg_set_value("dax_dem_debug", "on");
    // A link at the file's name is written through and stays.
    const std::string target = f.folder.file("elsewhere.txt");
    snapshot_test::TEMP_DIR::write(target, "keep\n");
    std::filesystem::create_symlink(target, f.folder.file("dax_dem_delay_cache_0.echo"));
    ASSERT_NE(f.body(), nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(f.folder.file("dax_dem_delay_cache_0.echo")));
    const std::string expected =
        snapshot_test::TEMP_DIR::read(veltrim_source_dir() + "/vrl/dax/test/dax_dem_delay_cache_mds20.echo");
    // Guards the comparison below: with an empty reference, an empty echo file would pass.
    ASSERT_FALSE(expected.empty());
    // Reading by the link's name reaches the target, so the old "keep" text must have been
    // replaced completely. The comparison is exact, so a change to the delays or the format needs
    // a matching change to the reference file.
    EXPECT_EQ(snapshot_test::TEMP_DIR::read(f.folder.file("dax_dem_delay_cache_0.echo")), expected);
}

TEST(DaxDemSetup, AGeneratedGridOfThePart)
{
    DEM_FIXTURE f;
    const nlohmann::json base =
        nlohmann::json::parse(snapshot_test::TEMP_DIR::read(molp_description_path("MDS20")));
    const std::string file = f.folder.file("MDS20_big.molp.json");
    snapshot_test::TEMP_DIR::write(file, molp_generate_description(base, "MDS20", 40, 30, 8).dump());
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("MDS20");
    // The die info is shared by the process, so this replaces the part's 16 x 10 grid for
    // everybody. It must happen before f.body(), which takes its dimensions and block kinds from
    // it.
    ASSERT_TRUE(die->load(MOLP_DIE_DATA_TIMING, file));
    DAX_DEM_BODY* body = f.body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->get_nx(), 40);
    EXPECT_EQ(body->get_ny(), 30);
    // Column 38 is 2 + 9 * 4, an MLAB column, checked in the top row. Column 39 is 3 + 6 * 6 and
    // would fit the RAM spacing, but as the last column it must be periphery.
    EXPECT_EQ(body->get_block_kind(38, 29), DAX_DEM_BLOCK_MLAB);
    EXPECT_EQ(body->get_block_kind(39, 0), DAX_DEM_BLOCK_PERIPHERY);
    DAX_DEM_DELAY lab;
    ASSERT_TRUE(body->get_cached_delay(&lab, 9));
    EXPECT_GT(lab.max_rise, 0.0f);
    // Both models are dropped first because they were built from the large grid; then the part's
    // own description is loaded again so that later tests in this process see the normal die.
    DAX_DEM::reset_for_test();
    GOU_TIMING_MODEL::reset_for_test();
    ASSERT_TRUE(die->load(MOLP_DIE_DATA_TIMING, molp_description_path("MDS20")));
}

TEST(DaxDemBreakdown, SwitchesSelectTheOutputs)
{
    struct CASE {
        bool breakdown;
        bool signoff;
        const char* line;
    };
    // Breakdown is on in both cases; signoff alone decides. When it is on, it takes the place of
    // the "all files" mode, so that mode's line is absent and a type 1 dump leaves no file.
    for (const CASE& c : {CASE{true, true, "DAX_DEM_BODY: DEM based signoff correlation flow breakdown output is enabled"},
                          CASE{true, false, "DAX_DEM_BODY: All breakdown files enabled"}}) {
        DEM_FIXTURE f;
        cfg_set_value("dax_dem_breakdown", c.breakdown ? "on" : "off");
        cfg_set_value("dax_dem_signoff_correlation", c.signoff ? "on" : "off");
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(f.count(c.line), 1u);
        EXPECT_EQ(f.count("DAX_DEM_BODY: All breakdown files enabled"), c.signoff ? 0u : 1u);
        // Type 1 files are written only with all breakdown files on.
        body->dump_delay_breakdown_echo_file(1);
        EXPECT_EQ(std::filesystem::exists(f.folder.file("dax_dem_delay_breakdown_0.echo")), !c.signoff);
    }
}

TEST(DaxDemBreakdown, DumpsNumberTheirFilesAndWriteTheRecords)
{
    {
        // The inner scope ends this fixture before the next one starts; its destructor resets the
        // process-wide state and would otherwise wipe out the second fixture's model.
        DEM_FIXTURE f;
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(body, nullptr);
        // Taken after the set-up has printed its own lines, so that only the dump's output is
        // counted.
        const std::size_t before = f.lines().size();
        body->dump_delay_breakdown_echo_file(1);
        ASSERT_EQ(f.lines().size(), before + 1) << "breakdown off: one line";
        EXPECT_EQ(f.lines().back(), "DAX: dump_delay_breakdown_echo_file called with m_breakdown_enabled=0, "
                                                "file=-1, type=1");
    }
    DEM_FIXTURE f;
    cfg_set_value("dax_dem_breakdown", "on");
    // Dumps are numbered from 0 and only number 2 is to be written. The three calls below are
    // dumps 0, 1 and 2, so the first two leave no file behind.
    cfg_set_value("dax_dem_breakdown_file", "2");
    DAX_DEM_BODY* body = f.body();
    ASSERT_NE(body, nullptr);
    body->dump_delay_breakdown_echo_file(1);
    EXPECT_EQ(f.count("DEM: Input cookie: 1 (iconns and atom locations)"), 1u) << "no records";

    DAX_DEM_CONNECTION_DATA record;
    record.vpr_iconn = 0;
    record.src_x = 1;
    record.src_y = 2;
    record.dst_x = 3;
    record.dst_y = 4;
    record.rot_dst_pin = DB_MAX_INPUT_PORT_TYPE;
    record.j4h4_dst_pin = DB_DATA_B;
    // Has to come before slot 0 is filled, since it marks all slots as unset.
    record.clear_breakdown();
    record.breakdown[0] = {100e-12f, 110e-12f, 120e-12f, 130e-12f};
    body->store_breakdown_record(record);
    body->dump_delay_breakdown_echo_file(1);
    EXPECT_FALSE(std::filesystem::exists(f.folder.file("dax_dem_delay_breakdown_0.echo")));
    EXPECT_FALSE(std::filesystem::exists(f.folder.file("dax_dem_delay_breakdown_1.echo")));
    body->dump_delay_breakdown_echo_file(1);
    // Dumps 1 and 2 both print this cookie: it is computed even for a dump that is not written,
    // and dumping does not use up the stored record.
    EXPECT_EQ(f.count("DEM: Input cookie: 532 (iconns and atom locations)"), 2u);
    EXPECT_EQ(f.count("Writing dax_dem_delay_breakdown_2.echo"), 1u);

    std::ifstream in(f.folder.file("dax_dem_delay_breakdown_2.echo"));
    std::string header;
    std::string line;
    ASSERT_TRUE(std::getline(in, header));
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(header.rfind("iconn\tble_net\tble_net_pin\tsrc_atom\t", 0), 0u);
    EXPECT_NE(header.find("\ttotal\tglobal\t"), std::string::npos);
    EXPECT_NE(header.find("\tminmax_correct\tdst_name"), std::string::npos);
    // The leading columns are iconn, ble_net and ble_net_pin: the first is the 0 stored above, and
    // the two that the test never set print as -1.
    EXPECT_EQ(line.rfind("0\t-1\t-1\t", 0), 0u);
    // Slot 0 is printed in whole picoseconds, 100e-12 becoming 100; the cleared slots after it
    // print as a dash.
    EXPECT_NE(line.find("\tDB_DATA_B\tnone\t-1.000000\t1.000000\t100,110,120,130\t-\t-\t"), std::string::npos)
        << line;
    EXPECT_FALSE(std::getline(in, line));
}

TEST(DaxDemBreakdown, TheStitchedNetworkNeedsAFacade)
{
    // Two routed trees in the BLC network: 100 (101, 102) and 200 (201).
    DEM_FIXTURE f("MDS20", nullptr, true);
    DAX_DEM_BODY* with_facade = f.body();
    ASSERT_NE(with_facade, nullptr);
    // Both roots count along with their branches: 100, 101, 102, 200 and 201 make 5.
    EXPECT_EQ(with_facade->get_num_stitched_nodes(), 5u);
    EXPECT_EQ(f.count("Cached 5 nodes on blc_fcd stitched network."), 1u);
    // Without this reset, get_instance() would return the body already built with a facade, and
    // the null facade would have no effect.
    DAX_DEM::reset_for_test();
    DAX_DEM::get_instance(nullptr, 0);
    EXPECT_EQ(f.count("Unable to cache stitched networks because a facade has not been set in DAX_DEM, some pin "
                      "offsets may be wrong for timing estimates"),
              1u);
}

TEST(DaxDemSetup, DedicatedConnectionsAddTheirCellDelays)
{
    DEM_FIXTURE f;
    DAX_DEM_BODY* body = f.body();
    ASSERT_NE(body, nullptr);
    // MDS20's cells: 12 worst edges 61/92 ps, 4 (variant 1) 22/33, 99 52/78,
    // 98 41/62; kind 7 is not defined.
    const DAX_DEM_DELAY cell12 = body->get_worst_edge_cell_delay(12, 0);
    EXPECT_NEAR(cell12.min_fall, 61e-12f, 1e-15f);
    EXPECT_NEAR(cell12.max_rise, 92e-12f, 1e-15f);
    EXPECT_EQ(body->get_worst_edge_cell_delay(8, 0), DAX_DEM_DELAY{});
    struct CASE {
        int src;
        int dst;
        int out;
        int in;
        bool same_tile;
        bool dedicated;
        bool applies;
        float max_ps; // the adjustment's maximum rise
    };
    // The pair 59 to 306 with pins 10 and 12 needs both same_tile and dedicated; dropping either
    // turns it off. Its 59 ps matches 92 - 33 from the cells above, and the 16 ps of 306 to 306
    // matches 78 - 62. A case that applies with 0 ps is recognised but adds nothing, which differs
    // from one that does not apply.
    for (const CASE& c : {CASE{59, 306, 10, 12, true, true, true, 59}, CASE{59, 59, 10, 20, true, true, true, 92},
                          CASE{59, 306, 10, 12, false, true, false, 0}, CASE{59, 306, 10, 12, true, false, false, 0},
                          CASE{306, 306, 8, 12, true, true, true, 16}, CASE{306, 306, 0, 2, false, false, true, 153},
                          CASE{306, 306, 9, 12, true, false, false, 0}, CASE{334, 334, 0, 244, false, false, true, 0},
                          CASE{60, 60, 0, 244, false, false, false, 0}, CASE{323, 59, 0, 20, true, true, true, 0},
                          CASE{434, 59, 0, 20, true, true, false, 0}}) {
        DAX_DEM_ITERM_DATA iterm_data;
        iterm_data.output_usage = c.out;
        iterm_data.input_usage = c.in;
        DAX_DEM_CONNECTION_DATA data;
        data.iterm_data = &iterm_data;
        data.src_type = c.src;
        data.dst_type = c.dst;
        data.dedicated = c.dedicated;
        data.src_atom_x = data.dst_atom_x = 4;
        data.src_atom_y = 2;
        // Source and destination share column 4, so one row of difference, 2 against 3, is enough
        // to make them different tiles.
        data.dst_atom_y = c.same_tile ? 2 : 3;
        data.breakdown_on = true;
        data.clear_breakdown();
        // Starting from 1 ps shows that the adjustment is added and not assigned: the first case
        // ends at 60 ps, and a case that does not apply stays at 1 ps.
        DAX_DEM_DELAY delay{1e-12f, 1e-12f, 1e-12f, 1e-12f};
        EXPECT_EQ(body->apply_dedicated_adjustment(&delay, &data), c.applies) << c.src << "->" << c.dst;
        EXPECT_NEAR(delay.max_rise, 1e-12f + c.max_ps * 1e-12f, 1e-15f) << c.src << "->" << c.dst;
        // Slot 13 records the adjustment alone, without the starting 1 ps. It stays unset when
        // nothing applies, so a recorded zero can be told from no adjustment.
        if (c.applies) EXPECT_NEAR(data.breakdown[13].max_rise, c.max_ps * 1e-12f, 1e-15f);
        else EXPECT_EQ(data.breakdown[13].max_rise, DAX_DEM_DELAY_UNSET);
    }
}
