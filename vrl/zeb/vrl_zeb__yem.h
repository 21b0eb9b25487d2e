#pragma once
// The persistent classes of the simulation library: one class record each,
// registered with the persistent-object database while the library is
// loaded.
#include "db_yem/yem_segment.h"

extern const YEM_THUNK_INFO ZEB_PROCESS_MODEL_THUNK;
extern const YEM_THUNK_INFO ZEB_PROCESS_MODEL_BODY_THUNK;
extern const YEM_THUNK_INFO ZEB_KORVEL_PROCESS_MODEL_THUNK;
extern const YEM_THUNK_INFO ZEB_MIRADONTE_PROCESS_MODEL_THUNK;
extern const YEM_THUNK_INFO ZEB_MANAGER_THUNK;
extern const YEM_THUNK_INFO ZEB_MANAGER_BODY_THUNK;
extern const YEM_THUNK_INFO ZEB_KORVEL_MANAGER_BODY_THUNK;
extern const YEM_THUNK_INFO ZEB_KORVEL_REVA_MANAGER_BODY_THUNK;
extern const YEM_THUNK_INFO ZEB_MIRADONTE_MANAGER_BODY_THUNK;
