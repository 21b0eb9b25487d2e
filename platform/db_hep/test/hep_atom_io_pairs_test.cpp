// Differential pairs of the example design with split I/O (pads and
// buffers as separate atoms): found from either half, made when missing,
// recorded both ways and checked.
#include "hep_io_split_fixture.h"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_legality.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_msg/msg.h"
#include "koj_lof/lof_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using IO_SPLIT = HEP_IO_SPLIT;

// Looks up each pair from both of its halves. The reversed flag must come back false when asked
// from the plain name and true when asked from the "(n)" pad.
TEST(HepAtomIoPairs, ComplementsAreFoundFromEitherHalf)
{
    IO_SPLIT f;
    ASSERT_NE(f.top, nullptr);
    struct CASE {
        const char* pad;
        const char* complement;
        bool reversed;
    } const true_diff[] = {
        {"lvds_rx", "lvds_rx(n)", false}, {"lvds_rx(n)", "lvds_rx", true},
        {"tx_true", "tx_true(n)", false}, {"tx_true(n)", "tx_true", true},
    };
    for (const CASE& c : true_diff) {
        // Starts as the opposite of the expected answer, so a lookup that finds the pad but leaves
        // the flag alone fails.
        bool reversed = !c.reversed;
        EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(f.atom(c.pad), &reversed), f.atom(c.complement))
            << c.pad;
        EXPECT_EQ(reversed, c.reversed) << c.pad;
    }
    const CASE pseudo_diff[] = {{"tx_pd", "tx_pd(n)", false}, {"tx_pd(n)", "tx_pd", true}};
    for (const CASE& c : pseudo_diff) {
        // All three flags start at the value they must not end with. For a complete pair the call
        // has to write result true and fix false, and it must create nothing.
        bool reversed = !c.reversed, result = false, fix = true;
        std::vector<KRB_ATOM_NODE*> created;
        EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_for_pseudo_diff_output_if_exists(nullptr, f.atom(c.pad), &reversed,
                                                                                        &result, &fix, &created),
                  f.atom(c.complement))
            << c.pad;
        EXPECT_EQ(reversed, c.reversed) << c.pad;
        EXPECT_TRUE(result);
        EXPECT_FALSE(fix);
        EXPECT_TRUE(created.empty());
    }
    // The three calls append to one vector, so the list below also checks that earlier entries
    // survive.
    std::vector<KRB_ATOM_NODE*> pads;
    HEP_ATOM_IO::get_io_pad_atoms_all_existing_sub_blocks_non_const(f.atom("tx_pd(n)"), pads);
    HEP_ATOM_IO::get_io_pad_atoms_all_existing_sub_blocks_non_const(f.atom("se_in"), pads);
    HEP_ATOM_IO::get_io_pad_atoms_all_existing_sub_blocks_non_const(f.atom("lvds_rx~ibuf"), pads);  // no pad
    // The pad asked for comes before its partner: asking from "tx_pd(n)" lists that one first,
    // then "tx_pd". A single-ended pad lists only itself.
    EXPECT_EQ(krb_test::names(pads), (std::vector<std::string>{"tx_pd(n)", "tx_pd", "se_in"}));
    // Single-ended pins have none; an input pad is no pseudo-differential
    // output.
    bool reversed = true, result = true, fix = true;
    for (const char* single : {"se_in", "se_out", "bidir_io", "dqs"})
        EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(f.atom(single), &reversed), nullptr) << single;
    EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_for_pseudo_diff_output_if_exists(nullptr, f.atom("se_in"), &reversed,
                                                                                    &result, &fix, nullptr),
              nullptr);
    // The flag was true before the call, so the false was written by it. This is how a pad that is
    // no pseudo-differential output differs from one that merely lacks its partner, where result
    // is true.
    EXPECT_FALSE(result);
    // The pair checks of the buffers pass on the example.
    EXPECT_TRUE(f.io->check_legality_for_true_diff(f.atom("lvds_rx~ibuf"), true));
    EXPECT_TRUE(f.io->check_legality_for_true_diff(f.atom("tx_true~obuf"), true));
    EXPECT_TRUE(f.io->check_legality_for_pseudo_diff_out(f.atom("tx_pd~pdiff"), true));
}

