/*
 * Builds a routing annotator for the current part on request and passes estimation queries on to
 * it. create_routing_annotator gathers the device, timing model, facade, chip entry and bundle in
 * that order; the caller then owns the annotator, names it in each query and returns it through
 * delete_routing_annotator. Between calls the object keeps just its test utilities and two flags
 * that tell which global objects it made itself. release goes by those flags, so what a running
 * compile set up stays in place.
 */
#include "vrl/dax/dax_re_delay_estimator_callback.h"

#include "comp_zof_facade/zof_facade_util.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_krb/j4h4_test_utils.h"
#include "vlg_dev/dev_device.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl_roz/roz_timing_model.h"

namespace {

constexpr const char* DAX_RE_CALLBACK_SOURCE = "vrl/dax/dax_re_delay_estimator_callback";

// Static storage ties the object to the library: the constructor runs at load and the destructor,
// with its release, at unload. get hands out this one object.
DAX_RE_DELAY_ESTIMATOR_CALLBACK s_dax_re_delay_estimator_callback;

// The annotators this object makes answer the estimation queries; anything
// else handed in is a caller's fault.
const DAX_RE_ROUTING_ANNOTATOR& dax_re_callback_annotator(const DAX_ROUTING_ANNOTATOR* annotator)
{
    // The cast of a null pointer is null too, so a missing annotator and one of another class end
    // in the same internal error.
    const auto* re = dynamic_cast<const DAX_RE_ROUTING_ANNOTATOR*>(annotator);
    if (re == nullptr) DAX_INTERNAL_ERROR("annotator", DAX_RE_CALLBACK_SOURCE);
    return *re;
}

} // namespace

DAX_RE_DELAY_ESTIMATOR_CALLBACK::DAX_RE_DELAY_ESTIMATOR_CALLBACK()
{
    dax_debug_printf("Creating a DAX_RE_DELAY_ESTIMATOR_CALLBACK");
}

DAX_RE_DELAY_ESTIMATOR_CALLBACK::~DAX_RE_DELAY_ESTIMATOR_CALLBACK()
{
    // Destructors are noexcept by default, so an exception leaving this one would terminate the
    // process.
    try {
        dax_debug_printf("Destroying a DAX_RE_DELAY_ESTIMATOR_CALLBACK");
        release();
    } catch (...) {
        // Unloading goes on whatever the release met.
    }
}

DAX_RE_DELAY_ESTIMATOR_CALLBACK& DAX_RE_DELAY_ESTIMATOR_CALLBACK::get() { return s_dax_re_delay_estimator_callback; }

// Undoes create_routing_annotator in reverse dependency order. Resetting the pointer and both
// flags makes a second call harmless, as when a test releases and the destructor does so again at
// unload; a later create_routing_annotator starts afresh.
void DAX_RE_DELAY_ESTIMATOR_CALLBACK::release()
{
    // The test utilities' fitter environment was created over the facade, so it goes before the
    // fake environment that may own that facade.
    if (m_test_utils) m_test_utils->destroy_fitter_environment();
    m_test_utils.reset();
    // Only what this object made: a compile's environment or bundle stays.
    if (m_made_bundle) {
        // The bundle was built over a chip that came from the manager, hence bundle first, manager
        // second.
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
    }
    if (m_made_environment) zof_destroy_fake_fitter_environment();
    m_made_bundle = false;
    m_made_environment = false;
}

void DAX_RE_DELAY_ESTIMATOR_CALLBACK::load_wapl_device(const std::string& part_name)
{
    if (WAPL_BUNDLE_SINGLETON::get_bundle() != nullptr) return;
    dax_debug_printf("Attempting to LOAD the wapl device for %s", part_name.c_str());
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("test_instance");
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device(part_name);
    // A part without a device leaves the chip null. The bundle is installed all the same, and
    // DAX_RE_PHYSICAL_TIMING::create answers null for a bundle without a chip.
    WAPL_CHIP* chip = device != nullptr ? manager->create_chip(device) : nullptr;
    // Looks again because the manager, device and chip calls ran since the first test; a bundle
    // that appeared meanwhile must not be replaced by ours.
    if (WAPL_BUNDLE_SINGLETON::get_bundle() != nullptr)
        DAX_INTERNAL_ERROR("!WAPL_BUNDLE_SINGLETON::get_bundle()", DAX_RE_CALLBACK_SOURCE);
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip));
    // Set last, so that release destroys the singletons only once our own bundle is in.
    m_made_bundle = true;
}

