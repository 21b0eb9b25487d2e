#pragma once
// Why the fitter could not put an atom somewhere. 0 is "no failure".
enum GANDE_FAIL_REASON_ENUM : int {
    GANDE_FAIL_REASON_NONE = 0,
    GANDE_FAIL_REASON_ENUM_COUNT = 105,
};
