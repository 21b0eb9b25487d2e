// The directive generator writes the fit's terminal-to-block-port mappings
// from the port maps.
#include "db_r9w/r9w_directive_generator.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "vlg_wapl/wapl_bundle.h"

#include <gtest/gtest.h>

namespace {

// The location is set before the atom joins the netlist. Passing KRB_ATOM_NO_LOCATION makes an
// atom that counts as unplaced.
KRB_ATOM_NODE* r9w_gen_add(KRB_ATOM_NETLIST& netlist, int type, std::uint32_t location)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    atom->set_location(0, location);
    netlist.add_node(atom);
    return atom;
}

// Keeps the stored order, so the comparisons below check the order of the symbols as well as their
// names.
std::vector<std::string> r9w_gen_names(const R9W_DIRECTIVES::SYMBOLS& symbols)
{
    std::vector<std::string> names;
    for (const BLIX& s : symbols) names.push_back(s.cname());
    return names;
}

} // namespace

TEST(R9wDirectiveGenerator, MapsThePlacedTerminalsOfModifiableNetlistsToTheirBlockPorts)
{
    // The directives live in one process-wide instance; dropping it first makes the counts below
    // start from no mappings.
    R9W_INTERFACE::destroy_instance();
    KRB_ATOM_NETLIST top;
    KRB_CHIP_DB_ENTRY chip;
    chip.set_atom_netlist(&top);
    KRB_ATOM_NODE* reg = r9w_gen_add(top, KRB_ATOM_FF_ENUM, 5);
    KRB_ATOM_NODE* unplaced = r9w_gen_add(top, KRB_ATOM_FF_ENUM, KRB_ATOM_NO_LOCATION);
    KRB_ATOM_OTERM* q = reg->create_oterm_by_type(DB_REG_OUT);
    KRB_ATOM_ITERM* clk = reg->create_iterm_by_type(DB_CLK);
    // Gets no port-map entry, so its list has to stay empty although its atom is placed.
    KRB_ATOM_ITERM* unmapped = reg->create_iterm_by_type(DB_DATA_IN);
    // Has a port-map entry ("stale") but sits on the unplaced atom, so the missing location alone
    // keeps it unmapped.
    KRB_ATOM_ITERM* loose = unplaced->create_iterm_by_type(DB_CLK);

    J4H4_PORT_MAP_DB db;
    db.map(J4H4_LOGICAL_PORT_FACTORY::create(q), "lab_ff_out_3");
    db.map(J4H4_LOGICAL_PORT_FACTORY::create(clk), "lab_clk_0");
    db.map(J4H4_LOGICAL_PORT_FACTORY::create(clk), "lab_clk_1");
    db.map(J4H4_LOGICAL_PORT_FACTORY::create(loose), "stale");
    WAPL_BUNDLE bundle(nullptr);
    bundle.set_port_map_db(&db);

    const std::unique_ptr<R9W_DIRECTIVE_GENERATOR> generator = R9W_DIRECTIVE_GENERATOR::create(45, &chip, &bundle);
    R9W_INTERFACE* r9w = generator->get_r9w();
    // The count is of terminals, not of symbols: q with one block port and clk with two give 2,
    // though three symbols are written.
    EXPECT_EQ(generator->generate(), 2);
    EXPECT_EQ(r9w_gen_names(r9w->get_atom_mapping(q)), (std::vector<std::string>{"lab_ff_out_3"}));
    EXPECT_EQ(r9w_gen_names(r9w->get_atom_mapping(clk)), (std::vector<std::string>{"lab_clk_0", "lab_clk_1"}));
    EXPECT_TRUE(r9w->get_atom_mapping(unmapped).empty());
    EXPECT_TRUE(r9w->get_atom_mapping(loose).empty()) << "an unplaced atom keeps no mapping";
    // Running again adds nothing: every terminal is mapped.
    EXPECT_EQ(generator->generate(), 0);
    EXPECT_EQ(r9w_gen_names(r9w->get_atom_mapping(clk)), (std::vector<std::string>{"lab_clk_0", "lab_clk_1"}));

    // A mapping made before (a wire-LUT's input) is kept.
    r9w->delete_atom_mapping(reg->get_id());
    r9w->set_atom_mapping(clk, BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>::use("leimf0_clk"), false);
    EXPECT_EQ(generator->generate(), 1);
    EXPECT_EQ(r9w_gen_names(r9w->get_atom_mapping(clk)), (std::vector<std::string>{"leimf0_clk"}));
    EXPECT_EQ(r9w_gen_names(r9w->get_atom_mapping(q)), (std::vector<std::string>{"lab_ff_out_3"}));

    // A netlist that may not change keeps its directives.
    top.set_modifiable(false);
    // The old mappings go first; otherwise terminals that are already mapped would give 0 too, and
    // the check would not show the effect of the modifiable flag.
    r9w->delete_atom_mapping(reg->get_id());
    EXPECT_EQ(generator->generate(), 0);
    EXPECT_TRUE(r9w->get_atom_mapping(q).empty());

    // Without port maps or netlist there is nothing to write.
    EXPECT_EQ(R9W_DIRECTIVE_GENERATOR::create(45, &chip, nullptr)->generate(), 0);
    EXPECT_EQ(R9W_DIRECTIVE_GENERATOR::create(45, nullptr, &bundle)->generate(), 0);
    R9W_INTERFACE::destroy_instance();
}
