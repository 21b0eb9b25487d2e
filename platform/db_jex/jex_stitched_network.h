#pragma once
// The stitched routing network of a chip: the chip's routed trees joined to
// the atom output ports that drive them. Null when the chip has no routing.
#include "db_krb_re/krb_re_stitched_network.h"

#include <memory>

class KRB_CHIP_DB_ENTRY;

std::unique_ptr<KRB_RE_STITCHED_NETWORK>
jex_create_stitched_network(const KRB_CHIP_DB_ENTRY *chip);
