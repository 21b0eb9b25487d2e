// The families' per-pin queries: the default-board fallback of a failed
// simulation, the capability tests, device revisions and family rules.
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_part_manager.h"
#include "zeb_simulation_flow_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <memory>
#include "h/veltrim_source_dir.h"

namespace {

using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;

} // namespace

// The tests query body, which the base fixture sets up, and bodies they build themselves. A body
// whose switches or failures must not touch another case comes from fresh_body, which keeps it in
// owned and hands out a plain pointer. Such a pointer is valid until TearDown and must not be
// deleted by the test.
class ZebManagerQueriesTest : public ZebFlowTest {
protected:
    // A new body of the current family, read with the switches as they are now.
    ZEB_MANAGER_BODY* fresh_body()
    {
        // The process model is borrowed from body, so body must not be null here. The vector holds
        // unique_ptr, so pointers returned earlier stay valid when it grows.
        owned.emplace_back(ZEB_FACTORY::allocate_manager_body(body->get_process_model(), false, DEV_DEVICE_INVALID));
        return owned.back().get();
    }
    ZEB_FIXTURE_SIMULATION_INTERFACE* iface_of(ZEB_MANAGER_BODY* of) const
    {
        // The cast is unchecked: the body's cache must hold a fixture interface, or the result is
        // unusable.
        return static_cast<ZEB_FIXTURE_SIMULATION_INTERFACE*>(of->get_simulation_cache()->get_simulation_interface());
    }
    void TearDown() override
    {
        // The extra bodies were built on the process model taken from body, so they go before the
        // base fixture takes its own world down.
        owned.clear();
        ZebFlowTest::TearDown();
    }
    std::vector<std::unique_ptr<ZEB_MANAGER_BODY>> owned;
};

namespace {

TEST_F(ZebManagerQueriesTest, AFailedPinFallsBackToTheDefaultBoard)
{
    // The pin is listed here but not in failing_everywhere, so the run on the user's board fails
    // and the retry on the default board succeeds.
    iface()->failing_pins = {{"flaky", ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE}};
    // Without a key of its own the flaky pin could be answered from the result stored for "good",
    // and the failure would never be reached.
    iface()->key_suffix = {{"flaky", "* not cached with the others"}}; // its own cache entries
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);

    RESULTS good(body->get_simulation_results(&setup, pin("good")));
    ASSERT_TRUE(good->get_simulation_success());
    EXPECT_EQ(body->get_simulated_count(), 1u);

    // Capturing starts after the good pin, so the messages checked below belong to the flaky one.
    MSG_CAPTURE capture;
    RESULTS retried(body->get_simulation_results(&setup, pin("flaky")));
    ASSERT_NE(retried, nullptr);
    EXPECT_TRUE(retried->get_simulation_success());
    EXPECT_TRUE(retried->has_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN));
    // A pin rescued by the default board counts as failed, not as simulated: the simulated count
    // stays at the 1 that "good" brought.
    EXPECT_EQ(body->get_failed_count(), 1u);
    EXPECT_EQ(body->get_simulated_count(), 1u);
    EXPECT_EQ(body->get_reverted_pins(), (ZEB_REVERTED_PIN_MAP{{"flaky", ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE}}));
    EXPECT_TRUE(capture.has_debug("Warning: Could not simulate pin 'flaky' (Measurement not complete)"));
    EXPECT_FALSE(capture.has_debug("Error:"));

    // Once the user's board works again the pin leaves the book.
    iface()->failing_pins.clear();
    // The name is in capitals while the book holds "flaky", so an entry is found without regard to
    // case.
    RESULTS fixed(body->get_simulation_results(&setup, pin("FLAKY")));
    EXPECT_TRUE(fixed->get_simulation_success());
    EXPECT_TRUE(body->get_reverted_pins().empty());
}

