/*
 * Builds the fitter's information messages: a number, a text and the arguments go to
 * gande_make_info, and the MSG_POST it returns is handed straight on. Many come in sets, with a
 * count or a heading from one function and a line for a single partition or node from another;
 * nothing here joins them. Some numbers are shared by two functions, so a number alone does not
 * tell which one built a message. The last function stands apart: it makes a debug message from a
 * variable argument list and returns a new MSG_D.
 */
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msg_make.h"

#include <cstdarg>

MSG_POST* msg_IGANDE_ATOM_LOCATION_CONSTRAINT_AND_SOURCES(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_info(171109,
        "Node \"%1!s!\" assigned to %2!s! due to %3!s!/IGANDE_ATOM_LOCATION_CONSTRAINT_AND_SOURCES", arg1, arg2, arg3);
}

// The reason given is an empty overlap: no place satisfies the constraints of all the nodes, so a
// merged node would have nowhere to go.
MSG_POST* msg_IGANDE_CANNOT_MERGE_BECAUSE_MERGED_LOCATION_CONSTRAINT_IS_EMPTY()
{
    return gande_make_info(171110,
        "Nodes could not be merged because their location constraints do not overlap/IGANDE_CANNOT_MERGE_BECAUSE_MERGED_LOCATION_CONSTRAINT_IS_EMPTY");
}

// arg1 is the elapsed time already turned into text, since its mark is s, so the caller chooses
// the units. The same holds for the preparation message below.
MSG_POST* msg_IGANDE_FITTER_POST_OPERATION_END(const std::string& arg1)
{
    return gande_make_info(11218,
        "Fitter post-fit operations ending: elapsed time is %1!s!/IGANDE_FITTER_POST_OPERATION_END", arg1);
}

MSG_POST* msg_IGANDE_FITTER_PREPARATION_END(const std::string& arg1)
{
    return gande_make_info(171121,
        "Fitter preparation operations ending: elapsed time is %1!s!/IGANDE_FITTER_PREPARATION_END", arg1);
}

MSG_POST* msg_IGANDE_GANDE_ASD_REGIONS_FOUND(int arg1)
{
    return gande_make_info(11710, "Found %1!d! design error detection region(s)/IGANDE_GANDE_ASD_REGIONS_FOUND", arg1);
}

