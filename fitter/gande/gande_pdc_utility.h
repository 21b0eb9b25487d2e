#pragma once
// Power-driven-compile data of the current compile, for the placer library.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_utilities.h"

class CMP_FACADE;

class GANDE_EXPORT GANDE_PDC_UTILITY : public BOXAL_PDC_UTILITY {
public:
    // Over the current hub's compile; without one: internal error
    // "cmp_facade != 0".
    GANDE_PDC_UTILITY();
    ~GANDE_PDC_UTILITY() override;
    GANDE_PDC_UTILITY(const GANDE_PDC_UTILITY&) = delete;
    GANDE_PDC_UTILITY& operator=(const GANDE_PDC_UTILITY&) = delete;

    CMP_FACADE* get_cmp() const { return m_cmp; }

private:
    CMP_FACADE* m_cmp;
};
