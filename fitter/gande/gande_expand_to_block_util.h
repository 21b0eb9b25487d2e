#pragma once
// Widens a locked constraint so that every block of one element kind that
// crosses its border lies wholly inside it. The device view keeps one for
// I/O blocks and one for DSP blocks; the RAM-block expansion makes one per
// RAM kind.
//
// At construction the expander builds a compressed lookup of where the
// kind's blocks lie, row by row and column by column (equal lines share
// their storage), and for every block the distance to the next column and
// row where a walk along it can meet something different. An expansion then
// walks the four border lines of the rectangle, jumping over gaps and runs
// of equal blocks, so its cost does not grow with the rectangle's area.
// A kind whose blocks are all one cell builds nothing: expand only clamps.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_locked_constraint_expander_util.h"
#include "vlg_dev/dev_enums.h"

#include <cstddef>

class GANDE_ENV;
class GANDE_EXPAND_TO_BLOCK_UTIL_BODY;

// Sizes of the lookup, as the construction's debug lines give them.
struct GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS {
    bool all_blocks_are_1x1 = false;
    int num_blocks = 0;
    std::size_t uncompressed_bytes = 0; // 2 x (nx x ny + 4 x nx)
    int num_row_arrays = 0;             // location-entry arrays built for rows
    int num_col_arrays = 0;             // ... and for columns
    std::size_t compressed_bytes = 0;   // 2 x (nx x row arrays + ny x column arrays)
    std::size_t overhead_bytes = 0;     // line entries, array records, copied block lists
};

class GANDE_EXPORT GANDE_EXPAND_TO_BLOCK_UTIL : public BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL {
public:
    // Builds the lookup for ELEMENT from the current device's placement data
    // (loading it when needed). A missing hub, device or placement data, 32768
    // or more blocks of the kind, and overlapping blocks of different extent
    // are internal errors. With "gande_expand_to_block_util_debug" on, the
    // lookup is written to "gande_expand_to_block_util_<kind>.echo".
    GANDE_EXPAND_TO_BLOCK_UTIL(const GANDE_ENV* env, DEV_ELEMENT_ENUM element);
    ~GANDE_EXPAND_TO_BLOCK_UTIL() override;

    // OUT becomes IN clamped to the grid and grown over every block of the
    // kind that its border lines cut; a result covering the whole grid is
    // the unconstrained rectangle (-1, -1, 32767, 32767). True when the
    // result differs from IN or IN is an exact location (which becomes a
    // one-cell rectangle). IN and OUT may be the same object: unchanged, it
    // is left untouched and the answer is false.
    bool expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const override;

    DEV_ELEMENT_ENUM get_element() const;
    GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS get_statistics() const;

private:
    GANDE_EXPAND_TO_BLOCK_UTIL_BODY* m_body = nullptr;
};
