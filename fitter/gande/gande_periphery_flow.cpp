#include "fitter/gande/gande_periphery_flow.h"

GANDE_PERIPHERY_FLOW::~GANDE_PERIPHERY_FLOW() = default;

void GANDE_PERIPHERY_FLOW::flush_atom_mod_report() {}
