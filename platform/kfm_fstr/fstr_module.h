#pragma once
// The running executable's module code. Programs set it once at start; 0
// means none was set. Any thread may ask.

int fstr_get_module_enum();
void fstr_set_module_enum(int code);
