/*
 * Checks NEP_INFO against the atom type descriptions, using the flip-flop as a generic primitive
 * and the MIRADONTE I/O pad as a family-bound one. Expected types and ports are read from those
 * descriptions rather than written out as numbers.
 */
#include "db_nep/nep_info.h"

#include "db_krb_atom/krb_atom_type.h"
#include "vlg_dev/dev_enums.h"

#include <gtest/gtest.h>

TEST(NepInfo, NamesFamiliesAndPortMaps)
{
    const KRB_ATOM_TYPE_INFO* ff = krb_get_atom_type_info(KRB_ATOM_FF_ENUM);
    const KRB_ATOM_TYPE_INFO* pad = krb_get_atom_type_info(KRB_ATOM_MIRADONTE_IO_PAD_ENUM);
    ASSERT_NE(ff, nullptr);
    ASSERT_NE(pad, nullptr);

    // The last row asks for the pad under KORVEL: the use is illegal, yet the name still carries
    // the pad's own family.
    struct CASE {
        int wysiwyg;
        int family;
        const char* name;
        bool legal;
    } cases[] = {
        {ff->wysiwyg_type, DEV_FAMILY_MIRADONTE, "miradonte_ff", true},
        {ff->wysiwyg_type, DEV_FAMILY_KORVEL, "korvel_ff", true},
        {pad->wysiwyg_type, DEV_FAMILY_MIRADONTE, "miradonte_io_pad", true},
        {pad->wysiwyg_type, DEV_FAMILY_KORVEL, "miradonte_io_pad", false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(NEP_INFO::get_wysiwyg_string_name(c.wysiwyg, c.family), c.name);
        EXPECT_EQ(NEP_INFO::is_wysiwyg_family_legal(c.wysiwyg, c.family), c.legal) << c.name;
        // The prefixed names must lead back to the same type, including ff under both families.
        EXPECT_EQ(NEP_INFO::get_wysiwyg_type_for_string(c.name), c.wysiwyg) << c.name;
    }
    EXPECT_EQ(NEP_INFO::get_wysiwyg_type_for_string("no_such_cell"), -1);
    EXPECT_EQ(NEP_INFO::get_wysiwyg_string_name(KRB_MAXIMUM_WYSIWYG_TYPE_ENUM, DEV_FAMILY_KORVEL), "");

    const NEP_PORT_MAP* map = NEP_INFO::get_port_map(ff->wysiwyg_type);
    ASSERT_NE(map, nullptr);
    // The sizes agree because a flip-flop gets no cascade ports; a DSP block would have six more
    // entries.
    EXPECT_EQ(map->size(), ff->ordered_inputs.size() + ff->outputs.size());
    DB_OUTPUT_PORT_TYPE q = ff->outputs.front();
    EXPECT_EQ(NEP_INFO::get_output_port_map_value(ff->wysiwyg_type, q).size, 1);
    EXPECT_EQ(NEP_INFO::get_input_port_map_value(ff->wysiwyg_type, 27000).size, 0); // no such port
    EXPECT_TRUE(NEP_INFO::is_port_tappable(ff->wysiwyg_type, q));
    EXPECT_FALSE(NEP_INFO::is_port_tappable(pad->wysiwyg_type, pad->outputs.front()));
}
