/*
 * Builds fitter warnings, one factory function per message, and returns each as a newly allocated
 * MSG_POST that has not been posted. Each function pairs a fixed id with a fixed text and passes
 * both to gande_make_warning, with its own arguments in signature order. That helper looks up the
 * id for suppression first and fills the text only if the warning is wanted. The functions keep no
 * state and can be called in any order. The caller owns the result until it hands it on, for
 * example to GANDE_MSGR::add_msg, whose queue deletes it after posting.
 */
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msg_make.h"

// The result is never null, even when the warning is suppressed: the helper then returns a
// MSG_W_NULL object. Callers can therefore queue or post what they get without testing it.
MSG_POST* msg_WGANDE_GANDE_ALLOW_REGISTER_DUPLICATION_UNSUPPORTED_FAMILY()
{
    // The id does two jobs: it is the key for the suppression lookup and the number stored in the
    // finished message. Changing it also changes which suppression setting applies.
    return gande_make_warning(18751,
        "The Allow Register Duplication assignment setting is not available for the targeted device family, and will be ignored./WGANDE_GANDE_ALLOW_REGISTER_DUPLICATION_UNSUPPORTED_FAMILY");
}

MSG_POST* msg_WGANDE_GANDE_ALLOW_REGISTER_MERGING_UNSUPPORTED_FAMILY()
{
    // Looked up under its own id, separately from 18751, so the merging and the duplication
    // warning are suppressed independently.
    return gande_make_warning(18750,
        "The Allow Register Merging assignment setting is not available for the targeted device family, and will be ignored./WGANDE_GANDE_ALLOW_REGISTER_MERGING_UNSUPPORTED_FAMILY");
}

MSG_POST* msg_WGANDE_GANDE_ASD_SKIP_PARTITION(const std::string& arg1)
{
    // The quotation marks belong to the text, so arg1 is passed bare: top gives Design partition
    // "top" assigned to a non-critical error detection region.
    return gande_make_warning(11376,
        "Design partition \"%1!s!\" assigned to a non-critical error detection region./WGANDE_GANDE_ASD_SKIP_PARTITION", arg1);
}

// Says only that the assignments of one node conflict. Which assignment was dropped is told by
// 171081, built by the next function.
MSG_POST* msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS(const std::string& arg1)
{
    return gande_make_warning(171080,
        "Node \"%1!s!\" has conflicting location assignments/WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS", arg1);
}

// The location comes first and the node second, unlike the messages here that begin with the node.
// Both are strings, so the compiler accepts swapped arguments and the text would then name a node
// as a location.
MSG_POST* msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS_IGNORING(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171081,
        "Ignored location assignment %1!s! to node \"%2!s!\"/WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS_IGNORING", arg1, arg2);
}

MSG_POST* msg_WGANDE_GANDE_CANNOT_RUN_USER_ATOM_DUP_WHEN_MUV_IS_OFF()
{
    return gande_make_warning(171071,
        "Can't duplicate logic when timing-driven compilation options are turned off/WGANDE_GANDE_CANNOT_RUN_USER_ATOM_DUP_WHEN_MUV_IS_OFF");
}

// The order is old location, cell name, new location. All three are strings, so only the call
// order keeps the direction of the move right.
MSG_POST* msg_WGANDE_GANDE_DEMOTED_EC(const std::string& arg1, const std::string& arg2, const std::string& arg3)
{
    return gande_make_warning(171007,
        "Demoted location assignment %1!s! on embedded cell \"%2!s!\" to EAB location %3!s!/WGANDE_GANDE_DEMOTED_EC", arg1, arg2, arg3);
}

// The text names no region. It sends the user to a report panel by title, so the title here has to
// stay in step with the one the report shows.
MSG_POST* msg_WGANDE_GANDE_ESF_AND_CSF_ASGN_CONFLICT()
{
    return gande_make_warning(171008,
        "Conflicting Constraints Found.  See Corral Region Conflict Panel in Fitter Report for details./WGANDE_GANDE_ESF_AND_CSF_ASGN_CONFLICT");
}

MSG_POST* msg_WGANDE_GANDE_IGNORED_ASSIGNMENT()
{
    return gande_make_warning(171167,
        "Found invalid Fitter assignments. See the Ignored Assignments panel in the Fitter Compilation Report for more information./WGANDE_GANDE_IGNORED_ASSIGNMENT");
}

