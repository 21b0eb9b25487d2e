// Pin delays of I/O pins and the I/O buffers' records and clock
// uncertainty from a corner's atom calculator.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_wob/wob_variable.h"
#include "h/veltrim_temp_folder.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_miradonte_atom_calculator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// A pad named PAD<n> on package pin n (none for pin -1).
std::unique_ptr<DEV_PAD> dax_mzact_pad(int pin)
{
    // A negative pin is passed as -1 and gives pad id 99 and the name PAD-1, since the cast to
    // unsigned would otherwise turn -1 into a huge id.
    auto pad = std::make_unique<DEV_PAD>(static_cast<unsigned>(pin < 0 ? 99 : pin));
    pad->set_string_data(0, "PAD" + std::to_string(pin));
    // Integer slot 1 carries the package pin. It stays unset for a negative pin, which is how a
    // test gets a pad that is on no package pin.
    if (pin >= 0) pad->set_int_data(1, pin);
    return pad;
}

// Keeps switch changes local to one test. Each change is followed by a reload so that the
// calculator code picks it up, and the destructor resets the configuration before its own reload,
// because the other order would read the test's values again.
struct DAX_MZACT_SWITCHES {
    ~DAX_MZACT_SWITCHES()
    {
        cfg_reset_for_test();
        dax_miradonte_atom_calculator_reload_switches();
    }
    void on(const char* key, bool value = true)
    {
        if (value) cfg_set_on(key);
        else cfg_set_off(key);
        dax_miradonte_atom_calculator_reload_switches();
    }
};

// Advanced I/O analysis on the current device's family while it lives.
struct DAX_MZACT_FAMILY_TRAIT {
    // Dereferences the current device, so a design must have been set up first. The tests here
    // declare their DAX_MZACT_DESIGN before this object, which also means the trait is taken back
    // while the design still exists.
    DAX_MZACT_FAMILY_TRAIT()
    {
        DEV_FAMILY_MANAGER::set_trait_for_test(YUST_UTILITY::get_current_device()->get_family_enum(),
                                               static_cast<DEV_FAMILY_TRAIT_ENUM>(98), true);
    }
    ~DAX_MZACT_FAMILY_TRAIT() { DEV_FAMILY_MANAGER::reset_for_test(); }
};

} // namespace

TEST(DaxMiradonteAtomCalculator, PinDelaysFromPackagePinData)
{
    DAX_MZACT_SWITCHES switches;
    DEV_PKG_INFO package("p");
    // The slot of a pin's integer data that holds its trace delay. A3 gets no value there, which
    // makes pin 2 the failing case below.
    const auto trace = static_cast<int>(9);
    package.add_pin("A1", {0})->set_int_data(trace, 127);
    package.add_pin("A2", {1})->set_int_data(trace, -127);
    package.add_pin("A3", {2});
    struct CASE {
        int pin;
        int delay;
        const char* error;
    };
    // Delays are cut to a multiple of 10 toward zero: 127 gives 120 and -127 gives -120, where
    // rounding down would give -130. A pad on no package pin gives 0 without an error, while a pin
    // that has no trace value is an internal error naming the path and the pad.
    const CASE cases[] = {{0, 120, ""}, {1, -120, ""}, {-1, 0, ""},
                          {2, 0, "Illegal trace delay for pin top|p (PAD2)"}};
    for (const CASE& c : cases) {
        const auto pad = dax_mzact_pad(c.pin);
        int delay = 0;
        // The helper returns the text of the internal error raised inside the lambda, or an empty
        // string if there was none. A failing call never assigns the delay, so the value is
        // compared just for the cases that expect no error.
        EXPECT_EQ(internal_error_of([&] { delay = dax_mz_package_pin_delay(pad.get(), &package, "top|p"); }), c.error);
        if (*c.error == 0) {
            EXPECT_EQ(delay, c.delay) << c.pin;
        }
    }
    // The same pin 0 that gave 120 above must now give 0, so the switch wins over the data stored
    // on the pin.
    switches.on("dax_ignore_per_pin_delay");
    const auto pad = dax_mzact_pad(0);
    EXPECT_EQ(dax_mz_package_pin_delay(pad.get(), &package, "p"), 0);
}

