/*
 * Turns the probe assignments on the analyser's ports into requests for the fitter, and the
 * fitter's results into a report table. Both directions find a port's probe through its instance
 * name, and where a name carries several probe options the last one counts. The requests also mark
 * their assignments as visited and are checked against all probe options of the namespace; the
 * report looks the signal up again, so its entries need only the port and the outcome.
 */
#include "vux_glor/glor_facade_if.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"

#include <map>
#include <set>

namespace {

// The probe assignment's value on a name; "" when none.
std::string probe_on(const ZAL_INSTANCE_NAME* name)
{
    if (name == nullptr) return "";
    std::vector<ZAL_OPTION*> options;
    name->get_own_options(WOB_VARIABLE_POST_FIT_TAP, options);
    return options.empty() ? std::string() : options.back()->get_value_str();
}

} // namespace

std::string GLOR_FACADE_IF::get_requested_signal(const KRB_ATOM_NODE* bp_node) const
{
    return bp_node != nullptr ? probe_on(bp_node->get_instance_name()) : std::string();
}

std::vector<GLOR_TAP_REQUEST> GLOR_FACADE_IF::get_postfit_tap_connections(const std::vector<KRB_ATOM_NODE*>& bp_nodes,
                                                                          bool enabled, bool* ok)
{
    std::vector<GLOR_TAP_REQUEST> requests;
    if (ok != nullptr) *ok = true;
    if (!enabled) return requests;
    std::set<const ZAL_OPTION_TARGET*> ports;
    for (KRB_ATOM_NODE* node : bp_nodes) {
        const ZAL_INSTANCE_NAME* name = node != nullptr ? node->get_instance_name() : nullptr;
        // A port goes into the set before its probe is looked up, so ports without one are known
        // to the check below as well. Nodes that share an instance name give one request, for the
        // first of them.
        if (name == nullptr || !ports.insert(name).second) continue;
        std::vector<ZAL_OPTION*> options;
        name->get_own_options(WOB_VARIABLE_POST_FIT_TAP, options);
        if (options.empty()) continue;
        // The probe is read for use: it is no ignored assignment.
        if (ZAL_ASSIGNMENT* assignment = options.back()->get_assignment()) assignment->set_visited(true);
        requests.push_back({node, options.back()->get_value_str()});
    }
    // Every probe must sit on a port of the analyser's logic.
    if (m_ns != nullptr && ok != nullptr)
        for (const ZAL_OPTION* option : m_ns->get_all_generated_options(WOB_VARIABLE_POST_FIT_TAP))
            if (ports.count(option->get_target()) == 0) *ok = false;
    return requests;
}

void GLOR_FACADE_IF::generate_reports(const std::vector<GLOR_REPORT_ENTRY>& entries) const
{
    KUB_REPORT* report = m_cmp != nullptr ? m_cmp->get_report() : nullptr;
    if (report == nullptr) return;
    // Last entry of each port wins, rows in the order ports first appear.
    std::vector<const KRB_ATOM_NODE*> order;
    // The map is ordered by pointer, so the separate vector keeps the row order. Entries A no, B
    // yes, A yes give the rows A yes, B yes.
    std::map<const KRB_ATOM_NODE*, bool> connected;
    for (const GLOR_REPORT_ENTRY& entry : entries) {
        if (entry.bp_node == nullptr) continue;
        if (connected.count(entry.bp_node) == 0) order.push_back(entry.bp_node);
        connected[entry.bp_node] = entry.connected;
    }
    // The current folder is saved before the section is opened and put back right after, so that
    // later report objects do not land in the section by accident. The table goes in through the
    // folder pointer instead.
    KUB_FOLDER_OBJECT* current = report->get_current_folder();
    KUB_FOLDER_OBJECT* folder = report->open_section("Fitter");
    report->set_current_folder(current);
    KUB_TABLE_OBJECT* table = kub_create_table("Post-Fit Debug Taps");
    table->add_row(kub_create_row({"Port", "Observed Signal", "Connected", KUB_ROW_END}));
    for (const KRB_ATOM_NODE* node : order) {
        // A port without an instance name still gets a row, with "?" as its name and an empty
        // signal.
        const ZAL_INSTANCE_NAME* name = node->get_instance_name();
        table->add_row(kub_create_row(std::vector<std::string>{name != nullptr ? name->get_short_hpath() : "?",
                                                               get_requested_signal(node),
                                                               connected[node] ? "yes" : "no"}));
    }
    folder->add_object_to_list(table);
}
