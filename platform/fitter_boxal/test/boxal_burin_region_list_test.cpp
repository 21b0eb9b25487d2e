/*
 * Checks how corral-region assignments turn into a region list and what that list then demands of
 * an atom. Each test passes settings to REGIONS, which writes them as assignments into a
 * namespace, builds the list over a stub fitter that exposes just that namespace, and adds two
 * registers to ask about. A message capture is active throughout, so the errors posted while the
 * list is built can be counted. The tests then query the list for faults, parents, location
 * constraints and the deeper of two nested regions.
 */
#include "fitter_boxal/boxal_burin_region_list.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "fitter_boxal/boxal_interface.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A fitter that only has an assignment namespace.
class NAMESPACE_ONLY_FITTER : public BOXAL_INTERFACE {
public:
    explicit NAMESPACE_ONLY_FITTER(ZAL_NAMESPACE* ns) : m_ns(ns) {}
    FITTER_FLOW_ENUM get_fitter_flow_enum() const override { return FITTER_FLOW_GANDE; }
    NARV_TRANSLATOR* get_loc_device() const override { return nullptr; }
    NARV_TRANSLATOR* get_loc_base_device() const override { return nullptr; }
    ROZ_NETLIST* get_roz_netlist() override { return nullptr; }
    void remove_roz_netlist() override {}
    DEV_FAMILY_ENUM get_base_family_enum() const override { return DEV_FAMILY_INVALID; }
    DEV_FAMILY_ENUM get_internal_family_enum() const override { return DEV_FAMILY_INVALID; }
    KRB_CHIP_DB_ENTRY* get_krb_chip_db_entry() const override { return nullptr; }
    // The list is constructed from the fitter alone, so the region settings reach it through this
    // accessor; the other pointer accessors answer null.
    ZAL_NAMESPACE* get_cap() const override { return m_ns; }
    DEV_DEVICE* get_dev_device() const override { return nullptr; }
    void* get_vlg_die() const override { return nullptr; }
    void get_atom_real_name(const KRB_ATOM_NODE*, std::string&) const override {}
    void get_atom_debug_name(const KRB_ATOM_NODE*, std::string&) const override {}
    int gande_device_demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT*, BOXAL_LOCKED_CONSTRAINT*) const override
    {
        return 0;
    }
    bool gande_device_is_atom_type_valid_for_packing_in_region(int, const BOXAL_LOCKED_CONSTRAINT*) const override
    {
        return true;
    }
    int gande_device_get_corresponding_atom_type(int) const override { return 0; }

private:
    // Borrowed: REGIONS owns the namespace and declares it ahead of the fitter, so it outlives
    // this pointer.
    ZAL_NAMESPACE* m_ns;
};

// One setting of a region, or a member (variable CORRAL_REGION_MEMBER with a
// target).
struct SETTING {
    std::string region;
    int variable;
    // For a member, "ON" means plain membership, while a location such as "X2_Y3" comes back as
    // the text of get_location_constraint.
    std::string value;
    // Left empty for settings of the region itself; a member names its instance path here.
    std::string target;
};

// Regions made from settings over the names
//   top|cnt|sub|q, top|cnt|r, top|io
// with atoms on the leaf names q and r.
struct REGIONS {
    explicit REGIONS(const std::vector<SETTING>& settings)
    {
        for (const SETTING& s : settings) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CORRAL_REGION, s.variable, s.value);
            info.section_name = s.region;
            info.target_text = s.target;
            ns->create_assignment(info);
        }
        // Runs after the last assignment and before the list is built, so that the list looks
        // names up in a complete namespace.
        ns->post_process_wildcard(true);
        list = std::make_unique<BOXAL_BURIN_REGION_LIST>(&fitter);
        // The atoms are made after the list, so membership has to be worked out from an atom's
        // instance name when the list is asked.
        q = atom(q_name);
        r = atom(r_name);
    }

    // Every atom made here is the same kind of register, so differing answers come from the
    // position of its name in the hierarchy.
    KRB_ATOM_NODE* atom(ZAL_INSTANCE_NAME* name)
    {
        KRB_ATOM_NODE* node = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
        node->set_instance_name(name);
        netlist.add_node(node);
        return node;
    }

    // Keeps the messages with the region-error id only, so that other messages posted during
    // set-up do not disturb the count of one error per fault.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> texts;
        for (const MSG_RECORD& m : capture.messages)
            if (m.id == static_cast<int>(BOXAL_BURIN_REGION_LIST::MSG_ID_BAD_REGION)) texts.push_back(m.text);
        return texts;
    }

    // Declared first: it must be capturing before the constructor body builds the list, which is
    // when the errors are posted.
    MSG_CAPTURE capture;
    // Members initialise in declaration order, and the names and the fitter below use this
    // pointer, so it has to stay above them.
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    ZAL_INSTANCE_NAME* cnt = ns->create_instance_name_from_path("cnt");
    ZAL_INSTANCE_NAME* sub = ns->create_instance_name_from_path("cnt|sub");
    ZAL_INSTANCE_NAME* q_name = ns->create_instance_name_from_path("cnt|sub|q");
    ZAL_INSTANCE_NAME* r_name = ns->create_instance_name_from_path("cnt|r");
    ZAL_INSTANCE_NAME* io = ns->create_instance_name_from_path("io");
    NAMESPACE_ONLY_FITTER fitter{ns.get()};
    KRB_ATOM_NETLIST netlist;
    // Filled in the constructor body once the assignments exist; declared after the fitter and the
    // namespace, it is destroyed before both.
    std::unique_ptr<BOXAL_BURIN_REGION_LIST> list;
    KRB_ATOM_NODE* q = nullptr;
    KRB_ATOM_NODE* r = nullptr;
};

