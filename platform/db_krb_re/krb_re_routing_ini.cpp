/*
 * Keeps one process-wide atomic flag, off at start, which threads may read and set concurrently.
 */
#include "db_krb_re/krb_re_routing_ini.h"

#include <atomic>

namespace {
std::atomic<bool> g_use_routing{false};
}

bool KRB_RE_ROUTING_INI::use_krb_re_routing() { return g_use_routing.load(); }
void KRB_RE_ROUTING_INI::set_use_krb_re_routing(bool on) { g_use_routing.store(on); }
