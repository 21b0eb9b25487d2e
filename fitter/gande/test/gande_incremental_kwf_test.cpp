// Routing constraints: from the previous compile's routing, across a retry,
// adjusted to netlist changes, and their ".kwf" files.
#include "gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "kfm_gen/gen_project.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A folder of the test's own that is the working folder and the project
// folder while it lives.
struct WORK_DIR {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    fs::path dir;
    fs::path previous;
    WORK_DIR()
    {
        dir = fs::temp_directory_path() / ("kwf_test_" + std::to_string(::getpid()));
        // Ids get reused, so a run that was killed may have left this folder behind. Without the
        // clearing, has() could report files from that run.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Taken before the move below, since afterwards the old working folder is no longer known.
        previous = fs::current_path();
        fs::current_path(dir);
        gen_set_project_dir(dir.string());
    }
    ~WORK_DIR()
    {
        // Undoes the constructor in an order that matters: the working folder is left before it is
        // removed, because some systems refuse to delete a current folder. The overloads with an
        // error code are used since they report a failure there instead of throwing, and a
        // destructor must not throw.
        gen_set_project_dir("");
        std::error_code ignored;
        fs::current_path(previous, ignored);
        fs::remove_all(dir, ignored);
    }
    bool has(const char* name) const { return fs::exists(dir / name); }
};

// The hub's chip entry routes two output terminals over three elements.
struct ROUTED {
    // The order of these members matters. The hub is built from fixture.cmp, so the fixture comes
    // first and is destroyed last. The netlist comes after the hub and dies before it, which is
    // why the destructor has to take it out of the chip entry first.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> hub;
    KRB_RE_NETLIST re;
    // What the chip entry held before the constructor swapped in its own netlist. It is only
    // remembered here, never deleted.
    KRB_RE_NETLIST* previous = nullptr;

    explicit ROUTED(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        hub = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        previous = hub->get_chip_db_entry()->get_re_netlist();
        hub->get_chip_db_entry()->set_re_netlist(&re);
    }
    ~ROUTED()
    {
        hub->get_chip_db_entry()->set_re_netlist(previous);
        // The current wrapper is one for the whole process. Clearing it lets the next ROUTED start
        // without constraints.
        kwf_drl_set_kwf_wrapper_ptr(nullptr);
    }
    void route()
    {
        std::vector<KRB_ATOM_OTERM*> oterms;
        // Nothing leaves the loops early. The size check keeps the first two output terminals met,
        // so the order of the traversal decides which they are.
        for (KRB_ATOM_NODE* node : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::LOCAL))
            for (KRB_ATOM_OTERM* oterm : node->oterms())
                if (oterms.size() < 2) oterms.push_back(oterm);
        // A failed ASSERT leaves only route(), not its caller, but it does protect the two indexed
        // uses below.
        ASSERT_EQ(oterms.size(), 2u);
        // The first terminal sits on elements 1 and 2 and the second on element 3, so the
        // constraints have two nets, with two steps and one step. No fan-outs are joined here.
        re.add_node(0x80000001u)->add_oterm(oterms[0]);
        re.add_node(0x80000002u)->add_oterm(oterms[0]);
        re.add_node(0x80000003u)->add_oterm(oterms[1]);
    }
    // Constraints built from the routing in a fast fit.
    KWF_INTERFACE_WRAPPER* constrain()
    {
        route();
        // Needed because re_to_kwf() raises an internal error for routing in an ordinary compile.
        // The flag is set for this one call, so what a test does next runs as an ordinary compile
        // again.
        fixture.cmp->set_fast_recompile(true);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // Callers check the returned pointer instead.
        EXPECT_TRUE(utility()->re_to_kwf());
        fixture.cmp->set_fast_recompile(false);
        return kwf_drl_get_kwf_wrapper_ptr();
    }
    GANDE_INCREMENTAL_UTILITY* utility() const { return hub->get_netlist_reuse_utility(); }
};