// A differential pad whose partner is gone gets a new one, wired to its
// buffer, and the pair is then known both ways.
TEST(HepAtomIoPairs, MissingComplementsAreMadeAndPairedBothWays)
{
    IO_SPLIT f;
    ASSERT_NE(f.top, nullptr);
    // Only the negative pads go. Their buffers stay in the netlist, and the end of the test looks
    // them up again from the new pads.
    f.remove("lvds_rx(n)");
    f.remove("tx_true(n)");
    for (const char* name : {"lvds_rx", "tx_true"}) {
        KRB_ATOM_NODE* pad = f.atom(name);
        bool reversed = false;
        ASSERT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(pad, &reversed), nullptr) << name;
        std::vector<KRB_ATOM_NODE*> created;
        // This request is made with the flag false and before the pad has a polarity, and it must
        // be refused. The request below succeeds after both have changed.
        EXPECT_EQ(HEP_ATOM_IO::create_lvds_complement_atom(nullptr, pad, false, &created), nullptr);
        ASSERT_TRUE(HEP_ATOM_IO::set_differential_positive(pad, true));
        ASSERT_TRUE(HEP_ATOM_IO::set_differential_negative(pad, false));
        KRB_ATOM_NODE* complement = HEP_ATOM_IO::create_lvds_complement_atom(nullptr, pad, true, &created);
        ASSERT_NE(complement, nullptr) << name;
        // An exact match, so it also shows that the refused request above recorded nothing in the
        // vector.
        EXPECT_EQ(created, std::vector<KRB_ATOM_NODE*>{complement});
        EXPECT_EQ(complement->get_string_hpath(), std::string(name) + "(n)");
        EXPECT_EQ(complement->is_output(), pad->is_output());
        // The pair has not been recorded yet at this point, so the lookup can't depend on
        // define_differential_pair having run.
        EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(pad, &reversed), complement) << "wired";
        ASSERT_TRUE(HEP_ATOM_IO::define_differential_pair(pad, complement));
        // With the pair recorded, the new pad leads back to the old one and reports reversed as
        // true; the lookup from the old pad must then set the same variable back to false.
        EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(complement, &reversed), pad);
        EXPECT_TRUE(reversed);
        EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(pad, &reversed), complement);
        EXPECT_FALSE(reversed);
        EXPECT_TRUE(f.io->is_differential_positive(pad));
        EXPECT_FALSE(HEP_ATOM_IO::is_differential_negative(pad));
        EXPECT_TRUE(HEP_ATOM_IO::is_differential_negative(complement));
        EXPECT_FALSE(f.io->is_differential_positive(complement));
        // The name is now taken: no second complement.
        EXPECT_EQ(HEP_ATOM_IO::create_lvds_complement_atom(nullptr, pad, true, &created), nullptr);
    }
    EXPECT_EQ(f.io->get_input_buffer(f.atom("lvds_rx(n)")), f.atom("lvds_rx~ibuf"));
    EXPECT_EQ(f.io->get_output_buffer(f.atom("tx_true(n)")), f.atom("tx_true~obuf"));
    EXPECT_TRUE(f.io->check_legality_for_true_diff(f.atom("lvds_rx~ibuf"), true));
    EXPECT_EQ(krb_test::check_consistency(*f.top), "");

    // A recorded pair that the netlist contradicts fails the pair check.
    MSG_CAPTURE capture;
    // Gives "lvds_rx" a recorded partner, "se_in", that is not the one its buffer is wired to. The
    // same check passed a few lines above, so the contradicting record is what makes it fail.
    ASSERT_TRUE(HEP_ATOM_IO::define_differential_pair(f.atom("lvds_rx"), f.atom("se_in")));
    EXPECT_FALSE(f.io->check_legality_for_true_diff(f.atom("lvds_rx~ibuf"), true));
    // The capture was opened after the passing checks, so their output can't be counted here. The
    // one message must name the two pads wired to the buffer, not the wrongly recorded partner.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("\"lvds_rx\" and \"lvds_rx(n)\""), std::string::npos)
        << capture.messages[0].text;
}

