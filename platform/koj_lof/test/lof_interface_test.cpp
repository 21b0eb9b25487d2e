/*
 * Exercises the attribute interface by setting values, reading them back and probing the refusals:
 * wrong atom, wrong kind, out of range, past the end. The current interface, the attributes of
 * each family and the transient marks outlive a single test. Each test therefore selects its
 * family first with lof_init_for and clears the atoms it wrote to, since the same two atom keys
 * are used again by other tests.
 */
#include "koj_lof/lof_interface.h"

#include "db_krb_atom/krb_atom_node.h"

#include <gtest/gtest.h>

namespace {
// The interface keys attributes by atom; any distinct addresses do here.
const char g_atoms[2] = {};
// These point at single chars, not at nodes, so they serve only as keys and must not be read
// through. The test of type defaults at the end builds real nodes, because its answers depend on
// the atom's type.
const KRB_ATOM_NODE* const A = reinterpret_cast<const KRB_ATOM_NODE*>(&g_atoms[0]);
const KRB_ATOM_NODE* const B = reinterpret_cast<const KRB_ATOM_NODE*>(&g_atoms[1]);
} // namespace

TEST(LofInterface, TypedAttributesPerAtomAndKind)
{
    lof_init_for(47);
    LOF_INTERFACE* lof = lof_current_interface();
    ASSERT_NE(lof, nullptr);
    EXPECT_EQ(lof->get_family(), 47);

    EXPECT_TRUE(lof->set_enum_data(A, LOF_ENUM_IO_RESERVED_TYPE, 2));
    EXPECT_TRUE(lof->set_int_data(A, LOF_INT_LC_CMU_M_COUNTER, -7));
    EXPECT_TRUE(lof->set_uint_data(A, LOF_UINT_TBORROW, 40u));
    EXPECT_TRUE(lof->set_bool_data(A, LOF_BOOL_BUS_HOLD, true));
    // 250 ps is read back below as the number 250, so the delay conversion counts in picoseconds
    // here.
    EXPECT_TRUE(lof->set_time_data(A, static_cast<LOF_TIME_DATA_ENUM>(3), BIG_TIME("250 ps")));
    EXPECT_TRUE(lof->set_lutmask_data(A, static_cast<LOF_LUTMASK_DATA_ENUM>(0), KRB_LUTMASK(4, 0x8000)));
    EXPECT_TRUE(lof->set_string_data(A, static_cast<LOF_STRING_DATA_ENUM>(1), "LVDS"));

    int e = 0, i = 0;
    std::uint32_t u = 0;
    bool b = false;
    BIG_TIME t;
    KRB_LUTMASK mask;
    std::string s;
    EXPECT_TRUE(lof->get_enum_data(A, LOF_ENUM_IO_RESERVED_TYPE, &e));
    EXPECT_EQ(e, 2);
    EXPECT_TRUE(lof->get_int_data(A, LOF_INT_LC_CMU_M_COUNTER, &i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(lof->get_uint_data(A, LOF_UINT_TBORROW, &u));
    EXPECT_EQ(u, 40u);
    EXPECT_TRUE(lof->get_bool_data(A, LOF_BOOL_BUS_HOLD, &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(lof->get_time_data(A, static_cast<LOF_TIME_DATA_ENUM>(3), &t));
    EXPECT_EQ(t.convert_to_vrl_delay(), 250);
    EXPECT_TRUE(lof->get_lutmask_data(A, static_cast<LOF_LUTMASK_DATA_ENUM>(0), &mask));
    EXPECT_EQ(mask.get_value(), 0x8000u);
    EXPECT_TRUE(lof->get_string_data(A, static_cast<LOF_STRING_DATA_ENUM>(1), &s));
    EXPECT_EQ(s, "LVDS");

    // Absent: another atom, another attribute, another kind of the same number.
    EXPECT_FALSE(lof->get_enum_data(B, LOF_ENUM_IO_RESERVED_TYPE, &e));
    // A holds an enum attribute, but not this one: holding one number of a kind says nothing about
    // its others.
    EXPECT_FALSE(lof->get_enum_data(A, LOF_ENUM_IO_VREF_TYPE, &e));
    EXPECT_FALSE(lof->get_int_data(A, static_cast<LOF_INT_DATA_ENUM>(100), &i));
    // Out of range or no atom: refused.
    EXPECT_FALSE(lof->set_int_data(A, LOF_INT_DATA_COUNT, 1));
    // The attribute is a valid one, so only the null atom can cause this refusal.
    EXPECT_FALSE(lof->set_int_data(nullptr, LOF_INT_IO_VREF_SETTING, 1));
    // An invalid number is not persistent even though nothing has been marked transient.
    EXPECT_FALSE(lof_is_uint_persistent(LOF_UINT_DATA_INVALID));
    EXPECT_TRUE(lof_is_enum_persistent(LOF_ENUM_LC_CMU_IQCLK_SEL));

    // Seven is one attribute for each of the seven sets above; the failed gets and refused sets
    // added none.
    EXPECT_EQ(lof->count_data(A), 7u);
    lof->clear_data(A);
    EXPECT_EQ(lof->count_data(A), 0u);

    // Interfaces are per family.
    lof_init_for(45);
    EXPECT_NE(lof_current_interface(), lof);
    lof_init_for(47);
    // Switching back finds the same object, not a new one, so a family's attributes survive a
    // change of family.
    EXPECT_EQ(lof_current_interface(), lof);
}

TEST(LofInterface, VectorAndTableAttributes)
{
    lof_init_for(45);
    LOF_INTERFACE* lof = lof_current_interface();
    auto iv = static_cast<LOF_INT_VEC_DATA_ENUM>(2);
    auto t2 = static_cast<LOF_INT_2D_DATA_ENUM>(0);
    ASSERT_TRUE(lof->set_int_vec_data(A, iv, {5, -1, 9}));
    // Rows may differ in length: these hold 2, 0 and 1 elements.
    ASSERT_TRUE(lof->set_int_2d_data(A, t2, {{1, 2}, {}, {3}}));
    std::size_t n = 0;
    int v = 0;
    EXPECT_TRUE(lof->size_of_int_vec(A, iv, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(lof->get_int_vec_data(A, iv, 1, &v));
    EXPECT_EQ(v, -1);
    // Index 3 equals the size, so it is the first one past the end.
    EXPECT_FALSE(lof->get_int_vec_data(A, iv, 3, &v));
    // Row -1 asks for the number of rows, here 3; a real row index asks for that row's length, so
    // row 1 gives 0.
    EXPECT_TRUE(lof->size_of_int_2d(A, t2, -1, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(lof->size_of_int_2d(A, t2, 1, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(lof->get_int_2d_data(A, t2, 2, 0, &v));
    EXPECT_EQ(v, 3);
    // Row 1 exists but is empty, so even column 0 lies past its end.
    EXPECT_FALSE(lof->get_int_2d_data(A, t2, 1, 0, &v));
    BLIX p = LOF_TRANSLATOR::get_instance()->get_lof_param_symbol_by_enum(static_cast<LOF_TIME_DATA_ENUM>(4));
    EXPECT_EQ(p.get_namespace(), LOF_PARAM_NAMESPACE);
    // The count is one past the last valid attribute, so it has no symbol.
    EXPECT_TRUE(LOF_TRANSLATOR::get_instance()->get_lof_param_symbol_by_enum(LOF_TIME_DATA_COUNT).is_null());
    lof->clear_data(A);
}

TEST(LofInterface, ElementWiseVectorsAndTransientMarks)
{
    lof_init_for(45);
    LOF_INTERFACE* lof = lof_current_interface();
    auto uv = static_cast<LOF_UINT_VEC_DATA_ENUM>(1);
    auto t2 = static_cast<LOF_INT_2D_DATA_ENUM>(0);
    // The vector starts as {0, 0}; the set at index 1 makes it {0, 7}, and the refused set at
    // index 2 does not grow it.
    ASSERT_TRUE(lof->init_uint_vec(A, uv, 2));
    EXPECT_TRUE(lof->set_uint_vec_data(A, uv, 1, 7u));
    EXPECT_FALSE(lof->set_uint_vec_data(A, uv, 2, 8u));  // past the end
    // Starting from 1 shows that the get really wrote the 0.
    std::uint32_t u = 1;
    EXPECT_TRUE(lof->get_uint_vec_data(A, uv, 0, &u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(lof->get_uint_vec_data(A, uv, 1, &u));
    EXPECT_EQ(u, 7u);
    ASSERT_TRUE(lof->init_uint_vec(A, uv, 0));  // empty, but held
    std::size_t n = 9;
    EXPECT_TRUE(lof->size_of_uint_vec(A, uv, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(lof->set_uint_vec_data(B, uv, 0, 1u));  // nothing to set on another atom

    // Gives two empty rows; once row 1 has length 3 the table is {{}, {0, 0, 0}}, and -4 goes into
    // its last element.
    ASSERT_TRUE(lof->init_int_2d(A, t2, 2));
    EXPECT_TRUE(lof->init_int_2d_row(A, t2, 1, 3));
    // With two rows the valid indexes are 0 and 1, and sizing row 2 does not add it.
    EXPECT_FALSE(lof->init_int_2d_row(A, t2, 2, 1));
    EXPECT_TRUE(lof->set_int_2d_data(A, t2, 1, 2, -4));
    EXPECT_FALSE(lof->set_int_2d_data(A, t2, 0, 0, 1));  // row 0 has no elements
    int v = 0;
    EXPECT_TRUE(lof->get_int_2d_data(A, t2, 1, 2, &v));
    EXPECT_EQ(v, -4);
    EXPECT_FALSE(lof->init_int_2d(A, LOF_INT_2D_DATA_COUNT, 1));

    // Marks belong to no family or atom, so clear_data does not concern them; without the reset
    // below, this one would carry over into later tests.
    lof_set_transient(LOF_BOOL_BUS_HOLD, true);
    EXPECT_FALSE(lof_is_bool_persistent(LOF_BOOL_BUS_HOLD));
    EXPECT_TRUE(lof_is_bool_persistent(LOF_BOOL_WEAK_PULL_UP));
    EXPECT_TRUE(lof_is_int_persistent(static_cast<LOF_INT_DATA_ENUM>(LOF_BOOL_BUS_HOLD)));  // kinds apart
    lof_reset_transient();
    EXPECT_TRUE(lof_is_bool_persistent(LOF_BOOL_BUS_HOLD));
    lof->clear_data(A);
}

TEST(LofInterface, ParametersBySymbol)
{
    lof_init_for(45);
    LOF_INTERFACE* lof = lof_current_interface();
    const BLIX time_28 = LOF_TRANSLATOR::get_instance()->get_lof_param_symbol_by_enum(static_cast<LOF_TIME_DATA_ENUM>(28));
    const BLIX divide = BLIX::use(LOF_PARAM_NAMESPACE, "INT_IOPLL_C_CNT_2_HI_DIV");
    const BLIX bypass = BLIX::use(LOF_PARAM_NAMESPACE, "BOOL_IOPLL_C_CNT_2_BYPASS_EN");
    // A time attribute's symbol reaches the attribute itself.
    EXPECT_TRUE(lof->set_time_param(B, time_28, BIG_TIME("400 ps")));
    BIG_TIME t;
    // Reading through the attribute getter what was written through the symbol shows that both
    // reach one value.
    EXPECT_TRUE(lof->get_time_data(B, static_cast<LOF_TIME_DATA_ENUM>(28), &t));
    EXPECT_EQ(t, BIG_TIME("400 ps"));
    EXPECT_TRUE(lof->set_int_param(B, divide, 3));
    EXPECT_TRUE(lof->set_bool_param(B, bypass, true));
    int i = 0;
    bool b = false;
    EXPECT_TRUE(lof->get_int_param(B, divide, &i));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(lof->get_bool_param(B, divide, &b)); // another kind
    // The symbol is refused for its namespace, whatever its name.
    EXPECT_FALSE(lof->set_int_param(B, BLIX::use(BLIX::use_namespace("OTHER_NS"), "x"), 1));
    // Refused writes fail and change nothing.
    lof->refuse_param_writes(B, time_28, true);
    EXPECT_FALSE(lof->set_time_param(B, time_28, BIG_TIME("0 ps")));
    // A refusal stops writes only: the value stored before it can still be read.
    EXPECT_TRUE(lof->get_time_param(B, time_28, &t));
    EXPECT_EQ(t, BIG_TIME("400 ps"));
    // Clearing drops the parameters and the refusal too, so the int parameter is gone and time_28
    // takes a write again.
    lof->clear_data(B);
    EXPECT_FALSE(lof->get_int_param(B, divide, &i));
    EXPECT_TRUE(lof->set_time_param(B, time_28, BIG_TIME("0 ps")));
    lof->clear_data(B);
}

// An IOPLL holds its type's mode attribute at the default, 0, until the
// design sets one; other atoms have no such attribute.
TEST(LofInterface, PllModesReadAsTheTypesDefault)
{
    lof_init_for(47);
    LOF_INTERFACE* lof = lof_current_interface();
    KRB_ATOM_NODE korvel(KRB_ATOM_KORVEL_IOPLL_ENUM), miradonte(KRB_ATOM_MIRADONTE_IOPLL_ENUM),
        other(KRB_ATOM_KORVEL_FF_ENUM);
    const auto feedback = static_cast<LOF_ENUM_DATA_ENUM>(8568), compensation = static_cast<LOF_ENUM_DATA_ENUM>(8908);
    // Starting from -1 tells a default of 0 that was written from an output left alone.
    int mode = -1;
    EXPECT_TRUE(lof->get_enum_data(&korvel, feedback, &mode));
    EXPECT_EQ(mode, 0);
    // The default depends on the atom's own type: this IOPLL answers for one mode attribute and
    // not for the other.
    EXPECT_FALSE(lof->get_enum_data(&korvel, compensation, &mode));
    EXPECT_FALSE(lof->get_enum_data(&other, feedback, &mode));
    EXPECT_TRUE(lof->set_enum_data(&miradonte, compensation, 7));
    EXPECT_TRUE(lof->get_enum_data(&miradonte, compensation, &mode));
    EXPECT_EQ(mode, 7);
    // The interface outlives these local nodes and keys by address, so a value left behind could
    // turn up on a later node at the same address.
    lof->clear_data(&miradonte);
}
