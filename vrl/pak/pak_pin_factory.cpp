// The oracle's pin factory: the one place where pins are made and unmade.
#include "vrl/pak/pak_oracle.h"

#include "db_krb_atom/krb_atom_node.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_valid_veltrim_bcm_pin.h"
#include "vrl/pak/pak_valid_veltrim_hep_pin.h"
#include "vrl/pak/pak_valid_virtual_pin.h"
#include "vrl/pak/pak_veltrim_bcm_pin.h"
#include "vrl/pak/pak_veltrim_hep_pin.h"
#include "vrl/pak/pak_virtual_pin.h"

namespace {

const char* const PAK_PIN_FACTORY_SOURCE = "pak_oracle";

// Whether the pin of the atom reads the configuration-bit model: an
// input-only pin, or any pin when the oracle runs that flow, whose I/O block
// takes the flow.
bool reads_bcm(const PAK_ORACLE& oracle, const KRB_ATOM_NODE& atom)
{
    bool input_only = atom.is_input() && !atom.is_output();
    return (input_only || oracle.is_bcm_based_flow()) && PAK_UTILS::enable_bcm_based_flow(atom);
}

PAK_PIN* checked(PAK_PIN* pin_object)
{
    PAK_ASSERT(pin_object != nullptr, PAK_PIN_FACTORY_SOURCE);
    return pin_object;
}

} // namespace

PAK_PIN* PAK_ORACLE::create_pak_pin(PAK_ORACLE* owner, KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return checked(new PAK_VIRTUAL_PIN(owner));
    if (reads_bcm(*this, *atom)) return checked(new PAK_VELTRIM_BCM_PIN(atom, owner));
    return checked(new PAK_VELTRIM_HEP_PIN(atom, owner));
}

PAK_PIN* PAK_ORACLE::create_pak_pin(KRB_ATOM_NODE* atom) { return create_pak_pin(this, atom); }

PAK_PIN* PAK_ORACLE::create_pak_pin(PAK_ORACLE* owner, const PAK_PIN* source)
{
    if (source == nullptr) PAK_INTERNAL_ERROR("pak_pin", PAK_PIN_FACTORY_SOURCE);
    return checked(new PAK_VIRTUAL_PIN(owner, source));
}

PAK_PIN* PAK_ORACLE::create_pak_pin(const PAK_PIN* source) { return create_pak_pin(this, source); }

PAK_PIN* PAK_ORACLE::create_valid_pak_pin(PAK_ORACLE* owner, KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return checked(new PAK_VALID_VIRTUAL_PIN(owner));
    if (reads_bcm(*this, *atom)) return checked(new PAK_VALID_VELTRIM_BCM_PIN(atom, owner));
    return checked(new PAK_VALID_VELTRIM_HEP_PIN(atom, owner));
}

PAK_PIN* PAK_ORACLE::create_valid_pak_pin(KRB_ATOM_NODE* atom) { return create_valid_pak_pin(this, atom); }

void PAK_ORACLE::destroy_pak_pin(const PAK_PIN* pin) { delete pin; }