// A detached wrapper holding NETS (deleted with the holder).
struct DETACHED {
    // The destructor deletes whatever this points to at that moment. A test may therefore put
    // another wrapper here, provided it deletes the old one itself.
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_kwf_wrapper_make_detached();
    ~DETACHED() { kwf_drl_kwf_wrapper_delete(wrapper); }
};

// Each inner list becomes one step and its ids the choices of that step. So {{0x10, 0x11}, {}}
// gives two steps, the second without choices, while {} gives a net with no steps. Nothing is
// checked or tidied, which lets tests build odd nets on purpose.
KWF_NET net(const std::string& name, const std::string& atom, int port,
            const std::vector<std::vector<MOLP_GID>>& steps)
{
    KWF_NET n;
    n.name = name;
    n.atom = atom;
    n.port_type = port;
    for (const auto& choices : steps) n.steps.push_back(KWF_STEP{choices});
    return n;
}

// Binary mode keeps every byte as it is on disk. A file that can't be opened gives an empty
// string, not an error.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Each block has a ROUTED of its own, because re_to_kwf() depends on the current wrapper and the
// compile flags, and both must start fresh.
TEST(GandeIncrementalKwf, RoutingBecomesConstraintsOnlyInFastFitsAndPostFitCompiles)
{
    {
        // Nothing routed, nothing current: no constraints, nothing made.
        ROUTED r;
        EXPECT_FALSE(r.utility()->re_to_kwf());
        EXPECT_FALSE(r.utility()->has_routing_constraints());
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    }
    {
        // A current wrapper without nets goes.
        ROUTED r;
        // The factory makes its wrapper the current one, still without nets. re_to_kwf() then has
        // to remove it rather than count it as constraints, so the answer is false and the pointer
        // is null again.
        ASSERT_NE(kwf_drl_kwf_wrapper_factory(), nullptr);
        EXPECT_FALSE(r.utility()->re_to_kwf());
        EXPECT_FALSE(r.utility()->has_routing_constraints());
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    }
    {
        // Routing in an ordinary compile is a fault of the flow.
        ROUTED r;
        r.route();
        // Caught by hand to compare the condition text exactly. If nothing is thrown, ADD_FAILURE
        // reports it.
        try {
            r.utility()->re_to_kwf();
            ADD_FAILURE() << "routing accepted in an ordinary compile";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), "Non-ECO flow with RE netlist in pre-fitter!");
        }
    }
    enum MODE { ECO, FAST, POST_FIT };
    // Each of the three flags is set alone, which shows that any one of them is enough to allow
    // routing to be kept.
    for (MODE mode : {ECO, FAST, POST_FIT}) {
        ROUTED r;
        r.route();
        if (mode == ECO) r.fixture.cmp->set_eco_compile(true);
        if (mode == FAST) r.fixture.cmp->set_fast_recompile(true);
        if (mode == POST_FIT) r.fixture.cmp->set_castweld_compile_using_post_fit_netlist(true);
        // Has to exist before the call, or the debug line checked below would not be recorded.
        MSG_CAPTURE capture;
        EXPECT_TRUE(r.utility()->re_to_kwf()) << mode;
        EXPECT_TRUE(r.utility()->has_routing_constraints());
        KWF_INTERFACE_WRAPPER* current = kwf_drl_get_kwf_wrapper_ptr();
        ASSERT_NE(current, nullptr);
        // Nets are counted by output terminal and not by element: three elements, two nets.
        EXPECT_EQ(current->get_num_nets(), 2);
        EXPECT_EQ(current->get_kind(), 3);
        EXPECT_EQ(current->get_level(), 2);
        // One step a routing element, in global-id order.
        const KWF_NET& first = current->get_nets().front();
        // Stops the test before steps[0] and steps[1] are read from a list that is too short.
        ASSERT_EQ(first.steps.size(), 2u);
        EXPECT_EQ(first.steps[0].choices, std::vector<MOLP_GID>{0x80000001u});
        EXPECT_EQ(first.steps[1].choices, std::vector<MOLP_GID>{0x80000002u});
        EXPECT_TRUE(capture.has_debug("KWF: Preserving routing for 2 nets..."));
        // A second call keeps the current constraints.
        EXPECT_TRUE(r.utility()->re_to_kwf());
        // Compares addresses, not contents, since the call must leave the existing wrapper in
        // place and not replace it with an equal one.
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), current);
    }
}

