#pragma once
// Widens a locked constraint to whole blocks of one kind: the running fitter
// supplies the blocks of its device; the library calls expand wherever a
// constraint must cover whole blocks (BOXAL_LOCATION_CONSTRAINT::block_expand).
class BOXAL_LOCKED_CONSTRAINT;

class BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL {
public:
    BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL() = default;
    virtual ~BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL();
    BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL(const BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL&) = delete;
    BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL& operator=(const BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL&) = delete;

    // Writes the expansion of IN into OUT; false, with OUT untouched, when IN
    // cannot be expanded.
    virtual bool expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const = 0;
};
