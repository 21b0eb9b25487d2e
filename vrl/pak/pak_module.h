#pragma once
// What the library sets up when it loads (pak_module.cpp): its memory
// initialiser, the interned names of the device property tables, the two
// constant maps of the pin services and the mutex of the assignment lookups.
#include "kfm_thr/thr_mutex.h"
#include "vrl/pak/pak_export.h"

#include <map>
#include <string>

// A_IOB_LVDSOUT_PRE_EMP_ON (11) -> ON (0) and A_IOB_LVDSOUT_PRE_EMP_OFF
// (12) -> OFF (1): how families with the configuration-bit flow spell the
// pre-emphasis select.
const std::map<int, int>& pak_get_preemphasis_select_map();

// The unit of each board-model parameter, by I/O standard descriptor string
// item (2 .. 19).
const std::map<int, std::string>& pak_get_board_model_unit_map();

// Serialises the assignment-database lookups of the library.
THR_MUTEX_HANDLE pak_get_assignment_mutex();
