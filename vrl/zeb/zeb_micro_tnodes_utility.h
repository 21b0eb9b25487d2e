#pragma once
// The micro-tnode names under which a DAG keeps the data of a pin's
// electrical settings, for the buffer netlist builders to form their paths.
// A setting without such a name is an internal error.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/pak/pak_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <string>

class PAK_DRIVE_STRENGTH;

ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_io_cell_name(const std::string& cell_name);
// The names of the settings' debug names.
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_current_strength(DEV_CURRENT_STRENGTH_ENUM current_strength);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_io_standard(DEV_IO_STANDARD_ENUM io_standard);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_oct_drive_strength(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM value);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_preemphasis_select(PAK_PREEMPHASIS_SELECT_ENUM value);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM value);
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_vod_select(PAK_VOD_SELECT_ENUM value);
// The current strength when only it is set, the OCT when only it is set,
// DEFAULT when neither is; both set is an internal error.
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_drive_strength(const PAK_DRIVE_STRENGTH& drive_strength);
// Pad locations 1 and 2: VIO; 3 and 4: HIO.
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_location(int location);
// Slew settings 0 to 3: F, MF, M, S.
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_slew_rate(int slew_rate);
// Termination selects 0 to 2: OFF, NORMAL, HIGH.
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_termination(int termination);
