/*
 * Builds the fitter's error messages, one function per message: each passes a fixed number, a text
 * and its own arguments to gande_make_error and returns the MSG_E it gets. The arguments fill
 * numbered marks, so %2!s! takes arg2 wherever it stands in the text, and the part between the
 * exclamation marks is the print type: s for a string, d for an int, llu for a 64-bit count. The
 * message's own name follows the last slash of the text. Nothing is kept between calls, and no
 * function here depends on another having run.
 */
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msg_make.h"

// arg1 is the node, arg2 the place asked for, arg3 the place it already has and arg4 the source of
// the new one. All four are strings, so the compiler can't catch a swapped pair.
MSG_E* msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT(const std::string& arg1, const std::string& arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_error(171082,
        "Can't place node \"%1!s!\" in location or region  \"%2!s!\" -- location is not compatible with current location of %3!s! for the node -- location added due to %4!s!/EGANDE_CANT_ADD_LOCATION_CONSTRAINT", arg1, arg2, arg3, arg4);
}

MSG_E* msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT_DUE_TO_RESERVED_ZRG(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(171157,
        "Can't place node \"%1!s!\" in location or region \"%2!s!\" -- location is covered by Reserved Corral region \"%3!s!\"/EGANDE_CANT_ADD_LOCATION_CONSTRAINT_DUE_TO_RESERVED_ZRG", arg1, arg2, arg3);
}

MSG_E* msg_EGANDE_GANDE_ASSIGNMENT_TO_DISABLED_LOC(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(171013,
        "Can't assign node \"%1!s!\" to location %2!s! -- can't find location/EGANDE_GANDE_ASSIGNMENT_TO_DISABLED_LOC", arg1, arg2);
}

// Takes the location and no node, so a reader learns which nodes collide only from other messages.
MSG_E* msg_EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE(const std::string& arg1)
{
    return gande_make_error(12868,
        "Can't place nodes assigned to location %1!s! -- multiple nodes assigned to same location/EGANDE_GANDE_ATOMS_SAME_LOC_CANT_PLACE", arg1);
}

// arg2 and arg3 are the two location coordinates and arg4 the sublocation: ("clk", 10, 0, 2)
// prints location 10, 0 sublocation 2. Three ints in a row can be swapped without a compile error,
// so the order needs care.
MSG_E* msg_EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO(const std::string& arg1, int arg2, int arg3, int arg4)
{
    return gande_make_error(171060,
        "Pin name \"%1!s!\", assigned to an I/O cell at location %2!d!, %3!d! sublocation %4!d!, is not connected to the I/O cell on the device/EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO", arg1, arg2, arg3, arg4);
}

// Takes the same arguments in the same order as the message above; the two differ in which device
// lacks the connection, here the one selected for migration.
MSG_E* msg_EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO_DURING_MIGRATION(const std::string& arg1, int arg2, int arg3,
    int arg4)
{
    return gande_make_error(171061,
        "Pin name \"%1!s!\", assigned to an I/O cell at location %2!d!, %3!d! sublocation %4!d!, is not connected to the I/O cell on the device selected for migration/EGANDE_GANDE_CSF_ASSIGNMENT_TO_UNBONDED_OUT_IO_DURING_MIGRATION", arg1, arg2, arg3, arg4);
}

MSG_E* msg_EGANDE_GANDE_DECLARE_ILLEGALITY_REASON(const std::string& arg1)
{
    return gande_make_error(12863,
        "Can't place combinational or register nodes in Adaptive Logic Module (ALM): %1!s!/EGANDE_GANDE_DECLARE_ILLEGALITY_REASON", arg1);
}

MSG_E* msg_EGANDE_GANDE_FAIL()
{
    return gande_make_error(171000, "Can't fit design in device/EGANDE_GANDE_FAIL");
}

