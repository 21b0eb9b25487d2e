#pragma once
// Switches of the fitter table library.

class LUMO_UTIL {
public:
    // True when the tb2 tables are being collected: the switch "tb2_enabled"
    // (default off), read on every call.
    static bool tb2_enabled();
};