// Takes away the negative pad together with its output buffer, asks the lookup for a diagnosis,
// lets the repair rebuild both atoms, and then asks the same lookup again.
TEST(HepAtomIoPairs, SplitterMissingItsComplementIsRepaired)
{
    IO_SPLIT f;
    ASSERT_NE(f.top, nullptr);
    f.remove("tx_pd(n)");
    f.remove("tx_pd(n)~obuf");
    // Result and fix start false here, so the two true answers below must have been written by the
    // lookup.
    bool reversed = true, result = false, fix = false;
    KRB_ATOM_NODE* pad = f.atom("tx_pd");
    // A null complement has two meanings, told apart by the flags. Here result and fix are both
    // true: the pad is a pseudo-differential output whose other half has to be made. For "se_in"
    // in the first test result is false, as there is nothing to make.
    EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_for_pseudo_diff_output_if_exists(nullptr, pad, &reversed, &result,
                                                                                    &fix, nullptr),
              nullptr);
    EXPECT_TRUE(result);
    EXPECT_TRUE(fix);
    std::vector<KRB_ATOM_NODE*> created;
    KRB_ATOM_NODE* complement = HEP_ATOM_IO::legalize_splitter_missing_complement_pad(nullptr, pad, false, &created);
    ASSERT_NE(complement, nullptr);
    // The repair reports its atoms in a fixed order, buffer first and pad second, and returns the
    // pad. Code that reads the vector by index depends on that order.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]->get_string_hpath(), "tx_pd(n)~obuf");
    EXPECT_EQ(created[1], complement);
    EXPECT_EQ(complement->get_string_hpath(), "tx_pd(n)");
    // Fix is still true from the first lookup, so the false below shows that this call cleared it
    // once the partner was there.
    EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_for_pseudo_diff_output_if_exists(nullptr, pad, &reversed, &result,
                                                                                    &fix, nullptr),
              complement);
    EXPECT_FALSE(fix);
    EXPECT_TRUE(f.io->check_legality_for_pseudo_diff_out(f.atom("tx_pd~pdiff"), true));
    EXPECT_EQ(krb_test::check_consistency(*f.top), "");
    // Nothing to repair on a pad that no PSEUDO_DIFF_OUT feeds.
    EXPECT_EQ(HEP_ATOM_IO::legalize_splitter_missing_complement_pad(nullptr, f.atom("se_out"), false, &created), nullptr);
}

