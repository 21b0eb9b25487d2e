#pragma once

#include <string>

// The folder this tree was built from; platform/data lies below it. It is
// compiled into one generated source, so that no compile line carries the
// checkout's absolute path and the compiler cache serves every checkout.
std::string veltrim_source_dir();
