/*
 * Checks the messages that the Fitter's factories build: their ids, severities, wording and the
 * channel they are posted to. A table with one row per factory feeds a shared checker, and smaller
 * tests pin what a row can't show, such as finished texts with real arguments, pairs of messages
 * with equal wording, and the kinds held in the default message index. Messages are put into a
 * unique_ptr as soon as they are made, so the tests own them. Where posting is tested, a
 * MSG_CAPTURE has to exist before post() is called, because the assertions read what it collected.
 * The fixed counts have to follow changes of the catalogue.
 */
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/test/msg_factory_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One row per factory: the factory, its id and its text without the tail.
// The severity letter and the mnemonic are read from the factory's name.
#define MSG_FACTORY_ROW(factory, id, text) \
    MSG_FACTORY_CASE{#factory, id, (#factory)[4], std::string(#factory).substr(4), text, msg_factory_call(&factory)}

// The row macro derives two columns from the factory's name, so they can't drift away from it.
// "msg_" is four characters long, so for msg_EGANDE_GANDE_FAIL the character at index 4 is E, the
// severity, and the text from index 4 on is the mnemonic EGANDE_GANDE_FAIL. The macro also takes
// the factory's address, so a misspelt name fails to compile instead of giving a wrong row. A
// factory has to keep the prefix followed directly by its severity letter, or both columns come
// out wrong.
const std::vector<MSG_FACTORY_CASE>& factory_table()
{
    // The table is a static local, built on the first call and kept until the program ends. In the
    // texts, the number after a percent sign is the position of the argument and the part between
    // exclamation marks is its type, so arguments need not appear in order: the row for 171012
    // shows argument 3, the type, before argument 2, the region. Ids may repeat, as with 171086,
    // which an LL and a QB factory share, so an id can't serve as the key of a row.
    static const std::vector<MSG_FACTORY_CASE> table = {
        MSG_FACTORY_ROW(msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT, 171082, "Can't place node \"%1!s!\" in location or region  \"%2!s!\" -- location is not compatible with current location of %3!s! for the node -- location added due to %4!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT_DUE_TO_RESERVED_ZRG, 171157, "Can't place node \"%1!s!\" in location or region \"%2!s!\" -- location is covered by Reserved Corral region \"%3!s!\""),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ASSIGNMENT_TO_DISABLED_LOC, 171013, "Can't assign node \"%1!s!\" to location %2!s! -- can't find location"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE, 12868, "Can't place nodes assigned to location %1!s! -- multiple nodes assigned to same location"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO, 171060, "Pin name \"%1!s!\", assigned to an I/O cell at location %2!d!, %3!d! sublocation %4!d!, is not connected to the I/O cell on the device"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO_DURING_MIGRATION, 171061, "Pin name \"%1!s!\", assigned to an I/O cell at location %2!d!, %3!d! sublocation %4!d!, is not connected to the I/O cell on the device selected for migration"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_DECLARE_ILLEGALITY_REASON, 12863, "Can't place combinational or register nodes in Adaptive Logic Module (ALM): %1!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_FAIL, 171000, "Can't fit design in device"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ILLEGAL_ALE, 12867, "Can't place one or more nodes assigned to the Adaptive Logic Module (ALM) containing location %1!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ILLEGAL_CHAIN_ALE_ONE, 12861, "Can't place combinational node \"%1!s!\" -- node appears in a carry chain"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ILLEGAL_CHAIN_ALE_TWO, 12862, "Can't place combinational node \"%1!s!\" and combinational node \"%2!s!\" in the same ALM -- nodes appear consecutively in a carry chain"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT, 171016, "Can't place node \"%1!s!\" -- illegal location assignment %2!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_PREFLOC_NO_CR, 171015, "Can't place node \"%1!s!\" -- illegal custom region location assignment %2!s!.  Preferred location assignments cannot be custom regions."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_ZRG, 171017, "Can't place node \"%1!s!\" with location assignment %2!s! in Corral region \"%3!s!\""),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_LOCATION_ASSIGNMENT_CANNOT_BE_ADDED_TO_ATOM, 171006, "The Fitter cannot add location assignment %1!s! to node %2!s! with existing location assignment %3!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_LOC_CONFLICT, 12871, "Found %1!llu! location resource conflicts due to user location assignments"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_MAC_DUPLICATE_CONSTRAINTS, 14506, "Node \"%1!s!\" and \"%2!s!\" of type %3!s! are assigned to the same location %4!s!."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_MAC_RELATIVE_ILLEGAL, 14505, "Node \"%1!s!\" of type %2!s! is part of a DSP chain and has the following incorrect or inconsistent location constraint: %3!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_MAC_TOO_MANY_MAC_BLOCKS, 14507, "Design uses %1!d! DSP blocks, but only %2!d! DSP blocks are available in the device"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED, 19120, "The input '%1!s!' to PR partition '%2!s!' cannot have both global and local fanouts. Create separate input ports for global and local fanout."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_MOTV_CANNOT_PRESERVE_UNSECURED_PLACEMENT, 171164, "Previous placement for node \"%1!s!\" conflicts with current secured region assignments."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_MULTIPLE_USER_LOCATIONS_GIVE_NOFIT, 171018, "Can't place node \"%1!s!\" -- node has multiple location assignments on output ports"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT, 20248, "Preserved %1!s! partition '%2!s!' is missing one or more wire LUT(s). Ensure the given partition was marked as a %1!s! partition during initial compilation."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_PR_WIRELUT_LOCATION_CANNOT_CONTRAIN, 19010, "Location of Partial Reconfiguration wire-LUT '%1!s!' cannot be constrained due to an existing incompatible constraint."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_EMIF_CHANGE, 18897, "Quickmend does not support changes to EMIF/Lanewise systems."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_NON_ROOT_PARTITION_EMIF, 18911, "Quickmend does not support designs with EMIF/Lanewise systems in partitions other than the root_partition."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_QUICKMEND_FIT_FAILED, 13210, "Fitter failed while performing Quickmend."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TOV_WIRELUT_BAD_BP_CONNECTION, 14956, "Found bad connection on boundary port '%1!s!' inside interface partition '%2!s!' during wire LUT insertion.  The boundary port must connect directly to the design partition port with the same name and to nothing else."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TOV_WIRELUT_CANT_FEED_GLOBAL_DESTS, 18631, "Reconfigurable or periphery reuse partition '%1!s!' has an output '%2!s!' which is driven by global source '%3!s!,' but signals from reconfigurable or periphery reuse partitions may not drive the global networks, even if the original source of the signal is not in the partition. Modify your design to feed the global destinations from outside the partition, or disable global promotion for this signal."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TOV_WIRELUT_MULTIPLE_BLACKBOXES, 14952, "Found multiple design partitions inside interface partition '%1!s!' during wire LUT insertion; only one is expected.  Ensure the interface partition contains only a single design partition."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TOV_WIRELUT_NO_BLACKBOX, 14954, "Found no design partition inside interface partition '%1!s!' during wire LUT insertion; one is expected.  Ensure the interface partition contains a single design partition."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TOV_WIRELUT_NO_BOUNDARY_PORTS, 14955, "Found no boundary ports inside interface partition '%1!s!' during wire LUT insertion; one is expected.  Ensure the interface partition contains at least one boundary port."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH, 171011, "Can't assign node \"%1!s!\" to location %2!s! -- node is type %3!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH_ZRG, 171012, "Can't assign node \"%1!s!\" of type %3!s! in Corral region %2!s! to location %4!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_TYPE_OF_ATOM_TYPE_OF_CONSTRAINT_MISMATCH, 171010, "Can't assign node \"%1!s!\" to index %2!s! -- node is type %3!s! and the location assignment is type %4!s!."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_WUD_ACCELERATED_MODE_FAILED, 171168, "Compilation error may be caused by optimized reuse of previous compilation results for one or more partitions."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_WUD_CONFLICT, 12870, "Found %1!llu! location resource conflicts due to Partitions preserving their previous placements"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_WUD_CONFLICT_PARTITIONS, 12869, "Nodes in Partitions %1!s! and %2!s! have conflicting previous placement constraints to %3!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT, 171173, "Node %1!s! from partition %2!s! cannot preserve previous placement at %3!s! and honor the location assignment to %4!s! "),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT_TOP, 171172, "Detected conflicting assignments for the following nodes."),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ZRG_ASSIGNMENT_TO_DISABLED_LOC, 171014, "Can't assign node \"%1!s!\" in Corral region \"%2!s!\" to location %3!s! -- can't find location"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ZRG_FAILED_FOR_CARRY_CHAIN, 171028, "Can't place the following nodes in a carry chain -- cannot find a common child Corral region"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ZRG_FAILED_FOR_DSP_SLICE, 171030, "Can't place the following nodes in a DSP block slice -- cannot find a common child Corral region"),
        MSG_FACTORY_ROW(msg_EGANDE_GANDE_ZRG_FAILED_FOR_REGCASC_CHAIN, 171029, "Can't place the following nodes in a cascade chain -- cannot find a common child Corral region"),
        MSG_FACTORY_ROW(msg_EGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_ON_DEVICE, 171113, "The design contains %1!d! blocks of type \"%2!s!\" but the selected device %3!s! does not support such blocks"),
        MSG_FACTORY_ROW(msg_EGANDE_WUD_OVERUSED_LOCATION_ERROR, 171102, "Found conflicting placement requirements for partitions preserving placement"),
        MSG_FACTORY_ROW(msg_EGANDE_WUD_KWF_NOT_SAVED, 171192, "Can't save the routing for the next compile to %1!s!: %2!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_QM_RECORDS_NOT_SAVED, 171194, "Can't save the connection timing records for the next compile to %1!s!: %2!s!"),
        MSG_FACTORY_ROW(msg_EGANDE_WUD_REGION_MEMBER_OUTSIDE, 171195, "Node %1!s! is a member of Corral region %2!s!, but its previous location %3!s! lies outside the region's previous placement %4!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_ATOM_LOCATION_CONSTRAINT_AND_SOURCES, 171109, "Node \"%1!s!\" assigned to %2!s! due to %3!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_CANNOT_MERGE_BECAUSE_MERGED_LOCATION_CONSTRAINT_IS_EMPTY, 171110, "Nodes could not be merged because their location constraints do not overlap"),
        MSG_FACTORY_ROW(msg_IGANDE_FITTER_POST_OPERATION_END, 11218, "Fitter post-fit operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_FITTER_PREPARATION_END, 171121, "Fitter preparation operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ASD_REGIONS_FOUND, 11710, "Found %1!d! design error detection region(s)"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_DECLARE_COMB_LOCATION_ASSIGNMENT, 12865, "Combinational node \"%1!s!\" assigned to location %2!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_DECLARE_FF_LOCATION_ASSIGNMENT, 12864, "Register node \"%1!s!\" assigned to location %2!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_DECLARE_MLAB_LOCATION_ASSIGNMENT, 12866, "MLAB node \"%1!s!\" assigned to location %2!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ECO_COMPILATION_ON, 171062, "ECO Fitter applying ECOs to previous post-fitting netlists"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ECO_SKIP_VPR_ON, 171063, "Engineering Change Order (ECO) Fitter is skipping Place and Route"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_INFO_AUTO_FIT_COMPILATION_ON, 171003, "Fitter is performing an Auto Fit compilation, which may decrease Fitter effort to reduce compilation time"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_INFO_FAST_FIT_COMPILATION_ON, 171001, "Fitter is performing a Fast Fit compilation, which decreases Fitter effort to reduce compilation time"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_INFO_FAST_FIT_NO_SUPPORTED_BY_FAMILY_SWITCH_TO_AUTO_FIT, 12960, "User has specified Fast Fit which is not supported by the family. Instead Fitter is performing an Auto Fit compilation."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_INFO_STANDARD_FIT_COMPILATION_ON, 171004, "Fitter is performing a Standard Fit compilation using maximum Fitter effort to optimize design performance"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_INFO_ULTRA_RETIMER_OFF, 18832, "Skipping Fitter Ultra Aware optimizations and Ultra-Retiming optimizations. Fmax and area optimizations to take advantage of the Ultrafab architecture will be skipped."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_LIST, 19765, "%1!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_NUMBER, 19764, "Input port '%1!s!' has %2!d! %3!s! fanout(s). %4!s!:"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_MULTIPLE_LOCATION_ASSIGNMENTS_INFO, 171019, "Output port %2!s! assigned to location %1!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_NETSOUNDER_COMPILATION_ON, 171067, "Performing incremental routing"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_DISABLED, 13190, "Quickmend is not required for %1!d! out of %2!d! design partition(s):"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_DISABLED_STRING, 13191, "Quickmend is not required to preserve results for design partition \"%1!s!\" because of user-set partition settings"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_DISENGAGED, 13187, "Quickmend has disengaged on %1!d! out of %2!d! design partition(s) prior to fitting:"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_DISENGAGED_STRING, 13188, "Partition \"%1!s!\" -- %2!s!."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_ENGAGED, 13185, "Quickmend is attempting to preserve results from %1!d! out of %2!d! design partition(s):"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_ENGAGED_STRING, 13186, "Partition \"%1!s!\" -- Placement preservation requested is %2!s! percent."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_QUICKMEND_MODE, 13184, "Fitter is attempting to run in Quickmend mode."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_PARAMCORE_SOURCE, 171158, "Node name: %1!s!. Implement the design block using soft logic by choosing the relevant option in the related paramcore"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_WYSIWYG_SOURCE, 171159, "Node name: %1!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL, 171086, "Detected %1!d! design partitions (excluding Top) used with auto-size Corral regions"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL_POSTFIT, 171090, "Detected %1!d! design partitions (excluding Top) using post-fit netlists and Corral region assignments -- ignoring Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL_POSTFIT_SUB, 171091, "Design partition %1!s! contains nodes with a previous placement -- ignoring Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL_SUB, 171089, "Design partition %1!s! is used with auto-size Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB, 171086, "Detected %1!d! design partitions (excluding Top) used with auto-size Corral regions"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT, 171090, "Detected %1!d! design partitions (excluding Top) using post-fit netlists and Corral region assignments -- ignoring Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT_SUB, 171091, "Design partition %1!s! contains nodes with a previous placement -- ignoring Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_SUB, 171089, "Design partition %1!s! is used with auto-size Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_LL, 171085, "Detected %1!d! design partitions (excluding Top) used with floating Corral regions"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_LL_SUB, 171088, "Design partition %1!s! is used with floating Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_QB, 171085, "Detected %1!d! design partitions (excluding Top) used with floating Corral regions"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_QB_SUB, 171088, "Design partition %1!s! is used with floating Corral region assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_NO_FP, 171084, "Detected %1!d! design partitions (excluding Top) used without floorplan location assignments."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WIK_PARTITION_NO_FP_SUB, 171087, "Design partition %1!s! has no floorplan location assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_WUD_PARTITION_SUMMARY, 171122, "Fitter is preserving placement for %1!s! percent of the design from %2!d! Post-Fit partition(s) and %3!d! imported partition(s) of %4!d! total partition(s)"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO1, 171031, "Changed Corral region assignment of node \"%1!s!\" from Corral region \"%2!s!\" to Corral region \"%3!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO2, 171032, "Assigned node \"%1!s!\" to Corral region \"%2!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_ATOM_INFO, 171034, "Assigned node \"%1!s!\" to Corral region \"%2!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_ATOM_REMOVED_INFO, 171033, "Removed Corral region assignment %2!s! from node \"%1!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_CHANGED_FOR_CARRY_CHAIN, 171025, "Modified Corral region assignments on the following nodes -- nodes belong to a carry chain"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_CHANGED_FOR_DSP_SLICE, 171027, "Modified Corral region assignments on the following nodes -- nodes belong to a DSP block slice"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_CHANGED_FOR_REGCASC_CHAIN, 171026, "Modified Corral region assignments on the following nodes -- nodes belong to a cascade chain"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_INFO_CHANGED, 171035, "Changed Corral region assignments on the following nodes"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_INFO_FOUND, 171036, "Found Corral region assignments on the following nodes"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_INFO_REMOVED, 171037, "Removed Corral region assignments from the following nodes"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOMS_WITH_LOCKS, 171023, "Following nodes have location assignments"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOM_WITH_LOCK, 171024, "Node \"%1!s!\" assigned to location %2!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_REPORT_PANEL_ROW_ADDED, 171009, "ZRG report row added for node name = %1!s!, ZRG constraint = %2!s!, Location = %3!s!, Source = %4!s!."),
        MSG_FACTORY_ROW(msg_IGANDE_GANDE_ZRG_TOAST_LOC_INFO_SUBMSG, 171049, "Assigned node \"%1!s!\" to location %2!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_AT_LOCATION, 171112, "No atoms of type %1!s! may be placed at location %2!s!"),
        MSG_FACTORY_ROW(msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_IN_REGION, 171111, "No atoms of type %1!s! may be placed in the region with lower left corner at %2!d!, %3!d! and upper right corner at %4!d!, %5!d!"),
        MSG_FACTORY_ROW(msg_IGANDE_WUD_DISCARDING_PLACEMENT_AND_ROUTING_FOR_NODE, 171107, "Discarding previous placement and routing for node \"%1!s!\" in partition \"%2!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_WUD_DISCARDING_PLACEMENT_FOR_NODE, 171106, "Discarding previous placement for node \"%1!s!\" in partition \"%2!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_WUD_OVERUSED_LOCATION, 171104, "Following nodes simultaneously request to be placed at \"%1!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_WUD_POSTFIT_NODE, 171105, "Node \"%1!s!\" in partition \"%2!s!\""),
        MSG_FACTORY_ROW(msg_IGANDE_WUD_PRESERVING_PLACEMENT_AND_ROUTING_FOR_NODE, 171108, "Preserving previous placement and routing for node \"%1!s!\" in partition \"%2!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ALLOW_REGISTER_DUPLICATION_UNSUPPORTED_FAMILY, 18751, "The Allow Register Duplication assignment setting is not available for the targeted device family, and will be ignored."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ALLOW_REGISTER_MERGING_UNSUPPORTED_FAMILY, 18750, "The Allow Register Merging assignment setting is not available for the targeted device family, and will be ignored."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ASD_SKIP_PARTITION, 11376, "Design partition \"%1!s!\" assigned to a non-critical error detection region."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS, 171080, "Node \"%1!s!\" has conflicting location assignments"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS_IGNORING, 171081, "Ignored location assignment %1!s! to node \"%2!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_CANNOT_RUN_USER_ATOM_DUP_WHEN_MUV_IS_OFF, 171071, "Can't duplicate logic when timing-driven compilation options are turned off"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_DEMOTED_EC, 171007, "Demoted location assignment %1!s! on embedded cell \"%2!s!\" to EAB location %3!s!"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ESF_AND_CSF_ASGN_CONFLICT, 171008, "Conflicting Constraints Found.  See Corral Region Conflict Panel in Fitter Report for details."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_IGNORED_ASSIGNMENT, 171167, "Found invalid Fitter assignments. See the Ignored Assignments panel in the Fitter Compilation Report for more information."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_MISSING_TIMING_INFO, 171123, "Timing-driven compilation is disabled - no timing information is available"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_NETSOUNDER_ALL_PINS_USED, 171069, "All pins were used during last compilation -- new Netsounder assignment(s) not available"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_PLL_DELAY_CHAINS_OP_FEEDBACK_PATH_TOO_LONG, 19166, "For IOPLL \"%1!s!\", feedback delay chain setting was reduced from \"%2!d!\" to \"%3!d!\" to keep the IOPLL stable."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_PR_POF_ID_NOT_RECOVERED, 20244, "The PR POF ID could not be recovered."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_FAST_FIT_NOT_SUPPORTED_BY_FAMILY, 12961, "User has specified Fast Fit which is not supported by the family. Instead Fitter is performing a Standard Fit compilation."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_TIMING_DRIVEN_COMPILE_OFF, 171124, "Timing-driven compilation is disabled - timing performance will not be optimized"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_USER_ATOM_DUP_ACROSS_BOUNDARY, 15317, "Node \"%1!s!\" will not be modified or duplicated because one of its fanouts is in a different partition."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_USER_ATOM_DUP_INVALID_SOURCE, 171070, "Can't duplicate node \"%1!s!\" -- node does not exist"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_USER_ATOM_DUP_NO_PATH_EXISTS, 171072, "Can't duplicate source node \"%1!s!\" -- no path exists between source node and destination node \"%2!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_USER_ATOM_DUP_ONLY_ONE_FANOUT, 171073, "Duplicated node \"%1!s!\" -- node has only one fan-out"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_USER_ATOM_DUP_POSSIBLE_ILLEGAL_PATH, 171074, "Duplication created possible illegal path between source node \"%1!s!\" and destination node \"%2!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WARNING_DANGEROUS_HOLD_TIMING_SCENARIO, 171002, "Current optimization assignments may cause the Fitter to introduce hold timing violations on connections clocked by global signals"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION, 171093, "Node %1!s! will be placed according to its user assignment to %2!s! and ignore its previous placement at %3!s!"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION_TOP, 171092, "Ignoring previous placement locations for the following nodes because they have conflicting user assignments"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT, 171095, "Node %1!s! will be placed according to its previous placement at %2!s! and ignore the location assignment to %3!s! "),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT_TOP, 171094, "Ignoring location assignments for the following nodes because they are being preserved at their previous Fitter locations."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK, 171097, "Node %1!s! cannot be set at its previous placement relative to its Corral region %2!s!.  That location is invalid for placement."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK_TOP, 171096, "Ignoring relative previous placement for following nodes.  Specified location of Corral region makes required relative placement illegal."),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID, 171099, "Design partition %1!s! has atoms with an invalid previous placement"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID_TOP, 171098, "Found design partitions containing atoms that have an invalid previous placement -- ignoring previous placement"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ZRG_FAST_IO_TOAST, 171047, "Removed node \"%1!s!\" from Corral region \"%2!s!\" -- node has a Fast Input or Output Register assignment"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ZRG_FAST_IO_TOAST_TOP, 171046, "Removed nodes having a Fast Input or Output Register assignment from Corral regions"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ZRG_GENERIC_TOAST, 171048, "Removed node \"%1!s!\" from Corral region \"%2!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ZRG_REMOVED_FOR_CARRY_CHAIN, 171020, "Removed Corral region assignments -- nodes in carry chain contain both location assignments and Corral region assignments"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ZRG_REMOVED_FOR_DSP_SLICE, 171022, "Removed Corral region assignments -- nodes in DSP block slice contain both location assignments and Corral region assignments"),
        MSG_FACTORY_ROW(msg_WGANDE_GANDE_ZRG_REMOVED_FOR_REGCASC_CHAIN, 171021, "Removed Corral region assignments -- nodes in cascade chain contain both location assignments and Corral region assignments"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_IGNORE_USER_KWF, 171116, "Ignoring user specified Routing Constraints File (.kwf) -- Incremental Compile will preserve previous routing instead"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_IGNORE_ZRG, 171117, "Ignoring changes to Corral region \"%1!s!\" because it only contains logic preserving a previous placement"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_IGNORE_ZRG_TOP, 171118, "Ignoring changes to Corral regions containing logic preserving placement -- previous Corral placement will be used"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_KWF_CONFLICT, 171101, "Routing in partition \"%1!s!\" conflicts with routing in partition \"%2!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_KWF_CONFLICT_TOP, 171100, "Found %1!d! conflicting nets in partitions preserving placement and routing"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_OVERUSED_LOCATION_TOP, 171103, "Found conflicting placement requirements for partitions preserving placement"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_PARTITION_INVALID_ROUTING, 171120, "Ignored routing constraints for partition \"%1!s!\""),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_PARTITION_INVALID_ROUTING_TOP, 171119, "Ignored routing constraints for partitions preserving relative placement to moved Corral regions"),
        MSG_FACTORY_ROW(msg_WGANDE_WUD_KWF_UNREADABLE, 171191, "Can't use the routing the previous compile kept in %1!s!: %2!s!; the partitions preserving routing are routed from scratch"),
    };
    // Returned by reference to the static table, so callers share one copy and the reference stays
    // valid after the call.
    return table;
}

#undef MSG_FACTORY_ROW

// Runs the table through the shared checker after two checks of the table itself, its size and the
// uniqueness of its names. The checks use EXPECT, so one bad row is reported and the loop still
// goes on to the later ones.
TEST(GandeMessages, EveryFactoryBuildsItsMessageAndHonoursSuppression)
{
    // The expected size is the sum of the groups named below: 146 + 6 + 3 + 1 + 1 = 157. A row
    // that is added or dropped changes the sum, so the number and its breakdown have to be edited
    // together. The table is filled by hand, and a new factory takes part in this test only once
    // it has its own row.
    const auto& table = factory_table();
    // The catalogue's 146, the six partition-recommendation factories, the
    // three of files of a previous or the next compile, the region member
    // outside its previous region and the fast fit a family lacks.
    EXPECT_EQ(table.size(), 157u);
    // Holds the names met so far. Names are the key because several rows share an id on purpose:
    // 171085 stands for both the LL and the QB factory for floating regions, and a set of ids
    // would report such a pair as a duplicate. Storing std::string makes the comparison go by
    // characters, not by the address of a literal.
    std::set<std::string> names;
    for (const MSG_FACTORY_CASE& c : table) {
        // insert() returns a pair whose second part is false when the name was already in the set.
        // Together with the size check this catches a row that was copied and not renamed: the
        // total of 157 could still be right while one factory stood twice and another was absent.
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " listed twice";
        // The row carries all the checker needs: the expected id, severity, mnemonic and text, and
        // the call that builds the message. A wrong value is therefore corrected in the table, or
        // in the factory, and not in this loop.
        check_msg_factory(c);
    }
}

// Builds messages with real arguments and compares the finished sentence, which shows whether each
// argument lands at its own number. The removed-region message is called with the node first and
// the region second, but its text names argument 2 before argument 1, so "lut_a", "region_1" has
// to come out as region_1 from node "lut_a". Filling the text from left to right would swap the
// two, and both would still look like plausible names.
TEST(GandeMessages, TextsAreFilledInPlaceholderOrder)
{
    // Pairs a finished message with the sentence it has to give. The text is written out in full
    // and not put together from the table, so a mistake in a table row can't hide itself here.
    struct CASE {
        // The case owns its message, which is freed when the array goes out of scope. A unique_ptr
        // can't be copied, so the cases can't be copied either.
        std::unique_ptr<MSG_POST> msg;
        std::string text;
    };
    // A plain array is used because its elements are built in place; a vector filled from a braced
    // list would have to copy them, which the unique_ptr forbids. Some cases aim at one property.
    // The partition message uses argument 1 twice, so "PR" has to appear in both places. The count
    // 5000000000 is larger than a 32-bit number can hold, and cut to 32 bits it would read
    // 705032704. The two spaces after "location or region" belong to the expected text of that
    // message. One message has a bare placeholder as its whole text, so its argument comes out
    // alone.
    CASE cases[] = {
        {std::unique_ptr<MSG_POST>(msg_IGANDE_GANDE_ZRG_ATOM_REMOVED_INFO("lut_a", "region_1")),
         "Removed Corral region assignment region_1 from node \"lut_a\""},
        {std::unique_ptr<MSG_POST>(msg_IGANDE_GANDE_MULTIPLE_LOCATION_ASSIGNMENTS_INFO("X3_Y4", "q")),
         "Output port q assigned to location X3_Y4"},
        {std::unique_ptr<MSG_POST>(msg_EGANDE_GANDE_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT("PR", "p1")),
         "Preserved PR partition 'p1' is missing one or more wire LUT(s). Ensure the given partition was marked as "
         "a PR partition during initial compilation."},
        {std::unique_ptr<MSG_POST>(msg_EGANDE_GANDE_LOC_CONFLICT(5000000000ull)),
         "Found 5000000000 location resource conflicts due to user location assignments"},
        {std::unique_ptr<MSG_POST>(msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT("n", "X1_Y1", "X2_Y2", "a region")),
         "Can't place node \"n\" in location or region  \"X1_Y1\" -- location is not compatible with current "
         "location of X2_Y2 for the node -- location added due to a region"},
        {std::unique_ptr<MSG_POST>(msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_LIST("in[0], in[1]")),
         "in[0], in[1]"},
        {std::unique_ptr<MSG_POST>(msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_IN_REGION("DSP", 1, 2, 3, 4)),
         "No atoms of type DSP may be placed in the region with lower left corner at 1, 2 and upper right corner at "
         "3, 4"},
        // A user's text is inserted as it is, never read as a format.
        {std::unique_ptr<MSG_POST>(msg_EGANDE_GANDE_FAIL()), "Can't fit design in device"},
        {std::unique_ptr<MSG_POST>(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS("a%1!s!%d")),
         "Node \"a%1!s!%d\" has conflicting location assignments"},
    };
    // Only the text is read and nothing is posted, so no capture is needed. The comparison is
    // exact, and spacing, quotes and the final full stop count as much as the words.
    for (const CASE& c : cases) EXPECT_EQ(c.msg->get_text(), c.text);
}

// Some messages share their wording and can be told apart only by id or severity. The two region
// assignment messages read the same but have ids 171032 and 171034, and the overused-location pair
// reads the same but is an error in one case and a warning in the other. Merging such a pair
// because the sentences match would lose that difference, so the test first compares the texts and
// then the parts that must differ.
TEST(GandeMessages, SharedTextsKeepTheirOwnIdsAndSeverities)
{
    // Both get the same two arguments, so any difference between the finished texts would come
    // from the wording of the factories and not from the input.
    std::unique_ptr<MSG_POST> info2(msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO2("n", "r"));
    std::unique_ptr<MSG_POST> info(msg_IGANDE_GANDE_ZRG_ATOM_INFO("n", "r"));
    std::unique_ptr<MSG_POST> error(msg_EGANDE_WUD_OVERUSED_LOCATION_ERROR());
    std::unique_ptr<MSG_POST> warning(msg_WGANDE_WUD_OVERUSED_LOCATION_TOP());
    // The wording is compared with the other message and not with a literal, so a rewording has to
    // be made in both factories to pass here. The exact sentence is held by their two table rows.
    EXPECT_EQ(info2->get_text(), info->get_text());
    EXPECT_EQ(info2->get_id(), 171032u);
    EXPECT_EQ(info->get_id(), 171034u);
    EXPECT_EQ(error->get_text(), warning->get_text());
    // Read from the message object before posting. The same severities are checked again further
    // down as the letters E and W seen by the capture, so both the stored kind and the delivered
    // one are covered.
    EXPECT_EQ(error->get_type(), MSG_POST_ERROR);
    EXPECT_EQ(warning->get_type(), MSG_POST_WARNING);

    // Created after the messages were built and before the first post, so it collects the two
    // posts below. It must stay alive until the last assertion, because its list is what they
    // read.
    MSG_CAPTURE capture;
    // The error goes first, and the capture is expected to keep that order: index 0 is the error
    // and index 1 the warning. Swapping these two lines would break the id and severity checks
    // below.
    error->post();
    warning->post();
    // ASSERT and not EXPECT, because the next lines index the list. With fewer than two messages,
    // reading element 1 would be out of bounds, so the test has to stop here.
    ASSERT_EQ(capture.messages.size(), 2u);
    // Id and severity are both compared, since the text would not show which message of the pair
    // arrived: 171102 belongs to the error and 171103 to the warning.
    EXPECT_EQ(capture.messages[0].id, 171102);
    EXPECT_EQ(capture.messages[0].severity, 'E');
    EXPECT_EQ(capture.messages[1].id, 171103);
    EXPECT_EQ(capture.messages[1].severity, 'W');
}

// Looks at the message index instead of the factories. No factory is called here, so the ids must
// already be registered when the test starts, without a message having been built first. The index
// holds more than the factories give: 252 ids against 157 table rows, some of which share an id.
// The test therefore covers ids that the table can't reach.
TEST(GandeMessages, LoadingRegistersEveryIdWithItsKind)
{
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    // Asks for the ids of the "GANDE" group only, so messages that other groups register in the
    // same index don't change the counts below.
    std::vector<unsigned int> ids = index->get_registered_ids("GANDE");
    // A new message raises this total and one of the three counts below. One more warning, for
    // example, needs 253 here and 75 warnings, with errors and infos left as they are.
    EXPECT_EQ(ids.size(), 252u);
    int errors = 0, infos = 0, warnings = 0;
    for (unsigned int id : ids) {
        // Starts as a debug kind, which none of the three counters counts. If a lookup left the
        // value untouched, the id would be absent from the sums instead of being added to the kind
        // of the id before it.
        MSG_POST_TYPE type = MSG_POST_DEBUG;
        // The kind comes back through the second argument and the return value tells whether the
        // id is known. An id that was just listed must be found, so a failure ends the test here,
        // before the counts could give a misleading second error.
        ASSERT_TRUE(index->get_registered_type(id, type));
        // The comparison gives true or false, which is added as 1 or 0. A given id can match only
        // one of the three kinds, so it raises at most one counter.
        errors += type == MSG_POST_ERROR;
        infos += type == MSG_POST_INFO;
        warnings += type == MSG_POST_WARNING;
    }
    // The three counts add up to the total, 103 + 75 + 74 = 252, which leaves no room for an id of
    // a further kind. When the total is right but two of these fail in opposite directions, a
    // message has changed its severity: an error turned into a warning gives 102 and 75.
    EXPECT_EQ(errors, 103);
    EXPECT_EQ(infos, 75);
    EXPECT_EQ(warnings, 74);

    // Ids without a factory are still known with their kind.
    struct {
        // The id is unsigned like the ids the index lists, so it can be passed to the lookup
        // without a conversion.
        unsigned int id;
        MSG_POST_TYPE type;
    } const without_factory[] = {
        {11559, MSG_POST_ERROR}, {171173, MSG_POST_ERROR}, {184021, MSG_POST_INFO}, {171174, MSG_POST_WARNING}};
    for (const auto& c : without_factory) {
        // Declared inside the loop so that it starts anew for each id. Kept outside, it would
        // still hold the last kind found, and the second entry, an error like the first, could
        // pass the comparison even if its own lookup set nothing.
        MSG_POST_TYPE type = MSG_POST_DEBUG;
        // EXPECT lets the loop go on to the remaining ids, and the id is added to the output
        // because the kinds alone would not tell which entry failed.
        EXPECT_TRUE(index->get_registered_type(c.id, type)) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
    }
}

// Debug messages differ from the catalogue's messages in two ways shown here. Their text is given
// by the caller as a printf-style format, with %d and %s filled from left to right, and not by
// numbered placeholders. When posted they don't join the captured messages but go to the debug
// channel, where the text gets the prefix "GANDE: ".
TEST(GandeMessages, DebugMessageGoesToTheLibrarysDebugChannel)
{
    // The format and its arguments have to agree in number and type, here an integer for %d and a
    // string for %s. The result is owned by the test, as with the other factories.
    std::unique_ptr<MSG_D> msg(gande_new_debug_msg("moved %d atoms to %s", 3, "X1_Y2"));
    // The text is already complete before posting and has no prefix. The prefix appears only in
    // the debug line checked at the end, so code that compares get_text() must not expect it.
    EXPECT_EQ(msg->get_text(), "moved 3 atoms to X1_Y2");
    // Made just before the post, so both its message list and its debug lines can come only from
    // the call below.
    MSG_CAPTURE capture;
    EXPECT_TRUE(msg->post());
    // A debug message that turned up here would be counted along with errors, warnings and infos,
    // and tests that check the exact number of captured messages would then depend on debug
    // output.
    EXPECT_TRUE(capture.messages.empty());
    // The prefix and the text are matched together, which ties the line to this group of messages:
    // "moved 3 atoms to X1_Y2" from the message itself, with "GANDE: " put in front on the way to
    // the channel.
    EXPECT_TRUE(capture.has_debug("GANDE: moved 3 atoms to X1_Y2"));
}

} // namespace
