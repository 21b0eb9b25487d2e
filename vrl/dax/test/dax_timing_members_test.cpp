/*
 * Checks what the timing interface and the DEM classes do on their own, without running an
 * annotation. One test covers the interface's flag, its failing annotator lookup and its
 * per-thread cache; the other covers default options, their debug message and the entries of a
 * path.
 */
#include "vrl/dax/dax_dem.h"
#include "vrl/dax/dax_dem_body.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <type_traits>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Both overrides are empty, so what the test observes comes from the base class.
class API : public DAX_PHYSICAL_TIMING_API {
public:
    void build_bcm_work_objects(DAX_ROZ_BUILDER*, DAX_ROZ_BUILDER_CONTEXT*, const std::vector<KRB_ATOM_NODE*>&,
                                std::vector<DAX_PARALLEL_WORK_OBJECT*>&, bool) override
    {
    }
    void end_annotate_timing() override {}
};

// A body whose default options are its own.
class CUSTOM_DEM : public DAX_DEM_BODY {
public:
    CUSTOM_DEM() : DAX_DEM_BODY(nullptr, 0) {}
    // The test calls get_default_dem_options, which has to reach this override for the flag to
    // show.
    OPTIONS get_default_options() const override
    {
        OPTIONS options;
        options.signoff_extraction_mode = true;
        return options;
    }
};

} // namespace

TEST(DaxTimingMembers, TheInterfaceKeepsFlagsAnnotatorsAndOneCacheMapPerThread)
{
    API api;
    EXPECT_FALSE(api.is_retimer_mode());
    api.set_retimer_mode(true);
    EXPECT_TRUE(api.is_retimer_mode());
    EXPECT_EQ(internal_error_of([&] { api.get_block_annotator("lab"); }), "it != m_block_annotators.end()");

    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP* mine = &api.get_virsk_port_id_cache();
    EXPECT_EQ(&api.get_virsk_port_id_cache(), mine);
    (*mine)[{"p", 1}].first.insert(7, 70);
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP* theirs = nullptr;
    // Preset to a nonzero value, so the 0 expected below must have been written by the thread.
    std::size_t their_size = 99;
    std::thread other([&] {
        theirs = &api.get_virsk_port_id_cache();
        // The size is read inside the thread, since its map may be gone once it ends; afterwards
        // only the address is compared.
        their_size = theirs->size();
    });
    // Both results may be read only after the join.
    other.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(their_size, 0u);
    EXPECT_EQ(api.get_virsk_port_id_cache().at({"p", 1}).first.find(7)->second, 70);
}

TEST(DaxTimingMembers, DemStartsWithoutInstanceAndGivesTheStandardOptions)
{
    DAX_FIXTURE f;
    const DAX_DEM_BODY dem(nullptr, 0);
    EXPECT_EQ(dem.get_instance_index(), -1);
    DAX_DEM::OPTIONS options = dem.get_default_dem_options();
    EXPECT_EQ(f.count("Generating default options for DAX_DEM_BODY"), 1u);
    EXPECT_EQ(options.delay_function, nullptr);
    EXPECT_FALSE(options.ignore_spine_crossing);
    EXPECT_TRUE(options.use_spine_crossing_penalty);
    EXPECT_FALSE(options.use_j4h4_to_map_inputs);
    EXPECT_TRUE(options.flag);
    // The body already exists when the switch changes, so the next call must pick up the new
    // value.
    f.set("dax_use_j4h4_to_map_inputs", "on");
    EXPECT_TRUE(dem.get_default_dem_options().use_j4h4_to_map_inputs) << "read at each call";

    const CUSTOM_DEM custom;
    EXPECT_TRUE(custom.get_default_dem_options().signoff_extraction_mode);
    // The two messages come from the two calls on dem; the call on custom adds none.
    EXPECT_EQ(f.count("Generating default options"), 2u) << "a body's own options print nothing";

    DAX_DEM_PATH path;
    path.append(std::uint32_t{40});
    // The argument types choose the overload: 40 is stored as a hop with element 0 and x -1, while
    // 4, 1, 3 gives element 4 and y 3 with all bits set in the hop.
    path.append(std::int16_t{4}, 1, 3);
    DAX_DEM_PATH copy = path;
    // Clearing the original shows that the copy holds its own entries.
    path.clear();
    EXPECT_EQ(path.size(), 0);
    ASSERT_EQ(copy.size(), 2);
    EXPECT_EQ(copy.begin()->m_re_hop, 40u);
    EXPECT_EQ(copy.begin()->m_element, 0);
    EXPECT_EQ(copy.begin()->m_x, -1);
    EXPECT_EQ((copy.end() - 1)->m_element, 4);
    EXPECT_EQ((copy.end() - 1)->m_re_hop, 0xFFFFFFFFu);
    EXPECT_EQ((copy.end() - 1)->m_y, 3);
    static_assert(sizeof(DAX_DEM_PATH::ENTRY) == 16);
    static_assert(std::is_abstract_v<DAX_DEM_LOOKAHEAD> && std::has_virtual_destructor_v<DAX_DEM_LOOKAHEAD>);
}