// Family, speed grade and model kind are left unnamed because they are not used; only the corner
// counts.
DAX_ROUTING_ANNOTATOR* DAX_RE_DELAY_ESTIMATOR_CALLBACK::create_routing_annotator(int, int, int corner, int)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device", DAX_RE_CALLBACK_SOURCE);
    // The part names family and speed grade; the corner picks the model.
    const dat_timing_models id =
        corner >= DAT_SLOW_MODEL && corner <= DAT_TYPICAL_MODEL ? static_cast<dat_timing_models>(corner)
                                                                : DAT_INVALID_MODEL;
    // The range test comes before the cast, so a corner one past DAT_TYPICAL_MODEL, for instance,
    // turns into DAT_INVALID_MODEL and not into an enum value without a name.
    const ROZ_TIMING_MODEL model(id, device->get_part_name());
    dax_debug_printf("DAX_RE_DELAY_ESTIMATOR_CALLBACK Initializing for %s", model.get_debug_string().c_str());
    const std::string part_name = device->get_part_name();
    const DEV_FAMILY_ENUM family = device->get_basic_info()->get_family_enum();
    const std::vector<ROZ_TIMING_MODEL> models{model};
    // Made on the first call and kept for later ones until release.
    if (!m_test_utils) m_test_utils = std::make_unique<J4H4_TEST_UTILS>();

    // The facade is sought in three steps: the running framework's, then a fake one that exists
    // already, then a new fake one for this part.
    CMP_FACADE* facade = nullptr;
    if (ZOF_FRAMEWORK* framework = ZOF_FRAMEWORK::get_zof_instance()) facade = framework->get_facade();
    // A temporary environment made earlier serves again.
    if (facade == nullptr) facade = zof_get_fake_fitter_environment();
    if (facade == nullptr) {
        facade = zof_create_fake_fitter_environment(part_name, nullptr);
        // True only for an environment created right here. A fake one found by the lookup above
        // leaves the flag as it was, so one made by somebody else is not destroyed by release.
        m_made_environment = facade != nullptr;
    }
    if (facade == nullptr) DAX_INTERNAL_ERROR("facade", DAX_RE_CALLBACK_SOURCE);
    KRB_CHIP_DB_ENTRY* chip_entry = m_test_utils->create_fitter_environment(facade);
    // Has to precede the annotator's creation, so that a bundle lookup made from then on, like the
    // one in DAX_RE_PHYSICAL_TIMING::create, finds the part's chip.
    load_wapl_device(part_name);

    DAX_ROUTING_ANNOTATOR::FLAGS flags;
    flags.m_use_re_delay_estimator = true;
    // Ownership passes to the caller as a raw pointer; nothing here keeps track of it.
    return dax_create_routing_annotator(family, chip_entry, models, facade, flags).release();
}

// Counterpart of the release() on the unique_ptr in create_routing_annotator. Annotators are built
// over the environment that this object's release tears down, so return them before calling that.
// Null is accepted, as delete ignores it.
void DAX_RE_DELAY_ESTIMATOR_CALLBACK::delete_routing_annotator(DAX_ROUTING_ANNOTATOR* annotator) { delete annotator; }

// This and the queries below first check the annotator's class, then forward. Results come back
// through the reference parameters, here the wire and driver parts of the hop.
void DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_gid_to_gid_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& wire,
                                                           ROZ_RE_HOP& driver, unsigned from_gid, unsigned to_gid,
                                                           unsigned other_gid)
{
    dax_re_callback_annotator(annotator).get_gid_to_gid_delay(wire, driver, from_gid, to_gid, other_gid);
}

int DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_wire_class(const DAX_ROUTING_ANNOTATOR* annotator, unsigned gid,
                                                    unsigned other_gid)
{
    return dax_re_callback_annotator(annotator).get_wire_class(gid, other_gid);
}

int DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_num_wire_classes(const DAX_ROUTING_ANNOTATOR* annotator)
{
    return dax_re_callback_annotator(annotator).get_num_wire_classes();
}

// Fills four outputs for one class; the driver model arrives widened to int.
void DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_wire_class_details(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class,
                                                             DEV_ELEMENT_ENUM& element, int& driver_model,
                                                             int& num_fanouts, int& num_gids)
{
    dax_re_callback_annotator(annotator).get_wire_class_details(wire_class, element, driver_model, num_fanouts,
                                                                num_gids);
}

void DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_wire_class_fanout_delay(const DAX_ROUTING_ANNOTATOR* annotator,
                                                                  ROZ_RE_HOP& wire, ROZ_RE_HOP& driver, int wire_class,
                                                                  int column, int next_class)
{
    dax_re_callback_annotator(annotator).get_wire_class_fanout_delay(wire, driver, wire_class, column, next_class);
}

void DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_avg_driver_delay(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& out,
                                                           int wire_class)
{
    dax_re_callback_annotator(annotator).get_avg_driver_delay(out, wire_class);
}

// The loads of the wire are passed in by the caller, since the increase depends on which fan-outs
// are in use together.
void DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_fanout_delay_increase(const DAX_ROUTING_ANNOTATOR* annotator, ROZ_RE_HOP& out,
                                                                const std::vector<DAX_FANOUT_INFO>& fanouts,
                                                                int wire_class, int column)
{
    dax_re_callback_annotator(annotator).get_fanout_delay_increase(out, fanouts, wire_class, column);
}

int DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_load_model(const DAX_ROUTING_ANNOTATOR* annotator, int wire_class, int fanout)
{
    return dax_re_callback_annotator(annotator).get_load_model(wire_class, fanout);
}

// Mind the order: the output vector stands between the class and the column.
void DAX_RE_DELAY_ESTIMATOR_CALLBACK::get_wire_class_fanout_classes(const DAX_ROUTING_ANNOTATOR* annotator,
                                                                    int wire_class, std::vector<int>& out, int column)
{
    dax_re_callback_annotator(annotator).get_wire_class_fanout_classes(wire_class, out, column);
}
