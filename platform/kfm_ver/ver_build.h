#pragma once
// Facts about how this build was made.

// True when the build comes from a release branch: the CMake option
// VELTRIM_RELEASE_BRANCH (off for development builds).
bool ver_is_release_branch();
