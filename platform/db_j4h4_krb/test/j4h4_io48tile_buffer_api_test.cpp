/*
 * Checks that the buffer readers find the settings of the I/O block a pad is placed on. The
 * fixture joins the KVS10 placement to a small device description, puts a chip on it into the
 * bundle singleton and places a pad at (0, 0, 1). Tests write settings through block() and read
 * them back through the API, which is handed the pad and reaches the chip through the bundle, so
 * the bundle must exist before a reader is called.
 */
#include "db_j4h4_krb/j4h4_io48tile_buffer_api.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using MAP = std::map<std::string, bool>;

// These must match the element numbers in DESCRIPTION, which ties 162 to the I/O type and 226 to
// the LAB type.
const MOLP_ELEMENT IO = 162;
const MOLP_ELEMENT LAB = 226;

// I/O blocks with drive-strength bits of their own and slew and
// linearization bits in their output buffer; LABs with no I/O settings.
const char* const DESCRIPTION = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 162, "type": "io48tilelvds_io"}, {"element": 226, "type": "lab"}],
  "types": [
    {"name": "io48tilelvds_io",
     "attributes": [
       {"name": "rpcdp", "width": 3}, {"name": "rpcdn", "width": 2},
       {"name": "slew_rate", "values": ["SR_0", "SR_1", "SR_2", "SR_3"], "default": "SR_3"},
       {"name": "vod", "values": ["VOD_LOW", "VOD_HIGH"]}],
     "children": [{"name": "obuf", "type": "io_obuf"}]},
    {"name": "io_obuf",
     "attributes": [
       {"name": "rslewp", "width": 2}, {"name": "rslewn", "width": 2}, {"name": "rlinp0_wire", "width": 2},
       {"name": "rlinn", "width": 1},
       {"name": "diff_output_termination", "values": ["RD_ON", "RD_OFF"], "default": "RD_OFF"}]},
    {"name": "lab", "attributes": [{"name": "lab_line_inv", "width": 4}]}
  ]})json";

// The text reads like a binary number: "10" clears bit 0 and sets bit 1, which is why rslewn[1] is
// the true one below.
VEK_BOOL_VECTOR bits(const char* text)
{
    VEK_BOOL_VECTOR v;
    v = text; // last character is bit 0
    return v;
}

} // namespace

class J4h4Io48tileBufferApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        // The placement is loaded only when the die does not hold it yet.
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        m_place = die->get_place_info();
        // The device comes from DESCRIPTION, so the expected names, widths and defaults below
        // depend on that text; change them together.
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DESCRIPTION, "test.wapl.json"), *die);
        m_chip = std::make_unique<WAPL_CHIP>(m_device.get(), 0, true);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_chip.get()));
        m_pad.reset(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false));
        place(m_place->get_global_id(IO, 0, 0, 1));
    }
    // The bundle holds a plain pointer to the chip, so it goes first, while the fixture's members
    // still exist.
    void TearDown() override { WAPL_BUNDLE_SINGLETON::destroy_instance(); }

    // The element stays IO even when a test passes a LAB's id, so the location alone differs
    // between cases.
    void place(MOLP_GID gid) { m_pad->set_location(IO, gid); }
    // Must name the same block that SetUp places the pad on, or the settings written here would
    // not be the ones read.
    WAPL_INSTANCE block() const { return m_chip->get_instance(WAPL_COORDINATE(0, 0, 1, -1)); }
    static MAP read(void (*reader)(const KRB_ATOM_NODE*, J4H4_BIT_MAP&), const KRB_ATOM_NODE* pad)
    {
        J4H4_BIT_MAP filled;
        reader(pad, filled);
        return MAP(filled.begin(), filled.end());
    }

    const MOLP_PLACE_INFO* m_place = nullptr;
    // The chip is built on a plain pointer to the device; declared after it, the chip is destroyed
    // before it.
    std::unique_ptr<WAPL_DEVICE> m_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
    std::unique_ptr<KRB_ATOM_NODE> m_pad;
};

