/*
 * Walks the nodes in ascending global id, stops at the first broken rule and puts its text in the
 * reason. The first walk checks ids, fan-out limits and edges while recording a driver for each
 * driven node. The second walk needs that complete record to find output terminals on driven
 * nodes, so such a case is reported only when the first walk found nothing.
 */
#include "db_krb_re/krb_re_netlist_validator.h"

#include "db_krb_re/krb_re_netlist.h"

#include <cstdio>
#include <unordered_map>

namespace {

std::string gid_text(MOLP_GID gid)
{
    // A text such as 0x80000012 takes ten characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(gid));
    return text;
}

} // namespace

bool krb_re_validate_re_netlist(const KRB_RE_NETLIST& netlist, const KRB_RE_NETLIST_VALIDATOR_INTERFACE& validator,
                                std::string& reason)
{
    reason.clear();
    const bool single_driver = validator.check_single_driver();
    const bool driver_terms = validator.check_driver_terminals();
    const bool device_edges = validator.check_device_edges();
    const bool global_ids = validator.require_global_ids();

    std::unordered_map<const KRB_RE_NODE*, const KRB_RE_NODE*> driver_of;
    for (const auto& [gid, node] : netlist.nodes()) {
        if (global_ids && (gid == MOLP_ILLEGAL_GID || !molp_is_router_id(gid))) {
            reason = "node " + gid_text(gid) + " has no routing-element global id";
            return false;
        }
        const int limit = validator.get_fanout_limit(*node);
        // The signed cast keeps a negative limit from turning into a huge unsigned one; with a
        // limit of 0 a single fan-out already fails.
        if (static_cast<long long>(node->get_fanouts().size()) > limit) {
            reason = "node " + gid_text(gid) + " drives " + std::to_string(node->get_fanouts().size()) +
                     " nodes, more than its limit of " + std::to_string(limit);
            return false;
        }
        for (const KRB_RE_NODE* next : node->get_fanouts()) {
            if (device_edges && !validator.can_drive(*node, *next)) {
                reason = "node " + gid_text(gid) + " cannot drive node " + gid_text(next->get_global_id());
                return false;
            }
            // The first driver seen stays recorded. A node listed twice by the same driver is no
            // clash, as only a different driver fails.
            auto [at, fresh] = driver_of.emplace(next, node.get());
            if (!fresh && single_driver && at->second != node.get()) {
                reason = "node " + gid_text(next->get_global_id()) + " is driven by nodes " +
                         gid_text(at->second->get_global_id()) + " and " + gid_text(gid);
                return false;
            }
        }
    }
    // Runs after the first walk, because a node may be driven by one with a higher global id.
    if (driver_terms) {
        for (const auto& [gid, node] : netlist.nodes()) {
            auto driver = driver_of.find(node.get());
            if (node->get_oterms().empty() || driver == driver_of.end()) continue;
            reason = "node " + gid_text(gid) + " holds a driver's output terminal but is driven by node " +
                     gid_text(driver->second->get_global_id());
            return false;
        }
    }
    return true;
}
