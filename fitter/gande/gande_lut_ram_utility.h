#pragma once
// The LUT-RAM utility: one per fit, made when the fit starts and registered
// with the placer library, destroyed when it ends.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_utilities.h"

class GANDE_EXPORT GANDE_LUT_RAM_UTILITY : public BOXAL_LUT_RAM_UTILITY {
public:
    // Makes the utility with its mode and registers it
    // (BOXAL_ENV::set_lut_ram_utility); true. One that exists is an internal
    // error.
    static bool create_utility(unsigned mode);
    // Null when none exists.
    static GANDE_LUT_RAM_UTILITY* get_utility() { return s_utility; }
    // Deletes the utility; internal error "s_utility != NULL" without one.
    // The registration is the caller's to clear.
    static void destroy_utility();

    unsigned get_mode() const { return m_mode; }
    ~GANDE_LUT_RAM_UTILITY() override;

private:
    explicit GANDE_LUT_RAM_UTILITY(unsigned mode) : m_mode(mode) {}
    unsigned m_mode;
    static GANDE_LUT_RAM_UTILITY* s_utility;
};
