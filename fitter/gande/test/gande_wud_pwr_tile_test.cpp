// The power tiles each partition occupies after a fit: placed logic, the
// routing towards the partition's own inputs and the implicit local
// interconnects in front of them.
#include "gande_hub_fixture.h"
#include "gande_ksh_double.h"

#include "comp_tov/tov_root.h"
#include "db_jex/jex_pr_hslp_utility.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_wud_pwr_tile_utility.h"
#include "kfm_gen/gen_process.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// Builds one design with its environment and brings it to a known start for the used-tile
// computation: route graph loaded, tile settings alternating by parity, atoms without locations,
// empty routing. A test then places atoms or adds routing, runs the computation and reads the
// result per partition through stored(). The destructor puts back the process-wide state, so one
// hub can follow another.
struct PWR_TILE_HUB {
    explicit PWR_TILE_HUB(const std::string& design) : fixture(HUB_SETUP().of_design(design))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        open_manager_real = env->get_boundary_port_manager();
        open_manager = std::make_unique<KSH_WITH_OPEN_ATOMS>(open_manager_real);
        die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
        // Remembered so that the destructor unloads the route data only if this hub loaded them.
        route_was_loaded = die->is_data_loaded(MOLP_DIE_DATA_ROUTE);
        if (!route_was_loaded) {
            EXPECT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, ""));
        }
        tiles = env->get_chip_db_entry()->init_pwr_tile_setting_info_if_needed(die->get_num_tiles(),
                                                                               KRB_PWR_TILE_SETTING_HIGH_SPEED);
        // The global setting has to be invalid for the per-tile values to show: once a case sets
        // it to low power, tiles 0 and 1 are both expected to report that value instead of their
        // own.
        tiles->set_global_setting(KRB_PWR_TILE_SETTING_INVALID);
        // Odd tiles run at low power.
        for (int t = 0; t < tiles->get_num_pwr_setting_tiles(); ++t)
            tiles->set_tile_setting(t, t % 2 != 0 ? KRB_PWR_TILE_SETTING_MEDIUM : KRB_PWR_TILE_SETTING_HIGH_SPEED);
        // Locations that came with the design would add used tiles beyond the ones a test places.
        for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) atom->clear_location();
        auto owned = std::make_unique<KRB_RE_ROUTING>();
        // The raw pointer is taken before the move, because afterwards the chip database entry
        // owns the routing and the local pointer is empty.
        routing = owned.get();
        env->get_chip_db_entry()->adopt_routing(std::move(owned), std::make_unique<KRB_RE_NETLIST>());
        JEX_PR_HSLP_UTILITY::reset();
    }
    ~PWR_TILE_HUB()
    {
        // Members are destroyed in reverse order, so open_manager goes before env; without this
        // step env would still point at it while being destroyed.
        env->set_boundary_port_manager_for_test(open_manager_real);
        JEX_PR_HSLP_UTILITY::reset();
        if (!route_was_loaded) die->unload(MOLP_DIE_DATA_ROUTE);
    }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    std::uint32_t pid(const std::string& name) const
    {
        return static_cast<std::uint32_t>(TOV_ROOT::get()->get_design("")->find_partition(name)->get_id());
    }
    // A block of the die in tile T.
    MOLP_GID block_in_tile(int t) const
    {
        const MOLP_PLACE_INFO* place = die->get_place_info();
        for (int x = 0; x < place->get_nx(); ++x)
            for (int y = 0; y < place->get_ny(); ++y)
                for (MOLP_GID gid : place->get_top_level_blocks_at_coordinate(x, y))
                    if (molp_get_tile_id(die, gid) == t) return gid;
        ADD_FAILURE() << "no block in tile " << t;
        return MOLP_ILLEGAL_GID;
    }
    void place(KRB_ATOM_NODE* node, int t) const
    {
        const MOLP_GID gid = block_in_tile(t);
        // The element kind is taken from the block found, not from the atom, so an atom can be put
        // on a block of another kind.
        node->set_location(static_cast<int>(die->get_element_enum_of_gid(gid)), gid);
    }
    void place(const std::string& name, int t) const { place(atom(name), t); }
    // A routing element of the die in tile T with a fan-out edge into
    // another tile (its implicit local interconnect), by route-graph id.
    int element_in_tile(int t) const
    {
        const MOLP_ROUTE_INFO* route = die->get_route_info();
        for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
            const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
            // A result of -1 means that the element has no implicit interconnect; such elements
            // are skipped, so that leim_tile_of_element() gives a real tile for what is returned
            // here.
            if (molp_get_tile_id(die, gid) == t && molp_get_tile_id_of_implicit_leim(die, gid, 0) != -1)
                return static_cast<int>(node);
        }
        ADD_FAILURE() << "no element in tile " << t;
        return 0;
    }
    int tile_of_element(int node) const { return molp_get_tile_id(die, molp_router_gid(static_cast<std::uint32_t>(node))); }
    int leim_tile_of_element(int node) const
    {
        return molp_get_tile_id_of_implicit_leim(die, molp_router_gid(static_cast<std::uint32_t>(node)), 0);
    }
    // The used tiles stored for a partition, with their settings.
    std::map<int, int> stored(std::uint32_t partition) const
    {
        std::map<int, int> out;
        const KRB_PWR_TILE_SETTING_INFO* info =
            env->get_boundary_port_manager()->get_partition_pwr_tile_setting_info(partition);
        if (info == nullptr) return out;
        for (int t = 0; t < info->get_num_pwr_setting_tiles(); ++t)
            if (info->is_tile_used(t)) out[t] = info->get_tile_setting(t);
        return out;
    }

    // Declared first because env is built on its compile and must be destroyed before it.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    MOLP_DIE_INFO* die = nullptr;
    bool route_was_loaded = false;
    KRB_PWR_TILE_SETTING_INFO* tiles = nullptr;
    KRB_RE_ROUTING* routing = nullptr;
    KSH_BOUNDARY_PORT_MANAGER* open_manager_real = nullptr;
    std::unique_ptr<KSH_WITH_OPEN_ATOMS> open_manager;
};

