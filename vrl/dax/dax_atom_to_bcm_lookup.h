#pragma once
// Where an atom sits in the configuration-bit model: its block coordinate
// and chip layer, and the block instance (BCM instance) that implements it.
// No state: every call asks the configuration database, the current device
// and the installed bundle.
#include "vrl/dax/dax_export.h"
#include "vlg_wapl/wapl_instance.h"

#include <cstdint>
#include <optional>

class KRB_ATOM_NODE;

// x, y, z and the chip layer; layer -1: no coordinate. The element of the
// block, when known, tells blocks at one coordinate apart (an I/O bank and
// the blocks or banks that share its origin); -1: the grid's own block.
struct DAX_ATOM_COORDINATE {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::int32_t chip = -1;
    std::int32_t element = -1;
};

// The coordinate the configuration database holds for the atom, else, for
// a placed atom, the location of its (top-level) placement block on chip 0.
DAX_EXPORT DAX_ATOM_COORDINATE dax_get_atom_coordinate(const KRB_ATOM_NODE* atom);
// The block instance of the atom; `chip` receives its layer (0 for an atom
// placed on a routing element) and is left alone when there is none. A
// null atom is an internal error.
DAX_EXPORT std::optional<WAPL_INSTANCE> dax_get_bcm_instance_for_atom(const KRB_ATOM_NODE* atom, int& chip);
// The top-level block instance of an atom placed on a routing element.
DAX_EXPORT std::optional<WAPL_INSTANCE> dax_get_bcm_instance_of_router_id(const KRB_ATOM_NODE* atom);
// The block location of the atom; false when it has none.
DAX_EXPORT bool dax_get_atom_bcm_location(const KRB_ATOM_NODE* atom, std::uint16_t& x, std::uint16_t& y,
                                          std::uint16_t& z, int& chip);