// Opens with the same words as 171124 but gives a different reason: here the timing data is
// missing. Keeping two ids lets a user silence one and still see the other.
MSG_POST* msg_WGANDE_GANDE_MISSING_TIMING_INFO()
{
    return gande_make_warning(171123,
        "Timing-driven compilation is disabled - no timing information is available/WGANDE_GANDE_MISSING_TIMING_INFO");
}

MSG_POST* msg_WGANDE_GANDE_NETSOUNDER_ALL_PINS_USED()
{
    return gande_make_warning(171069,
        "All pins were used during last compilation -- new Netsounder assignment(s) not available/WGANDE_GANDE_NETSOUNDER_ALL_PINS_USED");
}

// The old setting comes before the new one: 5 and 3 read as reduced from "5" to "3". Nothing here
// checks that arg3 is the smaller, so the caller has to ensure it. The numbers are ints to match
// the !d! placeholders, while the name uses !s!.
MSG_POST* msg_WGANDE_GANDE_PLL_DELAY_CHAINS_OP_FEEDBACK_PATH_TOO_LONG(const std::string& arg1, int arg2, int arg3)
{
    return gande_make_warning(19166,
        "For IOPLL \"%1!s!\", feedback delay chain setting was reduced from \"%2!d!\" to \"%3!d!\" to keep the IOPLL stable./WGANDE_GANDE_PLL_DELAY_CHAINS_OP_FEEDBACK_PATH_TOO_LONG", arg1, arg2, arg3);
}

MSG_POST* msg_WGANDE_GANDE_PR_POF_ID_NOT_RECOVERED()
{
    return gande_make_warning(20244, "The PR POF ID could not be recovered./WGANDE_GANDE_PR_POF_ID_NOT_RECOVERED");
}

// The text states that a Standard Fit is done instead. The factory only reports this; the switch
// itself is up to the caller.
MSG_POST* msg_WGANDE_GANDE_FAST_FIT_NOT_SUPPORTED_BY_FAMILY()
{
    return gande_make_warning(12961,
        "User has specified Fast Fit which is not supported by the family. Instead Fitter is performing a Standard Fit compilation./WGANDE_GANDE_FAST_FIT_NOT_SUPPORTED_BY_FAMILY");
}

MSG_POST* msg_WGANDE_GANDE_TIMING_DRIVEN_COMPILE_OFF()
{
    return gande_make_warning(171124,
        "Timing-driven compilation is disabled - timing performance will not be optimized/WGANDE_GANDE_TIMING_DRIVEN_COMPILE_OFF");
}

MSG_POST* msg_WGANDE_GANDE_USER_ATOM_DUP_ACROSS_BOUNDARY(const std::string& arg1)
{
    return gande_make_warning(15317,
        "Node \"%1!s!\" will not be modified or duplicated because one of its fanouts is in a different partition./WGANDE_GANDE_USER_ATOM_DUP_ACROSS_BOUNDARY", arg1);
}

// The name has to come from the request itself, because the node does not exist. For the same
// reason there is no atom to attach as a location when the message is queued.
MSG_POST* msg_WGANDE_GANDE_USER_ATOM_DUP_INVALID_SOURCE(const std::string& arg1)
{
    return gande_make_warning(171070,
        "Can't duplicate node \"%1!s!\" -- node does not exist/WGANDE_GANDE_USER_ATOM_DUP_INVALID_SOURCE", arg1);
}

// Source first, then destination. A path has a direction, so swapped arguments would describe a
// different, possibly valid, path.
MSG_POST* msg_WGANDE_GANDE_USER_ATOM_DUP_NO_PATH_EXISTS(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171072,
        "Can't duplicate source node \"%1!s!\" -- no path exists between source node and destination node \"%2!s!\"/WGANDE_GANDE_USER_ATOM_DUP_NO_PATH_EXISTS", arg1, arg2);
}

// Reports a duplication that was carried out, whereas 171070 to 171072 report ones that were
// refused. It belongs after the duplication, not before it.
MSG_POST* msg_WGANDE_GANDE_USER_ATOM_DUP_ONLY_ONE_FANOUT(const std::string& arg1)
{
    return gande_make_warning(171073,
        "Duplicated node \"%1!s!\" -- node has only one fan-out/WGANDE_GANDE_USER_ATOM_DUP_ONLY_ONE_FANOUT", arg1);
}

// Also describes a finished duplication. The arguments keep the source, destination order of
// 171072.
MSG_POST* msg_WGANDE_GANDE_USER_ATOM_DUP_POSSIBLE_ILLEGAL_PATH(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171074,
        "Duplication created possible illegal path between source node \"%1!s!\" and destination node \"%2!s!\"/WGANDE_GANDE_USER_ATOM_DUP_POSSIBLE_ILLEGAL_PATH", arg1, arg2);
}