MSG_E* msg_EGANDE_GANDE_ILLEGAL_ALE(const std::string& arg1)
{
    return gande_make_error(12867,
        "Can't place one or more nodes assigned to the Adaptive Logic Module (ALM) containing location %1!s!/EGANDE_GANDE_ILLEGAL_ALE", arg1);
}

// One node is enough here, because being in a carry chain is the whole reason; the TWO form below
// is for a pair that follow each other in a chain and can't share an ALM.
MSG_E* msg_EGANDE_GANDE_ILLEGAL_CHAIN_ALE_ONE(const std::string& arg1)
{
    return gande_make_error(12861,
        "Can't place combinational node \"%1!s!\" -- node appears in a carry chain/EGANDE_GANDE_ILLEGAL_CHAIN_ALE_ONE", arg1);
}

MSG_E* msg_EGANDE_GANDE_ILLEGAL_CHAIN_ALE_TWO(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(12862,
        "Can't place combinational node \"%1!s!\" and combinational node \"%2!s!\" in the same ALM -- nodes appear consecutively in a carry chain/EGANDE_GANDE_ILLEGAL_CHAIN_ALE_TWO", arg1, arg2);
}

MSG_E* msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(171016,
        "Can't place node \"%1!s!\" -- illegal location assignment %2!s!/EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT", arg1, arg2);
}

// Narrower than the message above: the trouble is the kind of place, since a preferred location
// can't be a custom region, whichever region arg2 names.
MSG_E* msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_PREFLOC_NO_CR(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(171015,
        "Can't place node \"%1!s!\" -- illegal custom region location assignment %2!s!.  Preferred location assignments cannot be custom regions./EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_PREFLOC_NO_CR", arg1, arg2);
}

// arg2 is the location assignment and arg3 the region, the reverse of
// msg_EGANDE_GANDE_ZRG_ASSIGNMENT_TO_DISABLED_LOC, where the region comes second.
MSG_E* msg_EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_ZRG(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(171017,
        "Can't place node \"%1!s!\" with location assignment %2!s! in Corral region \"%3!s!\"/EGANDE_GANDE_ILLEGAL_LOCATION_ASSIGNMENT_ZRG", arg1, arg2, arg3);
}

// Here the new location comes first and the node second, unlike
// msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT, which starts with the node; arg3 is the location the
// node already has.
MSG_E* msg_EGANDE_GANDE_LOCATION_ASSIGNMENT_CANNOT_BE_ADDED_TO_ATOM(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(171006,
        "The Fitter cannot add location assignment %1!s! to node %2!s! with existing location assignment %3!s!/EGANDE_GANDE_LOCATION_ASSIGNMENT_CANNOT_BE_ADDED_TO_ATOM", arg1, arg2, arg3);
}

// The count is a std::uint64_t to match the llu mark, so the type and the mark have to change
// together. This one counts conflicts from user assignments, msg_EGANDE_GANDE_WUD_CONFLICT those
// from preserved partitions.
MSG_E* msg_EGANDE_GANDE_LOC_CONFLICT(std::uint64_t arg1)
{
    return gande_make_error(12871,
        "Found %1!llu! location resource conflicts due to user location assignments/EGANDE_GANDE_LOC_CONFLICT", arg1);
}

MSG_E* msg_EGANDE_GANDE_MAC_DUPLICATE_CONSTRAINTS(const std::string& arg1, const std::string& arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_error(14506,
        "Node \"%1!s!\" and \"%2!s!\" of type %3!s! are assigned to the same location %4!s!./EGANDE_GANDE_MAC_DUPLICATE_CONSTRAINTS", arg1, arg2, arg3, arg4);
}

MSG_E* msg_EGANDE_GANDE_MAC_RELATIVE_ILLEGAL(const std::string& arg1, const std::string& arg2, const std::string& arg3)
{
    return gande_make_error(14505,
        "Node \"%1!s!\" of type %2!s! is part of a DSP chain and has the following incorrect or inconsistent location constraint: %3!s!/EGANDE_GANDE_MAC_RELATIVE_ILLEGAL", arg1, arg2, arg3);
}

