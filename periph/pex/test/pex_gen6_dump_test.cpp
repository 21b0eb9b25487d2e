// The generation-6 bank information dump, before and after placement,
// compared with saved files.
#include "h/veltrim_source_dir.h"
#include "periph_zud/zud_placer.h"
#include "pex_gen6_test_world.h"
#include "pex_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string pex_gen6_dump_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string pex_gen6_dump_golden(const char* name)
{
    return pex_gen6_dump_read(veltrim_source_dir() + "/periph/pex/test/data/" + name);
}

} // namespace

TEST(PexGen6Dump, DeviceDumpOfKvs10)
{
    PEX_TEST_FOLDER folder;
    {
        PEX_GEN6_TEST_WORLD w;
        w.build();
        EXPECT_FALSE(std::filesystem::exists("pex_io_bank_info.txt"));
    }
    PEX_GEN6_TEST_WORLD w;
    cfg_set_on("pex_dump_io_bank_info");
    // A pad without a name is listed as unbonded.
    for (unsigned i = 0; DEV_PAD* pad = PEX_GEN6_TEST_WORLD::edit_pad(i); ++i)
        if (pad->is_valid_string_enum(0) && pad->get_string_data(0) == "IO_3A_7") pad->set_string_data(0, "");
    w.build();
    const std::string dump = pex_gen6_dump_read("pex_io_bank_info.txt");
    for (const char* item : {" ibuf", " obuf", " dual_purpose", " dedicated", " UNBONDED", " (3V)\n"})
        EXPECT_NE(dump.find(item), std::string::npos) << item;
    const std::string golden = pex_gen6_dump_golden("kvs10_io_bank_info.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(dump, golden);
}

TEST(PexGen6Dump, PlacedDumpNamesTheCells)
{
    PEX_TEST_FOLDER folder;
    PEX_GEN6_TEST_WORLD w;
    cfg_set_on("pex_dump_io_bank_info");
    // The 1.5 V input goes to a bank of 1.5 V VCCIO; the 3V output can only
    // go to a 3V pad behind the AIB (bank 3C).
    for (const char* name : {"din", "dout"}) {
        KRB_ATOM_NODE* pad = w.add_pad(name, name[1] == 'i' ? "in" : "out");
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, name[1] == 'i' ? DEV_IO_STANDARD_LVCMOS_1_5V : 5);
    }
    // The part's pads offer general-purpose I/O.
    for (unsigned i = 0; DEV_PAD* pad = PEX_GEN6_TEST_WORLD::edit_pad(i); ++i) pad->set_bool_data(6, true);
    PEX_GEN6& m = w.build();
    ASSERT_TRUE(m.create_design()) << ::testing::PrintToString(w.ids());
    ZUD_PLACER placer(&w.device, &w.design);
    const bool placed = placer.place();
    ASSERT_TRUE(placed);
    // What the post-placement step writes (that step also runs the chip
    // voltage update, which this compile does not set up).
    m.dump_io_bank_info("pex_io_bank_info.post.txt", true);
    const std::string dump = pex_gen6_dump_read("pex_io_bank_info.post.txt");
    // Each placed cluster is listed under its bank, unless the bank is one
    // that lists no clusters (3V or transceiver).
    int listed = 0;
    for (const ZUD_CELL* cell : w.design.get_cells()) {
        if (cell->type() != m.IO_CLUSTER) continue;
        ASSERT_NE(cell->location(), nullptr) << cell->name();
        const ZUD_LOCATION* bank = cell->location()->ancestor(m.IO_BANK);
        ASSERT_NE(bank, nullptr) << cell->name();
        const bool lists = !bank->has_resource(m.IO_BANK_TYPE_3V) && !bank->has_resource(m.IO_BANK_TYPE_HSSI);
        EXPECT_EQ(dump.find(" " + cell->name() + "\n") != std::string::npos, lists) << cell->name();
        listed += lists;
    }
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(dump.find(" ibuf"), std::string::npos);
    const std::string golden = pex_gen6_dump_golden("kvs10_io_bank_info.post.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(dump, golden);
}