// Runs both setups outside and then inside regression mode. The number of runs, the failed count
// and the message are the same in both modes; what changes is whether the call ends in an internal
// error or returns a failed result.
TEST_F(ZebManagerQueriesTest, APinFailingOnEveryBoardIsFatalOutsideRegressionMode)
{
    struct CASE {
        const char* what;
        ZEB_SIMULATION_SETUP setup;
        unsigned simulations; // runs of the failing pin
    };
    ZEB_SIMULATION_SETUP ibis(ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP);
    ibis.use_default_board(false);
    const CASE cases[] = {
        {"output timing, retried on the default board", ZEB_FACTORY::get_aiot_setup(false), 2},
        {"IBIS sweep, never retried", ibis, 1},
    };
    // Regression mode comes second because the loop switches it on and does not switch it off
    // again.
    for (bool regression : {false, true}) {
        if (regression) cfg_set_on("zeb_regtest_mode");
        for (const CASE& c : cases) {
            // Every case needs a new body: it reads the regression switch as it stands now, and
            // its failed count starts from zero, so the count of 1 below belongs to this case.
            ZEB_MANAGER_BODY* manager = fresh_body();
            ZEB_FIXTURE_SIMULATION_INTERFACE* fixture = iface_of(manager);
            fixture->failing_pins = {{"bad", ZEB_ERROR_CODE_DC_FAILURE}};
            // This makes the default board fail too, so the retry cannot rescue the pin.
            fixture->failing_everywhere = {"bad"};
            // The runs are checked as a difference, so the count does not have to start at zero.
            const unsigned before = fixture->get_simulation_count();
            MSG_CAPTURE capture;
            // Stays null when the call ends in an internal error, because the assignment in the
            // lambda is then not reached.
            ZEB_SIMULATION_RESULTS* results = nullptr;
            const std::string error =
                zeb_internal_error_of([&] { results = manager->get_simulation_results(&c.setup, pin("bad")); });
            // Takes ownership at once, so a failed expectation or an early return from an ASSERT
            // does not leak the result. Holding null is fine.
            RESULTS owned_results(results);
            // The timing setup gives 2 runs, the user's board and then the default one; the sweep
            // gives 1.
            EXPECT_EQ(fixture->get_simulation_count() - before, c.simulations) << c.what;
            EXPECT_EQ(manager->get_failed_count(), 1u) << c.what;
            EXPECT_TRUE(capture.has_debug("Error: Could not simulate pin 'bad' with the default board trace model"));
            if (regression) {
                // An empty string means that no internal error was raised; the caller learns of
                // the failure from the result instead.
                EXPECT_EQ(error, "") << c.what;
                ASSERT_NE(results, nullptr) << c.what;
                EXPECT_FALSE(results->get_simulation_success()) << c.what;
                EXPECT_EQ(results->get_error_code(), ZEB_ERROR_CODE_DC_FAILURE) << c.what;
            } else {
                EXPECT_EQ(error, "Could not simulate pin 'bad' with the default board trace model (DC failure)")
                    << c.what;
            }
        }
    }
}

// Each row changes one property of a placed output pin and checks the three capability tests
// together. Direction matters to the output test alone, while a missing location or an HSSI-only
// setting turns off all three.
TEST_F(ZebManagerQueriesTest, CapabilityTestsNeedADrivingPlacedNonHssiPin)
{
    struct CASE {
        const char* what;
        PAK_IO_DIRECTION_ENUM direction;
        int io_standard; // -1: the fixture's
        int output_oct;  // -1: the fixture's
        unsigned location;
        bool output, power, ibis;
    };
    const CASE cases[] = {
        {"placed output", PAK_IO_DIRECTION_OUTPUT, -1, -1, 3, true, true, true},
        {"placed input", PAK_IO_DIRECTION_INPUT, -1, -1, 3, false, true, true},
        {"unplaced output", PAK_IO_DIRECTION_OUTPUT, -1, -1, UINT_MAX, false, false, false},
        {"HSSI-only standard", PAK_IO_DIRECTION_OUTPUT, 100, -1, 3, false, false, false},
        {"HSSI-only OCT", PAK_IO_DIRECTION_OUTPUT, -1, 46, 3, false, false, false},
    };
    for (const CASE& c : cases) {
        // The case text doubles as the pin name, so each row works on a pin of its own name.
        ZEB_TEST_PIN* p = pin(c.what);
        p->set_io_direction(c.direction);
        // Negative values mean "leave the fixture's setting", which keeps 0 usable as a real enum
        // value.
        if (c.io_standard >= 0) p->set_io_standard(static_cast<DEV_IO_STANDARD_ENUM>(c.io_standard));
        if (c.output_oct >= 0) p->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(c.output_oct));
        p->set_location_index(c.location);
        EXPECT_EQ(body->can_simulate_output_pin(p), c.output) << c.what;
        EXPECT_EQ(body->can_simulate_power_pin(p), c.power) << c.what;
        EXPECT_EQ(body->can_simulate_ibis_pin(p), c.ibis) << c.what;
    }
    // A null pin or atom is a broken precondition and raises an internal error; it is not answered
    // with false.
    EXPECT_EQ(zeb_internal_error_of([&] { body->can_simulate_output_pin(nullptr); }), "pin_config != NULL");
    EXPECT_EQ(zeb_internal_error_of([&] { body->can_simulate_output_atom(nullptr); }), "atom != NULL");
}

