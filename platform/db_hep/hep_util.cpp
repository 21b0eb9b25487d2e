/*
 * Gathers mostly independent helpers around the atom netlist: checks of locations, names and clock
 * connections, attribute reads through the current family interface, and texts and messages for
 * programming settings. The netlist checks walk the atoms and treat a null netlist as nothing to
 * complain about. The last part finds the boundary port manager, which lives in a separately
 * loaded module and can be replaced for tests. Shared state is limited to a report counter and
 * that test replacement.
 */
#include "db_hep/hep_util.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_thr/thr_drl.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_hep/hep_atom_legality_rule.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_msg/msg.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "db_zal/zal_option.h"

#include <set>
#include <string>
#include <unordered_set>

namespace {

constexpr int VARIABLE_LOCATION = 189;
constexpr const char* HEP_UTIL_SOURCE = "platform/db_hep/hep_util";
int s_migration_reports = 0;

} // namespace

// Fails in two cases: a hierarchical atom carries a location, or two atoms outside the periphery
// resolve to the same one. Atoms without an instance name or a location are skipped.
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
        // The periphery test comes first, so periphery atoms are never entered in the set and may
        // share a location. The others are compared by the option's exact text, and a failed
        // insert means the text was seen before.
        if (!HEP_ATOM_UTIL::must_be_in_periphery(node) && !core_locations.insert(option->get_value_str()).second)
            return false;
    }
    return true;
}

// Only counts the calls; the count is read back through get_num_migration_io_reports.
void HEP_UTIL::report_migration_io_info() { ++s_migration_reports; }

int HEP_UTIL::get_num_migration_io_reports() { return s_migration_reports; }

void HEP_UTIL::reset_for_test() { s_migration_reports = 0; }

// Goes by the flip-flops: the first one with an unconnected DB_CLK input makes the check fail. A
// flip-flop without such an input passes, and other atoms are not examined.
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

bool HEP_UTIL::is_jtag_pin(const KRB_ATOM_NODE* atom)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    if (atom == nullptr || lof == nullptr) return false;
    bool jtag = false;
    int reserved = KRB_ATOM_IO_NOT_RESERVED;
    // Either attribute is enough. Each value counts only if its read succeeded, so an atom that
    // lacks one attribute can still qualify through the other.
    return (lof->get_bool_data(atom, LOF_BOOL_IO_JTAG_PIN, &jtag) && jtag) ||
           (lof->get_enum_data(atom, LOF_ENUM_IO_RESERVED_TYPE, &reserved) && reserved == KRB_ATOM_IO_RESERVED_JTAG_PIN);
}

KRB_ATOM_NODE* HEP_UTIL::find_atom_by_name(const KRB_ATOM_NETLIST* netlist, const std::string& name)
{
    return netlist != nullptr ? netlist->get_atom(name, KRB_TRAVERSE::FULL_HIERARCHICAL) : nullptr;
}

void HEP_UTIL::check_duplicate_atom_names(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) return;
    std::unordered_set<std::string> names;
    // Inserting fails for a name already in the set, so the report comes at the second atom that
    // bears it, not at the first.
    for (const KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (!names.insert(node->get_string_hpath()).second)
            MSG_INTERNAL_ERROR::report("Duplicate atom name " + node->get_string_hpath(), "HEP", HEP_UTIL_SOURCE,
                                       __LINE__);
}

void HEP_UTIL::check_duplicate_oterm_names(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) return;
    std::unordered_set<std::string> names;
    for (const KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        for (const KRB_ATOM_OTERM* oterm : node->oterms()) {
            // A black box's outputs carry the names of the child outputs
            // they stand for.
            if (node->cast_to_blackbox() != nullptr) continue;
            const std::string& name = oterm->get_string_hpath();
            // Empty names are left out, since several unnamed outputs would otherwise count as
            // duplicates of each other.
            if (!name.empty() && !names.insert(name).second)
                MSG_INTERNAL_ERROR::report("Duplicate output terminal name " + name, "HEP", HEP_UTIL_SOURCE, __LINE__);
        }
}

// The attribute arrives as a plain integer, so a negative one is refused before the cast to the
// enumeration. The null checks stand first in the chain, which keeps the interface from being
// called without an atom, a target or an interface.
bool hep_lof_get_int_data(const KRB_ATOM_NODE* atom, int attribute, int* value)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    return atom != nullptr && value != nullptr && lof != nullptr && attribute >= 0 &&
           lof->get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(attribute), value);
}

