/*
 * Checks that the lookups of KIP_TRANSLATOR invert each other. The first test walks the atom type
 * table from krb_get_all_atom_type_infos and goes from name to type and back. The second sends
 * port types through their debug names and through their symbols, for inputs and outputs, and
 * expects the starting value again. Both also pin down the answers for unknown input: -1 for
 * atoms, the DB_MAX value for ports.
 */
#include "db_kip/kip_translator.h"

#include <gtest/gtest.h>

TEST(KipTranslator, AtomTypesByNameAndWysiwygType)
{
    for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos()) {
        EXPECT_EQ(KIP_TRANSLATOR::get_atom_type_by_string(info->name), info->type) << info->name;
        EXPECT_EQ(KIP_TRANSLATOR::get_debug_string_name(info->type), info->name);
        EXPECT_EQ(KIP_TRANSLATOR::get_atom_basic_type_by_string(info->name), info->basic_type);
        // The lookup may answer with another atom type of the same wysiwyg type, so the check
        // compares wysiwyg types, not atom types.
        int by_wysiwyg = KIP_TRANSLATOR::get_atom_type_by_wysiwyg_type(info->wysiwyg_type);
        // Stops here on -1, because the next line dereferences the info found for this value.
        ASSERT_NE(by_wysiwyg, -1);
        EXPECT_EQ(krb_get_atom_type_info(by_wysiwyg)->wysiwyg_type, info->wysiwyg_type);
    }
    EXPECT_EQ(KIP_TRANSLATOR::get_atom_type_by_string("NO_SUCH_ATOM"), -1);
    // Decimal text is taken as the number itself, while other unknown text gives -1.
    EXPECT_EQ(KIP_TRANSLATOR::get_atom_basic_type_by_string("371"), 371);
    EXPECT_EQ(KIP_TRANSLATOR::get_atom_basic_type_by_string("x"), -1);
}

TEST(KipTranslator, PortTypesByNameAndSymbolRoundTrip)
{
    // The third case casts bare numbers, so name and symbol must carry such values through as
    // well.
    struct CASE {
        DB_INPUT_PORT_TYPE in;
        DB_OUTPUT_PORT_TYPE out;
    } cases[] = {{DB_CLK, DB_REG_OUT}, {DB_DATA_A, DB_COMB_OUT}, {static_cast<DB_INPUT_PORT_TYPE>(4242),
                                                                 static_cast<DB_OUTPUT_PORT_TYPE>(4243)}};
    for (const CASE& c : cases) {
        std::string in_name = KIP_TRANSLATOR::get_debug_string_name(c.in);
        std::string out_name = KIP_TRANSLATOR::get_debug_string_name(c.out);
        EXPECT_EQ(KIP_TRANSLATOR::get_input_port_type_by_string(in_name), c.in) << in_name;
        EXPECT_EQ(KIP_TRANSLATOR::get_output_port_type_by_string(out_name), c.out) << out_name;
        BLIX is = KIP_TRANSLATOR::get_iport_symbol_by_type(c.in);
        BLIX os = KIP_TRANSLATOR::get_oport_symbol_by_type(c.out);
        EXPECT_EQ(KIP_TRANSLATOR::get_input_port_type_by_symbol(is), c.in);
        EXPECT_EQ(KIP_TRANSLATOR::get_output_port_type_by_symbol(os), c.out);
        // A symbol of the other direction is no port of this one.
        EXPECT_EQ(KIP_TRANSLATOR::get_input_port_type_by_symbol(os), DB_MAX_INPUT_PORT_TYPE);
    }
    EXPECT_EQ(KIP_TRANSLATOR::get_debug_string_name(DB_CLK), "DB_CLK");
    EXPECT_EQ(KIP_TRANSLATOR::get_input_port_type_by_string("DB_NOTHING"), DB_MAX_INPUT_PORT_TYPE);
    EXPECT_EQ(KIP_TRANSLATOR::get_output_port_type_by_symbol(KIP_TRANSLATOR::get_max_oport_symbol()),
              DB_MAX_OUTPUT_PORT_TYPE);
    EXPECT_EQ(KIP_TRANSLATOR::get_input_port_type_by_symbol(KIP_TRANSLATOR::get_max_iport_symbol()),
              DB_MAX_INPUT_PORT_TYPE);
}