MSG_POST* msg_WGANDE_GANDE_WARNING_DANGEROUS_HOLD_TIMING_SCENARIO()
{
    return gande_make_warning(171002,
        "Current optimization assignments may cause the Fitter to introduce hold timing violations on connections clocked by global signals/WGANDE_GANDE_WARNING_DANGEROUS_HOLD_TIMING_SCENARIO");
}

// arg2 is where the node will be placed and arg3 is the place given up. For node n with user
// assignment A and previous placement B, the call is (n, A, B). The mirror message 171095 keeps
// the previous placement, so the same node is passed there as (n, B, A).
MSG_POST* msg_WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_warning(171093,
        "Node %1!s! will be placed according to its user assignment to %2!s! and ignore its previous placement at %3!s!/WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION", arg1, arg2, arg3);
}

// A heading: "the following nodes" makes sense only with per-node messages such as 171093 beneath
// it. GANDE_MSGR::combine_msgs builds that nesting from the messages already queued.
MSG_POST* msg_WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION_TOP()
{
    return gande_make_warning(171092,
        "Ignoring previous placement locations for the following nodes because they have conflicting user assignments/WGANDE_GANDE_WIK_IGNORE_KOJ_LOCATION_TOP");
}

// Here the previous placement wins, so arg2 is the previous location and arg3 the assignment that
// is ignored, the reverse of 171093.
MSG_POST* msg_WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_warning(171095,
        "Node %1!s! will be placed according to its previous placement at %2!s! and ignore the location assignment to %3!s! /WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT", arg1, arg2, arg3);
}

// Heading for the per-node message 171095, just as 171092 is for 171093. The two headings state
// opposite outcomes, so heading and details must come from the same pair.
MSG_POST* msg_WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT_TOP()
{
    return gande_make_warning(171094,
        "Ignoring location assignments for the following nodes because they are being preserved at their previous Fitter locations./WGANDE_GANDE_WIK_IGNORE_USER_LOCATION_ASSIGNMENT_TOP");
}

// arg2 is a Corral region and not a location, unlike the second argument of the two placement
// messages above.
MSG_POST* msg_WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171097,
        "Node %1!s! cannot be set at its previous placement relative to its Corral region %2!s!.  That location is invalid for placement./WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK", arg1, arg2);
}

MSG_POST* msg_WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK_TOP()
{
    return gande_make_warning(171096,
        "Ignoring relative previous placement for following nodes.  Specified location of Corral region makes required relative placement illegal./WGANDE_GANDE_WIK_IMPORT_IGNORE_RLOCK_TOP");
}

// Names one partition and only states the finding. That the previous placement is ignored is said
// by the heading 171098, so this message alone does not tell the user the consequence.
MSG_POST* msg_WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID(const std::string& arg1)
{
    return gande_make_warning(171099,
        "Design partition %1!s! has atoms with an invalid previous placement/WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID", arg1);
}

MSG_POST* msg_WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID_TOP()
{
    return gande_make_warning(171098,
        "Found design partitions containing atoms that have an invalid previous placement -- ignoring previous placement/WGANDE_GANDE_WIK_PARTITION_PLACEMENT_INVALID_TOP");
}

// Node first, then region. This variant gives the Fast Input or Output Register assignment as the
// reason, so it fits only nodes removed on that ground; 171048 takes the same arguments and gives
// no reason.
MSG_POST* msg_WGANDE_GANDE_ZRG_FAST_IO_TOAST(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171047,
        "Removed node \"%1!s!\" from Corral region \"%2!s!\" -- node has a Fast Input or Output Register assignment/WGANDE_GANDE_ZRG_FAST_IO_TOAST", arg1, arg2);
}

MSG_POST* msg_WGANDE_GANDE_ZRG_FAST_IO_TOAST_TOP()
{
    return gande_make_warning(171046,
        "Removed nodes having a Fast Input or Output Register assignment from Corral regions/WGANDE_GANDE_ZRG_FAST_IO_TOAST_TOP");
}

MSG_POST* msg_WGANDE_GANDE_ZRG_GENERIC_TOAST(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171048,
        "Removed node \"%1!s!\" from Corral region \"%2!s!\"/WGANDE_GANDE_ZRG_GENERIC_TOAST", arg1, arg2);
}

