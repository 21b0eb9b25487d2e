#pragma once
// Widens a locked constraint of one block kind to whole blocks of that kind
// on the hub's device: the result covers every block of the kind that the
// constraint touches. The device view makes one for I/O blocks and one for
// DSP blocks.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_locked_constraint_expander_util.h"
#include "vlg_dev/dev_enums.h"

#include <memory>

class GANDE_ENV;

class GANDE_EXPORT GANDE_EXPAND_TO_BLOCK_UTIL : public BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL {
public:
    // Reads the blocks of ELEMENT from the hub's device view at once; a hub
    // without a device view or placement graph is an internal error.
    GANDE_EXPAND_TO_BLOCK_UTIL(const GANDE_ENV* env, DEV_ELEMENT_ENUM element);
    ~GANDE_EXPAND_TO_BLOCK_UTIL() override;

    // OUT becomes the smallest rectangle, typed with the block kind, that
    // covers every block of the kind touching IN. False when IN is empty,
    // is an exact location (widening it would lose its place) or touches no
    // such block.
    bool expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const override;

    DEV_ELEMENT_ENUM get_element() const { return m_element; }

private:
    struct BODY;

    const GANDE_ENV* m_env;
    DEV_ELEMENT_ENUM m_element;
    std::unique_ptr<BODY> m_body;
};
