/*
 * Builds a new network from the chip's routing and passes its ownership to the caller; a null chip
 * gives null as well.
 */
#include "db_jex/jex_stitched_network.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"

std::unique_ptr<KRB_RE_STITCHED_NETWORK>
jex_create_stitched_network(const KRB_CHIP_DB_ENTRY *chip) {
  if (chip == nullptr || chip->get_routing() == nullptr)
    return nullptr;
  auto network = std::make_unique<KRB_RE_STITCHED_NETWORK>();
  krb_re_create_stitched_network(*chip->get_routing(), network.get());
  return network;
}