// Here the pins carry no trace value of their own and the delay comes from the package's parasitic
// table, looked up by the pad's name.
TEST(DaxMiradonteAtomCalculator, TraceDelaysFromPackageParasitics)
{
    DAX_MZACT_SWITCHES switches;
    MSG_CAPTURE capture;
    DEV_PKG_INFO package("p");
    package.add_pin("A1", {0});
    package.add_pin("A2", {1});
    package.make_parasitic()->set_value("TRACE_D", "PAD0", "", "", 57.9);
    const auto pad0 = dax_mzact_pad(0);
    const auto pad1 = dax_mzact_pad(1);
    // The table's 57.9 is truncated to 57, not rounded to 58. The package pin delay on the next
    // line starts from that 57 and cuts it to a multiple of 10, giving 50.
    EXPECT_EQ(dax_mz_trace_delay_of(pad0.get(), &package, false), 57);
    EXPECT_EQ(dax_mz_package_pin_delay(pad0.get(), &package, "p"), 50);
    // A parasitic table without an entry for the pad is not an error: the delay falls back to 0
    // and a debug message says so.
    EXPECT_EQ(dax_mz_trace_delay_of(pad1.get(), &package, false), 0);
    EXPECT_TRUE(capture.has_debug("Trace delay (for Pad: PAD1 with id: 1) could not be successfuly obtained from new "
                                  "DB. Set to default value of 0ps."));
    // A part with zero trace delays reads nothing and reports 0 ps.
    switches.on("dax_print_trace_delays");
    // PAD0 has 57.9 in the table, so a result of 0 shows that the last argument bypasses the
    // lookup. The switch must be on before this call for the message checked next to be written.
    EXPECT_EQ(dax_mz_trace_delay_of(pad0.get(), &package, true), 0);
    EXPECT_TRUE(capture.has_debug("Used Trace delay value of 0ps (for Pad: PAD0 with id: 0) from new DB."));
    // A package with no parasitic table at all is a broken precondition, unlike a missing entry,
    // and raises an internal error whose text is the failed expression.
    DEV_PKG_INFO bare("b");
    EXPECT_EQ(internal_error_of([&] { dax_mz_trace_delay_of(pad0.get(), &bare, false); }), "pkg_info->get_parasitic()");
}

namespace {

// An MDS20 compile with pads and buffers of its own.
struct DAX_MZACT_DESIGN {
    // The members are built before this body runs, so the fixture's device and compile exist by
    // the time the interface is set up.
    DAX_MZACT_DESIGN() { lof_init_for(47); }
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        // The name is created in the compile's top instance, so assignments made there can later
        // refer to the node by it.
        made->set_instance_name(f.cmp->get_cap_inst()->create_instance_name_from_path(name));
        atoms.add_node(made);
        return made;
    }
    // A pad driving an input buffer, or driven by an output buffer.
    KRB_ATOM_NODE* buffer(bool input, const std::string& name, KRB_ATOM_NODE** pad_out = nullptr)
    {
        KRB_ATOM_NODE* pad = atom(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, name + "_pad");
        KRB_ATOM_NODE* buffer = atom(input ? KRB_ATOM_MIRADONTE_IO_IBUF_ENUM : KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, name);
        if (input) {
            // Signal flow sets the direction of the connection: for an input the pad's output term
            // fans out to the buffer's data input, and for an output the buffer fans out to the
            // pad.
            pad->create_oterm_by_type(DB_PAD_OUT)->insert_fanout(buffer->create_iterm_by_type(DB_DATA));
            buffer->create_oterm_by_type(DB_BUFFER_OUT);
        } else {
            buffer->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(pad->create_iterm_by_type(DB_PAD_IN));
            // The second output is created but left without fanout. A test that wants it timed has
            // to connect it to something first.
            buffer->create_oterm_by_type(DB_BUFFER_OUT_BAR);
            pad->set_bit(KRB_IO_TYPE_OUTPUT);
        }
        // The standard is set on the pad, not on the buffer, and goes through the current
        // interface, which the constructor has set up.
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, 34);
        if (pad_out != nullptr) *pad_out = pad;
        return buffer;
    }
    // Declared ahead of the netlist so that it is built first and destroyed last; the atoms use
    // names that belong to its compile.
    DAX_FIXTURE f{"MDS20"};
    KRB_ATOM_NETLIST atoms;
};

std::vector<std::int32_t> dax_mzact_uncertainty(const DAX_PHYSICAL_TIMING_DELAY_CACHE& cache, const KRB_ATOM_OTERM* o)
{
    std::int32_t values[4] = {};
    // An empty vector means that the cache holds no uncertainty for the term, which keeps that
    // case distinct from a stored record of four zeros.
    if (!cache.get_uncertainty_by_oterm(o, values)) return {};
    return {values, values + 4};
}

} // namespace