// Repeats the parity rule of the hub's constructor, for example medium for tile 3 and high speed
// for tile 4; the two must change together.
int setting_of(int tile) { return tile % 2 != 0 ? KRB_PWR_TILE_SETTING_MEDIUM : KRB_PWR_TILE_SETTING_HIGH_SPEED; }

} // namespace

TEST(GandeWudPwrTiles, PartitionsGetTheTilesOfTheirLogicRoutingAndLocalInterconnect)
{
    struct EXPECTED {
        // Partition name to used tiles (a setting of -1: the tile's own).
        std::map<std::string, std::map<int, int>> tiles;
        int hslp_records = 0;
    };
    struct CASE {
        const char* name;
        const char* design;
        // Prepares the hub and returns the expectation in one go, because the tiles of routing
        // elements are known only after searching the hub's die.
        std::function<EXPECTED(PWR_TILE_HUB&)> build;
        const char* internal_error;
    };
    const CASE cases[] = {
        {"logic: a tile used by two partitions is marked in both", "pr_nested",
         [](PWR_TILE_HUB& h) {
             h.place("u_pr1|u_pr2|r2", 0);
             h.place("u_pr1|r1", 0);
             h.place("pof_id[3]", 1);
             return EXPECTED{{{"pr2", {{0, 0}}}, {"pr1", {{0, 0}}}, {"Top", {{1, 1}}}}, 3};
         },
         ""},
        {"logic under a uniform setting", "pr_nested",
         [](PWR_TILE_HUB& h) {
             h.tiles->set_global_setting(KRB_PWR_TILE_SETTING_LOW_POWER);
             h.place("u_pr1|u_pr2|r2", 0);
             h.place("pof_id[3]", 1);
             return EXPECTED{{{"pr2", {{0, 2}}}, {"Top", {{1, 2}}}}, 2};
         },
         ""},
        {"routing counts only towards the driver's own inputs", "pr_nested",
         [](PWR_TILE_HUB& h) {
             KRB_RE_ROUTING_MODIFIER modifier(h.routing, "test");
             const int trunk = h.element_in_tile(2), to_other = h.element_in_tile(3),
                       to_own = h.element_in_tile(4), to_own_plain = h.element_in_tile(5);
             KRB_ATOM_NODE* driver = h.atom("pof_id[3]");
             const KRB_ATOM_NODE* other = h.atom("u_pr1|u_pr2|r2");
             const KRB_ATOM_NODE* own = h.atom("pof_id[4]");
             const KRB_ATOM_NODE* own_plain = h.atom("pof_id[5]");
             KRB_RE_ROUTING_NODE root = modifier.append_root(trunk);
             modifier.attach_term(root, KRB_RE_TERM_REF{driver->get_id(), static_cast<int>(DB_REG_OUT), 0, true});
             // Hangs an element under the root, ends it at the atom's data input and records which
             // implicit interconnect feeds that input; an index of -1 records none.
             auto sink = [&](int element, const KRB_ATOM_NODE* atom, int leim) {
                 KRB_RE_ROUTING_NODE node = modifier.append_child(root, element);
                 KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_DATA_IN, 0);
                 modifier.attach_term(node, KRB_RE_TERM_REF{atom->get_id(), static_cast<int>(DB_DATA_IN), 0, false});
                 h.env->get_chip_db_entry()->get_re_netlist()->set_implicit_leim_index(iterm, leim);
             };
             // The other partition's input has an implicit interconnect:
             // neither its element nor that interconnect counts.
             sink(to_other, other, 0);
             sink(to_own, own, 0);
             sink(to_own_plain, own_plain, -1);
             // The interconnect may lie in a tile already listed. The map then keeps one entry,
             // which does no harm because both would carry -1.
             const int own_leim = h.leim_tile_of_element(to_own);
             return EXPECTED{{{"Top",
                               {{h.tile_of_element(trunk), -1},
                                {h.tile_of_element(to_own), -1},
                                {h.tile_of_element(to_own_plain), -1},
                                {own_leim, -1}}},
                              {"pr2", {}}},
                             3};
         },
         ""},
        {"a placed atom of no partition", "pr_nested",
         [](PWR_TILE_HUB& h) {
             h.place("pof_id[3]", 0);
             // The wrapper reports atoms in its open set as belonging to no partition, which the
             // computation must refuse with an internal error.
             h.open_manager->open.insert(h.atom("pof_id[3]"));
             h.env->set_boundary_port_manager_for_test(h.open_manager.get());
             return EXPECTED{};
         },
         "pid != KSH_OPEN"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub for each case, so that no placement, routing or HSLP record carries over.
        PWR_TILE_HUB hub(c.design);
        const EXPECTED expected = c.build(hub);
        EXPECT_EQ(internal_error_of([&] { hub.env->get_netlist_reuse_utility()->compute_per_partition_used_tiles(); }),
                  c.internal_error);
        if (*c.internal_error != '\0') continue;
        for (const auto& [name, tiles] : expected.tiles) {
            std::map<int, int> want;
            // Turns the placeholder -1 into the setting the hub's constructor gave that tile;
            // other values are compared as written.
            for (auto [t, s] : tiles) want[t] = s == -1 ? setting_of(t) : s;
            EXPECT_EQ(hub.stored(hub.pid(name)), want) << name;
        }
        EXPECT_EQ(JEX_PR_HSLP_UTILITY::get_instance()->get_committed_partition_uses().size(),
                  static_cast<std::size_t>(expected.hslp_records));
        // Uses left pending would mean that the computation recorded them without committing them.
        EXPECT_TRUE(JEX_PR_HSLP_UTILITY::get_instance()->get_pending_partition_uses().empty());
    }
}