bool hep_lof_get_uint_data(const KRB_ATOM_NODE* atom, int attribute, unsigned* value, bool)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    // The value is read into a local first, so the caller's variable changes only when the read
    // succeeds.
    std::uint32_t held = 0;
    if (atom == nullptr || value == nullptr || lof == nullptr || attribute < 0 ||
        !lof->get_uint_data(atom, static_cast<LOF_UINT_DATA_ENUM>(attribute), &held))
        return false;
    *value = held;
    return true;
}

bool hep_lof_get_bool_data(const KRB_ATOM_NODE* atom, int attribute, bool* value)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    return atom != nullptr && value != nullptr && lof != nullptr && attribute >= 0 &&
           lof->get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(attribute), value);
}

bool HEP_UTIL::check_crc_clock_divisor(int divisor, const KRB_ATOM_NODE* atom)
{
    // A power of two has a single bit set, so clearing its lowest bit leaves nothing: 64 & 63 is 0
    // and passes, while 96 & 95 is 64 and is refused. The range test has to stay, because 0 would
    // pass the bit test too.
    if (divisor >= 1 && divisor <= 256 && (divisor & (divisor - 1)) == 0) return true;
    MSG_E msg;
    msg.fill_args("CRC clock divisor %1!d! is not supported: it must be a power of two from 1 to "
                  "256/EHEP_BAD_CRC_CLOCK_DIVISOR",
                  divisor);
    msg.set_id(HEP_MSG_BAD_CRC_CLOCK_DIVISOR);
    // The location is optional: without an atom the message is still posted and the answer is
    // still false.
    if (atom != nullptr) krb_add_msg_location(&msg, atom, false);
    msg.post();
    return false;
}

std::string HEP_UTIL::get_user_string(KRB_MGR_PROGRAMMING_MODE_ENUM mode)
{
    static const struct {
        int mode;
        const char* text;
    } schemes[] = {{6, "Active Serial"}, {8, "AS x1"},     {9, "AS x4"},
                   {15, "AVST x8"},      {16, "AVST x16"}, {17, "AVST x32"}};
    for (const auto& scheme : schemes)
        if (scheme.mode == static_cast<int>(mode)) return scheme.text;
    // A mode that is not in the table still gets a readable text: 7 becomes "programming mode 7".
    return "programming mode " + std::to_string(static_cast<int>(mode));
}

LUZ_ATOM_MOD_MANAGER* HEP_UTIL::get_atom_mod_manager() { return LUZ_ATOM_MOD_MANAGER::get(false); }

namespace {
// While set, this manager takes precedence over the module lookup. It is only borrowed: setting
// another or null does not delete it, and null brings the normal lookup back.
KSH_BOUNDARY_PORT_MANAGER* s_test_boundary_port_manager = nullptr;
} // namespace

void HEP_UTIL::set_boundary_port_manager_for_test(KSH_BOUNDARY_PORT_MANAGER* manager)
{
    s_test_boundary_port_manager = manager;
}

// Without the create flag, a module that is not yet in the process is left unloaded and the answer
// is null. With it, the module is loaded on demand. Null also results when the load fails, the
// function is not found or the module has no active manager.
KSH_BOUNDARY_PORT_MANAGER* HEP_UTIL::get_boundary_port_manager(bool create)
{
    if (s_test_boundary_port_manager != nullptr) return s_test_boundary_port_manager;
    static const char* const module_name = "db_ksh";
    // This must be asked before the load below, after which the module would count as loaded in
    // any case and the release decision would be wrong.
    const bool loaded = thr_drl_is_loaded(module_name);
    if (!loaded && !create) return nullptr;
    // A load of our own: released again when the module was already in the
    // process, kept when this call brought it in.
    THR_DRL_HANDLE module = thr_drl_load(module_name);
    if (module == nullptr) return nullptr;
    // The function is found by name, so the cast is unchecked: the pointer type must match the
    // signature the module exports.
    auto get_manager = reinterpret_cast<KSH_GET_ACTIVE_BOUNDARY_PORT_MANAGER_FN>(
        thr_drl_find_function(module, "ksh_drl_get_active_boundary_port_manager"));
    KSH_BOUNDARY_PORT_MANAGER* manager = get_manager != nullptr ? get_manager() : nullptr;
    // Three outcomes follow. If the module was there before, the extra load is given back. If this
    // call loaded it but got no manager, the load is undone. If this call loaded it and got a
    // manager, the module stays, because unloading it could leave the returned pointer dangling.
    if (loaded || manager == nullptr) thr_drl_unload(module);
    return manager;
}
