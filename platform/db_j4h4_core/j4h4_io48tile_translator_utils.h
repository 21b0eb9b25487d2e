#pragma once
// The periphery tile translator: turns the I/O atoms of an atom netlist into
// the configuration bits of their I/O blocks, in the chip of the installed
// configuration-bit bundle (WAPL_BUNDLE_SINGLETON). The block of an atom is
// the one the bit readers of J4H4_IO48TILE_BUFFER_API read
// (j4h4_get_io_block_instance), so what the translator writes, they read
// back.
//
// The atoms carry their settings as generic attributes (LOF_INTERFACE of
// the current family): on pads the I/O standard (enumeration 15) and the
// current strength (18); on buffers the on-chip termination (19), and on
// output buffers the slew-rate control (integer 285), the differential
// output voltage (100) and the pre-emphasis (99); on the termination block
// and its logic the enumerations 20235 to 20256. The rule that turns them
// into block settings (and which of them the model has no attribute for) is
// spelled out in the source; a setting is written
// only where the block's type has the attribute and, for a custom
// attribute, the value is one of its legal values. Unplaced atoms and atoms
// whose location no block instance configures are left out.
#include "vlg_dev/dev_enums.h"

class CMP_FACADE;
class KRB_ATOM_NETLIST;

class J4H4_IO48TILE_TRANSLATOR_UTILS {
public:
    // Translates for the compile of `facade` (whose device is the current
    // one) and the device family.
    J4H4_IO48TILE_TRANSLATOR_UTILS(CMP_FACADE* facade, DEV_FAMILY_ENUM family);
    J4H4_IO48TILE_TRANSLATOR_UTILS(const J4H4_IO48TILE_TRANSLATOR_UTILS&) = delete;
    J4H4_IO48TILE_TRANSLATOR_UTILS& operator=(const J4H4_IO48TILE_TRANSLATOR_UTILS&) = delete;

    CMP_FACADE* get_facade() const { return m_facade; }
    DEV_FAMILY_ENUM get_family() const { return m_family; }

    // Writes the settings of the netlist's I/O atoms into their blocks and
    // answers how many blocks it wrote. Without an installed bundle holding
    // a chip, or without an attribute interface, an internal error.
    int translate_netlist(const KRB_ATOM_NETLIST& netlist) const;

private:
    CMP_FACADE* m_facade;
    DEV_FAMILY_ENUM m_family;
};
