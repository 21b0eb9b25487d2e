// Register-packing hints: hard and soft pairs, the partner limit, and the
// differential sneak-path test on a part whose I/O blocks hold a register.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_register_packing_hints_for_vpr.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_node.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

// Variable number of the option that the sneak-path tests assign to `cnt[0]`. The expected result
// is true only where its value is "AUTO".
constexpr int REGISTER_PACKING = 927;

// KVS10 with a register in every I/O block, and the first two pads a
// differential pair. The part's placement graph is read from the edited
// description until a RESTORED_DIE goes.
void add_io_registers_and_a_pair(const std::filesystem::path& dir)
{
    // The temporary input stream closes at the end of this statement, so the same file can be
    // reopened for writing below.
    nlohmann::json molp = nlohmann::json::parse(std::ifstream(dir / "KVS10.molp.json"));
    // The loops bind by reference so that the new child lands in `molp` itself. Every
    // implementation of element 162 gains one child of element 643, the kind on which the tests
    // later lock the register.
    for (auto& type : molp["block_types"])
        if (type["element"] == 162)
            for (auto& impl : type["implementations"]) impl["children"].push_back(nlohmann::json::object({{"element", 643}}));
    std::ofstream(dir / "KVS10.molp.json") << molp.dump(1);
    // The output stream above was a temporary too, so the text is complete on disk before this
    // load. The load changes the instance shared under the name KVS10, which would outlast the
    // test. A failed assertion leaves only this function, not the calling test.
    ASSERT_TRUE(MOLP_DIE_INFO::get_instance("KVS10")->load(MOLP_DIE_DATA_PLACE, (dir / "KVS10.molp.json").string()));
    nlohmann::json part = nlohmann::json::parse(std::ifstream(dir / "KVS10.json"));
    // The two pads name each other, so the pair can be followed from either side.
    part["pads"][0]["int"]["DIFF_PARTNER_PAD_ID"] = 1;
    part["pads"][1]["int"]["DIFF_PARTNER_PAD_ID"] = 0;
    std::ofstream(dir / "KVS10.json") << part.dump(1);
}

// Gives the part its own placement graph back when it goes.
struct RESTORED_DIE {
    RESTORED_DIE() = default;
    RESTORED_DIE(const RESTORED_DIE&) = delete;
    RESTORED_DIE& operator=(const RESTORED_DIE&) = delete;
    ~RESTORED_DIE() { MOLP_DIE_INFO::get_instance("KVS10")->load(MOLP_DIE_DATA_PLACE, molp_description_path("KVS10")); }
};

// Members are built in the order declared: the environment needs `fixture.cmp`, and `design` is
// read from the environment. They go in reverse, so the environment is destroyed while the fixture
// still exists.
struct HINTS_HUB {
    explicit HINTS_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup) {}

    // The name must belong to an atom of the design, because the result is dereferenced at once.
    int id(const std::string& name) const { return atom_named(*env, name)->get_id(); }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    // Fetched once and not owned. After `recreate_design` the caller must ask the environment
    // again.
    GANDE_DESIGN* design = env->get_design();
};

// The exact lock (source 9) of an atom on the leaf of kind ELEMENT in the
// I/O block of pad PAD_ID.
void lock_in_io_block(GANDE_DESIGN* design, int atom_id, unsigned pad_id, int element)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const MOLP_PLACE_INFO* place = device->get_die_info()->get_molp_die_info()->get_place_info();
    // Integer 0 of the pad is used as the id of its I/O block in the placement graph.
    const unsigned io_gid = static_cast<unsigned>(device->get_pad_info()->get_pad(pad_id)->get_int_data(0));
    const std::vector<MOLP_GID> leaves = place->get_hierarchy_info()->get_child_blocks(io_gid, element, false);
    // The lock needs a single leaf to take its coordinates from. For 643 that leaf comes from the
    // edited description. On an empty list the assertion returns before `front()` is called.
    ASSERT_EQ(leaves.size(), 1u);
    const MOLP_PLACE_BLOCK* leaf = place->get_place_block(leaves.front());
    design->replace_this_atoms_constraints_in_a_dangerous_manner(
        atom_id, BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(element, leaf->get_x(), leaf->get_y(), leaf->get_z()),
                                           CONSTRAINT_SOURCE_LAB_RULE));
}

} // namespace

TEST(GandeRegisterPackingHints, PairsAreKeptUnderTheirFirstAtom)
{
    HINTS_HUB hub;
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR hints;
    const int reg = hub.id("cnt[0]");
    const int buf = hub.id("en~ibuf");
    hints.add_hint(reg, buf, true);
    hints.add_hint(reg, hub.id("clk~ibuf"), false);
    EXPECT_TRUE(hints.hint_for_atom_pair_is_hard(reg, buf));
    EXPECT_FALSE(hints.hint_for_atom_pair_is_hard(reg, hub.id("clk~ibuf")));
    // A pair is looked up by its first atom, so the reversed pair is an error, not a soft hint.
    // The count for the same atom is simply 0.
    EXPECT_EQ(internal_error_of([&] { hints.hint_for_atom_pair_is_hard(buf, reg); }),
              "No valid register Packing hint found for atom pair");
    EXPECT_EQ(hints.get_num_register_packing_hints_for_atom(buf), 0);
    EXPECT_EQ(hints.get_max_num_register_packing_partners_per_atom(), 3);

    // This third partner reaches the limit exactly, which is still accepted. Partners come back in
    // the order they were added.
    hints.add_hint(reg, hub.id("clr_n~ibuf"), false);
    int count = 0;
    int partners[3] = {};
    hints.get_register_packing_partners_for_atom(reg, &count, partners);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(partners, partners + 3),
              (std::vector<int>{buf, hub.id("clk~ibuf"), hub.id("clr_n~ibuf")}));
    // A fourth partner is taken; the next query on the atom fails before it
    // writes a partner.
    hints.add_hint(reg, hub.id("cnt[1]"), false);
    const std::string too_many = "num_rp_partners <= this->get_max_num_register_packing_partners_per_atom()";
    EXPECT_EQ(internal_error_of([&] { hints.get_num_register_packing_hints_for_atom(reg); }), too_many);
    // One slot more than the limit, so even four written partners would stay inside the array and
    // show up as changed values.
    int guarded[4] = {-7, -7, -7, -7};
    count = -1;
    EXPECT_EQ(internal_error_of([&] { hints.get_register_packing_partners_for_atom(reg, &count, guarded); }), too_many);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(std::vector<int>(guarded, guarded + 4), (std::vector<int>{-7, -7, -7, -7}));
    // Asking about a single pair does not check the partner limit, so it still works with four
    // partners.
    EXPECT_TRUE(hints.hint_for_atom_pair_is_hard(reg, buf));
    EXPECT_EQ(internal_error_of([&] { hints.add_hint(-1, buf, true); }), "atom_id >= 0");
}

