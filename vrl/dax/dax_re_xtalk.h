#pragma once
// One crosstalk aggressor of a victim routing hop: an arc aggressor (with
// the source gid of its arc) or a capacitive one.
#include "vlg_molp/molp_crosstalk_info.h"

struct DAX_RE_XTALK_AGGRESSOR {
    bool m_has_arc = false;
    MOLP_AGGRESSOR_INFO m_arc;
    unsigned m_arc_source = ~0u;
    bool m_has_cap = false;
    MOLP_AGGRESSOR_CAP_INFO m_cap;
    unsigned m_gid = ~0u;
};
