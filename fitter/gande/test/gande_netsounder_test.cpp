// Signal probing's compile modes and pin lists on a real hub: family
// support, full fits and probing compiles, saving after a fit, and the
// list of pins left free as probe sinks.
#include "gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_section.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_netsounder.h"
#include "fitter/gande/gande_netsounder_impl.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"

namespace {

// Numbers of options: the first two go through HUB_SETUP::set, the third is assigned on the chip
// section. The two after them are message numbers, looked up with HUB_FIXTURE::count_message.
constexpr int VARIABLE_FAMILY = 355;
constexpr int PROBE_ROUTING_OVERUSE = 1428;
constexpr int ALLOW_ROUTING_OVERUSE = 1442;
constexpr int NETSOUNDER_COMPILATION_ON = 171067;
constexpr int ALL_PINS_USED = 171069;

// Returns a fresh setup by value, so a test can chain its own switch or option onto it without
// changing another test's. The verbose debug switch is part of it because several tests count
// debug lines.
HUB_SETUP probing_family() { return HUB_SETUP().with_traits({135, 18}).switch_on("netsounder_verbose_debug_msg"); }

// Building the hub is itself the step under test: its constructor reads the compile flags, options
// and switches. Whatever a test wants to influence must therefore be set on the fixture before
// this call. The caller owns the hub, and the fixture must outlive it.
std::unique_ptr<GANDE_ENV> gande_netsounder_make_hub(HUB_FIXTURE& f) { return std::make_unique<GANDE_ENV>(f.cmp, 0, nullptr); }

// The pointer belongs to the hub's netsounder and is good only as long as that hub lives.
GANDE_NETSOUNDER_IMPL* impl(const GANDE_ENV& env) { return env.get_netsounder()->get_impl(); }

// "Pin_" + the pin names of the device's pads, sorted.
std::vector<std::string> pins_of_pads(std::size_t from, std::size_t count)
{
    // The pads come from the current device, so a fixture must have been set up first. The names
    // keep pad order, and the range is not checked against the number of pads.
    const DEV_PAD_INFO* pads = YUST_UTILITY::get_current_device()->get_pad_info();
    std::vector<std::string> names;
    // With from 4 and count 1 the loop visits pad 4 alone, which is how the callers turn one pad
    // index into a pin name.
    for (unsigned i = static_cast<unsigned>(from); i < from + count; ++i)
        names.push_back("Pin_" + pads->get_pad(i)->get_string_data(0));
    return names;
}

// A pin of the hub's netlist placed at pad PAD, with direction bit BIT.
KRB_ATOM_NODE* placed_pin(GANDE_ENV& env, const std::string& name, int bit, unsigned pad)
{
    // The atom gets its name, direction bit and location before it joins the netlist. The returned
    // pointer lets the caller set further bits, as the probe pin needs.
    KRB_ATOM_NODE* pin = KRB_ATOM_FACTORY::create_node(KRB_ATOM_QZV_IO_ENUM, false);
    pin->set_instance_name(env.get_cmp()->get_cap_inst()->get_root()->create_child(name));
    pin->set_bit(bit);
    const DEV_PAD* at = YUST_UTILITY::get_current_device()->get_pad_info()->get_pad(pad);
    // The location is the pad's own integer from the device, not the index PAD, so the pin list
    // can match the atom to that pad.
    pin->set_location(162, static_cast<std::uint32_t>(at->get_int_data(0)));
    env.get_atom_netlist()->add_node(pin);
    return pin;
}

} // namespace

