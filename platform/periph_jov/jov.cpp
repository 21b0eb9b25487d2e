#include "periph_jov/jov.h"

#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"

unsigned JOV::gid_from_location(const ZUD_LOCATION* location)
{
    if (location == nullptr || location->payload() < 0 || location->payload() > 0xFFFFFFFFLL) return 4294967295u;
    return static_cast<unsigned>(location->payload());
}

KRB_ATOM_NODE* JOV::atom_from_cell(const ZUD_CELL* cell)
{
    MARKU_ENV* marku = MARKU_ENV::get();
    if (cell == nullptr || cell->payload() < 0 || cell->payload() > 0x7FFFFFFFLL || marku == nullptr) return nullptr;
    return marku->netlist_utils()->get_atom(static_cast<int>(cell->payload()));
}