TEST(GandeRegisterPackingHints, SneakPathOnlyFromThePartnerPadsIoBlock)
{
    struct CASE {
        const char* name;
        const char* option; // value of variable 927 on the register; null for none
        bool lock_register;
        unsigned register_pad;
        bool sneak_path;
    };
    // Each of the first four cases differs from the last in one field only, so each shows that one
    // condition alone is enough to rule out the sneak path.
    const CASE cases[] = {
        {"no option", nullptr, true, 1, false},
        {"option not AUTO", "ON", true, 1, false},
        {"register not locked", "AUTO", false, 1, false},
        {"register in the buffer's own block", "AUTO", true, 0, false},
        {"register at the partner pad", "AUTO", true, 1, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        setup.edit_devices = add_io_registers_and_a_pair;
        // Declared before the hub, so it is destroyed after it: the graph is reloaded once the
        // environment is gone, even when the test returns early.
        RESTORED_DIE restored;
        HINTS_HUB hub(setup);
        if (c.option != nullptr) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, REGISTER_PACKING, c.option);
            info.target_text = "cnt[0]";
            hub.fixture.cmp->get_cap_inst()->create_assignment(info);
            hub.fixture.cmp->get_cap_inst()->post_process_wildcard(true);
        }
        const int reg = hub.id("cnt[0]");
        const int buf = hub.id("en~ibuf");
        // The buffer sits at pad 0 in every case, so register pad 0 means its own block and pad 1
        // the partner's.
        lock_in_io_block(hub.design, buf, 0, 646);
        if (c.lock_register) lock_in_io_block(hub.design, reg, c.register_pad, 643);
        GANDE_REGISTER_PACKING_HINTS_FOR_VPR hints;
        // Without this hint the query would stop with an internal error instead of returning
        // false.
        hints.add_hint(reg, buf, true);
        EXPECT_EQ(hints.packing_uses_differential_sneak_path(reg, buf), c.sneak_path);
    }
}

TEST(GandeRegisterPackingHints, SneakPathNeedsAHintedRegisterAndBuffer)
{
    HINTS_HUB hub;
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR hints;
    const int reg = hub.id("cnt[0]");
    const int buf = hub.id("en~ibuf");
    EXPECT_EQ(internal_error_of([&] { hints.packing_uses_differential_sneak_path(reg, buf); }),
              "this->atoms_are_register_packed(reg_atom_id, io_buf_atom_id)");
    // The swapped pair has no hint either, yet the register check is what fails, so it runs before
    // the hint check. The id check below likewise comes first.
    EXPECT_EQ(internal_error_of([&] { hints.packing_uses_differential_sneak_path(buf, reg); }),
              "reg_atom && reg_atom->is_ff()");
    EXPECT_EQ(internal_error_of([&] { hints.packing_uses_differential_sneak_path(reg, -1); }),
              "(reg_atom_id >= 0) && (io_buf_atom_id >= 0)");
}

// The hub may replace its design after the hints were made (the hub owns
// them): they work on the design of the moment.
TEST(GandeRegisterPackingHints, HintsFollowTheHubsRenewedDesign)
{
    HUB_SETUP setup;
    setup.edit_devices = add_io_registers_and_a_pair;
    RESTORED_DIE restored;
    HINTS_HUB hub(setup);
    ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, REGISTER_PACKING, "AUTO");
    info.target_text = "cnt[0]";
    hub.fixture.cmp->get_cap_inst()->create_assignment(info);
    hub.fixture.cmp->get_cap_inst()->post_process_wildcard(true);
    auto* hints = new GANDE_REGISTER_PACKING_HINTS_FOR_VPR;
    // The environment owns the hints from here on, so the test never deletes them itself.
    hub.env->set_register_packing_hints_for_vpr(hints);
    const int reg = hub.id("cnt[0]");
    const int buf = hub.id("en~ibuf");
    hints->add_hint(reg, buf, true);
    // The ids and the hint were made before this call and are used after it, so they must stay
    // valid across the renewal. Both locks are set only on the renewed design, so the expected
    // true depends on the hints reading that one.
    hub.env->recreate_design();
    GANDE_DESIGN* renewed = hub.env->get_design();
    lock_in_io_block(renewed, buf, 0, 646);
    lock_in_io_block(renewed, reg, 1, 643);
    EXPECT_TRUE(hints->packing_uses_differential_sneak_path(reg, buf));
    // Frees the object behind `hints`, which must not be used afterwards.
    hub.env->free_register_packing_hints_for_vpr();
}