// Each case is judged by three results that must agree: the support query, exactly one debug line
// naming the family, and whether the chip entry received its information.
TEST(GandeNetsounder, FamilySupportFromTraitsOrTheForcingSwitch)
{
    // The line column holds the text after the common prefix; it also tells apart cases that are
    // all supported but for different reasons.
    const struct {
        const char* name;
        HUB_SETUP setup;
        bool supported;
        const char* line;
    } cases[] = {
        {"trait 18", HUB_SETUP().with_traits({135, 18}), true, "device family KORVEL is supported by Netsounder."},
        {"trait 19", HUB_SETUP().with_traits({135, 19}), true, "device family KORVEL will reserve Netsounder pins."},
        {"forced", HUB_SETUP().switch_on("wfit_force_netsounder"), true, "Forcing Netsounder Support for KORVEL"},
        {"neither", HUB_SETUP(), false, "device family KORVEL is not supported by Netsounder."},
        // An unknown name is family 0, which has no traits.
        {"unknown", HUB_SETUP().with_traits({135, 18}).set(VARIABLE_FAMILY, "NOSUCH"), false,
         "device family NOSUCH is not supported by Netsounder."},
    };
    for (const auto& c : cases) {
        // The table is const, so each case works on a copy that can take the extra switch. The
        // switch has to be on before the hub is built, since the line is written during
        // construction.
        HUB_SETUP setup = c.setup;
        setup.switch_on("netsounder_debug_msg");
        HUB_FIXTURE f(setup);
        ASSERT_NE(f.cmp, nullptr) << c.name;
        auto hub = gande_netsounder_make_hub(f);
        EXPECT_EQ(hub->get_netsounder()->is_device_family_supported(), c.supported) << c.name;
        EXPECT_EQ(f.debug_lines_with(std::string("GANDE_NETSOUNDER: ") + c.line).size(), 1u) << c.name;
        // An unsupported family readies nothing.
        EXPECT_EQ(hub->get_chip_db_entry()->get_netsounder_info() != nullptr, c.supported) << c.name;
    }
}

// The chip entry belongs to the compile and not to the hub, so information left there by one fit
// is still present for the next. The test leaves marks in it and checks which of them a second
// full fit wipes.
TEST(GandeNetsounder, AFullFitReadiesTheInformationThatOutlivesTheHub)
{
    // Both passes expect the same information to be readied. Switching the saving off changes only
    // the answer of is_save_to_database.
    for (const bool dont_save : {false, true}) {
        HUB_SETUP setup = probing_family();
        if (dont_save) setup.switch_on("netsounder_dont_save_required_info");
        HUB_FIXTURE f(setup);
        // Declared outside the inner scope so the entry can still be examined after the first hub
        // is destroyed.
        KRB_CHIP_DB_ENTRY* chip = nullptr;
        {
            auto hub = gande_netsounder_make_hub(f);
            chip = hub->get_chip_db_entry();
            ASSERT_NE(chip->get_netsounder_info(), nullptr);
            EXPECT_TRUE(chip->get_netsounder_info()->m_output_to_bidir_names.empty());
            EXPECT_EQ(hub->get_netsounder()->is_save_to_database(), !dont_save);
            EXPECT_FALSE(impl(*hub)->is_netsounder_compile());
            EXPECT_EQ(impl(*hub)->get_baf_file_name(), f.cmp->get_output_base_name() + "_nsd.baf");
            // These two changes stand in for the leftovers of an earlier fit: one name in the
            // output-to-bidir list, and a flag saying that a pin list was saved.
            chip->get_netsounder_info()->m_output_to_bidir_names.push_back("top|out");
            chip->get_netsounder_info()->set_unused_pins_saved(true);
        }
        // The next full fit finds it, starts a new output-to-bidir list and
        // offers no saved pins.
        ASSERT_NE(chip->get_netsounder_info(), nullptr);
        auto again = gande_netsounder_make_hub(f);
        EXPECT_TRUE(chip->get_netsounder_info()->m_output_to_bidir_names.empty());
        // A count of -1 means that no saved list is offered, which differs from 0, a saved list
        // with no pins in it. The flag set above must therefore have been cleared.
        EXPECT_EQ(chip->get_netsounder_info()->get_num_unused_pins(), -1);
        // One line for two hubs shows that the second fit reused the storage and did not create
        // another.
        EXPECT_EQ(f.debug_lines_with("Created database storage").size(), 1u);
    }
}