// One long sequence in which each part starts from what the last one left: the retry copy on disk,
// the current wrapper, the family trait and the debug files. Moving a part changes what the later
// ones see.
TEST(GandeIncrementalKwf, RetryCopyAndAdjustmentsInSequence)
{
    // Comes before the hub because the retry path is made from the project folder, and so that the
    // folder outlives the hub. With the folder /tmp/kwf_test_42 the path is
    // /tmp/kwf_test_42/db.retry.
    WORK_DIR work;
    // The debug files looked for below with work.has() are expected with this switch on. They land
    // in the working folder, which WORK_DIR has moved.
    ROUTED r(HUB_SETUP().switch_on("wud_kwf_debug"));
    const std::string retry = (work.dir / "db").string() + ".retry";
    EXPECT_EQ(r.hub->get_netlist_reuse_utility()->get_impl()->get_retry_kwf_path(), retry);

    KWF_INTERFACE_WRAPPER* built = r.constrain();
    ASSERT_NE(built, nullptr);
    // A copy by value, to compare with after the built wrapper has been dropped and replaced.
    const std::vector<KWF_NET> nets = built->get_nets();

    // Saved, dropped and loaded back: the same constraints.
    EXPECT_TRUE(r.utility()->save_kwf_for_retry());
    EXPECT_TRUE(fs::is_regular_file(retry));
    // load_kwf_for_retry() leaves a current wrapper alone, so without this line the file would not
    // be read at all.
    kwf_drl_set_kwf_wrapper_ptr(nullptr);
    {
        MSG_CAPTURE capture;
        EXPECT_TRUE(r.utility()->load_kwf_for_retry());
        EXPECT_TRUE(capture.has_debug("load_kwf_for_retry: Loading " + retry));
        EXPECT_TRUE(capture.has_debug("load_kwf_for_retry: Restored KWF for retry!"));
    }
    KWF_INTERFACE_WRAPPER* loaded = kwf_drl_get_kwf_wrapper_ptr();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->get_nets(), nets);
    EXPECT_EQ(loaded->get_kind(), 3);
    EXPECT_EQ(loaded->get_level(), 2);
    // Equal lists don't prove that the lookup by name works after loading, so it is tried
    // separately.
    EXPECT_NE(loaded->find_net(nets.back().name), nullptr);
    EXPECT_TRUE(work.has("retry-vpr_restored.kwf"));

    // A current wrapper stays as it is, though a copy exists.
    {
        MSG_CAPTURE capture;
        EXPECT_TRUE(r.utility()->load_kwf_for_retry());
        EXPECT_TRUE(capture.has_debug("load_kwf_for_retry: KWF already loaded!"));
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), loaded);
    }

    // Port names: a family without trait 126 changes nothing and writes no
    // debug file, though a wrapper is current.
    DEV_FAMILY_MANAGER::set_trait_for_test(r.hub->get_internal_family_code(), static_cast<DEV_FAMILY_TRAIT_ENUM>(126),
                                           false);
    // Having nothing to adjust counts as success. The unchanged nets and the absent file show that
    // the call did nothing.
    EXPECT_TRUE(r.utility()->adjust_kwf_port_names());
    EXPECT_FALSE(work.has("pre_vpr.kwf"));
    EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->get_nets(), nets);
    // With the trait the names are brought up to date (they are already),
    // and the debug copy is written.
    DEV_FAMILY_MANAGER::set_trait_for_test(r.hub->get_internal_family_code(), static_cast<DEV_FAMILY_TRAIT_ENUM>(126),
                                           true);
    EXPECT_TRUE(r.utility()->adjust_kwf_port_names());
    EXPECT_TRUE(work.has("pre_vpr.kwf"));
    EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->get_nets(), nets);
    // Removed so that the check further down, with no current wrapper, can prove that no new file
    // was written.
    fs::remove(work.dir / "pre_vpr.kwf");

    // A split RAM among the atoms: only the nets of split atoms go.
    std::vector<KRB_ATOM_NODE*> rams = {r.hub->get_atom_netlist()->get_atom(nets.front().atom)};
    // The net stores its atom by name. A null here would mean that the stored name no longer
    // matches the netlist, and the adjustment would be given a null atom.
    ASSERT_NE(rams.front(), nullptr);
    EXPECT_TRUE(r.utility()->adjust_kwf_for_ram_split(&rams));
    EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->find_net(nets.front().name), nullptr);
    EXPECT_TRUE(work.has("split_ram.kwf"));
    fs::remove(work.dir / "split_ram.kwf");

    // Saved without a wrapper: the old copy goes, and a load finds nothing.
    kwf_drl_set_kwf_wrapper_ptr(nullptr);
    // Saving with nothing current still succeeds, and it deletes the older copy. Otherwise a later
    // retry would load constraints that no longer apply.
    EXPECT_TRUE(r.utility()->save_kwf_for_retry());
    EXPECT_FALSE(fs::exists(retry));
    {
        MSG_CAPTURE capture;
        // True does not mean that constraints were loaded. The answer is the same for a restored,
        // a missing and a damaged copy, so a caller has to look at the current wrapper.
        EXPECT_TRUE(r.utility()->load_kwf_for_retry());
        EXPECT_TRUE(capture.has_debug("load_kwf_for_retry: No KWF to load (" + retry + ")"));
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    }

    // No wrapper: both adjustments succeed and write nothing.
    EXPECT_TRUE(r.utility()->adjust_kwf_port_names());
    EXPECT_TRUE(r.utility()->adjust_kwf_for_ram_split(&rams));
    EXPECT_FALSE(work.has("pre_vpr.kwf"));
    EXPECT_FALSE(work.has("split_ram.kwf"));

    // A damaged copy is a debug line, and no constraints.
    std::ofstream(retry) << "kwf 1\nnet 0 a b\n";
    {
        // The text has a net but no end record, which makes it incomplete. The stream above is a
        // temporary, closed at the end of its statement, so the load sees all of the text.
        MSG_CAPTURE capture;
        EXPECT_TRUE(r.utility()->load_kwf_for_retry());
        EXPECT_TRUE(capture.has_debug("load_kwf_for_retry: failed to restore original RETRY-KWF!"));
        // Debug lines are kept apart from messages. An empty list means the user is told nothing,
        // unlike read_text_file(), which reports a damaged file as an error.
        EXPECT_TRUE(capture.messages.empty());
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    }
    // The trait set above holds for the whole process and would otherwise reach later tests.
    DEV_FAMILY_MANAGER::reset_for_test();
}

