#pragma once
// The configuration-bit test manager that an oracle may hold: it loads one
// pin's settings into a throw-away test netlist and configuration-bit chip,
// and clears them again. The oracle deletes it through the virtual
// destructor.
#include "vrl/pak/pak_export.h"

class PAK_PIN;

class PAK_EXPORT PAK_WAPL_TEST_MANAGER {
public:
    virtual ~PAK_WAPL_TEST_MANAGER();
    virtual void update_test_wapl_chip(const PAK_PIN& pin) = 0;
    virtual void reset_test_wapl_chip(const PAK_PIN& pin) = 0;
};
