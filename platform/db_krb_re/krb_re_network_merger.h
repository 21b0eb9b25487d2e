#pragma once
// Merges routing-element networks: every tree of a source network is
// appended, in root order and with its shape and data, to the target
// network. get() makes a merger the caller deletes.
#include "h/fom_forest.h"

class KRB_RE_NETWORK_MERGER {
public:
    using NETWORK = FOM::FOREST<int, int>;

    static KRB_RE_NETWORK_MERGER* get() { return new KRB_RE_NETWORK_MERGER(); }

    // The network that merges receive (not owned).
    void set_target(NETWORK* target) { m_target = target; }
    NETWORK* get_target() const { return m_target; }
    // Appends the trees of SOURCE to the target; false without a target.
    bool merge(const NETWORK& source);

private:
    NETWORK* m_target = nullptr;
};