constexpr int STATE = WOB_VARIABLE_CORRAL_REGION_STATE;
constexpr int ORIGIN = WOB_VARIABLE_CORRAL_REGION_ORIGIN;
constexpr int WIDTH = WOB_VARIABLE_CORRAL_REGION_WIDTH;
constexpr int HEIGHT = WOB_VARIABLE_CORRAL_REGION_HEIGHT;
constexpr int PARENT = WOB_VARIABLE_CORRAL_REGION_PARENT;
constexpr int MEMBER = WOB_VARIABLE_CORRAL_REGION_MEMBER;

// A locked region at (x, y) of size w x h.
std::vector<SETTING> locked(const std::string& name, int x, int y, int w, int h)
{
    // Width and height count tiles, so the far corner is origin plus size less one:
    // locked("outer", 1, 1, 6, 6) covers 1 to 6 in both directions.
    return {{name, STATE, "LOCKED", ""},
            {name, ORIGIN, "X" + std::to_string(x) + "_Y" + std::to_string(y), ""},
            {name, WIDTH, std::to_string(w), ""},
            {name, HEIGHT, std::to_string(h), ""}};
}

std::vector<SETTING> operator+(std::vector<SETTING> a, const std::vector<SETTING>& b)
{
    // The left operand was taken by value, so this extends a copy, and chained sums keep their
    // settings in the order written.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each faulty case holds one fault and must give exactly one error, even the loop in which two
// regions take part. In the case of the child outside its parent, "outer" covers 1 to 3 and
// "inner" 3 to 4, so they overlap but the child sticks out by one tile.
TEST(BoxalBurinRegionList, FaultySettingsAreReportedOneErrorEach)
{
    const struct {
        const char* name;
        std::vector<SETTING> settings;
        const char* fragment; // of the one error; null for a clean list
    } cases[] = {
        {"clean nesting", locked("outer", 1, 1, 6, 6) + locked("inner", 2, 2, 2, 2) +
                              std::vector<SETTING>{{"inner", PARENT, "outer", ""}, {"free", STATE, "FLOATING", ""}},
         nullptr},
        {"locked without origin", {{"a", STATE, "LOCKED", ""}, {"a", WIDTH, "2", ""}, {"a", HEIGHT, "2", ""}},
         "needs an origin"},
        {"unknown parent", {{"a", PARENT, "nowhere", ""}}, "parent region \"nowhere\" does not exist"},
        {"parent loop", {{"a", PARENT, "b", ""}, {"b", PARENT, "a", ""}}, "is its own ancestor"},
        {"child outside its locked parent",
         locked("outer", 1, 1, 3, 3) + locked("inner", 3, 3, 2, 2) + std::vector<SETTING>{{"inner", PARENT, "outer", ""}},
         "does not lie inside its parent region \"outer\""},
        {"bad state", {{"a", STATE, "PINNED", ""}}, "neither LOCKED nor FLOATING"},
        {"width without height", {{"a", WIDTH, "3", ""}}, "needs both a width and a height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps the regions and captured messages of one case out of the
        // next.
        REGIONS regions(c.settings);
        const std::vector<std::string> errors = regions.errors();
        EXPECT_EQ(regions.list->error_in_regions(), c.fragment != nullptr);
        if (c.fragment == nullptr) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        // An assertion because errors[0] is read next; when it fails the whole test ends and the
        // later cases do not run.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.fragment), std::string::npos) << errors[0];
    }
}

TEST(BoxalBurinRegionList, ParentLoopLeavesNoEndlessWalk)
{
    REGIONS regions({{"a", PARENT, "b", ""}, {"b", PARENT, "a", ""}});
    // Faulty regions stay in the list and keep their ids; both lose their parent, not just the one
    // that closes the loop.
    ASSERT_EQ(regions.list->get_num_regions(), 2);
    EXPECT_EQ(regions.list->get_parent_id(0), -1);
    EXPECT_EQ(regions.list->get_parent_id(1), -1);
    int common = -2;
    // With the loop cut the two regions are unrelated, so the walk up the parents ends and finds
    // no nesting.
    EXPECT_FALSE(regions.list->get_common_child_region(0, 1, common));
}

TEST(BoxalBurinRegionList, MembershipScoreAndNearestEnclosingLevel)
{
    REGIONS regions(locked("wide", 0, 0, 8, 8) +
                    std::vector<SETTING>{{"wide", MEMBER, "ON", "cnt"},
                                         {"narrow", MEMBER, "X2_Y3", "cnt|sub"},
                                         {"own", MEMBER, "ON", "cnt|r"}});
    const BOXAL_BURIN_REGION_LIST& list = *regions.list;
    // Ids are looked up by name, so the expectations do not depend on the order in which the list
    // numbers its regions.
    const int wide = list.find_region("wide"), narrow = list.find_region("narrow"), own = list.find_region("own");
    const struct {
        const char* name;
        const KRB_ATOM_NODE* atom;
        int region;
        int score;
        const char* location_text;
    } cases[] = {
        // q lies under cnt and cnt|sub: the nearer level, cnt|sub (depth 2), wins.
        {"enclosing level", regions.q, narrow, 2, "X2_Y3"},
        // r is named itself: depth 2 plus the bonus, over its enclosing cnt.
        {"own name", regions.r, own, 2 + BOXAL_BURIN_REGION_LIST::EXACT_MEMBER_BONUS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BOXAL_LOCATION_CONSTRAINT constraint;
        int score = 0;
        // A leftover value shows that the call overwrites the text even when the member has no
        // location, as for r.
        std::string text = "stale";
        ASSERT_TRUE(list.get_location_constraint(c.atom, constraint, score, text));
        EXPECT_EQ(constraint.get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION).region_id, c.region);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(text, c.location_text);
        // Floating regions give no locked part.
        EXPECT_FALSE(constraint.has_locked_constraint(CONSTRAINT_SOURCE_USER_REGION));
    }

    // A member of a locked region also gets the region's rectangle; an atom
    // outside every region gets nothing.
    KRB_ATOM_NODE* in_wide = regions.atom(regions.ns->create_instance_name_from_path("cnt|w"));
    KRB_ATOM_NODE* outside = regions.atom(regions.io);
    BOXAL_LOCATION_CONSTRAINT constraint;
    int score = 0;
    std::string text;
    ASSERT_TRUE(list.get_location_constraint(in_wide, constraint, score, text));
    EXPECT_EQ(constraint.get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION).region_id, wide);
    // The name cnt|w is no member itself; its nearest member level is cnt at depth 1, without the
    // bonus for an exact name.
    EXPECT_EQ(score, 1);
    // Origin 0 and size 8 give the inclusive corners 0 and 7.
    EXPECT_EQ(constraint.get_locked_constraint(CONSTRAINT_SOURCE_USER_REGION),
              BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 0, 7, 7));
    // Belonging to no region is not a failure: the call answers true, empties the constraint left
    // by the query before and sets the score to -1. A null atom is what makes it answer false.
    ASSERT_TRUE(list.get_location_constraint(outside, constraint, score, text));
    EXPECT_FALSE(constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    EXPECT_EQ(score, -1);
    EXPECT_FALSE(list.get_location_constraint(nullptr, constraint, score, text));
}

TEST(BoxalBurinRegionList, CommonChildRegion)
{
    // a > b > c nested, d apart.
    REGIONS regions({{"a", STATE, "FLOATING", ""}, {"b", PARENT, "a", ""}, {"c", PARENT, "b", ""},
                     {"d", STATE, "FLOATING", ""}});
    const BOXAL_BURIN_REGION_LIST& list = *regions.list;
    const int a = list.find_region("a"), b = list.find_region("b"), c = list.find_region("c"),
              d = list.find_region("d");
    // Here -1 means no region so far, so the other one is the result. Of two nested regions the
    // deeper wins in either order: c with a gives c. Regions on separate branches, such as b and
    // d, have no answer, nor has 7, which is past the ids of the four regions.
    const struct {
        int region, so_far;
        bool ok;
        int common;
    } cases[] = {
        {-1, -1, true, -1}, {b, -1, true, b}, {-1, b, true, b}, {c, a, true, c}, {a, c, true, c},
        {c, c, true, c},    {b, d, false, 0}, {d, c, false, 0}, {7, -1, false, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.region << " with " << t.so_far);
        int common = 0;
        EXPECT_EQ(list.get_common_child_region(t.region, t.so_far, common), t.ok);
        // On failure the output is left unchecked; callers may rely on it only after true.
        if (t.ok) {
            EXPECT_EQ(common, t.common);
        }
    }
}

} // namespace
