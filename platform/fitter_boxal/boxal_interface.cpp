#include "fitter_boxal/boxal_interface.h"

BOXAL_INTERFACE::~BOXAL_INTERFACE() = default;