// arg1 is the number used and arg2 the number the device has: (120, 96) prints that the design
// uses 120 DSP blocks but only 96 are available. Swapped, the call still compiles and the sentence
// makes no sense.
MSG_E* msg_EGANDE_GANDE_MAC_TOO_MANY_MAC_BLOCKS(int arg1, int arg2)
{
    return gande_make_error(14507,
        "Design uses %1!d! DSP blocks, but only %2!d! DSP blocks are available in the device/EGANDE_GANDE_MAC_TOO_MANY_MAC_BLOCKS", arg1, arg2);
}

MSG_E* msg_EGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(19120,
        "The input '%1!s!' to PR partition '%2!s!' cannot have both global and local fanouts. Create separate input ports for global and local fanout./EGANDE_GANDE_MIXED_LOCAL_GLOBAL_ITERMS_NOT_ALLOWED", arg1, arg2);
}

MSG_E* msg_EGANDE_GANDE_MOTV_CANNOT_PRESERVE_UNSECURED_PLACEMENT(const std::string& arg1)
{
    return gande_make_error(171164,
        "Previous placement for node \"%1!s!\" conflicts with current secured region assignments./EGANDE_GANDE_MOTV_CANNOT_PRESERVE_UNSECURED_PLACEMENT", arg1);
}

MSG_E* msg_EGANDE_GANDE_MULTIPLE_USER_LOCATIONS_GIVE_NOFIT(const std::string& arg1)
{
    return gande_make_error(171018,
        "Can't place node \"%1!s!\" -- node has multiple location assignments on output ports/EGANDE_GANDE_MULTIPLE_USER_LOCATIONS_GIVE_NOFIT", arg1);
}

// arg1 is the kind of partition and is printed twice, once for the partition at hand and once for
// how it had to be marked in the first compile; arg2 is the partition's name.
MSG_E* msg_EGANDE_GANDE_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT(const std::string& arg1,
    const std::string& arg2)
{
    return gande_make_error(20248,
        "Preserved %1!s! partition '%2!s!' is missing one or more wire LUT(s). Ensure the given partition was marked as a %1!s! partition during initial compilation./EGANDE_GANDE_PRESERVED_PR_COTS_FUSA_PARTITION_MISSING_WIRELUT", arg1, arg2);
}

MSG_E* msg_EGANDE_GANDE_PR_WIRELUT_LOCATION_CANNOT_CONTRAIN(const std::string& arg1)
{
    return gande_make_error(19010,
        "Location of Partial Reconfiguration wire-LUT '%1!s!' cannot be constrained due to an existing incompatible constraint./EGANDE_GANDE_PR_WIRELUT_LOCATION_CANNOT_CONTRAIN", arg1);
}

MSG_E* msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_EMIF_CHANGE()
{
    return gande_make_error(18897,
        "Quickmend does not support changes to EMIF/Lanewise systems./EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_EMIF_CHANGE");
}

MSG_E* msg_EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_NON_ROOT_PARTITION_EMIF()
{
    return gande_make_error(18911,
        "Quickmend does not support designs with EMIF/Lanewise systems in partitions other than the root_partition./EGANDE_GANDE_QM_NOT_SUPPORTED_FOR_NON_ROOT_PARTITION_EMIF");
}

MSG_E* msg_EGANDE_GANDE_QUICKMEND_FIT_FAILED()
{
    return gande_make_error(13210, "Fitter failed while performing Quickmend./EGANDE_GANDE_QUICKMEND_FIT_FAILED");
}