// create_postfit_kwf() is checked for two effects: flag 16 ends up on the ground cells of existing
// partitions and nowhere stale, and the constraints are completed.
TEST(GandeIncrementalKwf, PostFitConstraintsMarkOnlyTheGroundCellsAndComplete)
{
    ROUTED r;
    KWF_INTERFACE_WRAPPER* current = r.constrain();
    ASSERT_NE(current, nullptr);
    // An empty step and a repeated choice, which completion drops.
    current->add_net(net("extra", "nowhere", 0, {{0x10, 0x10, 0x11}, {}}));
    // This net has nothing but an empty step. Once that step is dropped no steps remain, and the
    // net goes as well.
    current->add_net(net("hollow", "nowhere", 0, {{}}));

    std::vector<KRB_ATOM_NODE*> atoms;
    // Null entries and boxes are left out, so the flags below are set and read on plain atoms.
    for (KRB_ATOM_NODE* atom : r.hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr && !atom->is_box()) atoms.push_back(atom);
    ASSERT_GE(atoms.size(), 2u);
    // A mark from before the call. It has to be gone afterwards, as this atom is no partition's
    // ground cell.
    atoms[0]->set_flags(16);
    // Two partitions; only partition 0 has a ground cell.
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    ASSERT_NE(design, nullptr);
    // The design may or may not have a child partition already, so one is made only if needed. The
    // check after it fixes the count at two.
    if (design->get_num_partitions() < 2) design->create_partition("child", nullptr, design->get_top_partition());
    ASSERT_EQ(design->get_num_partitions(), 2);
    BOXAL_GND_LCELL_MANAGER cells;
    cells.set_gnd_lcell(0, atoms[1]);
    // Index 5 lies beyond the two partitions, so this entry must be ignored. If it were followed,
    // atoms[0] would be marked again and a second line would appear in the report.
    cells.set_gnd_lcell(5, atoms[0]);
    // The environment is given the address of a local object, so the pointer is taken back at the
    // end of the test, before that object goes.
    BOXAL_ENV::set_boxal_gnd_lcell_manager(&cells);
    JEX_WUD_RPT::reset_for_test();

    EXPECT_TRUE(r.utility()->create_postfit_kwf());
    EXPECT_FALSE(atoms[0]->test_flags(16));
    EXPECT_TRUE(atoms[1]->test_flags(16));
    EXPECT_EQ(JEX_WUD_RPT::get_wud_report()->get_lines(),
              std::vector<std::string>{"Kept ground cell: " + atoms[1]->get_string_hpath()});
    EXPECT_TRUE(current->is_complete());
    ASSERT_NE(current->find_net("extra"), nullptr);
    // The steps went in as {0x10, 0x10, 0x11} and {}. The repeated 0x10 is dropped, the order of
    // the rest stays, and the empty step disappears.
    EXPECT_EQ(current->find_net("extra")->steps, (std::vector<KWF_STEP>{KWF_STEP{{0x10, 0x11}}}));
    EXPECT_EQ(current->find_net("hollow"), nullptr);

    BOXAL_ENV::set_boxal_gnd_lcell_manager(nullptr);
    JEX_WUD_RPT::reset_for_test();
    atoms[1]->clear_flags(16);
}

