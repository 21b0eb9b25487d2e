/*
 * Checks the timing switches in force against what a part's family and device can support, and
 * posts an error for each conflict. The check first settles the device, the family kind and
 * whether routing is timed through DSPF parasitics, then tests the switches one after another. A
 * conflict clears the result without ending the run, so the user sees all refused switches at
 * once. The routing corner prefix comes last, as it is tried by opening the corner itself.
 */
#include "vrl/dax/dax_switch_support.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

namespace {

bool dax_ss_trait(DEV_DEVICE_ENUM device, int trait)
{
    return DEV_PART_MANAGER().test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(trait));
}

// The numbered placeholders follow the argument order: setting, part, then what the part lacks.
void dax_ss_refuse(const std::string& part_name, const char* setting, const char* lacks)
{
    MSG_E msg;
    msg.fill_args("The veltrim.ini switch %1!s! can't be used on part %2!s!: %3!s!", setting, part_name, lacks);
    msg.post();
}

// The routing corner the tree annotator reads the part's parasitics from,
// tried with the switch's prefix: a corner the part's description lacks is
// posted by the description's reader.
bool dax_ss_routing_corner_exists(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM own_device, const std::string& prefix)
{
    const DEV_DEVICE_ENUM base_device = DEV_PART_MANAGER().get_base_device_of(own_device);
    // The base device stands in for the part when it has one. The DSPF lookup gets both, while the
    // trait is read from the device chosen here.
    const DEV_DEVICE_ENUM device = base_device != DEV_DEVICE_INVALID ? base_device : own_device;
    const DEV_DEVICE_ENUM dspf_device = DAX_RE_TREE_ANNOTATOR::get_dspf_device(family, device, own_device);
    const bool metal_corners = dax_ss_trait(device, 33);
    const std::string corner = DAX_RE_TREE_ANNOTATOR::get_dspf_routing_corner_name(
        DAX_RE_TREE_ANNOTATOR::is_mz_family(family), metal_corners, 1, false, prefix);
    // The created description serves just as an existence test and is not kept.
    return DSPF_WRAPPER::create(static_cast<int>(dspf_device), corner) != nullptr;
}

} // namespace

// Posts messages as a side effect, and returns false if at least one switch was refused or the
// corner prefix could not be opened.
bool dax_check_switch_support(const std::string& part_name, DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM own_device)
{
    const DEV_DEVICE_ENUM base_device = DEV_PART_MANAGER().get_base_device_of(own_device);
    // Must be chosen as in dax_ss_routing_corner_exists, or the traits tested here and the corner
    // opened there could belong to different devices.
    const DEV_DEVICE_ENUM device = base_device != DEV_DEVICE_INVALID ? base_device : own_device;
    const bool mz_family = DAX_RE_TREE_ANNOTATOR::is_mz_family(family);
    // The same test the tree annotator makes for timing routing through the
    // part's DSPF parasitics.
    const bool dspf_models = dax_ss_trait(device, 27) || dax_re_switch_on(dax_re_key::force_use_dspf_routing_models) ||
                             device == 561 || device == 593 || device == 602;
    bool ok = true;
    // Captures ok by reference and does not return from the enclosing function, so the checks
    // after a refusal still run.
    const auto refuse = [&](const char* setting, const char* lacks) {
        dax_ss_refuse(part_name, setting, lacks);
        ok = false;
    };
    // This test and the one for dax_use_lab_cache_always have no family condition: the switch is
    // refused on whatever part is given.
    if (cfg_is_on("dax_use_delay_estimator", false))
        refuse("dax_use_delay_estimator=on",
               "its routing data holds no delay-estimator wire models for the LAB-local routing and the wire kinds "
               "other than v16 and h24");
    // An MZ part is refused this switch and the fixed routing delays; the other tests with a
    // family condition apply to parts outside the MZ families.
    if (dax_re_switch_on(dax_re_key::split_driver_load_simulations) && mz_family)
        refuse("dax_split_driver_load_simulations=on",
               "its routing simulation models give the load pass no input transition from the driver pass");
    if (cfg_is_on("dax_use_lab_cache_always", false))
        refuse("dax_use_lab_cache_always=on",
               "the LAB timing cache gives the atoms it times no top-level port ids, so their input routing can't be "
               "joined to them");
    if (cfg_is_on("enable_strict_timing_checks", false) && !mz_family)
        refuse("enable_strict_timing_checks=on", "the reserved configuration pads the fitter adds have no pad node");
    if (cfg_is_on("enable_bcm_aiot", false) && !mz_family)
        refuse("enable_bcm_aiot=on", "its family has no advanced I/O process model");
    // Here the conflict is a switch turned off: a part timed through DSPF models has no other way
    // to time its routing. With the models forced on and the simulation off, a part without trait
    // 27 is refused too.
    if (!dax_re_switch_on(dax_re_key::enable_dspf_routing_simulation) && dspf_models)
        refuse("dax_enable_dspf_routing_simulation=off",
               "its routing is timed only through its DSPF routing simulation");
    if (dax_re_switch_on(dax_re_key::force_enable_dmf_waveforms) && !mz_family)
        refuse("dax_force_enable_dmf_waveforms=on", "its block data holds no output-buffer waveforms");
    if (dax_re_switch_on(dax_re_key::use_liberty_for_routing) && !mz_family)
        refuse("dax_use_liberty_for_routing=on", "its routing elements have no liberty routing ids");
    if (cfg_is_on("dax_use_fixed_routing_delays", false) && mz_family)
        refuse("dax_use_fixed_routing_delays=on", "its device data holds no fixed delays for its routing elements");
    if (cfg_is_on("dax_annotate_kz_revb_io48_as_reva", false) && !mz_family)
        refuse("dax_annotate_kz_revb_io48_as_reva=on",
               "its timing data describes its LVDS I/O banks only as io48tilelvds_0; the io_48_lvds_tile netlist "
               "holds no cells, so its I/O buffers would have no timing");
    const std::string prefix = dax_re_switch_value(dax_re_key::routing_corner_prefix);
    // Tried only when nothing has been refused, since the result is already false otherwise. No
    // refuse call is needed because opening the corner posts its own error.
    if (ok && !prefix.empty() && dspf_models && dax_re_switch_on(dax_re_key::enable_dspf_routing_simulation) &&
        !dax_ss_routing_corner_exists(family, own_device, prefix))
        ok = false;
    return ok;
}