// A compile counts as probing when either flag is set on the compile: the probing request or
// incremental routing. Each case first runs a full fit, then sets one flag and builds a second hub
// on the same compile.
TEST(GandeNetsounder, ProbingCompilesBindTheSavedInformationAndMayOveruse)
{
    // The incremental column picks which of the two flags is set, and chip_assignment says whether
    // the chip section allows overuse. The last column is the expected outcome.
    const struct {
        const char* name;
        HUB_SETUP setup;
        bool incremental;
        bool chip_assignment;
        bool overuse;
    } cases[] = {
        {"probe", probing_family(), false, false, false},
        {"probe, option on", probing_family().set(PROBE_ROUTING_OVERUSE, "ON"), false, false, true},
        {"probe, option off", probing_family().set(PROBE_ROUTING_OVERUSE, "OFF"), true, true, false},
        {"probe, chip overuse", probing_family(), false, true, false},
        {"incremental, chip overuse", probing_family(), true, true, true},
    };
    // Read together, the rows give the precedence. The probing option decides when it is set: OFF
    // wins over the chip assignment even in an incremental compile. When it is not set, the chip
    // assignment counts for an incremental compile (last row) but not for a requested probe
    // (fourth row).
    for (const auto& c : cases) {
        HUB_FIXTURE f(c.setup);
        gande_netsounder_make_hub(f); // a full fit leaves the information
        // The flag is set only now because the first hub had to be a full fit; with the flag
        // already on, that hub would have found no saved information.
        if (c.incremental) f.cmp->set_incremental_routing_compile(true);
        else f.cmp->set_netsounder_compile_requested(true);
        if (c.chip_assignment)
            f.cmp->get_cap_inst()->get_chip()->create_assignment(
                ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_CHIP, ALLOW_ROUTING_OVERUSE, "ON"));
        // A count of zero here proves that the full fit did not announce probing, so the single
        // message counted below comes from the second hub.
        EXPECT_EQ(f.count_message(NETSOUNDER_COMPILATION_ON), 0) << c.name;
        auto hub = gande_netsounder_make_hub(f);
        EXPECT_EQ(f.count_message(NETSOUNDER_COMPILATION_ON), 1) << c.name;
        EXPECT_TRUE(impl(*hub)->is_netsounder_compile()) << c.name;
        EXPECT_FALSE(hub->get_netsounder()->is_save_to_database()) << c.name;
        EXPECT_EQ(impl(*hub)->is_netsounder_overuse_allowed(), c.overuse) << c.name;
        EXPECT_EQ(f.debug_lines_with("Netsounder Allow Overuse").size(), c.overuse ? 1u : 0u) << c.name;
    }
    // A probing compile without a saved fit has nothing to work on.
    HUB_FIXTURE f(probing_family());
    // No full fit ran on this fixture, so the chip entry holds no information and building the hub
    // stops with an internal error. The helper returns the text of the failed condition for the
    // comparison.
    f.cmp->set_netsounder_compile_requested(true);
    EXPECT_EQ(internal_error_of([&] { gande_netsounder_make_hub(f); }), "netsounder_info != 0");
}

// The check is a static function of the standard's number alone, so no hub is needed.
TEST(GandeNetsounder, IoStandardsOfIncrementalDebugPins)
{
    // Many of the values are neighbours across an edge: 54 is refused and 55 allowed, 66 refused
    // and 65 allowed, 72 refused and 73 allowed, 94 refused and 95 allowed, 123 refused and 122
    // allowed. A shifted bound would show up here.
    for (const int refused : {1, 54, 62, 66, 72, 77, 81, 94, 123})
        EXPECT_FALSE(GANDE_NETSOUNDER_IMPL::io_standard_ok_for_incremental_debug_pin(refused)) << refused;
    for (const int allowed : {0, 55, 65, 73, 95, 122})
        EXPECT_TRUE(GANDE_NETSOUNDER_IMPL::io_standard_ok_for_incremental_debug_pin(allowed)) << allowed;
}

