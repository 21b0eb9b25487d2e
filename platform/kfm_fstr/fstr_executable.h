#pragma once
// File names (without folder or extension) of the tool chain's executables.
enum FSTR_EXECUTABLE_ENUM : int {
    FSTR_EXECUTABLE_COMPILER = 0,
    FSTR_EXECUTABLE_FITTER = 12,
    FSTR_EXECUTABLE_TIMING_ANALYZER = 37,
};

// "" for a value that names no executable.
const char* fstr_get_exe_name(FSTR_EXECUTABLE_ENUM executable);
