#pragma once
// Modules loaded by name at run time. A module is a shared object
// "<name>.so" in the "modules" folder beside the folder that holds this
// library; it is opened by that absolute path only, never through the
// loader's search path. Names are plain: empty names and names holding
// '/' or ".." are refused.
//
// Loading a loaded module again answers the same handle and counts the
// load; each load is released by one thr_drl_unload, and the last one
// closes the module. Failures answer null (or false) and leave a text in
// thr_drl_get_error for the calling thread.

struct THR_DRL_MODULE;
using THR_DRL_HANDLE = THR_DRL_MODULE*;

THR_DRL_HANDLE thr_drl_load(const char* name);
// The address of an exported entry of a loaded module.
void* thr_drl_find_function(THR_DRL_HANDLE module, const char* entry);
// Releases one load. False when the handle is null or not loaded.
bool thr_drl_unload(THR_DRL_HANDLE module);
bool thr_drl_is_loaded(const char* name);
// The text of the calling thread's last failure ("" when none yet).
const char* thr_drl_get_error();
