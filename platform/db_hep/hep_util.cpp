#include "db_hep/hep_util.h"

#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal_option.h"

#include <set>
#include <string>

namespace {

constexpr int VARIABLE_LOCATION = 189;
int s_migration_reports = 0;

} // namespace

bool HEP_UTIL::validate_location_assignments(const KRB_CHIP_DB_ENTRY* entry)
{
    const KRB_ATOM_NETLIST* netlist = entry != nullptr ? entry->get_atom_netlist() : nullptr;
    if (netlist == nullptr) return true;
    std::set<std::string> core_locations;
    for (const KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const ZAL_INSTANCE_NAME* name = node->get_instance_name();
        if (name == nullptr) continue;
        const ZAL_OPTION* option = ZAL_OPTION::generic_placement_resolution(name, VARIABLE_LOCATION, true,
                                                                           ZAL_PROCESSING_NONE);
        if (option == nullptr) continue;
        if (HEP_ATOM_UTIL::is_hierarchical(node)) return false;
        if (!HEP_ATOM_UTIL::must_be_in_periphery(node) && !core_locations.insert(option->get_value_str()).second)
            return false;
    }
    return true;
}

void HEP_UTIL::report_migration_io_info() { ++s_migration_reports; }

int HEP_UTIL::get_num_migration_io_reports() { return s_migration_reports; }

void HEP_UTIL::reset_for_test() { s_migration_reports = 0; }

bool hep_sanity_check_latch_info(const KRB_ATOM_NETLIST* netlist, bool hierarchical)
{
    if (netlist == nullptr) return true;
    for (const KRB_ATOM_NODE* node :
         netlist->nodes(hierarchical ? KRB_TRAVERSE::FULL_HIERARCHICAL : KRB_TRAVERSE::LOCAL)) {
        if (!node->is_ff()) continue;
        for (const KRB_ATOM_ITERM* iterm : node->iterms())
            if (iterm->get_port_type() == DB_CLK && !iterm->is_connected()) return false;
    }
    return true;
}