TEST_F(ZebManagerQueriesTest, DedicatedIoHasItsOwnRevisionOnKorvelOnly)
{
    // The Miradonte body is built while MDS20 is current, from the process model of the body that
    // is destroyed right after.
    zeb_make_current("MDS20");
    auto miradonte = std::make_unique<ZEB_MIRADONTE_MANAGER_BODY>(body->get_process_model(), false, DEV_DEVICE_INVALID);
    // Back on KVS10, a new device: the fixture's oracle and body start again on it.
    ZEB_FACTORY::destroy(body);
    // Cleared so that the member does not point to the destroyed body until make_world provides a
    // new one.
    body = nullptr;
    make_world();
    // This has to follow make_world, because it takes the process model from the new body.
    auto reva = std::make_unique<ZEB_KORVEL_REVA_MANAGER_BODY>(body->get_process_model(), false, DEV_DEVICE_INVALID);
    // The "Korvel" rows below rely on body being of that family.
    ASSERT_NE(dynamic_cast<ZEB_KORVEL_MANAGER_BODY*>(body), nullptr);

    ZEB_TEST_PIN* config = pin("config");
    // The cell name is compared whole: the near miss has one more character and gets revision 0,
    // so a prefix test would fail here.
    config->ic_cell = "IO_CONFIG";
    ZEB_TEST_PIN* near_miss = pin("near_miss");
    near_miss->ic_cell = "IO_CONFIG_";
    ZEB_TEST_PIN* regular = pin("regular");
    // A pin on a pad of the dedicated configuration I/O (pad property 158)
    // of a Korvel part.
    std::ifstream file(veltrim_source_dir() + "/platform/data/devices/KVS10.json");
    nlohmann::json d = nlohmann::json::parse(file);
    // The copy of the KVS10 description gets its own names and numbers, so that it registers as a
    // separate part.
    d["part"]["name"] = "KVDEDIO";
    d["part"]["enum"] = 9158;
    d["device"]["name"] = "KVDEDIO_DIE";
    d["device"]["enum"] = 9158;
    d["pads"].push_back(nlohmann::json::parse(R"({"name": "IO_CFG_0", "x": 9, "y": 9, "bank": "3B", "gid": 90158,
                                                  "bool": {"IS_BONDED": true, "158": true}})"));
    const DEV_PART_ENUM dedicated_part = DEV_PART_MANAGER().register_description(d, "memory:KVDEDIO");
    ASSERT_NE(dedicated_part, DEV_PART_INVALID);
    // The oracle and the two pins are built on this device, so it is declared before them and
    // destroyed after them.
    std::unique_ptr<DEV_DEVICE> dedicated_device = DEV_PART_MANAGER().load_device(dedicated_part);
    ASSERT_NE(dedicated_device, nullptr);
    PAK_ORACLE dedicated_oracle(dedicated_device.get());
    ZEB_TEST_PIN on_dedicated_pad(&dedicated_oracle);
    zeb_fixture_pin_settings(on_dedicated_pad, "on_dedicated_pad", 8);
    // The location index is the gid of the pad added above; this is how the pin comes to sit on
    // it.
    on_dedicated_pad.set_location_index(90158);
    // Same device and settings, but not moved to the new pad, which shows that the device alone
    // does not give the revision.
    ZEB_TEST_PIN on_regular_pad(&dedicated_oracle);
    zeb_fixture_pin_settings(on_regular_pad, "on_regular_pad", 8);
    struct CASE {
        const char* what;
        ZEB_MANAGER_BODY* manager;
        const PAK_PIN* pin;
        unsigned revision;
    };
    // Either the cell name or the pad is enough for 435, and only on the plain Korvel body; the
    // revision A and Miradonte bodies answer 0 for the same pins.
    const CASE cases[] = {
        {"Korvel, configuration cell", body, config, 435},  {"Korvel, similar cell", body, near_miss, 0},
        {"Korvel, regular pin", body, regular, 0},          {"revision A, configuration cell", reva.get(), config, 0},
        {"Miradonte, configuration cell", miradonte.get(), config, 0},
        {"Korvel, pad of the configuration I/O", body, &on_dedicated_pad, 435},
        {"Korvel, no pad", body, &on_regular_pad, 0},
        {"revision A, pad of the configuration I/O", reva.get(), &on_dedicated_pad, 0},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.manager->get_device_revision(c.pin), c.revision) << c.what;

    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    // Pins with the dedicated revision are refused by the simulating queries, so callers have to
    // ask for the revision first.
    EXPECT_EQ(zeb_internal_error_of([&] { RESULTS(body->get_simulation_results(&setup, config)); }),
              "get_device_revision(pin_config) != KORVEL_DEDICATED_IO_REVISION");
    EXPECT_EQ(zeb_internal_error_of([&] { RESULTS(body->get_input_timing_results(config, false)); }),
              "get_device_revision(pin_config) != KORVEL_DEDICATED_IO_REVISION");
}

