/*
 * Collects, once at construction, the connections whose hold slack in the previous compile was
 * below a threshold, then drops their routing constraints as the filter is asked about them. The
 * constructor walks the netlist through one shared helper, first to derive the threshold if none
 * is configured and then to fill the table of bad connections by name. After that, keep_net has to
 * be called before keep_dest for each net, because the source name it stores is half of the key
 * that keep_dest looks up.
 */
#include "fitter/gande/gande_qm_hold_fixup_kwf_filter.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <functional>

namespace {

constexpr const char* QM_FILTER_SOURCE = "fitter/gande/gande_qm_utility";
// Skipped before any comparison: taken as a real slack it would become the smallest one, and with
// a buffer of 20 the derived threshold would drop to -2147483627, so real violations would no
// longer count as bad.
constexpr int QM_FILTER_MISSING_SLACK = -2147483647; // 0x80000001

std::string qm_filter_short_path(const ZAL_INSTANCE_NAME* name) { return name != nullptr ? name->get_short_hpath(0) : std::string(); }

// Every driven input terminal of the netlist with a record of the previous
// compile whose hold slack is not missing.
void qm_filter_for_each_previous_hold_slack(KRB_ATOM_NETLIST* netlist, GANDE_INCREMENTAL_UTILITY* incremental,
                                  const std::function<void(KRB_ATOM_ITERM*, const KRB_ATOM_OTERM*, int)>& visit)
{
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) continue;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            if (source == nullptr) continue;
            const LUZ_ITERM_INFO* record = incremental->get_previous_compilation_connection_info(iterm);
            if (record == nullptr || record->hold_slack == QM_FILTER_MISSING_SLACK) continue;
            visit(iterm, source, record->hold_slack);
        }
    }
}

} // namespace

std::string GANDE_QM_HOLD_FIXUP_KWF_FILTER::connection_name(const std::string& source, const std::string& destination)
{
    return source + " -> " + destination;
}

GANDE_QM_HOLD_FIXUP_KWF_FILTER::GANDE_QM_HOLD_FIXUP_KWF_FILTER(GANDE_ENV* env)
{
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QM_FILTER_SOURCE);
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QM_FILTER_SOURCE);
    GANDE_INCREMENTAL_UTILITY* incremental = env->get_netlist_reuse_utility();
    if (incremental == nullptr) GANDE_INTERNAL_ERROR("incr_util", QM_FILTER_SOURCE);

    int threshold = cfg_get_int_value("qm_hold_fixup_threshold", 0);
    const int buffer = cfg_get_int_value("qm_hold_fixup_buffer", 20);
    if (threshold == 0) {
        // Starting from 0 keeps positive slacks out of the result. With a smallest slack of -100
        // and a buffer of 20 the threshold is -80, and only slacks below -80 are bad.
        int smallest = 0;
        qm_filter_for_each_previous_hold_slack(netlist, incremental, [&](KRB_ATOM_ITERM*, const KRB_ATOM_OTERM*, int slack) {
            smallest = std::min(smallest, slack);
        });
        gande_debug_printf("QM: smallest slack found was %d", smallest);
        // In 64 bits, then held to int: a smallest slack near INT_MIN.
        threshold = static_cast<int>(std::clamp<long long>(static_cast<long long>(buffer) + smallest, INT32_MIN, INT32_MAX));
    }
    // A positive value, configured or derived, becomes 0, so a connection that met hold is not
    // treated as bad: smallest slack -10 plus buffer 20 gives 10, held to 0.
    m_hold_slack_threshold = threshold < 0 ? threshold : 0;
    gande_debug_printf("QM: Using hold_slack_threshold=%d", m_hold_slack_threshold);

    qm_filter_for_each_previous_hold_slack(netlist, incremental, [&](KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* source, int slack) {
        if (slack >= m_hold_slack_threshold) return;
        // The name holds the two atoms but not the input terminal, so terminals of one sink atom
        // fed by the same driver atom share a key and lose their constraints together.
        const std::string name =
            connection_name(qm_filter_short_path(source->get_instance_name()), qm_filter_short_path(iterm->get_node()->get_instance_name()));
        m_bad_connections.insert(name, iterm);
    });
}

GANDE_QM_HOLD_FIXUP_KWF_FILTER::~GANDE_QM_HOLD_FIXUP_KWF_FILTER()
{
    gande_debug_printf("GANDE_QM_HOLD_FIXUP_KWF_FILTER removed constraints for %u connections (found bad = %u)",
                       m_removed_connections.size(), m_bad_connections.size());
}

bool GANDE_QM_HOLD_FIXUP_KWF_FILTER::keep_name(const std::string&) { return true; }

bool GANDE_QM_HOLD_FIXUP_KWF_FILTER::keep_net(const std::string& name)
{
    m_source_name = name;
    return true;
}

bool GANDE_QM_HOLD_FIXUP_KWF_FILTER::keep_dest(const std::string& name, int*)
{
    m_connection_name = connection_name(m_source_name, name);
    const auto found = m_bad_connections.find(m_connection_name);
    if (found == m_bad_connections.end()) return true;
    // A set of terminals, so asking about the same connection twice counts it once in the
    // destructor's message.
    m_removed_connections.insert(found->second);
    gande_debug_printf("Removing connection: %s", m_connection_name.c_str());
    return false;
}