// Three fixtures are used because the switches are read when a hub is built: one saves normally,
// one has saving switched off, and one uses the post-synthesis flow.
TEST(GandeNetsounder, SavingAfterAFitKeepsTheFreePinsAndThePart)
{
    HUB_FIXTURE f(probing_family());
    auto hub = gande_netsounder_make_hub(f);
    KRB_CHIP_DB_ENTRY* chip = hub->get_chip_db_entry();
    ASSERT_TRUE(hub->get_netsounder()->save_netsounder_required_info());
    const KRB_NETSOUNDER_INFO* info = chip->get_netsounder_info();
    EXPECT_EQ(info->get_netsounder_flow_status(), NETSOUNDER_FLOW_STATUS_SAVED);
    EXPECT_EQ(info->m_saved_part, chip->get_part_enum());
    // The saved names must equal the list the implementation holds after saving, and the checks
    // below require them to be sorted and not empty.
    EXPECT_EQ(info->m_saved_unused_pin_names, impl(*hub)->get_unused_pins());
    EXPECT_FALSE(info->m_saved_unused_pin_names.empty());
    EXPECT_TRUE(std::is_sorted(info->m_saved_unused_pin_names.begin(), info->m_saved_unused_pin_names.end()));
    // The count is signed, as -1 is kept for no saved list, hence the cast of the size.
    EXPECT_EQ(info->get_num_unused_pins(), static_cast<int>(info->m_saved_unused_pin_names.size()));

    // The part is read again at every save, so a generic part is refused even though the save
    // before it succeeded.
    chip->set_part_enum(DEV_PART_GENERIC);
    EXPECT_EQ(internal_error_of([&] { hub->get_netsounder()->save_netsounder_required_info(); }),
              "part_enum != DEV_PART_INVALID && part_enum != DEV_PART_GENERIC");
    hub->get_netsounder()->turn_netsounder_info_saving_off();
    EXPECT_FALSE(impl(*hub)->is_info_saving());

    HUB_FIXTURE off(probing_family().switch_on("netsounder_dont_save_required_info"));
    auto no_save = gande_netsounder_make_hub(off);
    // The family is supported here, so it is the saving half of the condition that fails. Asking
    // for a save in a hub that does not save is an error, not a silent no.
    EXPECT_EQ(internal_error_of([&] { no_save->get_netsounder()->save_netsounder_required_info(); }),
              "m_save_to_database && m_is_device_family_supported");

    // The post-synthesis flow also keeps the routing as constraints (none
    // here: nothing is routed).
    HUB_FIXTURE post_syn(probing_family().switch_on("netsounder_use_post_syn_netlist"));
    auto old_flow = gande_netsounder_make_hub(post_syn);
    // The capture starts after the hub is built, so the message found below can only come from the
    // save.
    MSG_CAPTURE capture;
    ASSERT_TRUE(old_flow->get_netsounder()->save_netsounder_required_info());
    EXPECT_TRUE(capture.has_debug("Incremental Flow: Creating KWF from RE net"));
    EXPECT_FALSE(old_flow->get_netlist_reuse_utility()->has_routing_constraints());
}

