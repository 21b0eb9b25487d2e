// The delay estimation model over example designs fitted on both parts:
// every connection's estimate, placer queries anywhere legal, and the
// breakdown file with its cookies.
#include "holma_fit_fixture.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_env.h"
#include "h/veltrim_temp_folder.h"
#include "vrl/dax/dax_dem_body.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Judges one estimate by non-fatal checks, so a bad value doesn't hide the others, and WHAT names
// the query in each failure. All four numbers must be finite and lie from 0 up to, but not
// including, 0.1. The minimum is compared with the maximum of the same edge only: a min_rise above
// max_fall is accepted.
void holma_dem_expect_sound(const DAX_DEM_DELAY& d, const std::string& what)
{
    for (float v : {d.min_rise, d.min_fall, d.max_rise, d.max_fall}) {
        EXPECT_TRUE(std::isfinite(v)) << what;
        EXPECT_GE(v, 0.0f) << what;
        EXPECT_LT(v, 0.1f) << what;
    }
    EXPECT_LE(d.min_rise, d.max_rise) << what;
    EXPECT_LE(d.min_fall, d.max_fall) << what;
}

} // namespace

TEST(HolmaDem, FittedDesignsGetAnEstimateForEveryConnectionAndEveryLegalPlace)
{
    const std::pair<const char*, const char*> designs[] = {{"counter", "KVS10"}, {"partitioned", "MDS20"}};
    for (auto [design, part] : designs) {
        SCOPED_TRACE(std::string(design) + " on " + part);
        // The model writes its dumps to the working folder.
        VELTRIM_TEMP_WORKING_FOLDER folder(std::string("holma_dem_") + design);
        HUB_SETUP setup;
        setup.design = design;
        setup.part = part;
        // The placer's use: the delta lookahead answers every offset.
        setup.switches_on = {"dax_dem_breakdown", "dax_dem_enable_delta_lookahead"};
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        // The model and its breakdown counter are reset before the instance is fetched, since the
        // breakdown file is opened below under the fixed number 0.
        DAX_DEM::reset_for_test();
        DAX_DEM_BODY::reset_breakdown_counter_for_test();
        auto* body = dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(f.cmp, 0));
        ASSERT_NE(body, nullptr);

        // Every driven input terminal is a connection.
        std::vector<KRB_ATOM_ITERM*> connections;
        for (KRB_ATOM_NODE* atom :
             GANDE_ENV::get_env()->get_chip_db_entry()->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            for (KRB_ATOM_ITERM* iterm : atom->iterms())
                if (iterm->get_source() != nullptr) connections.push_back(iterm);
        // Guards against an empty pass: with no connections the loops below would check nothing
        // and still succeed.
        ASSERT_GT(connections.size(), 10u);
        // The cache is built from this vector, and the loops below pass a position in it as the
        // connection's index. The vector must therefore keep its order while the cache is in use.
        body->enable_netlist_cache(connections, true, nullptr);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            DAX_DEM_DELAY d;
            ASSERT_TRUE(body->get_ic_delay(&d, connections[i], nullptr, static_cast<int>(i)));
            holma_dem_expect_sound(d, "connection " + std::to_string(i));
        }

        // The breakdown of those queries and its cookies.
        body->dump_delay_breakdown_echo_file(1);
        EXPECT_EQ(f.debug_lines_with("DEM: KRB Netlist structure cookie: ").size(), 1u);
        EXPECT_EQ(f.debug_lines_with("DEM: Input cookie: ").size(), 1u);
        EXPECT_EQ(f.debug_lines_with("DEM: Output cookie: ").size(), 1u);
        EXPECT_TRUE(f.debug_lines_with("DEM: Input cookie: 1 (").empty()) << "the records are counted";
        // The echo file is read back from the temporary folder under number 0, which matches the
        // counter reset above.
        std::ifstream in(folder.file("dax_dem_delay_breakdown_0.echo"));
        ASSERT_TRUE(in.good());
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        // With 12 connections the file must have 13 lines, so a query recorded twice or dropped
        // shows up here.
        EXPECT_EQ(lines, connections.size() + 1) << "a header and one line per connection";

        // Placer queries: both ends anywhere their kinds may stand.
        std::mt19937 random(68);
        // The generator's fixed seed makes the run draw from the same random sequence each time,
        // and a failure's message gives the index and both places.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            const DAX_DEM_ITERM_DATA* data = body->get_iterm_data(static_cast<int>(i));
            ASSERT_NE(data, nullptr);
            std::vector<std::pair<int, int>> from;
            std::vector<std::pair<int, int>> to;
            for (int x = 0; x < body->get_nx(); ++x)
                for (int y = 0; y < body->get_ny(); ++y) {
                    // Source and destination kinds are tested separately against the whole grid,
                    // so one place may enter both lists and a query may start and end at the same
                    // place.
                    if (body->is_physically_legal(data->src_kind, x, y, false, false)) from.emplace_back(x, y);
                    if (body->is_physically_legal(data->dst_kind, x, y, false, false)) to.emplace_back(x, y);
                }
            // An empty list has to be skipped: size() - 1 would wrap round to a huge upper bound
            // and the index would fall outside the vector.
            if (from.empty() || to.empty()) continue;
            for (int k = 0; k < 20; ++k) {
                // The distribution includes both of its bounds, hence size() - 1: for 8 places it
                // yields 0 to 7.
                const auto [sx, sy] = from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
                const auto [dx, dy] = to[std::uniform_int_distribution<std::size_t>(0, to.size() - 1)(random)];
                DAX_DEM_DELAY d;
                ASSERT_TRUE(body->get_ic_delay_for_placer(&d, nullptr, static_cast<int>(i), sx, sy, sx, sy, 0, dx, dy,
                                                          dx, dy, 0, 0, false));
                holma_dem_expect_sound(d, "placer query " + std::to_string(i) + " (" + std::to_string(sx) + "," +
                                              std::to_string(sy) + ") -> (" + std::to_string(dx) + "," +
                                              std::to_string(dy) + ")");
            }
        }
        // The cache is switched off while the vector it was built from still exists, and before
        // the model itself is reset.
        body->disable_netlist_cache();
        DAX_DEM::reset_for_test();
    }
}
