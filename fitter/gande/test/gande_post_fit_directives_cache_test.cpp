// The post-fit directives cache: lists per kind, ownership, clearing, and
// the checks of the directives themselves.
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_post_fit_directives_cache.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_re/krb_re_node.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two input terminals of the hub's design fed by different drivers.
struct GANDE_DIRECTIVES_WIRING {
    KRB_ATOM_ITERM* first = nullptr;
    KRB_ATOM_ITERM* other = nullptr;
};

// Walks all atoms and keeps the first driven input terminal, then the first one whose driver
// differs from it. Either pointer stays null if no such terminal exists, so the caller must check
// before use.
GANDE_DIRECTIVES_WIRING gande_directives_wiring(const GANDE_ENV& env)
{
    GANDE_DIRECTIVES_WIRING wiring;
    for (KRB_ATOM_NODE* atom : env.get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            // Entries in the terminal list can be null, and a terminal without a source has no
            // driver to compare.
            if (iterm == nullptr || iterm->get_source() == nullptr) continue;
            if (wiring.first == nullptr) wiring.first = iterm;
            else if (wiring.other == nullptr && iterm->get_source() != wiring.first->get_source()) wiring.other = iterm;
        }
    return wiring;
}

} // namespace

// Follows directives through the cache: inserted by kind, read back, cleared by kind and then all
// together. The cache owns what is inserted, so the test deletes nothing itself. The fault table
// then feeds bad arguments to the constructors and the cache.
TEST(GandePostFitDirectivesCache, KeepsDirectivesPerKindUntilCleared)
{
    HUB_FIXTURE fixture;
    GANDE_ENV env(fixture.cmp, 0, nullptr);
    GANDE_POST_FIT_DIRECTIVES_CACHE* cache = env.get_post_fit_directives_cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->has_unprocessed_directives());
    KRB_ATOM_NODE* atom = atom_named(env, "cnt[0]");
    KRB_ATOM_OTERM* oterm = atom->get_single_oterm();
    ASSERT_NE(oterm, nullptr);
    // These nodes live on the stack and are destroyed before env and its cache, so the directive
    // that points to them is cleared within the test.
    KRB_RE_NODE re1(molp_router_gid(1)), re3(molp_router_gid(3));

    // Only the routing nodes given are kept, in argument order.
    auto* insertion =
        new GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE(oterm, static_cast<DB_INPUT_PORT_TYPE>(1), &re1, nullptr, &re3, nullptr, 7);
    // Of the four arguments re1, null, re3, null, the two nulls are dropped and the others close
    // up, leaving two entries.
    EXPECT_EQ(insertion->m_re_nodes, (std::vector<KRB_RE_NODE*>{&re1, &re3}));
    // From here the cache owns the directive. The local pointer is used for comparison only until
    // the list is cleared.
    cache->insert_directive(insertion);
    cache->insert_directive(new GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE(atom));
    ASSERT_EQ(cache->get_directive_list(GANDE_POST_FIT_DIRECTIVES_CACHE::LCELL_INSERTION).size(), 1u);
    const GANDE_POST_FIT_DIRECTIVE* stored = cache->get_directive_list(GANDE_POST_FIT_DIRECTIVES_CACHE::LCELL_INSERTION)[0];
    // The cast to the directive's real kind gives back the same object, and a cast to another kind
    // gives null instead of failing.
    EXPECT_EQ(stored->cast_to_lcell_insertion_directive(), insertion);
    EXPECT_EQ(stored->cast_to_wire_lut_directive(), nullptr);

    // Clearing one kind leaves the other.
    cache->clear_directives(GANDE_POST_FIT_DIRECTIVES_CACHE::LCELL_INSERTION);
    EXPECT_TRUE(cache->get_directive_list(GANDE_POST_FIT_DIRECTIVES_CACHE::LCELL_INSERTION).empty());
    EXPECT_TRUE(cache->has_unprocessed_directives());
    // Without an argument, every kind is cleared, including the duplication directive that
    // survived the call above.
    cache->clear_directives();
    EXPECT_FALSE(cache->has_unprocessed_directives());
    // Left for the cache's destructor.
    cache->insert_directive(new GANDE_POST_FIT_WIRE_LUT_DIRECTIVE(atom, static_cast<DB_INPUT_PORT_TYPE>(1), 0, nullptr));

    // Each row pairs the text of a failed condition with a call that breaks it: no routing node at
    // all, the end marker as a port type, no atom, an illegal id, a null directive and a kind out
    // of range.
    const struct {
        const char* expected;
        std::function<void()> run;
    } faults[] = {
        {"re1 != 0 || re2 != 0 || re3 != 0 || re4 != 0",
         [&] { GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE(oterm, nullptr, nullptr, nullptr, nullptr, false); }},
        {"iport != DB_MAX_INPUT_PORT_TYPE",
         [&] { GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE(oterm, DB_MAX_INPUT_PORT_TYPE, &re1, nullptr, nullptr, nullptr, 0); }},
        {"m_comb_atom != 0 || m_ff_atom != 0", [&] { GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE(nullptr, nullptr); }},
        {"m_gid != DEV_ILLEGAL_GLOBAL_ID",
         [&] { GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE(0, 0xFFFFFFFFu, oterm, &re1); }},
        {"directive != 0", [&] { cache->insert_directive(nullptr); }},
        {"type >= 0 && type < NUM_DIRECTIVE_TYPES", [&] { cache->get_directive_list(6); }},
    };
    for (const auto& fault : faults) EXPECT_EQ(internal_error_of(fault.run), fault.expected);
}

// A buffered fanout is accepted only if it has an input terminal whose driver sits on the
// directive's first node.
TEST(GandePostFitDirectivesCache, BufferedFanoutsMustBeFedByTheFirstNode)
{
    HUB_FIXTURE fixture;
    GANDE_ENV env(fixture.cmp, 0, nullptr);
    const GANDE_DIRECTIVES_WIRING wiring = gande_directives_wiring(env);
    ASSERT_NE(wiring.other, nullptr);
    KRB_RE_NODE first(molp_router_gid(10)), fed(molp_router_gid(11)), fed_elsewhere(molp_router_gid(12)), bare(molp_router_gid(13));
    // Attaching the driver to this node is what makes the fanout check hold for "fed", whose
    // terminal has that same driver.
    first.add_oterm(wiring.first->get_source());
    fed.add_iterm(wiring.first);
    // This terminal has a different driver, which is never attached to the first node, so the node
    // must be refused.
    fed_elsewhere.add_iterm(wiring.other);

    GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE directive(3, 42, wiring.first->get_source(), &first);
    directive.add_buffered_fanout(&fed);
    EXPECT_EQ(directive.m_buffered_fanouts, (std::vector<KRB_RE_NODE*>{&fed}));
    EXPECT_EQ(internal_error_of([&] { directive.add_buffered_fanout(&fed_elsewhere); }),
              "fanout_iterm->get_source()->get_my_node() == m_first_re");
    // The node "bare" has no terminal, so it fails on the missing terminal before any driver can
    // be compared.
    EXPECT_EQ(internal_error_of([&] { directive.add_buffered_fanout(&bare); }), "fanout_iterm != NULL");
    EXPECT_EQ(internal_error_of([&] { directive.add_buffered_fanout(nullptr); }), "fanout != NULL");
    // The three refused nodes must leave the list as it was, holding just "fed".
    EXPECT_EQ(directive.m_buffered_fanouts.size(), 1u);
}