// The steps share one hub and one information object and must stay in this order: each changes the
// saved names, the flag or the refused list that the next one starts from.
TEST(GandeNetsounder, PinListsFromTheSavedFitOrTheDevice)
{
    HUB_FIXTURE f(probing_family());
    auto hub = gande_netsounder_make_hub(f);
    GANDE_NETSOUNDER_IMPL* nsd = impl(*hub);
    KRB_NETSOUNDER_INFO* info = hub->get_chip_db_entry()->get_netsounder_info();
    // This is only an upper bound for the list, since pads that are not usable are skipped.
    const std::size_t pads = YUST_UTILITY::get_current_device()->get_pad_info()->get_number_of_pads();

    // From the device: every usable pad, sorted.
    nsd->build_unused_pin_list(false);
    // A copy, kept as the reference for the later steps; the list inside the implementation is
    // replaced by each build.
    const std::vector<std::string> all = nsd->get_unused_pins();
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.size(), pads);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(all.front().rfind("Pin_", 0), 0u);

    // A saved list of five is taken as it is, without looking at the pads.
    info->m_saved_unused_pin_names = {"Pin_e", "Pin_a", "Pin_d", "Pin_c", "Pin_b"};
    // The five names were given out of order on purpose: the list expected below is sorted, so the
    // build has to sort what it takes over.
    info->set_unused_pins_saved(true);
    // Comparing this count before and after the build shows that the device's pads were not gone
    // through at all.
    const std::size_t constructed = f.debug_lines_with("Constructing initial unused pin list").size();
    nsd->build_unused_pin_list(false);
    EXPECT_EQ(nsd->get_unused_pins(), (std::vector<std::string>{"Pin_a", "Pin_b", "Pin_c", "Pin_d", "Pin_e"}));
    EXPECT_EQ(f.debug_lines_with("Constructing initial unused pin list").size(), constructed);
    EXPECT_TRUE(nsd->find_unused_pin("Pin_c"));
    EXPECT_FALSE(nsd->find_unused_pin("Pin_f"));

    // A saved list of none: the warning, then the device's pads.
    info->m_saved_unused_pin_names.clear();
    // The saved flag is still on, so the count is now 0 and not -1. That is the case that brings
    // the warning before falling back to the device.
    nsd->build_unused_pin_list(false);
    EXPECT_EQ(f.count_message(ALL_PINS_USED), 1);
    EXPECT_EQ(nsd->get_unused_pins(), all);

    // Pins the I/O manager refused are left out.
    *hub->get_netsounder()->get_io_manager_refused_pin_list() = {all[0], all[1]};
    nsd->build_unused_pin_list(true);
    // The reference list is sorted and its first two names were refused, so exactly the rest must
    // remain, in the same order.
    EXPECT_EQ(nsd->get_unused_pins(), std::vector<std::string>(all.begin() + 2, all.end()));
    // The pin's name occurs twice in the line, once as the subject and once inside the reason.
    EXPECT_EQ(f.debug_lines_with(all[0] + " is invalid for Netsounder: (" + all[0] +
                                 " not included as it has been rejected by the IO manager).")
                  .size(),
              1u);
    EXPECT_TRUE(nsd->find_io_manager_refused_pin(all[1]));
}

// Three pins are placed on free pads: an ordinary input, an output that drives nothing, and an
// input marked as probing's own. Rebuilding the list then shows which pads count as taken.
TEST(GandeNetsounder, AfterAFitUsedPinsLeaveTheListButDanglingOutputsStay)
{
    for (const bool no_hijack : {false, true}) {
        HUB_SETUP setup = probing_family();
        if (no_hijack) setup.switch_on("netsounder_no_hijack");
        HUB_FIXTURE f(setup);
        auto hub = gande_netsounder_make_hub(f);
        // The device's pins first, to find pads that are free.
        GANDE_NETSOUNDER_IMPL* nsd = impl(*hub);
        // Built with false, before any pin is placed, to learn which pads the device offers.
        nsd->build_unused_pin_list(false);
        const std::vector<std::string> free = nsd->get_unused_pins();
        unsigned in_pad = 0, out_pad = 0, probe_pad = 0;
        const DEV_PAD_INFO* pads = YUST_UTILITY::get_current_device()->get_pad_info();
        std::vector<unsigned> usable;
        // Turns the names back into pad indexes, since placed_pin needs an index. The binary
        // search depends on the list being sorted, which the build guarantees.
        for (unsigned i = 0; i < pads->get_number_of_pads(); ++i)
            if (std::binary_search(free.begin(), free.end(), "Pin_" + pads->get_pad(i)->get_string_data(0)))
                usable.push_back(i);
        ASSERT_GE(usable.size(), 3u);
        in_pad = usable[0];
        out_pad = usable[1];
        probe_pad = usable[2];
        placed_pin(*hub, "used_in", KRB_ATOM_BITS_INPUT_PIN, in_pad);
        placed_pin(*hub, "dangling_out", KRB_ATOM_BITS_OUTPUT_PIN, out_pad);
        // This pin has the same direction bit as used_in. The extra bit is the only difference
        // between them that matters, and it keeps the pad in the list.
        placed_pin(*hub, "probe", KRB_ATOM_BITS_INPUT_PIN, probe_pad)->set_bit(KRB_ATOM_BITS_NETSOUNDER_ATOM);

        // With true the build also looks at the placed atoms, so all three pins must be in the
        // netlist by now.
        nsd->build_unused_pin_list(true);
        const std::string in = pins_of_pads(in_pad, 1)[0];
        const std::string out = pins_of_pads(out_pad, 1)[0];
        EXPECT_FALSE(nsd->find_unused_pin(in)) << no_hijack;
        // The switch turns the taking over of dangling outputs off, so the pad is in the list in
        // the first pass and missing in the second.
        EXPECT_EQ(nsd->find_unused_pin(out), !no_hijack) << "a dangling output may be taken over";
        EXPECT_TRUE(nsd->find_unused_pin(pins_of_pads(probe_pad, 1)[0])) << "probing's own pins are no users";
        EXPECT_EQ(f.debug_lines_with(in + " is non-Netsounder and used by").size(), 1u);
    }
}