// The same three nets go through the text file and through the persistent copy. The wrapper read
// from the text file is then used for every damaged file, so a failed read that changed it would
// show up as a difference from the original.
TEST(GandeIncrementalKwf, FilesReadBackEqualAndBadFilesAreOneErrorAtTheirLine)
{
    WORK_DIR work;
    MSG_CAPTURE quiet;
    DETACHED original;
    ASSERT_NE(original.wrapper, nullptr);
    // Without netlists this only sets the kind 3 and the level 2. The nets are then added by hand.
    original.wrapper->build_from_re_netlist(nullptr, nullptr, 3, 2);
    original.wrapper->add_net(net("top|u1|q", "top|u1", 9, {{0x80000001u, 0x80000007u}, {0x12}}));
    // Hard on the format in several ways: blanks and a percent sign in the name, an empty atom
    // name, a negative port, and an id close to the 32-bit limit. The records are split at blanks,
    // so such names have to be escaped in the file and restored on reading.
    original.wrapper->add_net(net("odd name 100%", "", -1, {{0xFFFFFFFEu}}));
    // A net without steps has to survive the trip too.
    original.wrapper->add_net(net("top|c.4", "top|c", 4, {}));
    const fs::path file = work.dir / "constraints.kwf";
    ASSERT_TRUE(original.wrapper->write_text_file(file.string(), false, nullptr));

    DETACHED read;
    ASSERT_TRUE(read.wrapper->read_text_file(file.string()));
    EXPECT_TRUE(kwf_wrappers_equal(*original.wrapper, *read.wrapper));
    EXPECT_NE(read.wrapper->find_net("odd name 100%"), nullptr);

    // The persistent copy: saved, there, loaded equal, removed.
    const std::string copy = (work.dir / "copy").string();
    EXPECT_FALSE(KWF_DB_MANAGER::exists_yem(copy));
    // A missing copy is a null result and no message, as the check on quiet further down confirms.
    EXPECT_EQ(KWF_DB_MANAGER::load_yem(copy), nullptr);
    ASSERT_TRUE(KWF_DB_MANAGER::save_yem(copy, original.wrapper));
    EXPECT_TRUE(KWF_DB_MANAGER::exists_yem(copy));
    DETACHED loaded;
    // The holder's first wrapper is deleted by hand because the loaded one takes its place. From
    // then on the holder deletes the loaded one.
    kwf_drl_kwf_wrapper_delete(loaded.wrapper);
    loaded.wrapper = KWF_DB_MANAGER::load_yem(copy);
    ASSERT_NE(loaded.wrapper, nullptr);
    // Called by the user of load_yem() before the wrapper is compared.
    loaded.wrapper->post_load();
    EXPECT_TRUE(kwf_wrappers_equal(*original.wrapper, *loaded.wrapper));
    EXPECT_TRUE(KWF_DB_MANAGER::remove_yem(copy));
    EXPECT_FALSE(KWF_DB_MANAGER::remove_yem(copy));
    // Closes the part without faults: none of the calls above, not even loading or removing a
    // missing copy, may send a message.
    EXPECT_TRUE(quiet.messages.empty());

    // Damaged files: one user error naming the file and the line; the
    // wrapper keeps what it had.
    const std::string text = slurp(file);
    struct CASE {
        const char* what;
        std::string text;
        std::string where;
    };
    const std::vector<CASE> cases = {
        {"cut before its end", text.substr(0, text.find("end ")), "line 10:"},
        {"cut in a step", text.substr(0, text.find("0x80000007") + 4), "line 6:"},
        {"an unknown record", "kwf 1\noptions 3 2\nnett 0 a b\nend 0\n", "line 3:"},
        {"a bad element id", "kwf 1\nnet 0 a b\nstep 0x1 0xZZ\nend 1\n", "line 3:"},
        {"an id past 32 bits", "kwf 1\nnet 0 a b\nstep 0x100000000\nend 1\n", "line 3:"},
        {"a bad escape", "kwf 1\nnet 0 a%4 b\nend 1\n", "line 2:"},
        {"a wrong count", "kwf 1\nnet 0 a b\nend 2\n", "line 3:"},
        {"a repeated net", "kwf 1\nnet 0 a b\nnet 1 a c\nend 2\n", "line 3:"},
        {"a step before a net", "kwf 1\nstep 0x1\nend 0\n", "line 2:"},
        {"no header", "net 0 a b\nend 1\n", "line 1:"},
        {"text after the end", "kwf 1\nend 0\nnet 0 a b\n", "line 3:"},
        {"binary noise", std::string("kwf 1\n\x01\xff\x00zz\n", 11), "line 2:"},
    };
    for (const CASE& c : cases) {
        const fs::path bad = work.dir / "bad.kwf";
        // Each case overwrites the same file. The temporary stream is closed at the end of the
        // statement, so the file is complete before it is read.
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << c.text;
        MSG_CAPTURE capture;
        EXPECT_FALSE(read.wrapper->read_text_file(bad.string())) << c.what;
        // Exactly one message: the reader stops at the first fault instead of reporting each line
        // after it.
        ASSERT_EQ(capture.messages.size(), 1u) << c.what;
        EXPECT_EQ(capture.messages[0].severity, 'E') << c.what;
        EXPECT_NE(capture.messages[0].text.find("Can't read routing constraints " + bad.string() + ", " + c.where),
                  std::string::npos)
            << c.what << ": " << capture.messages[0].text;
        // Some cases fail only after valid records were read. Those must not reach the wrapper, so
        // it still has to equal the original.
        EXPECT_TRUE(kwf_wrappers_equal(*original.wrapper, *read.wrapper)) << c.what;
    }
    // A folder is no file to read.
    MSG_CAPTURE capture;
    EXPECT_FALSE(read.wrapper->read_text_file(work.dir.string()));
    ASSERT_EQ(capture.messages.size(), 1u);
    // The colon comes right after the path, because there is no line to name when nothing could be
    // read.
    EXPECT_NE(capture.messages[0].text.find("Can't read routing constraints " + work.dir.string() + ": "),
              std::string::npos);

    // Never written through a symbolic link.
    const fs::path link = work.dir / "link.kwf";
    fs::create_symlink(work.dir / "target", link);
    // The link points to a file that does not exist. Writing through it would create that file,
    // which is what the next check looks for.
    EXPECT_FALSE(original.wrapper->write_text_file(link.string(), true, nullptr));
    EXPECT_FALSE(fs::exists(work.dir / "target"));
}

