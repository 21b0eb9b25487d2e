// The oracle: device and pad queries, the configuration-bit flow flag, the
// report of pins that were not destroyed, and the Tcl package registration.
#include "pak_test_support.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

#include <tcl.h>

namespace {

using PakOracle = PAK_TEST;

// The expected values come from the fixture's Korvel part, so a change to that part's pads or
// grades has to be followed here. The part and device enums are both checked against the same part
// number.
TEST_F(PakOracle, DeviceAndPadQueries)
{
    EXPECT_EQ(m_oracle->get_device(), m_device.get());
    EXPECT_EQ(m_oracle->get_family_enum(), DEV_FAMILY_KORVEL);
    EXPECT_EQ(m_oracle->get_part_enum(), static_cast<DEV_PART_ENUM>(PAK_TEST_KORVEL.number));
    EXPECT_EQ(m_oracle->get_part_device(), static_cast<DEV_DEVICE_ENUM>(PAK_TEST_KORVEL.number));
    EXPECT_EQ(m_oracle->get_part_pkg(), "PKG4");
    EXPECT_EQ(m_oracle->get_pin_count(), 3); // package pins, not pin objects
    EXPECT_EQ(m_oracle->get_speed_grade(), DEV_SPEED_2);
    EXPECT_EQ(m_oracle->get_temperature_grade(), DEV_TEMPERATURE_COMMERCIAL);
    // Global ids and pad ids are separate numberings for the same pads: the top pad's global id
    // must lead to the very object that pad id 1 gives. An unknown global id such as 7 gives null,
    // not an error.
    EXPECT_EQ(m_oracle->get_pad_by_global_id(PAK_TEST_PAD_TOP), m_oracle->get_pad_by_pad_id(1));
    EXPECT_EQ(m_oracle->get_pad_by_global_id(7), nullptr);

    // The side is kept as a plain int so that -1 can stand for a pad on no side; 3 is left and 1
    // is top.
    struct CASE {
        unsigned int pad_id;
        int side;
        bool dq, dqs;
    };
    // Pad 0 is a DQS pad but not a DQ pad, so this row fails if the two queries are ever mixed up.
    for (const CASE& c : {CASE{0, 3, false, true}, CASE{1, 1, false, false}, CASE{2, -1, false, false},
                          CASE{3, 4, false, false}}) {
        EXPECT_EQ(m_oracle->get_pad_location(c.pad_id), c.side) << c.pad_id;
        EXPECT_EQ(m_oracle->is_dq_pad(c.pad_id), c.dq) << c.pad_id;
        EXPECT_EQ(m_oracle->is_dqs_pad(c.pad_id), c.dqs) << c.pad_id;
    }
    // Queries differ on an unknown pad id. The location of pad 40 is -1, the same answer as for
    // pad 2, which exists but has no side, while the DQ query raises an internal error.
    EXPECT_EQ(m_oracle->get_pad_location(40), -1);
    EXPECT_EQ(pak_internal_error_of([&] { m_oracle->is_dq_pad(40); }), "pad != nullptr");
    EXPECT_EQ(pak_internal_error_of([&] { m_oracle->update_test_wapl_chip(&pin(PAK_TEST_PAD_LEFT)); }),
              "m_wapl_test_manager != nullptr");
}

// Both constructors refuse to work without a device, whether it is missing from the current
// settings or passed as null.
TEST_F(PakOracle, NeedsADevice)
{
    // Clears the current device, because the default constructor would otherwise pick up one that
    // was already set.
    YUST_UTILITY::reset_for_test();
    // Caught by hand because the source name is checked along with the condition. FAIL is reached
    // only if the constructor returns normally.
    try {
        PAK_ORACLE oracle;
        FAIL() << "made without a device";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& error) {
        EXPECT_EQ(error.condition(), "m_device != nullptr");
        EXPECT_EQ(error.source(), "pak_oracle");
    }
    EXPECT_EQ(pak_internal_error_of([] { PAK_ORACLE oracle(nullptr); }), "m_device != nullptr");

    // The current device once there is one, and again after set_device_from_cust.
    YUST_UTILITY::set_current_device(pak_test_device(PAK_TEST_MIRADONTE.name, PAK_TEST_MIRADONTE.number,
                                                     PAK_TEST_MIRADONTE.family));
    PAK_ORACLE oracle;
    EXPECT_EQ(oracle.get_family_enum(), DEV_FAMILY_MIRADONTE);
    // An explicit device replaces the current one for this oracle only; set_device_from_cust then
    // returns it to whatever YUST_UTILITY holds, compared by pointer.
    oracle.set_device(m_device.get());
    EXPECT_EQ(oracle.get_family_enum(), DEV_FAMILY_KORVEL);
    oracle.set_device_from_cust();
    EXPECT_EQ(oracle.get_device(), YUST_UTILITY::get_current_device());
    YUST_UTILITY::reset_for_test();
}

// The switch has three states: unset leaves the choice to the family, while on and off each
// override it.
TEST_F(PakOracle, ConfigurationBitFlowFollowsTheSwitchOrTheFamily)
{
    cfg_reset_for_test();
    std::unique_ptr<DEV_DEVICE> miradonte =
        pak_test_device(PAK_TEST_MIRADONTE.name, PAK_TEST_MIRADONTE.number, PAK_TEST_MIRADONTE.family);
    EXPECT_FALSE(PAK_ORACLE(m_device.get()).is_bcm_based_flow());
    EXPECT_TRUE(PAK_ORACLE(miradonte.get()).is_bcm_based_flow());

    cfg_set_on("enable_bcm_aiot");
    PAK_ORACLE switched_on(m_device.get());
    EXPECT_TRUE(switched_on.is_bcm_based_flow());
    // Off wins over the family: a new Miradonte oracle gave true with the switch unset and gives
    // false now. The older oracle is then moved to that same device, where recomputing the flag
    // would also give false, so its true shows that neither the switch nor set_device touches it.
    cfg_set_off("enable_bcm_aiot");
    EXPECT_FALSE(PAK_ORACLE(miradonte.get()).is_bcm_based_flow());
    switched_on.set_device(miradonte.get());
    EXPECT_TRUE(switched_on.is_bcm_based_flow()); // fixed at construction
    // Unsets the switch again so that later tests see the family's own choice.
    cfg_reset_for_test();
}

// The oracle keeps count of its live pins, and its destructor reports those left over. The three
// parts cover no pins left, a pin that changed owner, and real orphans.
TEST_F(PakOracle, ReportsPinsThatWereNotDestroyed)
{
    // Every pin handed back, copies included: no report.
    {
        // The capture has to exist before the oracle is destroyed, since the report is written by
        // the destructor.
        MSG_CAPTURE capture;
        auto oracle = std::make_unique<PAK_ORACLE>(m_device.get());
        auto first = std::make_unique<PAK_TEST_PIN>(oracle.get());
        auto copy = std::make_unique<PAK_TEST_PIN>(*first);
        first.reset();
        copy.reset();
        EXPECT_NO_THROW(oracle.reset());
        EXPECT_FALSE(capture.has_debug("not been destroyed"));
    }
    // A pin reassigned to another oracle belongs to that one.
    {
        auto a = std::make_unique<PAK_ORACLE>(m_device.get());
        auto b = std::make_unique<PAK_ORACLE>(m_device.get());
        PAK_TEST_PIN on_a(a.get());
        PAK_TEST_PIN on_b(b.get());
        // Assignment moves on_a's membership to b, so a can go while on_a is still alive. Locals
        // are destroyed in reverse order, so both pins are gone before b.
        on_a = on_b;
        EXPECT_NO_THROW(a.reset());
    }
    // Two pins left: the debug line and the posted internal error; the
    // destructor itself never throws.
    MSG_CAPTURE capture;
    // Placement new with an explicit destructor call ends the oracle's life without freeing its
    // memory, which the orphans still point to. The alignas is needed because a plain byte array
    // may be too loosely aligned for the object.
    alignas(PAK_ORACLE) unsigned char storage[sizeof(PAK_ORACLE)];
    auto* oracle = new (storage) PAK_ORACLE(m_device.get());
    auto first = std::make_unique<PAK_TEST_PIN>(oracle);
    auto second = std::make_unique<PAK_TEST_PIN>(oracle);
    // The copy registers in its own right and outlives its source. Three pins are made and one
    // goes, which leaves the 2 in the report.
    auto copy = std::make_unique<PAK_TEST_PIN>(*second);
    second.reset();
    EXPECT_NO_THROW(oracle->~PAK_ORACLE());
    EXPECT_TRUE(capture.has_debug("PAK: Error: There are 2 pins belonging to this oracle that have not been destroyed"));
    // Stops the test here if nothing was posted, as back() on an empty container is undefined.
    ASSERT_FALSE(capture.messages.empty());
    const std::string posted = msg_render(capture.messages.back());
    EXPECT_NE(posted.find("Internal Error: Sub-system: PAK, File: pak_oracle"), std::string::npos) << posted;
    EXPECT_NE(posted.find("There are orphaned I/O Oracle pins which have not been destroyed"), std::string::npos)
        << posted;
    // The orphans go while the oracle's storage still exists: nothing leaks.
    first.reset();
    copy.reset();
}

TEST(PakTclPackage, RegisteredStaticallyAsOracle)
{
    // Tcl has to be initialised by this call before the first interpreter is created.
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    // An empty file name makes load look for a statically registered package of the given name, so
    // this passes only if Oracle was registered in the program itself.
    ASSERT_EQ(Tcl_Eval(interp, "load {} Oracle"), TCL_OK) << Tcl_GetStringResult(interp);
    // Unlike package require, package present does not try to load anything; it fails unless the
    // load above already provided the package.
    ASSERT_EQ(Tcl_Eval(interp, "package present ::veltrim::pak"), TCL_OK) << Tcl_GetStringResult(interp);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1.0");
    // The command returns TCL_OK whether or not the namespace exists, so the result string
    // compared next is the real check.
    ASSERT_EQ(Tcl_Eval(interp, "namespace exists ::veltrim::pak"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1");
    Tcl_DeleteInterp(interp);
}

} // namespace