// One of three messages that differ only in the structure they name: carry chain 171020, cascade
// chain 171021, DSP block slice 171022. The ids do not follow the order of the functions here, so
// take care when matching them.
MSG_POST* msg_WGANDE_GANDE_ZRG_REMOVED_FOR_CARRY_CHAIN()
{
    return gande_make_warning(171020,
        "Removed Corral region assignments -- nodes in carry chain contain both location assignments and Corral region assignments/WGANDE_GANDE_ZRG_REMOVED_FOR_CARRY_CHAIN");
}

MSG_POST* msg_WGANDE_GANDE_ZRG_REMOVED_FOR_DSP_SLICE()
{
    return gande_make_warning(171022,
        "Removed Corral region assignments -- nodes in DSP block slice contain both location assignments and Corral region assignments/WGANDE_GANDE_ZRG_REMOVED_FOR_DSP_SLICE");
}

MSG_POST* msg_WGANDE_GANDE_ZRG_REMOVED_FOR_REGCASC_CHAIN()
{
    return gande_make_warning(171021,
        "Removed Corral region assignments -- nodes in cascade chain contain both location assignments and Corral region assignments/WGANDE_GANDE_ZRG_REMOVED_FOR_REGCASC_CHAIN");
}

MSG_POST* msg_WGANDE_WUD_IGNORE_USER_KWF()
{
    return gande_make_warning(171116,
        "Ignoring user specified Routing Constraints File (.kwf) -- Incremental Compile will preserve previous routing instead/WGANDE_WUD_IGNORE_USER_KWF");
}

MSG_POST* msg_WGANDE_WUD_IGNORE_ZRG(const std::string& arg1)
{
    return gande_make_warning(171117,
        "Ignoring changes to Corral region \"%1!s!\" because it only contains logic preserving a previous placement/WGANDE_WUD_IGNORE_ZRG", arg1);
}

// Heading for 171117. Its id is one above that of its detail message, while the other headings
// here sit one below theirs, so an id cannot be worked out from its partner.
MSG_POST* msg_WGANDE_WUD_IGNORE_ZRG_TOP()
{
    return gande_make_warning(171118,
        "Ignoring changes to Corral regions containing logic preserving placement -- previous Corral placement will be used/WGANDE_WUD_IGNORE_ZRG_TOP");
}

MSG_POST* msg_WGANDE_WUD_KWF_CONFLICT(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171101,
        "Routing in partition \"%1!s!\" conflicts with routing in partition \"%2!s!\"/WGANDE_WUD_KWF_CONFLICT", arg1, arg2);
}

// arg1 is a count and is printed as given: 3 reads Found 3 conflicting nets. Zero would be printed
// too, so the caller should build this only once a conflict has been found.
MSG_POST* msg_WGANDE_WUD_KWF_CONFLICT_TOP(int arg1)
{
    return gande_make_warning(171100,
        "Found %1!d! conflicting nets in partitions preserving placement and routing/WGANDE_WUD_KWF_CONFLICT_TOP", arg1);
}

MSG_POST* msg_WGANDE_WUD_OVERUSED_LOCATION_TOP()
{
    return gande_make_warning(171103,
        "Found conflicting placement requirements for partitions preserving placement/WGANDE_WUD_OVERUSED_LOCATION_TOP");
}

MSG_POST* msg_WGANDE_WUD_PARTITION_INVALID_ROUTING(const std::string& arg1)
{
    return gande_make_warning(171120,
        "Ignored routing constraints for partition \"%1!s!\"/WGANDE_WUD_PARTITION_INVALID_ROUTING", arg1);
}

// Gives the cause, relative placement to moved Corral regions, which the per-partition message
// 171120 leaves out.
MSG_POST* msg_WGANDE_WUD_PARTITION_INVALID_ROUTING_TOP()
{
    return gande_make_warning(171119,
        "Ignored routing constraints for partitions preserving relative placement to moved Corral regions/WGANDE_WUD_PARTITION_INVALID_ROUTING_TOP");
}

// arg1 is what could not be used and arg2 the reason. The reason lands between a colon and a
// semicolon, so it should be a short phrase with no closing full stop.
MSG_POST* msg_WGANDE_WUD_KWF_UNREADABLE(const std::string& arg1, const std::string& arg2)
{
    return gande_make_warning(171191,
        "Can't use the routing the previous compile kept in %1!s!: %2!s!; the partitions preserving routing are routed from scratch/WGANDE_WUD_KWF_UNREADABLE", arg1, arg2);
}
