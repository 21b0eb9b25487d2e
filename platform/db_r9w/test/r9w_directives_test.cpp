/*
 * Exercises the directive store, which holds a symbol list per terminal and key/value metadata per
 * atom, both as a local object and through the process-wide interface. The first two tests use a
 * local R9W_DIRECTIVES. The others share the single R9W_INTERFACE instance, so each destroys it at
 * its start and end to pass no state on. Terminal keys are written as atom id, output flag, port
 * type and index.
 */
#include "db_r9w/r9w_directives.h"

#include "db_krb_atom/krb_port_type.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <unistd.h>

namespace {
// Going through one helper gives the stored and the expected symbol the same first argument, which
// they need to compare equal.
BLIX bcm(const char* name) { return BLIX::use(1u, name); }
BLIX meta(const char* name) { return BLIX::use(4u, name); }
} // namespace

TEST(R9wDirectives, MappingsAndMetadata)
{
    R9W_DIRECTIVES d;
    R9W_TERM_KEY data_in{3, false, 20, 0};
    R9W_TERM_KEY q{3, true, 10, 0};
    // A false third argument drops the terminal's earlier symbols, while leaving it out appends.
    // So data_in ends with two symbols and q with QFB1 alone.
    d.set_atom_mapping(data_in, bcm("b0leout[1]"), false);
    d.set_atom_mapping(data_in, bcm("b0leout[2]"));  // appended
    d.set_atom_mapping(q, bcm("QFB0"), false);
    d.set_atom_mapping(q, bcm("QFB1"), false);       // replaced
    EXPECT_EQ(d.get_atom_mapping(data_in), (R9W_DIRECTIVES::SYMBOLS{bcm("b0leout[1]"), bcm("b0leout[2]")}));
    EXPECT_EQ(d.get_atom_mapping(q), R9W_DIRECTIVES::SYMBOLS{bcm("QFB1")});
    // Differs from q only in the atom id; a terminal without a mapping reads as an empty list.
    EXPECT_TRUE(d.get_atom_mapping(R9W_TERM_KEY{4, true, 10, 0}).empty());

    d.set_atom_metadata(3, meta("LOCATION_LOCK"), meta("LOCKED"));
    d.set_atom_metadata(5, meta("RETIMER_NO_TOUCH"), meta("LOCKED"));
    EXPECT_EQ(d.get_atom_metadata(3, meta("LOCATION_LOCK")), meta("LOCKED"));
    // Atom 3 has metadata, but not under this key, and the lookup answers NULL_VALUE.
    EXPECT_EQ(d.get_atom_metadata(3, meta("RETIMER_NO_TOUCH")), BLIX::NULL_VALUE);

    // Merge with a key set takes only that metadata; filter keeps atoms.
    R9W_DIRECTIVES other;
    std::set<BLIX> keys{meta("RETIMER_NO_TOUCH")};
    // The source holds two metadata pairs and two mapped terminals. The key set lets through atom
    // 5's pair alone and no mapping, hence the counts 1 and 0.
    other.merge(d, &keys);
    EXPECT_EQ(other.get_metadata_count(), 1u);
    EXPECT_EQ(other.get_mapping_count(), 0u);
    // Atom 5 drops out with its metadata. The mapping count stays 2 because it counts terminals:
    // data_in is one entry even with two symbols.
    d.filter({3});
    EXPECT_EQ(d.get_atom_metadata(5, meta("RETIMER_NO_TOUCH")), BLIX::NULL_VALUE);
    EXPECT_EQ(d.get_mapping_count(), 2u);
    // Mappings and metadata are deleted separately, and the store is empty only once both are
    // gone.
    d.delete_atom_mapping(3);
    d.delete_atom_metadata(3);
    EXPECT_TRUE(d.empty());
}