namespace {

using API = J4H4_IO48TILE_BUFFER_API;

TEST_F(J4h4Io48tileBufferApi, BitReadersNameEveryBitOfTheirAttributes)
{
    const BLIX sym_rpcdp = wapl_symbol("rpcdp");
    block().set_bitvec(sym_rpcdp, bits("101"));
    // This setting lies in the child buffer while rpcdp lies on the block itself, so both levels
    // are covered.
    block().get_child_instance(wapl_symbol("obuf")).set_bitvec(wapl_symbol("rslewn"), bits("10"));
    // Another block's settings stay out.
    m_chip->get_instance(WAPL_COORDINATE(0, 0, 0, -1)).set_bitvec(sym_rpcdp, bits("111"));

    struct CASE {
        void (*reader)(const KRB_ATOM_NODE*, J4H4_BIT_MAP&);
        MAP expected;
    };
    // Bits left unset are still listed, as false: rpcdn has width 2 and gives two entries. An
    // empty map means that the reader found none of its attributes in DESCRIPTION.
    const CASE cases[] = {
        {&API::get_rpcd_bit,
         {{"rpcdp[0]", true}, {"rpcdp[1]", false}, {"rpcdp[2]", true}, {"rpcdn[0]", false}, {"rpcdn[1]", false}}},
        {&API::get_rslew_bit, {{"rslewp[0]", false}, {"rslewp[1]", false}, {"rslewn[0]", false}, {"rslewn[1]", true}}},
        {&API::get_linearization_bit, {{"rlinp0_wire[0]", false}, {"rlinp0_wire[1]", false}, {"rlinn[0]", false}}},
        {&API::get_rduty_bit, {}},
        {&API::get_rkick_bit, {}},
        {&API::get_rdelay_bit, {}},
        {&API::get_rlvrten_bit, {}},
        {&API::get_rdynsstlie_bit, {}},
        {&API::get_rpcrtp_bit, {}},
        {&API::get_rpcrtn_bit, {}},
    };
    // The row number is printed because a function pointer would not tell which reader failed.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(read(cases[i].reader, m_pad.get()), cases[i].expected) << i;

    // The pad's own sub-block (its I/O pad leaf) reads the same block.
    const MOLP_GID io = m_place->get_global_id(IO, 0, 0, 1);
    int leaves = 0;
    // Tries each block held directly by the I/O block, whatever its element, so the reader has to
    // get from a sub-block to its container.
    for (std::size_t b = 0; b < m_place->get_num_blocks(); ++b) {
        const MOLP_PLACE_BLOCK* leaf = m_place->get_place_block(static_cast<MOLP_GID>(b));
        if (leaf->get_container_block() == nullptr || leaf->get_container_block()->get_global_id() != io) continue;
        place(leaf->get_global_id());
        EXPECT_EQ(read(&API::get_rpcd_bit, m_pad.get()), cases[0].expected);
        ++leaves;
    }
    // Without this count the loop would pass even if it found no sub-block at all.
    EXPECT_GT(leaves, 0);
}

TEST_F(J4h4Io48tileBufferApi, AttributeReadersGiveTheSettingOrTheDefault)
{
    // Differs from the default SR_3, so the first row passes only when the stored setting wins
    // over the default.
    block().set_symbol(wapl_symbol("slew_rate"), wapl_symbol("SR_1"));
    struct CASE {
        std::function<std::string(const KRB_ATOM_NODE*)> reader;
        const char* expected;
    };
    const CASE cases[] = {
        {&API::get_slew_rate, "SR_1"},
        {&API::get_differential_output_termination, "RD_OFF"}, // the child's default
        {&API::get_vod_value, ""},                             // unset, no default
        {&API::get_rt_voltage, ""},                            // not an attribute of the block
        {&API::get_drive_strength_value, ""},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.reader(m_pad.get()), c.expected) << c.expected;
}

TEST_F(J4h4Io48tileBufferApi, PadsWithoutABlockInstanceReadNothing)
{
    // Set so that a reader falling back to the block at (0, 0, 1) would return bits and be caught.
    block().set_bitvec(wapl_symbol("rpcdp"), bits("111"));
    const MOLP_GID lab = m_place->get_global_id(LAB, 1, 0, -1);
    // No location, a LAB that has none of these attributes, and an id from molp_router_gid must
    // all give empty results.
    for (std::uint32_t location : {KRB_ATOM_NO_LOCATION, lab, molp_router_gid(3)}) {
        place(location);
        EXPECT_EQ(read(&API::get_rpcd_bit, m_pad.get()), MAP()) << location;
        EXPECT_EQ(API::get_slew_rate(m_pad.get()), "") << location;
    }
}

TEST_F(J4h4Io48tileBufferApi, NeedsAPadAndABundleWithAChip)
{
    J4H4_BIT_MAP filled;
    struct CASE {
        std::function<void()> setup;
        const KRB_ATOM_NODE* pad;
        const char* condition;
    };
    // The rows run in order and change shared state: the null pad is tried with the fixture's good
    // bundle, then the bundle is removed, then one without a chip is put in its place for TearDown
    // to destroy.
    const CASE cases[] = {
        {[] {}, nullptr, "pad != NULL"},
        // Without a current device no bundle stands in for a missing one.
        {[] {
             WAPL_BUNDLE_SINGLETON::destroy_instance();
             YUST_UTILITY::reset_for_test();
         },
         m_pad.get(), "bundle != NULL"},
        {[] { WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr)); }, m_pad.get(),
         "chip != NULL"},
    };
    for (const CASE& c : cases) {
        c.setup();
        try {
            API::get_rpcd_bit(c.pad, filled);
            ADD_FAILURE() << "no internal error: " << c.condition;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            // The condition is compared as text, so rewording the check in the API fails this test
            // even if it still throws.
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.module(), "J4H4");
        }
    }
}

} // namespace