TEST_F(ZebManagerQueriesTest, DeviceRevisionChecksPerFamily)
{
    const DEV_PART_ENUM plain = zeb_register_part("KVPLAIN", 9101, "KORVEL", 9101, {});
    // Besides its name and numbers, this part differs from the plain one in the last list, and the
    // two Korvel bodies disagree about it.
    const DEV_PART_ENUM revision_a = zeb_register_part("KVREVA", 9102, "KORVEL", 9102, {34});
    ASSERT_NE(plain, DEV_PART_INVALID);
    ASSERT_NE(revision_a, DEV_PART_INVALID);
    // The devices exist by registration only, so their enum values are cast from the numbers
    // passed above.
    const auto plain_device = static_cast<DEV_DEVICE_ENUM>(9101);
    const auto reva_device = static_cast<DEV_DEVICE_ENUM>(9102);
    const ZEB_PROCESS_MODEL* model = body->get_process_model();
    ZEB_KORVEL_MANAGER_BODY korvel(model, false, plain_device);
    ZEB_KORVEL_REVA_MANAGER_BODY reva(model, false, reva_device);
    ZEB_MIRADONTE_MANAGER_BODY miradonte(model, false, DEV_DEVICE_INVALID);
    struct CASE {
        const char* what;
        const ZEB_MANAGER_BODY* manager;
        DEV_DEVICE_ENUM device;
        bool passes;
    };
    // The two Korvel bodies are strict in opposite directions: each passes its own kind of device
    // and rejects the other. The Miradonte body also passes the revision-A device.
    const CASE cases[] = {
        {"Korvel body, plain device", &korvel, plain_device, true},
        {"Korvel body, revision-A device", &korvel, reva_device, false},
        {"revision-A body, revision-A device", &reva, reva_device, true},
        {"revision-A body, plain device", &reva, plain_device, false},
        {"Miradonte body, any device", &miradonte, reva_device, true},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.manager->check_device_revision(c.device), c.passes) << c.what;
}

TEST_F(ZebManagerQueriesTest, FamilyRulesOfTheEnableAndCapacitanceQueries)
{
    ZEB_TEST_PIN* p = pin("io");
    // Calling either query on the wrong family is an internal error, not an empty result.
    EXPECT_EQ(zeb_internal_error_of([&] { RESULTS(body->get_output_enable_results(p, false)); }),
              "ZEB_VALUE_UTILS::get_family() == DEV_FAMILY_LORMA");
    EXPECT_EQ(zeb_internal_error_of([&] { body->get_input_capacitance(p); }),
              "family == DEV_FAMILY_RMQ || family == DEV_FAMILY_RMQIV");
    // An output-only pin has no eye diagram.
    p->set_io_direction(PAK_IO_DIRECTION_INPUT);
    EXPECT_EQ(body->get_eye_diagram_results(p, 1e-9), nullptr);
}

TEST_F(ZebManagerQueriesTest, TheSharedBodyAnswersNoPerPinQuery)
{
    // Built without process model or device, unlike the family bodies.
    ZEB_MANAGER_BODY shared;
    ZEB_TEST_PIN* p = pin("io");
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    // Null arguments in this table also end in "Unsupported", so the refusal comes ahead of any
    // check of the argument. The query on body shows that the overload taking just a pin is
    // refused by a family body as well.
    const std::function<void()> queries[] = {
        [&] { shared.can_simulate_output_pin(p); },
        [&] { shared.can_simulate_power_atom(nullptr); },
        [&] { RESULTS(shared.get_simulation_results(&setup, p)); },
        [&] { RESULTS(shared.get_output_timing_results(nullptr, false)); },
        [&] { RESULTS(body->get_output_timing_results(p)); },
        [&] { shared.get_input_capacitance(p); },
    };
    for (const auto& query : queries) EXPECT_EQ(zeb_internal_error_of(query), "Unsupported");
    // These two do not raise: without a family the revision is 0 and the device check passes.
    EXPECT_EQ(shared.get_device_revision(p), 0u);
    EXPECT_TRUE(shared.check_device_revision(DEV_DEVICE_INVALID));
}

} // namespace