TEST(R9wDirectives, LogicalPortsNameTheirTerminals)
{
    R9W_DIRECTIVES d;
    // The port type is given by its symbol name and the direction by the first argument of
    // BLIX::use, 8 here and 9 for q. This port must reach the same entry as the key {3, false,
    // DB_DATA_IN, 1}.
    const KRB_ATOM_LOGICAL_PORT data_in{3, BLIX::use(8u, krb_input_port_symbol_name(DB_DATA_IN)), 1};
    const KRB_ATOM_LOGICAL_PORT q{3, BLIX::use(9u, krb_output_port_symbol_name(DB_REG_OUT)), 0};
    d.set_atom_mapping(data_in, bcm("lab_line[1]"));
    d.set_atom_mapping(q, bcm("lab_out[0]"));
    EXPECT_EQ(d.get_atom_mapping(R9W_TERM_KEY{3, false, DB_DATA_IN, 1}), R9W_DIRECTIVES::SYMBOLS{bcm("lab_line[1]")});
    EXPECT_EQ(d.get_atom_mapping(R9W_TERM_KEY{3, true, DB_REG_OUT, 0}), R9W_DIRECTIVES::SYMBOLS{bcm("lab_out[0]")});
    EXPECT_EQ(d.get_mapping_count(), 2u);
    // A register of the port maps is no terminal.
    EXPECT_THROW(d.get_atom_mapping(KRB_ATOM_LOGICAL_PORT{3, BLIX::use(5u, "id"), 0}), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(R9wDirectives, SaveAndRestoreRoundTrip)
{
    R9W_INTERFACE::destroy_instance();
    // get_instance creates nothing and stays null until get_or_create_instance has run.
    EXPECT_EQ(R9W_INTERFACE::get_instance(), nullptr);
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    ASSERT_EQ(R9W_INTERFACE::get_instance(), r9w);
    r9w->set_atom_mapping(R9W_TERM_KEY{7, false, 7, 0}, bcm("clk0"));
    r9w->set_atom_metadata(7, meta("USE_WIRELUT"), meta("WIRELUT_ENABLE"));
    std::string text = r9w->to_text();

    // The process id in the name keeps test runs that overlap from sharing a file.
    auto path = (std::filesystem::temp_directory_path() / ("r9w_" + std::to_string(::getpid()) + ".txt")).string();
    ASSERT_TRUE(r9w->save(path));
    // Cleared before the restore, so the matching text below can come only from the file.
    r9w->clear();
    ASSERT_TRUE(r9w->restore(path, nullptr));
    EXPECT_EQ(r9w->to_text(), text);
    EXPECT_TRUE(R9W_INTERFACE::delete_saved_directives(path));
    EXPECT_FALSE(r9w->restore(path, nullptr));

    struct BAD {
        // Each text fails on a different part: the direction word, a symbol without the "::" form,
        // and the keyword that starts the line.
        const char* text;
    } bad[] = {{"MAP 1 sideways 7 0 BCM::x\n"}, {"META 1 nons LOCKED\n"}, {"WHAT 1\n"}};
    for (const BAD& b : bad) {
        EXPECT_FALSE(r9w->from_text(b.text)) << b.text;
        // A rejected text must leave the earlier directives whole, not cleared or half replaced.
        EXPECT_EQ(r9w->to_text(), text); // unchanged
    }
    R9W_INTERFACE::destroy_instance();
}

TEST(R9wDirectives, AtomClustersAreNumberedAndCleared)
{
    R9W_INTERFACE::destroy_instance();
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    EXPECT_EQ(r9w->get_num_clusters(), 0u);
    // Numbers are handed out from 0 in the order of adding and serve as the index for reading
    // back. The atoms keep the order given: {4, 2, 9} is not sorted.
    EXPECT_EQ(r9w->add_atom_cluster({4, 2, 9}), 0u);
    EXPECT_EQ(r9w->add_atom_cluster({5}), 1u);
    EXPECT_EQ(r9w->get_num_clusters(), 2u);
    EXPECT_EQ(r9w->get_cluster_of_atoms(0), (std::vector<int>{4, 2, 9}));
    EXPECT_EQ(r9w->get_cluster_of_atoms(1), std::vector<int>{5});
    // A number past the last cluster gives an empty list, not an error.
    EXPECT_TRUE(r9w->get_cluster_of_atoms(2).empty());
    r9w->set_atom_metadata(4, meta("LOCATION_LOCK"), meta("LOCKED"));
    r9w->clear_atom_clusters();
    EXPECT_EQ(r9w->get_num_clusters(), 0u);
    EXPECT_TRUE(r9w->get_cluster_of_atoms(0).empty());
    EXPECT_EQ(r9w->get_atom_metadata(4, meta("LOCATION_LOCK")), meta("LOCKED")); // directives stay
    R9W_INTERFACE::destroy_instance();
}

// The compile's directives keep per-atom metadata pairs and per-terminal
// mappings until they are deleted, key by key or atom by atom.
TEST(R9wDirectives, InterfaceRoundTripsMetadataAndMappings)
{
    R9W_INTERFACE::destroy_instance();
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    ASSERT_EQ(R9W_INTERFACE::get_instance(), r9w);
    // The keys q and other differ only in the atom id and get the same symbol, so a deletion that
    // ignored the atom would show at the end.
    const R9W_TERM_KEY clk{7, false, 7, 0}, data{7, false, 20, 1}, q{7, true, 10, 0}, other{8, true, 10, 0};
    r9w->set_atom_metadata(7, meta("RETIMER_NO_TOUCH"), meta("ON"));
    r9w->set_atom_metadata(7, meta("LOCATION_LOCK"), meta("LOCKED"));
    r9w->set_atom_metadata(7, meta("LOCATION_LOCK"), meta("FLOATING"));  // the later value stays
    r9w->set_atom_metadata(8, meta("LOCATION_LOCK"), meta("LOCKED"));
    r9w->set_atom_mapping(clk, bcm("clk0"), false);
    r9w->set_atom_mapping(data, bcm("d[1]"), false);
    r9w->set_atom_mapping(data, bcm("d_alt[1]"));
    r9w->set_atom_mapping(q, bcm("q0"), false);
    r9w->set_atom_mapping(other, bcm("q0"), false);

    auto pairs = r9w->get_atom_metadata(7);
    ASSERT_EQ(pairs.size(), 2u);
    // Copied into a map so that the checks don't depend on the order in which the pairs are
    // returned.
    std::map<BLIX, BLIX> by_key(pairs.begin(), pairs.end());
    EXPECT_EQ(by_key.at(meta("LOCATION_LOCK")), meta("FLOATING"));
    EXPECT_EQ(by_key.at(meta("RETIMER_NO_TOUCH")), meta("ON"));
    EXPECT_EQ(r9w->get_atom_mapping(data), (R9W_DIRECTIVES::SYMBOLS{bcm("d[1]"), bcm("d_alt[1]")}));
    EXPECT_EQ(r9w->get_atom_mapping(q), R9W_DIRECTIVES::SYMBOLS{bcm("q0")});
    EXPECT_TRUE(r9w->get_atom_metadata(9).empty());

    // Deletion goes from narrow to wide: first one metadata key, then one terminal, each leaving
    // the atom's other entries in place, and last all that atom 7 holds.
    r9w->delete_atom_metadata(7, meta("RETIMER_NO_TOUCH"));
    EXPECT_EQ(r9w->get_atom_metadata(7).size(), 1u);
    r9w->delete_atom_mapping(clk);
    EXPECT_TRUE(r9w->get_atom_mapping(clk).empty());
    EXPECT_FALSE(r9w->get_atom_mapping(data).empty());
    r9w->delete_atom_metadata(7);
    r9w->delete_atom_mapping(7);
    EXPECT_TRUE(r9w->get_atom_metadata(7).empty());
    EXPECT_TRUE(r9w->get_atom_mapping(data).empty());
    EXPECT_TRUE(r9w->get_atom_mapping(q).empty());
    // The other atom's entries are untouched.
    EXPECT_EQ(r9w->get_atom_metadata(8, meta("LOCATION_LOCK")), meta("LOCKED"));
    EXPECT_EQ(r9w->get_atom_mapping(other), R9W_DIRECTIVES::SYMBOLS{bcm("q0")});
    R9W_INTERFACE::destroy_instance();
    EXPECT_EQ(R9W_INTERFACE::get_instance(), nullptr);
}