MSG_E* msg_EGANDE_GANDE_TOV_WIRELUT_BAD_BP_CONNECTION(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(14956,
        "Found bad connection on boundary port '%1!s!' inside interface partition '%2!s!' during wire LUT insertion.  The boundary port must connect directly to the design partition port with the same name and to nothing else./EGANDE_GANDE_TOV_WIRELUT_BAD_BP_CONNECTION", arg1, arg2);
}

// arg1 is the partition, arg2 its output and arg3 the global source that drives it. The partition
// comes first here, while msg_EGANDE_GANDE_TOV_WIRELUT_BIDIR_PORT_NOT_ALLOWED starts with the
// port.
MSG_E* msg_EGANDE_GANDE_TOV_WIRELUT_CANT_FEED_GLOBAL_DESTS(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(18631,
        "Reconfigurable or periphery reuse partition '%1!s!' has an output '%2!s!' which is driven by global source '%3!s!,' but signals from reconfigurable or periphery reuse partitions may not drive the global networks, even if the original source of the signal is not in the partition. Modify your design to feed the global destinations from outside the partition, or disable global promotion for this signal./EGANDE_GANDE_TOV_WIRELUT_CANT_FEED_GLOBAL_DESTS", arg1, arg2, arg3);
}

// Together with the next message this covers the rule that an interface partition holds exactly
// one design partition: this one is for two or more, the next for none.
MSG_E* msg_EGANDE_GANDE_TOV_WIRELUT_MULTIPLE_BLACKBOXES(const std::string& arg1)
{
    return gande_make_error(14952,
        "Found multiple design partitions inside interface partition '%1!s!' during wire LUT insertion; only one is expected.  Ensure the interface partition contains only a single design partition./EGANDE_GANDE_TOV_WIRELUT_MULTIPLE_BLACKBOXES", arg1);
}

MSG_E* msg_EGANDE_GANDE_TOV_WIRELUT_NO_BLACKBOX(const std::string& arg1)
{
    return gande_make_error(14954,
        "Found no design partition inside interface partition '%1!s!' during wire LUT insertion; one is expected.  Ensure the interface partition contains a single design partition./EGANDE_GANDE_TOV_WIRELUT_NO_BLACKBOX", arg1);
}

MSG_E* msg_EGANDE_GANDE_TOV_WIRELUT_NO_BOUNDARY_PORTS(const std::string& arg1)
{
    return gande_make_error(14955,
        "Found no boundary ports inside interface partition '%1!s!' during wire LUT insertion; one is expected.  Ensure the interface partition contains at least one boundary port./EGANDE_GANDE_TOV_WIRELUT_NO_BOUNDARY_PORTS", arg1);
}

MSG_E* msg_EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(171011,
        "Can't assign node \"%1!s!\" to location %2!s! -- node is type %3!s!/EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH", arg1, arg2, arg3);
}

// The marks are not in argument order: the text prints arg1, arg3, arg2, arg4. So arg2 is the
// region and arg3 the type, and ("n", "r", "LUT", "X1") reads as node n of type LUT in Corral
// region r to location X1.
MSG_E* msg_EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH_ZRG(const std::string& arg1, const std::string& arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_error(171012,
        "Can't assign node \"%1!s!\" of type %3!s! in Corral region %2!s! to location %4!s!/EGANDE_GANDE_TYPE_OF_ATOM_LOCATION_ASSIGNED_MISMATCH_ZRG", arg1, arg2, arg3, arg4);
}

// Takes two types that are easily confused: arg3 is what the node is, arg4 what the location
// assignment is.
MSG_E* msg_EGANDE_GANDE_TYPE_OF_ATOM_TYPE_OF_CONSTRAINT_MISMATCH(const std::string& arg1, const std::string& arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_error(171010,
        "Can't assign node \"%1!s!\" to index %2!s! -- node is type %3!s! and the location assignment is type %4!s!./EGANDE_GANDE_TYPE_OF_ATOM_TYPE_OF_CONSTRAINT_MISMATCH", arg1, arg2, arg3, arg4);
}

