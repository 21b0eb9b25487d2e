// Walks of atoms and terminals through blackboxes in each traversal mode.
#include "krb_atom_test_fixture.h"

#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_test_support.h"

#include <gtest/gtest.h>

using namespace krb_test;
using S = std::vector<std::string>;

namespace {

TEST(KrbAtomTraverse, NodeWalksInEachMode)
{
    HIERARCHY h;
    struct CASE {
        const KRB_ATOM_NETLIST* start;
        KRB_TRAVERSE traverse;
        S expected;
    } cases[] = {
        {&h.top, KRB_TRAVERSE::LOCAL, {"in", "buf", "u_a", "out_ff", "u_stub", "u_empty"}},
        // Entered blackboxes are not visited, ports below the start are not.
        {&h.top, KRB_TRAVERSE::HIERARCHICAL, {"in", "buf", "u_a|r", "u_a|u_b|r2", "out_ff", "u_stub", "u_empty"}},
        // Boxes before their children, every port.
        {&h.top, KRB_TRAVERSE::FULL_HIERARCHICAL,
         {"in", "buf", "u_a", "u_a|d", "u_a|r", "u_a|u_b", "u_a|u_b|d", "u_a|u_b|r2", "u_a|u_b|q", "u_a|q",
          "out_ff", "u_stub", "u_empty"}},
        // The starting netlist's own ports are visited.
        {&h.a, KRB_TRAVERSE::HIERARCHICAL, {"u_a|d", "u_a|r", "u_a|u_b|r2", "u_a|q"}},
        {&h.empty, KRB_TRAVERSE::FULL_HIERARCHICAL, {}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(walk(*c.start, c.traverse), c.expected) << static_cast<int>(c.traverse);
        EXPECT_EQ(c.start->size(c.traverse), static_cast<int>(c.expected.size()));
    }
}

TEST(KrbAtomTraverse, UnmodifiableNetlistsListOnlyTheirBlackboxes)
{
    HIERARCHY h;
    h.a.set_modifiable(false);
    EXPECT_FALSE(h.r->is_modifiable());
    EXPECT_EQ(walk(h.top, KRB_TRAVERSE::HIERARCHICAL, true),
              (S{"in", "buf", "u_a|u_b|r2", "out_ff", "u_stub", "u_empty"}));
    EXPECT_EQ(walk(h.top, KRB_TRAVERSE::FULL_HIERARCHICAL, true),
              (S{"in", "buf", "u_a", "u_a|u_b", "u_a|u_b|d", "u_a|u_b|r2", "u_a|u_b|q", "out_ff", "u_stub", "u_empty"}));
}

TEST(KrbAtomTraverse, IteratorLevelsAndPostIncrement)
{
    HIERARCHY h;
    KRB_ATOM_ITERATOR it = h.top.begin_node_list(KRB_TRAVERSE::LOCAL);
    ++it;
    ++it;
    ASSERT_EQ(*it, h.u_a);
    EXPECT_FALSE(it.is_at_leaf());
    it.push_blackbox_level();
    EXPECT_EQ(it.get_depth(), 1u);
    EXPECT_EQ((*it)->get_string_hpath(), "u_a|d");
    it.pop_level();
    EXPECT_EQ(*it, h.out_ff);
    EXPECT_TRUE(it.is_at_leaf());
    EXPECT_EQ(internal_error_of([&] { it.pop_level(); }), "!m_stack.empty()");

    // Leaving a child netlist at its last atom, and in a walk of blackboxes
    // only, goes on after the blackbox.
    h.a.set_modifiable(false);
    for (const bool boxes : {false, true}) {
        KRB_ATOM_ITERATOR w = h.top.begin_node_list(KRB_TRAVERSE::LOCAL, boxes);
        while (*w != h.u_a) ++w;
        w.push_blackbox_level();
        if (!boxes) {
            while ((*w)->get_string_hpath() != "u_a|q") ++w;
        }
        w.pop_level();
        ASSERT_FALSE(w.at_end());
        EXPECT_EQ(*w, h.out_ff) << boxes;
    }
    h.a.set_modifiable(true);

    // Atoms added during a walk are met later in it.
    S seen;
    for (KRB_ATOM_ITERATOR w = h.b.begin_node_list(); w != h.b.end_node_list();) {
        KRB_ATOM_NODE* atom = *w.post_increment();
        seen.push_back(atom->get_string_hpath());
        if (atom == h.r2) add_atom(h.b, KRB_ATOM_FF_ENUM, "u_a|u_b|late");
    }
    EXPECT_EQ(seen, (S{"u_a|u_b|d", "u_a|u_b|r2", "u_a|u_b|q", "u_a|u_b|late"}));
}

TEST(KrbAtomTraverse, TerminalsAcrossBoundaries)
{
    HIERARCHY h;
    KRB_ATOM_OTERM* buf_out = h.buf->get_preferred_oterm();
    // Local fan-out ends at the blackbox; hierarchical fan-out goes in, and an
    // input of a box without child netlist is yielded as it is.
    EXPECT_EQ(fanout_names(buf_out, KRB_TRAVERSE::LOCAL), (S{"u_a", "u_stub"}));
    EXPECT_EQ(fanout_names(buf_out, KRB_TRAVERSE::HIERARCHICAL), (S{"u_a|r", "u_stub"}));
    EXPECT_EQ(buf_out->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL), 2);
    EXPECT_TRUE(buf_out->has_fanout_exactly(2, KRB_TRAVERSE::HIERARCHICAL));
    EXPECT_FALSE(buf_out->has_fanout_greater_than(2, KRB_TRAVERSE::HIERARCHICAL));
    // Out of two levels: r2 feeds u_a|u_b|q -> u_b "q" -> u_a|q -> u_a "q" -> out_ff.
    EXPECT_EQ(fanout_names(h.r2->get_preferred_oterm(), KRB_TRAVERSE::HIERARCHICAL), (S{"out_ff"}));
    EXPECT_EQ(h.r2->get_preferred_oterm()->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL)->get_node(), h.out_ff);
    EXPECT_THROW(buf_out->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL), MSG_INTERNAL_ERROR_EXCEPTION);

    KRB_ATOM_ITERM* out_d = h.out_ff->get_input_term_by_type(DB_DATA_IN);
    EXPECT_EQ(out_d->get_source()->get_node(), h.u_a);
    EXPECT_EQ(out_d->get_source(KRB_TRAVERSE::HIERARCHICAL)->get_node(), h.r2);
    EXPECT_EQ(krb_hier_get_source_oterm(h.r->get_input_term_by_type(DB_DATA_IN))->get_node(), h.buf);

    // Equivalent terminals pair a blackbox port with the child's boundary port.
    KRB_ATOM_ITERM* box_d = h.u_a->get_port_by_name("d");
    KRB_ATOM_OTERM* port_out = krb_hier_get_equivalent_oterm(box_d);
    ASSERT_NE(port_out, nullptr);
    EXPECT_EQ(port_out->get_node()->get_string_hpath(), "u_a|d");
    EXPECT_EQ(krb_hier_get_equivalent_iterm(port_out), box_d);
    EXPECT_EQ(krb_hier_get_equivalent_oterm(h.u_stub->get_port_by_name("x")), nullptr);
    EXPECT_EQ(h.u_a->get_name(box_d), "d");
    EXPECT_EQ(h.u_a->get_port_by_index(h.u_a->get_index(h.u_a->get_oterm_port_by_name("q"))), "q");

    // A broken wire inside ends the hierarchical search without a driver;
    // the variant that keeps boundary ports reports where it ended.
    h.r2->get_preferred_oterm()->delete_fanout(h.b.get_boundary_port("q")->get_port_input());
    EXPECT_EQ(out_d->get_source(KRB_TRAVERSE::HIERARCHICAL), nullptr);
    EXPECT_EQ(krb_hier_get_source_oterm_including_bp(out_d), h.u_b->get_oterm_port_by_name("q"));
    EXPECT_FALSE(h.r2->get_preferred_oterm()->has_fanout(KRB_TRAVERSE::HIERARCHICAL));
    EXPECT_EQ(check_consistency(h.top), "");
}