TEST(DaxMiradonteAtomCalculator, FixedPinDelayAssignmentAndBufferUncertainty)
{
    // The I/O simulation keeps its cache under the working folder.
    VELTRIM_TEMP_WORKING_FOLDER folder("dax_mzact");
    DAX_MZACT_SWITCHES switches;
    DAX_MZACT_DESIGN d;
    KRB_ATOM_NODE* fixed_pad = nullptr;
    KRB_ATOM_NODE* plain_pad = nullptr;
    KRB_ATOM_NODE* in = d.buffer(true, "in", &fixed_pad);
    d.buffer(true, "other", &plain_pad);
    ZAL_NAMESPACE* ns = d.f.cmp->get_cap_inst();
    // The assignment is made on one pad's name only, so the second pad shows that the check looks
    // at the pad's own assignment and not at whether one exists somewhere in the design.
    ns->create_assignment(ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_CHIP, 301, "ON"))
        ->create_option(fixed_pad->get_instance_name(), ns);
    EXPECT_TRUE(dax_mz_has_fixed_pin_delay(fixed_pad));
    EXPECT_FALSE(dax_mz_has_fixed_pin_delay(plain_pad));

    // Without advanced I/O analysis on the family nothing is stored.
    DAX_PHYSICAL_TIMING_DELAY_CACHE cache;
    // The calculator is handed the addresses of the cache and the netlist, so both are declared
    // before it and outlive it.
    DAX_MIRADONTE_ATOM_CALCULATOR calculator(d.f.model(DAT_SLOW_MODEL), &cache, &d.atoms);
    calculator.compute_ibuf_aiot_delays(in);
    EXPECT_TRUE(dax_mzact_uncertainty(cache, in->get_output_term_by_type(DB_BUFFER_OUT)).empty());

    // With it: an input buffer that is no regular I/O buffer (unplaced)
    // keeps its record unsimulated and gets the input uncertainty; an
    // output buffer counted regular (buffer usage alone) gets the output
    // uncertainty, on its second output too once that drives something.
    DAX_MZACT_FAMILY_TRAIT trait;
    // The same calculator that stored nothing a moment ago now fills the cache, so the family
    // trait is consulted at each call and not fixed when the calculator is made.
    calculator.compute_ibuf_aiot_delays(in);
    EXPECT_EQ(dax_mzact_uncertainty(cache, in->get_output_term_by_type(DB_BUFFER_OUT)),
              (std::vector<std::int32_t>{15, 15, -15, -15}));
    // A null node is reported as an internal error carrying the text of the checked expression.
    EXPECT_EQ(internal_error_of([&] { calculator.compute_ibuf_aiot_delays(nullptr); }), "node");

    switches.on("zeb_pre_compute", false);
    cfg_set_off("force_skip_microbumps");
    KRB_ATOM_NODE* out = d.buffer(false, "out");
    KRB_ATOM_OTERM* bar = out->get_output_term_by_type(DB_BUFFER_OUT_BAR);
    // The connection has to be in place before the delays are computed, since a second output that
    // drives nothing would get no uncertainty.
    bar->insert_fanout(d.atom(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "out_bar_pad")->create_iterm_by_type(DB_PAD_IN));
    calculator.compute_obuf_aiot_delays(out);
    EXPECT_EQ(dax_mzact_uncertainty(cache, out->get_output_term_by_type(DB_BUFFER_OUT)),
              (std::vector<std::int32_t>{25, 25, -25, -25}));
    EXPECT_EQ(dax_mzact_uncertainty(cache, bar), (std::vector<std::int32_t>{25, 25, -25, -25}));
    EXPECT_FALSE(calculator.are_simulations_run()) << "zeb_pre_compute off";

    // Per-group buffer timing ("enable_bcm_aiot"): the corner's manager is
    // loaded when the calculator is made, and the first output buffer runs
    // no simulation of the whole netlist.
    switches.on("zeb_pre_compute", true);
    // Both switches must be on before the calculator below is constructed, because its constructor
    // is where the process model gets loaded.
    switches.on("enable_bcm_aiot");
    // A fresh cache, so the values checked below cannot be left over from the first calculator,
    // which timed the same buffer.
    DAX_PHYSICAL_TIMING_DELAY_CACHE group_cache;
    DAX_MIRADONTE_ATOM_CALCULATOR group_calculator(d.f.model(DAT_SLOW_MODEL), &group_cache, &d.atoms);
    EXPECT_TRUE(group_calculator.is_process_model_loaded());
    group_calculator.compute_obuf_aiot_delays(out);
    // Pre-compute is on this time, unlike in the check above, so it is the per-group mode that
    // keeps the simulations from running.
    EXPECT_FALSE(group_calculator.are_simulations_run());
    EXPECT_EQ(dax_mzact_uncertainty(group_cache, bar), (std::vector<std::int32_t>{25, 25, -25, -25}));
    group_calculator.release_process_model();
    EXPECT_FALSE(group_calculator.is_process_model_loaded());
}