MSG_E* msg_EGANDE_GANDE_WUD_ACCELERATED_MODE_FAILED()
{
    return gande_make_error(171168,
        "Compilation error may be caused by optimized reuse of previous compilation results for one or more partitions./EGANDE_GANDE_WUD_ACCELERATED_MODE_FAILED");
}

MSG_E* msg_EGANDE_GANDE_WUD_CONFLICT(std::uint64_t arg1)
{
    return gande_make_error(12870,
        "Found %1!llu! location resource conflicts due to Partitions preserving their previous placements/EGANDE_GANDE_WUD_CONFLICT", arg1);
}

MSG_E* msg_EGANDE_GANDE_WUD_CONFLICT_PARTITIONS(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(12869,
        "Nodes in Partitions %1!s! and %2!s! have conflicting previous placement constraints to %3!s!/EGANDE_GANDE_WUD_CONFLICT_PARTITIONS", arg1, arg2, arg3);
}

// arg3 is the old placement and arg4 the one the user asks for. Both are location strings, so a
// swap would point the user at the wrong one.
MSG_E* msg_EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT(const std::string& arg1, const std::string& arg2,
    const std::string& arg3, const std::string& arg4)
{
    return gande_make_error(171173,
        "Node %1!s! from partition %2!s! cannot preserve previous placement at %3!s! and honor the location assignment to %4!s! /EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT", arg1, arg2, arg3, arg4);
}

// The text speaks of the following nodes and names none, so it needs messages for the single nodes
// to go with it; the function above builds a line of that kind.
MSG_E* msg_EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT_TOP()
{
    return gande_make_error(171172,
        "Detected conflicting assignments for the following nodes./EGANDE_GANDE_WUD_CONFLICT_USER_LOCATION_ASSIGNMENT_TOP");
}

MSG_E* msg_EGANDE_GANDE_ZRG_ASSIGNMENT_TO_DISABLED_LOC(const std::string& arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(171014,
        "Can't assign node \"%1!s!\" in Corral region \"%2!s!\" to location %3!s! -- can't find location/EGANDE_GANDE_ZRG_ASSIGNMENT_TO_DISABLED_LOC", arg1, arg2, arg3);
}

// Like the DSP slice and cascade chain messages after it, this speaks of the following nodes but
// takes no arguments, so the node list has to come separately. The three differ in what ties the
// nodes together.
MSG_E* msg_EGANDE_GANDE_ZRG_FAILED_FOR_CARRY_CHAIN()
{
    return gande_make_error(171028,
        "Can't place the following nodes in a carry chain -- cannot find a common child Corral region/EGANDE_GANDE_ZRG_FAILED_FOR_CARRY_CHAIN");
}

MSG_E* msg_EGANDE_GANDE_ZRG_FAILED_FOR_DSP_SLICE()
{
    return gande_make_error(171030,
        "Can't place the following nodes in a DSP block slice -- cannot find a common child Corral region/EGANDE_GANDE_ZRG_FAILED_FOR_DSP_SLICE");
}

MSG_E* msg_EGANDE_GANDE_ZRG_FAILED_FOR_REGCASC_CHAIN()
{
    return gande_make_error(171029,
        "Can't place the following nodes in a cascade chain -- cannot find a common child Corral region/EGANDE_GANDE_ZRG_FAILED_FOR_REGCASC_CHAIN");
}

// arg1 is how many blocks the design has, arg2 their type and arg3 the device. The count is an
// int, so its mark is d and not the llu of the conflict counts.
MSG_E* msg_EGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_ON_DEVICE(int arg1, const std::string& arg2,
    const std::string& arg3)
{
    return gande_make_error(171113,
        "The design contains %1!d! blocks of type \"%2!s!\" but the selected device %3!s! does not support such blocks/EGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_ON_DEVICE", arg1, arg2, arg3);
}

