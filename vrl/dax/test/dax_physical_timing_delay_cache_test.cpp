/*
 * Checks a cache that keeps delay records per atom and four uncertainty values per output
 * terminal. The first test hands heap-allocated records to the cache and follows their lifetime
 * through a shared counter, so ownership is tested along with lookup. The second stores and reads
 * back uncertainties, then checks the answer for a terminal without values and the errors for a
 * null one.
 */
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

namespace {

// One above the smallest 32-bit integer. The tests expect it in all eight slots when an atom has
// no record.
constexpr std::int32_t DAX_PTDC_TEST_X = -2147483647;

// Answers its value in every slot and counts live objects.
class DAX_PTDC_TEST_DELAYS : public DAX_AIOT_DELAYS {
public:
    DAX_PTDC_TEST_DELAYS(std::int32_t value, int& live) : m_value(value), m_live(live) { ++m_live; }
    ~DAX_PTDC_TEST_DELAYS() override { --m_live; }
    void get_delays(std::int32_t out[8], std::uint32_t port_type, const std::string&) const override
    {
        for (int i = 0; i < 8; ++i) out[i] = m_value + static_cast<std::int32_t>(port_type);
    }
    std::size_t get_size() const override { return sizeof(*this); }

private:
    std::int32_t m_value;
    // Refers to the test's own counter, which must therefore outlive every record.
    int& m_live;
};

} // namespace

TEST(DaxPhysicalTimingDelayCache, DelaysByAtom)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* a = roz_test::add_lcell(atoms, "a");
    KRB_ATOM_NODE* b = roz_test::add_lcell(atoms, "b");
    std::array<std::int32_t, 8> unset;
    unset.fill(DAX_PTDC_TEST_X);
    int live = 0;
    {
        // The inner scope destroys the cache before the last check of live.
        DAX_PHYSICAL_TIMING_DELAY_CACHE cache;
        EXPECT_EQ(cache.get_delays_by_atom(a, 0), unset) << "empty cache";
        cache.set_delays_by_atom(a, new DAX_PTDC_TEST_DELAYS(100, live));
        EXPECT_EQ(cache.get_delays_by_atom(a, 3)[7], 103);
        EXPECT_EQ(cache.get_delays_by_atom(b, 0), unset) << "atom without a record";
        // The new record is constructed before the call, so live rises to 2 and must be back at 1
        // afterwards.
        cache.set_delays_by_atom(a, new DAX_PTDC_TEST_DELAYS(200, live));
        EXPECT_EQ(live, 1) << "the second record deletes the first";
        EXPECT_EQ(cache.get_delays_by_atom(a, 0)[0], 200);
        cache.set_delays_by_atom(b, nullptr);
        EXPECT_EQ(cache.get_delays_by_atom(b, 0), unset) << "a null record";
    }
    EXPECT_EQ(live, 0) << "the cache deletes what it holds";
}

TEST(DaxPhysicalTimingDelayCache, UncertaintyByOterm)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* a = roz_test::add_lcell(atoms, "a");
    KRB_ATOM_NODE* b = roz_test::add_lcell(atoms, "b");
    DAX_PHYSICAL_TIMING_DELAY_CACHE cache;
    struct CASE {
        std::int32_t in[4];
    };
    // The third case mixes the unset marker with real values: the terminal still counts as stored
    // and the marker comes back unchanged.
    const CASE cases[] = {{{15, 15, -15, -15}}, {{25, 25, -25, -25}}, {{DAX_PTDC_TEST_X, 7, DAX_PTDC_TEST_X, -1}}};
    for (const CASE& c : cases) {
        cache.set_uncertainty_by_oterm(a->get_preferred_oterm(), c.in);
        std::int32_t out[4] = {};
        EXPECT_TRUE(cache.get_uncertainty_by_oterm(a->get_preferred_oterm(), out));
        EXPECT_EQ((std::vector<std::int32_t>(out, out + 4)), (std::vector<std::int32_t>(c.in, c.in + 4)));
    }
    // Starting from 9 shows that a miss writes zeros instead of leaving the output alone.
    std::int32_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(cache.get_uncertainty_by_oterm(b->get_preferred_oterm(), out));
    EXPECT_EQ((std::vector<std::int32_t>(out, out + 4)), (std::vector<std::int32_t>{0, 0, 0, 0}));

    const std::int32_t values[4] = {1, 1, 1, 1};
    // An empty result means nothing was thrown, so the comparison with the expected text then
    // fails.
    const auto condition = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            return e.condition();
        }
        return "";
    };
    EXPECT_EQ(condition([&] { cache.set_uncertainty_by_oterm(nullptr, values); }),
              "Oterm cannot be NULL for set_uncertainty_by_oterm()");
    EXPECT_EQ(condition([&] { cache.get_uncertainty_by_oterm(nullptr, out); }),
              "Oterm cannot be NULL for get_uncertainty_by_oterm()");
}