// No pin list is built at first, because the dump of an empty list is checked before that of a
// filled one.
TEST(GandeNetsounder, NameListsAndTheDump)
{
    HUB_FIXTURE f(probing_family());
    auto hub = gande_netsounder_make_hub(f);
    GANDE_NETSOUNDER_IMPL* nsd = impl(*hub);
    hub->get_netsounder()->add_to_unconnected_design_pins_list("a", "first");
    hub->get_netsounder()->add_to_unconnected_design_pins_list("a", "second");
    // The first reason given for a name is kept; adding the name again does not replace it.
    EXPECT_EQ(nsd->get_unconnected_design_pins().at("a"), "first");
    *nsd->get_user_reserved_netsounder_pins() = {"Pin_z", "Pin_a", "Pin_m"};
    EXPECT_TRUE(nsd->find_user_reserved_netsounder_pin("Pin_a"));
    EXPECT_FALSE(nsd->find_user_reserved_netsounder_pin("Pin_b"));
    hub->get_chip_db_entry()->get_netsounder_info()->m_output_to_bidir_names = {"top|a", "top|b"};
    EXPECT_TRUE(nsd->find_output_to_bidir("top|b"));
    EXPECT_FALSE(nsd->find_output_to_bidir("top|c"));

    // The dump goes to the working folder, never through a link.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The process number in the name keeps test runs at the same time from sharing a folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("nsd_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The dump writes to a relative file name, so the working folder of the whole process has to
    // be moved for the test.
    std::filesystem::current_path(dir);
    nsd->dump_unused_pin_list();
    EXPECT_FALSE(std::filesystem::exists("available_pin_list.txt")) << "only with the switch";
    cfg_set_on("netsounder_dump_available_pin_list");
    nsd->dump_unused_pin_list();
    EXPECT_EQ(read_file("available_pin_list.txt"), "Available pin list is empty\n");
    nsd->build_unused_pin_list(false);
    // The earlier dump has to go first, as a symbolic link cannot be created over an existing
    // file.
    std::filesystem::remove("available_pin_list.txt");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the link is made.
    std::ofstream("target.txt") << "kept";
    std::filesystem::create_symlink("target.txt", "available_pin_list.txt");
    nsd->dump_unused_pin_list();
    EXPECT_EQ(read_file("target.txt"), "kept");
    std::filesystem::remove("available_pin_list.txt");
    nsd->dump_unused_pin_list();
    // Searching backwards from position 0 finds the text only at the very start, so this means the
    // file begins with the first pin and a line break.
    EXPECT_EQ(read_file("available_pin_list.txt").rfind(nsd->get_unused_pins()[0] + "\n", 0), 0u);
    // The old working folder is restored before the temporary one is deleted, so the process is
    // not left in a folder that is gone.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}