// The routing saved for the next compile: every element of each route, its
// branches one after the other, an element two branches meet at once.
TEST(GandeIncrementalKwf, SavedRoutingHoldsEveryElementOfABranchingRoute)
{
    ROUTED r;
    std::vector<KRB_ATOM_OTERM*> oterms;
    for (KRB_ATOM_NODE* node : r.hub->get_atom_netlist()->nodes(KRB_TRAVERSE::LOCAL))
        for (KRB_ATOM_OTERM* oterm : node->oterms())
            if (oterms.size() < 2) oterms.push_back(oterm);
    ASSERT_EQ(oterms.size(), 2u);
    // Net 0: 1 -> {2 -> 4 -> 6, 3 -> 5 -> 6}; net 1: 7 -> 8.
    KRB_RE_NODE* e[9] = {};
    // e[0] stays null so that the indexes match the numbers in the drawing: e[4] has the id
    // 0x80000004.
    for (MOLP_GID gid = 1; gid <= 8; ++gid) e[gid] = r.re.add_node(0x80000000u | gid);
    // Only the first element of a route carries the terminal. The others belong to the net solely
    // because the fan-outs lead to them.
    e[1]->add_oterm(oterms[0]);
    e[1]->add_fanout(e[2]);
    e[1]->add_fanout(e[3]);
    e[2]->add_fanout(e[4]);
    e[3]->add_fanout(e[5]);
    e[4]->add_fanout(e[6]);
    e[5]->add_fanout(e[6]);
    e[7]->add_oterm(oterms[1]);
    e[7]->add_fanout(e[8]);
    DETACHED saved;
    ASSERT_TRUE(saved.wrapper->build_from_re_netlist(r.hub->get_atom_netlist(), &r.re, 3, 2));
    ASSERT_EQ(saved.wrapper->get_num_nets(), 2);
    // Turns a net into the small numbers of the drawing by masking off the top bit: 0x80000006
    // becomes 6.
    auto gids = [](const KWF_NET& net) {
        std::vector<MOLP_GID> result;
        for (const KWF_STEP& step : net.steps) {
            EXPECT_EQ(step.choices.size(), 1u);
            // A failed EXPECT does not stop the lambda, so front() needs its own guard against a
            // step without choices.
            if (!step.choices.empty()) result.push_back(step.choices.front() & 0x7fffffffu);
        }
        return result;
    };
    // The walk takes one branch to its end before the next: 1, 2, 4, 6, then back to 3 and 5.
    // Element 5 leads to 6 again, which is already there and is not repeated. Going level by level
    // would give 1, 2, 3, 4, 5, 6.
    EXPECT_EQ(gids(saved.wrapper->get_nets()[0]), (std::vector<MOLP_GID>{1, 2, 4, 6, 3, 5}));
    EXPECT_EQ(gids(saved.wrapper->get_nets()[1]), (std::vector<MOLP_GID>{7, 8}));
}