// Covers the creation of pads and buffers, the reserved roles of a pin, the way from buffers to
// pads and names, and the round trip of pin settings. The parts from the role checks onward share
// the pad "se_in", so its state carries over from one to the next.
TEST(HepAtomIoPins, ReservedPinsAndPinRoles)
{
    IO_SPLIT f;
    ASSERT_NE(f.top, nullptr);
    struct {
        int mode;
        bool input, output, bidir;
    } const modes[] = {{0, true, false, false}, {1, false, true, false}, {2, true, true, true}, {3, false, true, false}};
    // Mode 2 is the bidirectional one and answers true to all three direction queries. Modes 1 and
    // 3 both give a plain output.
    for (const auto& m : modes) {
        // The created atom belongs to the caller, so it is held in a unique_ptr and freed at the
        // end of each pass.
        std::unique_ptr<KRB_ATOM_NODE> pad(f.io->create_io_atom(nullptr, m.mode, DEV_FAMILY_KORVEL));
        ASSERT_NE(pad, nullptr) << m.mode;
        EXPECT_TRUE(pad->is_io_pad());
        EXPECT_EQ(pad->is_input(), m.input) << m.mode;
        EXPECT_EQ(pad->is_output(), m.output) << m.mode;
        EXPECT_EQ(pad->is_bidir(), m.bidir) << m.mode;
    }
    // The table above uses modes 0 to 3, and 4 is the first value past them. The next line uses
    // the valid mode 0 with a family that has no such pads; both cases answer null, not an error.
    EXPECT_EQ(f.io->create_io_atom(nullptr, 4, DEV_FAMILY_KORVEL), nullptr);
    EXPECT_EQ(f.io->create_io_atom(nullptr, 0, DEV_FAMILY_LORMA), nullptr);
    std::unique_ptr<KRB_ATOM_NODE> ibuf(f.io->create_input_buffer(nullptr, DEV_FAMILY_MIRADONTE));
    std::unique_ptr<KRB_ATOM_NODE> obuf(f.io->create_output_buffer(nullptr, DEV_FAMILY_KORVEL));
    EXPECT_TRUE(ibuf && ibuf->is_io_ibuf());
    EXPECT_TRUE(obuf && obuf->is_io_obuf());

    KRB_ATOM_NODE* pad = f.atom("se_in");
    // The same pad is reserved again on each pass, so the inner loop also shows that a new kind
    // replaces the old one: once 2 is set, 1 must read false. Kind 3 is only asked about, never
    // set. Kind 2 makes the pad a programming pin and kind 4 a JTAG pin.
    for (int kind : {1, 2, 4}) {
        ASSERT_TRUE(f.io->set_reserved_as(pad, kind));
        for (int other : {1, 2, 3, 4}) EXPECT_EQ(f.io->is_reserved_as(pad, other), other == kind) << kind;
        EXPECT_EQ(f.io->is_programming_io_atom(pad), kind == 2);
        EXPECT_EQ(f.io->is_jtag_io_atom(pad), kind == 4);
    }
    // The pad still holds kind 4 from the last pass of the loop. The answer turns true only after
    // the attribute is set and the pad is reserved as kind 2.
    EXPECT_FALSE(HEP_ATOM_IO::is_nperst_reserved_as_config(pad));
    lof_current_interface()->set_bool_data(pad, LOF_BOOL_IO_NPERST, true);
    f.io->set_reserved_as(pad, 2);
    EXPECT_TRUE(HEP_ATOM_IO::is_nperst_reserved_as_config(pad));

    // Buffers lead to their pads; the names of the pad's assignments.
    EXPECT_EQ(HEP_ATOM_IO::get_pad_from_buffer(f.atom("bidir_io~ibuf"), true), f.atom("bidir_io"));
    EXPECT_EQ(HEP_ATOM_IO::get_pad_from_buffer(f.atom("tx_true~obuf"), true), f.atom("tx_true"));
    EXPECT_EQ(HEP_ATOM_IO::get_pad_from_buffer(f.atom("data_reg"), true), nullptr);
    std::list<ZAL_INSTANCE_NAME*> names;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(f.atom("bidir_io"), names, false, true, true);
    std::vector<std::string> texts;
    // A null name becomes empty text, so an unexpected null shows up as a list mismatch and not as
    // a crash.
    for (ZAL_INSTANCE_NAME* n : names) texts.push_back(n == nullptr ? "" : n->get_short_hpath());
    // The order is part of the check: the pad's own name, then its input buffer, then its output
    // buffer.
    EXPECT_EQ(texts, (std::vector<std::string>{"bidir_io", "bidir_io~ibuf", "bidir_io~obuf"}));
    // Before a name is stored the answer is the pad's own name; a stored one takes its place.
    EXPECT_EQ(HEP_ATOM_IO::get_user_pin_name(pad), "se_in");
    HEP_ATOM_IO::set_user_pin_name(pad, "PIN_A3");
    EXPECT_EQ(HEP_ATOM_IO::get_user_pin_name(pad), "PIN_A3");
    // Settings round-trip through the virtual setters.
    EXPECT_TRUE(f.io->set_bus_hold(pad, true));
    EXPECT_TRUE(f.io->set_weak_pull_up(pad, true));
    EXPECT_TRUE(f.io->set_current_strength(pad, DEV_CURRENT_STRENGTH_8MA));
    EXPECT_TRUE(f.io->set_input_oct_impedance(pad, DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM));
    EXPECT_TRUE(HEP_ATOM_IO::set_open_drain(pad, true));
    // The settings are read back only after all of them are written, so a setter that overwrote
    // another's value would be noticed.
    EXPECT_TRUE(f.io->get_bus_hold(pad) && f.io->get_weak_pull_up(pad) && HEP_ATOM_IO::get_open_drain(pad));
    EXPECT_EQ(f.io->get_current_strength(pad), DEV_CURRENT_STRENGTH_8MA);
    EXPECT_EQ(f.io->get_input_oct_impedance(pad), DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM);
    EXPECT_TRUE(f.io->device_has_dqs_in_buffer_reduction());
}

} // namespace