TEST(DaxMiradonteAtomCalculator, BlockGroupsTimeTheirBuffersInEveryCornerWhenAsked)
{
    DAX_MZACT_SWITCHES switches;
    DAX_MZACT_DESIGN d;
    KRB_ATOM_NODE* in = d.buffer(true, "in");
    // The group maps each node's id to the node, and holds the single input buffer.
    const std::map<int, KRB_ATOM_NODE*> group{{in->get_id(), in}};
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("MDS20");
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(device, 0);
    // The bundle is given a raw pointer to the chip, which this test still owns. The instance is
    // therefore destroyed at the end of the test, before the chip goes out of scope.
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
    {
        DAX_PHYSICAL_TIMING_API api({d.f.model(DAT_SLOW_MODEL), d.f.model(DAT_FAST_MODEL)}, d.f.cmp, d.f.chip, nullptr,
                                    DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        DAX_MZACT_FAMILY_TRAIT trait;
        DAX_PHYSICAL_TIMING_DELAY_CACHE caches[2];
        // Each corner gets a calculator built from its own timing model and writing to its own
        // cache, so the two results can be checked separately.
        for (std::size_t c = 0; c < 2; ++c)
            api.set_atom_calculator(c, std::make_shared<DAX_MIRADONTE_ATOM_CALCULATOR>(api.get_corner(c).m_model,
                                                                                       &caches[c], &d.atoms));
        // Off: the pass timed the buffers when it made the calculators.
        dax_mz_compute_bcm_aiot_delays(api, group);
        EXPECT_TRUE(dax_mzact_uncertainty(caches[0], in->get_output_term_by_type(DB_BUFFER_OUT)).empty());
        // Turned on after the calculators were made, and still effective: the group function looks
        // at the switch when it is called.
        switches.on("enable_bcm_aiot");
        dax_mz_compute_bcm_aiot_delays(api, group);
        // One call must have filled both caches, the slow corner's and the fast corner's.
        for (const DAX_PHYSICAL_TIMING_DELAY_CACHE& cache : caches)
            EXPECT_EQ(dax_mzact_uncertainty(cache, in->get_output_term_by_type(DB_BUFFER_OUT)),
                      (std::vector<std::int32_t>{15, 15, -15, -15}));
    }
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}

TEST(DaxMiradonteAtomCalculator, ThePassCalculatorsFillTheBuildersDelayCachesCornerByCorner)
{
    DAX_MZACT_SWITCHES switches;
    DAX_MZACT_DESIGN d;
    KRB_ATOM_NODE* in = d.buffer(true, "in");
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("MDS20");
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(device, 0);
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
    {
        const std::vector<ROZ_TIMING_MODEL> models = {d.f.model(DAT_SLOW_MODEL), d.f.model(DAT_FAST_MODEL)};
        DAX_PHYSICAL_TIMING_API api(models, d.f.cmp, d.f.chip, nullptr,
                                    DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        ROZ_NETLIST timing(47);
        DAX_ROZ_BUILDER::ARGS args;
        args.m_netlist = &timing;
        args.m_facade = d.f.cmp;
        args.m_atom_netlist = &d.atoms;
        // The builder and the API get the same list of models, so corner index c means the same
        // model in both.
        args.m_timing_models = models;
        DAX_ROZ_BUILDER_MIRADONTE builder(args);
        DAX_MZACT_FAMILY_TRAIT trait;
        // The library's factory: the family calculator of each corner,
        // storing into the builder's delay cache of that corner, where the
        // builder's I/O edges read the buffer's delays by atom.
        const DAX_BCM_ATOM_CALCULATOR_FACTORY& factory = dax_get_bcm_atom_calculator_factory();
        // An assertion and not an expectation, since the loop below goes on to call the factory.
        ASSERT_TRUE(factory);
        for (std::size_t c = 0; c < models.size(); ++c) {
            // The calculator lives for one turn of the loop, while its results stay in the
            // builder's cache for that corner.
            const std::unique_ptr<DAX_BCM_ATOM_CALCULATOR> calculator = factory(api, c, &builder);
            ASSERT_NE(dynamic_cast<DAX_MIRADONTE_ATOM_CALCULATOR*>(calculator.get()), nullptr);
            calculator->compute_ibuf_aiot_delays(in);
            EXPECT_EQ(dax_mzact_uncertainty(*builder.get_delay_cache(c), in->get_output_term_by_type(DB_BUFFER_OUT)),
                      (std::vector<std::int32_t>{15, 15, -15, -15}))
                << "corner " << c;
            EXPECT_EQ(builder.get_delay_cache(c)->get_delays_by_atom(in, DB_DATA)[0], 0)
                << "the unsimulated buffer's record answers its pin delay, corner " << c;
            // This can be checked in the first turn only, because the second turn fills corner 1
            // itself.
            if (c == 0) {
                EXPECT_TRUE(
                    dax_mzact_uncertainty(*builder.get_delay_cache(1), in->get_output_term_by_type(DB_BUFFER_OUT))
                        .empty())
                    << "each corner its own cache";
            }
        }
        EXPECT_EQ(factory(api, 0, nullptr), nullptr) << "no builder, no cache to fill";
    }
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}
