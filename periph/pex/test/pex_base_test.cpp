// The I/O module base: placement symbols of voltages and standards, the
// supply requirements of each standard, and the walk over the design.
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_base.h"
#include "pex_test_support.h"
#include "vlg_kolv/kolv.h"

namespace {

// Exercises PEX_BASE through a minimal subclass that adds nothing but a module name. A test device
// is filled with I/O standard descriptors and installed before a module is constructed, because
// construction stops without a current device and rejects a descriptor that sets a VIO voltage.
// The tests then compare the module's voltages and symbols with expected ones, or read the debug
// lines its constructor wrote. The atom walk is static and needs neither device nor module.
class PEX_TEST_MODULE : public PEX_BASE {
public:
    const std::string& module_name() const override { return m_name; }

private:
    std::string m_name = "PEX_TEST_MODULE";
};

ZUD_SYMBOL pex_voltage_symbol(int voltage)
{
    return ZUD_SYMBOL::use(kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(voltage)));
}

} // namespace

TEST(PexBase, SupplyRequirementsPerStandard)
{
    PEX_TEST_DEVICE device;
    // Both are DEV_VOLTAGE_ENUM values, not volts.
    constexpr int VCCIO = 12, VREF = 9;
    for (int s : {5, 62, 67, 103, 105}) {
        DEV_IO_STANDARD_DESC* desc = device.add_standard(s, VCCIO);
        if (s == 5) desc->set_int_data(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE, VREF);
    }
    device.install();

    // Capturing starts before the module exists, since the lines checked at the end are written
    // during its construction.
    MSG_CAPTURE capture;
    PEX_TEST_MODULE module;
    const ZUD_SYMBOL vccio = pex_voltage_symbol(VCCIO);
    const ZUD_SYMBOL vccpd = pex_voltage_symbol(30);
    const ZUD_SYMBOL none = ZUD_SYMBOL::NULL_VALUE;
    struct CASE {
        int standard;
        ZUD_SYMBOL vccio, vref, vccpd;
    };
    // All five added standards carry VCCIO 12 on the device, yet the answer depends on the
    // standard: 5 returns its VCCIO and VREF, 62 reports only VCCPD 30, and 67, 103 and 105
    // require nothing.
    const CASE cases[] = {
        {5, vccio, pex_voltage_symbol(VREF), vccpd},
        {62, none, none, vccpd},
        {67, none, none, none},
        {103, none, none, none},
        {105, none, none, none},
        {7, none, none, none}, // no descriptor on the device
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(module.get_required_vccio(c.standard), c.vccio) << c.standard;
        EXPECT_EQ(module.get_required_vref(c.standard), c.vref) << c.standard;
        EXPECT_EQ(module.get_required_vccpd(c.standard), c.vccpd) << c.standard;
    }
    // A standard without descriptor still has its symbol and user name.
    const auto seven = static_cast<DEV_IO_STANDARD_ENUM>(7);
    EXPECT_EQ(module.get_io_standard_symbol(7).name(), kolv_get_debug_string(seven));
    EXPECT_EQ(module.get_io_standard_user_name(module.get_io_standard_symbol(7)), kolv_get_user_string(seven));
    // Voltages 0 and 48 give the null symbol, unlike 30 below.
    EXPECT_TRUE(module.get_voltage_symbol(0).is_null());
    EXPECT_TRUE(module.get_voltage_symbol(48).is_null());
    EXPECT_EQ(module.get_voltage_symbol(30), vccpd);
    EXPECT_TRUE(module.check_io_cluster_cell(nullptr));
    EXPECT_EQ(module.get_default_io_standard(), DEV_IO_STANDARD_NONE);
    EXPECT_EQ(module.get_io_standard_util(), nullptr);
    // With "pex_debug" off, the constructor writes the banner (once per
    // process) and nothing else.
    for (const std::string& line : capture.debug_lines)
        EXPECT_TRUE(line.find("HACK WARNING") != std::string::npos || line.find("\t") != std::string::npos) << line;
}

TEST(PexBase, ConstructionNeedsADeviceAndNoVioVoltage)
{
    // Drops any device installed earlier, so the constructor meets a null one.
    YUST_UTILITY::reset_for_test();
    EXPECT_EQ(internal_error_of([] { PEX_TEST_MODULE module; }), "dev_device != NULL");
    PEX_TEST_DEVICE device;
    // Any VIO voltage other than DEV_VOLTAGE_INVALID trips the constructor's check; 12 serves
    // here.
    device.add_standard(5, 12)->set_int_data(DEV_IO_STANDARD_DESC_INT_VIO_VOLTAGE_TYPE, 12);
    device.install();
    EXPECT_EQ(internal_error_of([] { PEX_TEST_MODULE module; }), "desc->get_vio_voltage_enum() == DEV_VOLTAGE_INVALID");
}

TEST(PexBase, DebugTracesListEachStandard)
{
    PEX_TEST_DEVICE device;
    device.add_standard(62, 12);
    device.install();
    // Must be on before the module is built, as the constructor writes the traces.
    cfg_set_on("pex_debug");
    MSG_CAPTURE capture;
    PEX_TEST_MODULE module;
    EXPECT_TRUE(module.is_debug_on());
    const std::string user = kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(62));
    // VCCIO stays blank although the descriptor holds 12: the trace shows what standard 62
    // requires, not what the device lists.
    EXPECT_TRUE(capture.has_debug("IOSTD: " + user + "\n\tVCCIO: \n\tVREF: \n\tVCCPD: " +
                                  kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(30))));
}

TEST(PexBase, WalkEntersFilledBlackboxesOnly)
{
    krb_test::HIERARCHY h;
    std::vector<std::string> visited;
    PEX_BASE::walk_atoms(&h.top, [&](KRB_ATOM_NODE* atom) { visited.push_back(atom->get_string_hpath()); });
    // The contents of u_a and u_a|u_b appear in place of the instances themselves, while u_stub
    // and u_empty are visited as atoms.
    EXPECT_EQ(visited, (std::vector<std::string>{"in", "buf", "u_a|r", "u_a|u_b|r2", "out_ff", "u_stub", "u_empty"}));
    visited.clear();
    PEX_BASE::walk_atoms(nullptr, [&](KRB_ATOM_NODE* atom) { visited.push_back(atom->get_string_hpath()); });
    EXPECT_TRUE(visited.empty());
}