MSG_E* msg_EGANDE_WUD_OVERUSED_LOCATION_ERROR()
{
    return gande_make_error(171102,
        "Found conflicting placement requirements for partitions preserving placement/EGANDE_WUD_OVERUSED_LOCATION_ERROR");
}

// arg2 is the kind of partition, printed just ahead of the word partition, and arg3 is its name;
// arg1 is the port.
MSG_E* msg_EGANDE_GANDE_TOV_WIRELUT_BIDIR_PORT_NOT_ALLOWED(const std::string& arg1, const std::string& arg2,
                                                           const std::string& arg3)
{
    return gande_make_error(19121,
        "The bidirectional port '%1!s!' of %2!s! partition '%3!s!' is not supported: a partition of this kind takes input and output ports only/EGANDE_GANDE_TOV_WIRELUT_BIDIR_PORT_NOT_ALLOWED",
        arg1, arg2, arg3);
}

// The text holds a slash of its own, in the list of what a revision name can't contain, so the
// message's name starts after the last slash and not the first.
MSG_E* msg_EGANDE_GANDE_PR_POF_ID_BAD_REVISION(const std::string& arg1)
{
    return gande_make_error(20249,
        "Can't write the partial-reconfiguration identifier file of revision \"%1!s!\": a revision name must be a plain file name, without \"/\" and other than \"..\"/EGANDE_GANDE_PR_POF_ID_BAD_REVISION", arg1);
}

// arg2 is the reason as free text; it goes after the colon, so it has to read as the end of the
// sentence.
MSG_E* msg_EGANDE_GANDE_PR_POF_ID_UNUSABLE(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(20260,
        "Can't use the partial-reconfiguration identifier of the netlist of partition \"%1!s!\": %2!s!/EGANDE_GANDE_PR_POF_ID_UNUSABLE", arg1, arg2);
}

// arg3 is what feeds the input, since the failing route starts there; arg1 and arg2 are the input
// and its partition.
MSG_E* msg_EGANDE_GANDE_PR_GLOBAL_INPUT_NOT_ON_CLOCK_SPINE(const std::string& arg1, const std::string& arg2,
                                                          const std::string& arg3)
{
    return gande_make_error(20267,
        "Global input \"%1!s!\" of partial-reconfiguration partition \"%2!s!\" is fed by \"%3!s!\", whose routing reaches no clock spine tap; secure PR masks need every global partition input on the clock network. Drive the input from a clock pin, or remove its global setting/EGANDE_GANDE_PR_GLOBAL_INPUT_NOT_ON_CLOCK_SPINE", arg1, arg2, arg3);
}

// arg1 is where the routing was to be saved and arg2 the reason it was not. The timing records
// message below takes the same pair.
MSG_E* msg_EGANDE_WUD_KWF_NOT_SAVED(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(171192,
        "Can't save the routing for the next compile to %1!s!: %2!s!/EGANDE_WUD_KWF_NOT_SAVED", arg1, arg2);
}

MSG_E* msg_EGANDE_QM_RECORDS_NOT_SAVED(const std::string& arg1, const std::string& arg2)
{
    return gande_make_error(171194,
        "Can't save the connection timing records for the next compile to %1!s!: %2!s!/EGANDE_QM_RECORDS_NOT_SAVED", arg1, arg2);
}

// arg3 is the node's own previous location and arg4 the region's previous placement. The text is
// split over two literals, which the compiler joins before the call; the space that ends the first
// one keeps the words apart.
MSG_E* msg_EGANDE_WUD_REGION_MEMBER_OUTSIDE(const std::string& arg1, const std::string& arg2, const std::string& arg3,
                                            const std::string& arg4)
{
    return gande_make_error(171195,
        "Node %1!s! is a member of Corral region %2!s!, but its previous location %3!s! lies outside the region's "
        "previous placement %4!s!/EGANDE_WUD_REGION_MEMBER_OUTSIDE", arg1, arg2, arg3, arg4);
}
