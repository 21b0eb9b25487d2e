#pragma once
// The PLL model of the older families: a PLL is realisable when its M, N
// and C counters (the atom's own settings, read through the generic
// attribute interface) are set and within 1 .. 64.
#include "vlg_dev/dev_enums.h"

class DEV_DEVICE;
class KRB_ATOM_NODE;
class MEM_SEGMENT;

class HEP_ATOM_QZV_PLL {
public:
    // The segment is where the model would keep its tables; it keeps none.
    HEP_ATOM_QZV_PLL(MEM_SEGMENT* segment, DEV_FAMILY_ENUM family);
    virtual ~HEP_ATOM_QZV_PLL();
    HEP_ATOM_QZV_PLL(const HEP_ATOM_QZV_PLL&) = delete;
    HEP_ATOM_QZV_PLL& operator=(const HEP_ATOM_QZV_PLL&) = delete;

    DEV_FAMILY_ENUM get_family() const { return m_family; }
    // True when ATOM is a realisable PLL. DEVICE, PLL_TYPE and FLAGS do not
    // change the answer.
    virtual bool calculate_real_parameters(const KRB_ATOM_NODE* atom, const DEV_DEVICE* device, int pll_type, int flags);

private:
    DEV_FAMILY_ENUM m_family;
};