// Without a boundary-port manager nothing is stored; the banner shows once.
TEST(GandeWudPwrTiles, WithoutAManagerOnlyTheFirstCallPrintsTheBanner)
{
    PWR_TILE_HUB hub("pr_nested");
    hub.place("pof_id[3]", 1);
    KSH_BOUNDARY_PORT_MANAGER* manager = hub.env->get_boundary_port_manager();
    hub.env->set_boundary_port_manager_for_test(nullptr);
    // The banner's once-only memory outlives a single test, so it is cleared to make the count
    // independent of what ran before.
    gen_reset_hack_warnings_for_test();
    MSG_CAPTURE capture;
    for (int call = 0; call < 2; ++call) {
        // A new utility object per call shows that the banner is held back across objects and not
        // by a member of one of them.
        GANDE_WUD_PWR_TILE_UTILITY utility(hub.env.get());
        EXPECT_TRUE(utility.work());
    }
    // The manager must be back before stored() is called below, because that helper reads the
    // tiles through it.
    hub.env->set_boundary_port_manager_for_test(manager);
    EXPECT_EQ(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                            [](const std::string& line) { return line.find("Replace GANDE_WUD_PWR_TILE_UTILITY for TOV") != std::string::npos; }),
              1);
    EXPECT_TRUE(hub.stored(hub.pid("Top")).empty());
    EXPECT_EQ(JEX_PR_HSLP_UTILITY::get_instance()->get_num_commits(), 0);
}