TEST(KrbAtomTraverse, LookupsReachIntoChildNetlists)
{
    HIERARCHY h;
    EXPECT_EQ(h.top.get_atom("u_a|u_b|r2"), nullptr);
    EXPECT_EQ(h.top.get_atom("u_a|u_b|r2", KRB_TRAVERSE::HIERARCHICAL), h.r2);
    EXPECT_EQ(h.b.get_parent_netlist(), &h.a);
    EXPECT_EQ(h.b.get_string_hpath(), "u_a|u_b");
    EXPECT_EQ(h.top.get_string_hpath(), "top");
    EXPECT_TRUE(krb_is_hierarchical(h.u_stub));
    EXPECT_TRUE(krb_is_hierarchical(h.b.get_boundary_port("d")));
    EXPECT_FALSE(krb_is_hierarchical(h.r2));
    // Renaming a port moves it in its netlist's port index.
    h.b.get_boundary_port("d")->set_instance_name("u_a|u_b|data");
    EXPECT_EQ(h.b.get_boundary_port("d"), nullptr);
    EXPECT_NE(h.b.get_boundary_port("data"), nullptr);
    EXPECT_EQ(h.r2->get_input_term_by_type(DB_DATA_IN)->get_source(KRB_TRAVERSE::HIERARCHICAL),
              h.b.get_boundary_port("data")->get_port_output());
}

} // namespace