// One of three functions with the same arguments, node then location, for combinational, register
// and MLAB nodes. The type is fixed in the text, so the caller has to pick the function that fits
// the node.
MSG_POST* msg_IGANDE_GANDE_DECLARE_COMB_LOCATION_ASSIGNMENT(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(12865,
        "Combinational node \"%1!s!\" assigned to location %2!s!/IGANDE_GANDE_DECLARE_COMB_LOCATION_ASSIGNMENT", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_DECLARE_FF_LOCATION_ASSIGNMENT(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(12864,
        "Register node \"%1!s!\" assigned to location %2!s!/IGANDE_GANDE_DECLARE_FF_LOCATION_ASSIGNMENT", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_DECLARE_MLAB_LOCATION_ASSIGNMENT(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(12866,
        "MLAB node \"%1!s!\" assigned to location %2!s!/IGANDE_GANDE_DECLARE_MLAB_LOCATION_ASSIGNMENT", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_ECO_COMPILATION_ON()
{
    return gande_make_info(171062,
        "ECO Fitter applying ECOs to previous post-fitting netlists/IGANDE_GANDE_ECO_COMPILATION_ON");
}

MSG_POST* msg_IGANDE_GANDE_ECO_SKIP_VPR_ON()
{
    return gande_make_info(171063,
        "Engineering Change Order (ECO) Fitter is skipping Place and Route/IGANDE_GANDE_ECO_SKIP_VPR_ON");
}

// The fit messages make different promises: auto may lower the effort, fast does lower it and
// standard uses the maximum. They are not interchangeable, though none of them takes an argument.
MSG_POST* msg_IGANDE_GANDE_INFO_AUTO_FIT_COMPILATION_ON()
{
    return gande_make_info(171003,
        "Fitter is performing an Auto Fit compilation, which may decrease Fitter effort to reduce compilation time/IGANDE_GANDE_INFO_AUTO_FIT_COMPILATION_ON");
}

MSG_POST* msg_IGANDE_GANDE_INFO_FAST_FIT_COMPILATION_ON()
{
    return gande_make_info(171001,
        "Fitter is performing a Fast Fit compilation, which decreases Fitter effort to reduce compilation time/IGANDE_GANDE_INFO_FAST_FIT_COMPILATION_ON");
}

MSG_POST* msg_IGANDE_GANDE_INFO_FAST_FIT_NO_SUPPORTED_BY_FAMILY_SWITCH_TO_AUTO_FIT()
{
    return gande_make_info(12960,
        "User has specified Fast Fit which is not supported by the family. Instead Fitter is performing an Auto Fit compilation./IGANDE_GANDE_INFO_FAST_FIT_NO_SUPPORTED_BY_FAMILY_SWITCH_TO_AUTO_FIT");
}

MSG_POST* msg_IGANDE_GANDE_INFO_STANDARD_FIT_COMPILATION_ON()
{
    return gande_make_info(171004,
        "Fitter is performing a Standard Fit compilation using maximum Fitter effort to optimize design performance/IGANDE_GANDE_INFO_STANDARD_FIT_COMPILATION_ON");
}

MSG_POST* msg_IGANDE_GANDE_INFO_ULTRA_RETIMER_OFF()
{
    return gande_make_info(18832,
        "Skipping Fitter Ultra Aware optimizations and Ultra-Retiming optimizations. Fmax and area optimizations to take advantage of the Ultrafab architecture will be skipped./IGANDE_GANDE_INFO_ULTRA_RETIMER_OFF");
}

// The text is arg1 alone, with no words around it, so the caller's string has to make sense by
// itself.
MSG_POST* msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_LIST(const std::string& arg1)
{
    return gande_make_info(19765, "%1!s!/IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_LIST", arg1);
}

// arg3 is a word placed before fanout(s), and arg4 the phrase before the closing colon: ("a", 3,
// "global", "Listed below") prints Input port 'a' has 3 global fanout(s). Listed below: and so
// leads into a list.
MSG_POST* msg_IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_NUMBER(const std::string& arg1, int arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_info(19764,
        "Input port '%1!s!' has %2!d! %3!s! fanout(s). %4!s!:/IGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED_PORT_NUMBER", arg1, arg2, arg3, arg4);
}

// The text prints arg2 before arg1: the location is the first argument and the output port the
// second. ("X1", "q") gives Output port q assigned to location X1.
MSG_POST* msg_IGANDE_GANDE_MULTIPLE_LOCATION_ASSIGNMENTS_INFO(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171019,
        "Output port %2!s! assigned to location %1!s!/IGANDE_GANDE_MULTIPLE_LOCATION_ASSIGNMENTS_INFO", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_NETSOUNDER_COMPILATION_ON()
{
    return gande_make_info(171067, "Performing incremental routing/IGANDE_GANDE_NETSOUNDER_COMPILATION_ON");
}

// arg1 is the part and arg2 the whole: (2, 5) prints 2 out of 5 design partition(s). The text ends
// in a colon and so leads into lines for single partitions, of the kind the function below builds.
MSG_POST* msg_IGANDE_GANDE_QUICKMEND_DISABLED(int arg1, int arg2)
{
    return gande_make_info(13190,
        "Quickmend is not required for %1!d! out of %2!d! design partition(s):/IGANDE_GANDE_QUICKMEND_DISABLED", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_QUICKMEND_DISABLED_STRING(const std::string& arg1)
{
    return gande_make_info(13191,
        "Quickmend is not required to preserve results for design partition \"%1!s!\" because of user-set partition settings/IGANDE_GANDE_QUICKMEND_DISABLED_STRING", arg1);
}

MSG_POST* msg_IGANDE_GANDE_QUICKMEND_DISENGAGED(int arg1, int arg2)
{
    return gande_make_info(13187,
        "Quickmend has disengaged on %1!d! out of %2!d! design partition(s) prior to fitting:/IGANDE_GANDE_QUICKMEND_DISENGAGED", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_QUICKMEND_DISENGAGED_STRING(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(13188, "Partition \"%1!s!\" -- %2!s!./IGANDE_GANDE_QUICKMEND_DISENGAGED_STRING", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_QUICKMEND_ENGAGED(int arg1, int arg2)
{
    return gande_make_info(13185,
        "Quickmend is attempting to preserve results from %1!d! out of %2!d! design partition(s):/IGANDE_GANDE_QUICKMEND_ENGAGED", arg1, arg2);
}

// arg2 is the percentage as a string without a percent sign, since the word percent is already in
// the text: "80" gives 80 percent.
MSG_POST* msg_IGANDE_GANDE_QUICKMEND_ENGAGED_STRING(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(13186,
        "Partition \"%1!s!\" -- Placement preservation requested is %2!s! percent./IGANDE_GANDE_QUICKMEND_ENGAGED_STRING", arg1, arg2);
}

MSG_POST* msg_IGANDE_GANDE_QUICKMEND_MODE()
{
    return gande_make_info(13184, "Fitter is attempting to run in Quickmend mode./IGANDE_GANDE_QUICKMEND_MODE");
}

MSG_POST* msg_IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_PARAMCORE_SOURCE(const std::string& arg1)
{
    return gande_make_info(171158,
        "Node name: %1!s!. Implement the design block using soft logic by choosing the relevant option in the related paramcore/IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_PARAMCORE_SOURCE", arg1);
}

MSG_POST* msg_IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_WYSIWYG_SOURCE(const std::string& arg1)
{
    return gande_make_info(171159, "Node name: %1!s!/IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_WYSIWYG_SOURCE", arg1);
}

// Shares its number and text with msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB; only the name after the
// last slash differs. A change to the wording has to be made in both to keep them alike. The
// postfit and single-partition forms are paired in the same way.
MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL(int arg1)
{
    return gande_make_info(171086,
        "Detected %1!d! design partitions (excluding Top) used with auto-size Corral regions/IGANDE_GANDE_WIK_PARTITION_AUTO_LL", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL_POSTFIT(int arg1)
{
    return gande_make_info(171090,
        "Detected %1!d! design partitions (excluding Top) using post-fit netlists and Corral region assignments -- ignoring Corral region assignments/IGANDE_GANDE_WIK_PARTITION_AUTO_LL_POSTFIT", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL_POSTFIT_SUB(const std::string& arg1)
{
    return gande_make_info(171091,
        "Design partition %1!s! contains nodes with a previous placement -- ignoring Corral region assignments/IGANDE_GANDE_WIK_PARTITION_AUTO_LL_POSTFIT_SUB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_LL_SUB(const std::string& arg1)
{
    return gande_make_info(171089,
        "Design partition %1!s! is used with auto-size Corral region assignments/IGANDE_GANDE_WIK_PARTITION_AUTO_LL_SUB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB(int arg1)
{
    return gande_make_info(171086,
        "Detected %1!d! design partitions (excluding Top) used with auto-size Corral regions/IGANDE_GANDE_WIK_PARTITION_AUTO_QB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT(int arg1)
{
    return gande_make_info(171090,
        "Detected %1!d! design partitions (excluding Top) using post-fit netlists and Corral region assignments -- ignoring Corral region assignments/IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT_SUB(const std::string& arg1)
{
    return gande_make_info(171091,
        "Design partition %1!s! contains nodes with a previous placement -- ignoring Corral region assignments/IGANDE_GANDE_WIK_PARTITION_AUTO_QB_POSTFIT_SUB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_AUTO_QB_SUB(const std::string& arg1)
{
    return gande_make_info(171089,
        "Design partition %1!s! is used with auto-size Corral region assignments/IGANDE_GANDE_WIK_PARTITION_AUTO_QB_SUB", arg1);
}

// Floating regions have a number of their own, 171085, with 171088 for the line on a single
// partition; as with auto-size regions, the LL and QB forms share them.
MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_LL(int arg1)
{
    return gande_make_info(171085,
        "Detected %1!d! design partitions (excluding Top) used with floating Corral regions/IGANDE_GANDE_WIK_PARTITION_FLOATING_LL", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_LL_SUB(const std::string& arg1)
{
    return gande_make_info(171088,
        "Design partition %1!s! is used with floating Corral region assignments/IGANDE_GANDE_WIK_PARTITION_FLOATING_LL_SUB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_QB(int arg1)
{
    return gande_make_info(171085,
        "Detected %1!d! design partitions (excluding Top) used with floating Corral regions/IGANDE_GANDE_WIK_PARTITION_FLOATING_QB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_FLOATING_QB_SUB(const std::string& arg1)
{
    return gande_make_info(171088,
        "Design partition %1!s! is used with floating Corral region assignments/IGANDE_GANDE_WIK_PARTITION_FLOATING_QB_SUB", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_NO_FP(int arg1)
{
    return gande_make_info(171084,
        "Detected %1!d! design partitions (excluding Top) used without floorplan location assignments./IGANDE_GANDE_WIK_PARTITION_NO_FP", arg1);
}

MSG_POST* msg_IGANDE_GANDE_WIK_PARTITION_NO_FP_SUB(const std::string& arg1)
{
    return gande_make_info(171087,
        "Design partition %1!s! has no floorplan location assignments/IGANDE_GANDE_WIK_PARTITION_NO_FP_SUB", arg1);
}

// arg1 is a percentage in text form, then come three counts: post-fit, imported and total
// partitions. ("40", 2, 1, 8) prints 40 percent of the design from 2 Post-Fit partition(s) and 1
// imported partition(s) of 8 total partition(s). The percentage is of the design, so it need not
// match 3 out of 8.
MSG_POST* msg_IGANDE_GANDE_WUD_PARTITION_SUMMARY(const std::string& arg1, int arg2, int arg3, int arg4)
{
    return gande_make_info(171122,
        "Fitter is preserving placement for %1!s! percent of the design from %2!d! Post-Fit partition(s) and %3!d! imported partition(s) of %4!d! total partition(s)/IGANDE_GANDE_WUD_PARTITION_SUMMARY", arg1, arg2, arg3, arg4);
}

// arg2 is the old region and arg3 the new one. The INFO2 form below has no old region to print, so
// it suits a node that had none.
MSG_POST* msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO1(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_info(171031,
        "Changed Corral region assignment of node \"%1!s!\" from Corral region \"%2!s!\" to Corral region \"%3!s!\"/IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO1", arg1, arg2, arg3);
}

MSG_POST* msg_IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO2(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171032,
        "Assigned node \"%1!s!\" to Corral region \"%2!s!\"/IGANDE_GANDE_ZRG_ATOM_CHANGED_INFO2", arg1, arg2);
}

// Prints the same words as INFO2 above under another number, 171034 in place of 171032, so only
// the number or the name tells the two apart.
MSG_POST* msg_IGANDE_GANDE_ZRG_ATOM_INFO(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171034,
        "Assigned node \"%1!s!\" to Corral region \"%2!s!\"/IGANDE_GANDE_ZRG_ATOM_INFO", arg1, arg2);
}

// arg1 is still the node, though the text prints the region in arg2 first, so the argument order
// matches the messages above.
MSG_POST* msg_IGANDE_GANDE_ZRG_ATOM_REMOVED_INFO(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171033,
        "Removed Corral region assignment %2!s! from node \"%1!s!\"/IGANDE_GANDE_ZRG_ATOM_REMOVED_INFO", arg1, arg2);
}

// One of three headings that name no nodes. The error messages have a matching set, for the same
// carry chain, DSP slice and cascade chain groups, for when no common child region can be found.
MSG_POST* msg_IGANDE_GANDE_ZRG_CHANGED_FOR_CARRY_CHAIN()
{
    return gande_make_info(171025,
        "Modified Corral region assignments on the following nodes -- nodes belong to a carry chain/IGANDE_GANDE_ZRG_CHANGED_FOR_CARRY_CHAIN");
}

MSG_POST* msg_IGANDE_GANDE_ZRG_CHANGED_FOR_DSP_SLICE()
{
    return gande_make_info(171027,
        "Modified Corral region assignments on the following nodes -- nodes belong to a DSP block slice/IGANDE_GANDE_ZRG_CHANGED_FOR_DSP_SLICE");
}

MSG_POST* msg_IGANDE_GANDE_ZRG_CHANGED_FOR_REGCASC_CHAIN()
{
    return gande_make_info(171026,
        "Modified Corral region assignments on the following nodes -- nodes belong to a cascade chain/IGANDE_GANDE_ZRG_CHANGED_FOR_REGCASC_CHAIN");
}

// This heading and the two below tell apart changed, found and removed assignments. Each speaks of
// the following nodes and takes no arguments, so the node lines have to be built separately.
MSG_POST* msg_IGANDE_GANDE_ZRG_INFO_CHANGED()
{
    return gande_make_info(171035,
        "Changed Corral region assignments on the following nodes/IGANDE_GANDE_ZRG_INFO_CHANGED");
}

MSG_POST* msg_IGANDE_GANDE_ZRG_INFO_FOUND()
{
    return gande_make_info(171036,
        "Found Corral region assignments on the following nodes/IGANDE_GANDE_ZRG_INFO_FOUND");
}

MSG_POST* msg_IGANDE_GANDE_ZRG_INFO_REMOVED()
{
    return gande_make_info(171037,
        "Removed Corral region assignments from the following nodes/IGANDE_GANDE_ZRG_INFO_REMOVED");
}

MSG_POST* msg_IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOMS_WITH_LOCKS()
{
    return gande_make_info(171023,
        "Following nodes have location assignments/IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOMS_WITH_LOCKS");
}

MSG_POST* msg_IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOM_WITH_LOCK(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171024,
        "Node \"%1!s!\" assigned to location %2!s!/IGANDE_GANDE_ZRG_REMOVED_SUBMSG_ATOM_WITH_LOCK", arg1, arg2);
}

// Describes a row added to the report; the function itself only builds the message and adds no
// row.
MSG_POST* msg_IGANDE_GANDE_ZRG_REPORT_PANEL_ROW_ADDED(const std::string& arg1, const std::string& arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_info(171009,
        "ZRG report row added for node name = %1!s!, ZRG constraint = %2!s!, Location = %3!s!, Source = %4!s!./IGANDE_GANDE_ZRG_REPORT_PANEL_ROW_ADDED", arg1, arg2, arg3, arg4);
}

MSG_POST* msg_IGANDE_GANDE_ZRG_TOAST_LOC_INFO_SUBMSG(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171049,
        "Assigned node \"%1!s!\" to location %2!s!/IGANDE_GANDE_ZRG_TOAST_LOC_INFO_SUBMSG", arg1, arg2);
}

MSG_POST* msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_AT_LOCATION(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171112,
        "No atoms of type %1!s! may be placed at location %2!s!/IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_AT_LOCATION", arg1, arg2);
}

// The four ints are the lower left corner, then the upper right one: ("DSP", 1, 2, 8, 9) prints
// corners 1, 2 and 8, 9. Passing both x values first and then both y values would compile and name
// another region.
MSG_POST* msg_IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_IN_REGION(const std::string& arg1, int arg2, int arg3,
    int arg4, int arg5)
{
    return gande_make_info(171111,
        "No atoms of type %1!s! may be placed in the region with lower left corner at %2!d!, %3!d! and upper right corner at %4!d!, %5!d!/IGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_IN_REGION", arg1, arg2, arg3, arg4, arg5);
}

// Says that the routing is dropped too, while 171106 below speaks of placement alone, so the
// choice between them depends on what happens to the routing.
MSG_POST* msg_IGANDE_WUD_DISCARDING_PLACEMENT_AND_ROUTING_FOR_NODE(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171107,
        "Discarding previous placement and routing for node \"%1!s!\" in partition \"%2!s!\"/IGANDE_WUD_DISCARDING_PLACEMENT_AND_ROUTING_FOR_NODE", arg1, arg2);
}

MSG_POST* msg_IGANDE_WUD_DISCARDING_PLACEMENT_FOR_NODE(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171106,
        "Discarding previous placement for node \"%1!s!\" in partition \"%2!s!\"/IGANDE_WUD_DISCARDING_PLACEMENT_FOR_NODE", arg1, arg2);
}

// A heading with the contested place; the nodes that ask for it need lines of their own, for which
// msg_IGANDE_WUD_POSTFIT_NODE below has fitting text.
MSG_POST* msg_IGANDE_WUD_OVERUSED_LOCATION(const std::string& arg1)
{
    return gande_make_info(171104,
        "Following nodes simultaneously request to be placed at \"%1!s!\"/IGANDE_WUD_OVERUSED_LOCATION", arg1);
}

MSG_POST* msg_IGANDE_WUD_POSTFIT_NODE(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171105, "Node \"%1!s!\" in partition \"%2!s!\"/IGANDE_WUD_POSTFIT_NODE", arg1, arg2);
}

MSG_POST* msg_IGANDE_WUD_PRESERVING_PLACEMENT_AND_ROUTING_FOR_NODE(const std::string& arg1, const std::string& arg2)
{
    return gande_make_info(171108,
        "Preserving previous placement and routing for node \"%1!s!\" in partition \"%2!s!\"/IGANDE_WUD_PRESERVING_PLACEMENT_AND_ROUTING_FOR_NODE", arg1, arg2);
}

// Builds a debug message that the caller receives as a bare pointer; nothing here frees it. The
// language does not check the arguments after format, so each has to match what format asks for,
// and text has to be passed as a C string, not as a std::string.
MSG_D* gande_new_debug_msg(const char* format, ...)
{
    MSG_D* msg = new MSG_D(nullptr);
    va_list args;
    // va_start has to name the last fixed parameter, so this line must change if another is added
    // after format. The va_end below has to run on the same list before the function returns.
    va_start(args, format);
    msg->fill_args(format, args);
    va_end(args);
    // Comes after the text is filled in, so the formatting work is done on each call, whatever
    // set_enabled decides.
    msg->set_enabled("GANDE", 2);
    return msg;
}
