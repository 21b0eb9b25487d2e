#pragma once
// The configuration-bit model of a compile, as the compiler loads it for
// the compile's part (the periphery's I/O checks read it): an empty chip of
// the part, installed as the process's bundle while this object lives. The
// chip is layer 0 of a database manager this object makes (replacing, and
// freeing, one that holds chips of earlier work, such as a loaded
// snapshot's) and is freed again with it; an empty manager already there is
// used and kept. A bundle already installed is kept and left alone; a part
// without a model loads nothing.
#include <string>

class WAPL_COMPILE_BUNDLE {
public:
    explicit WAPL_COMPILE_BUNDLE(const std::string& part_name);
    ~WAPL_COMPILE_BUNDLE();
    WAPL_COMPILE_BUNDLE(const WAPL_COMPILE_BUNDLE&) = delete;
    WAPL_COMPILE_BUNDLE& operator=(const WAPL_COMPILE_BUNDLE&) = delete;

    // Whether this object loaded the model (and takes it down).
    bool loaded() const { return m_layer >= 0; }

private:
    int m_layer = -1;
    bool m_made_manager = false;
};
