/*
 * Writes the atom netlist of a compile to file, computes its cookie, and decides whether two atom
 * inputs are driven alike. The dump and cookie functions that take a facade first resolve it to
 * the chip entry, and a null on the way is an internal error. The input tests build on each other:
 * the register test applies the identity test to pairs of register inputs, and both ask the merge
 * rules of the current GANDE_ENV before they accept inputs that have a source.
 */
#include "fitter/gande/gande_netlist_dumps.h"

#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_register_terms.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_signal_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_fio/fio_path.h"
#include "koj_lof/lof_koj_file.h"

#include <vector>

namespace {

constexpr const char* GANDE_NETLIST_DUMPS_SOURCE = "fitter/gande/gande_netlist_dumps";

// Walks from the facade through its action point instance and the database entries to the chip
// entry. Each link has its own check, so the error text names the one that was null.
KRB_CHIP_DB_ENTRY* chip_entry_of(CMP_FACADE* facade)
{
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    ZAL_NAMESPACE* cmp_action_point_instance = facade->get_cap_inst();
    if (cmp_action_point_instance == nullptr)
        GANDE_INTERNAL_ERROR("cmp_action_point_instance != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    KRB_DB_ENTRIES* db_entries = KRB_CMP_ENTRY::get_db_entries(cmp_action_point_instance);
    if (db_entries == nullptr) GANDE_INTERNAL_ERROR("db_entries != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    KRB_CHIP_DB_ENTRY* chip_db_entry = db_entries->get_chip_db_entry();
    if (chip_db_entry == nullptr) GANDE_INTERNAL_ERROR("chip_db_entry != 0", GANDE_NETLIST_DUMPS_SOURCE);
    return chip_db_entry;
}

KRB_ATOM_NETLIST* netlist_of(KRB_CHIP_DB_ENTRY* chip_entry)
{
    if (chip_entry == nullptr) GANDE_INTERNAL_ERROR("chip_entry != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    if (chip_entry->get_atom_netlist() == nullptr)
        GANDE_INTERNAL_ERROR("chip_entry->get_atom_netlist() != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    return chip_entry->get_atom_netlist();
}

// Works on the current global environment, which must exist, and not on one passed in by the
// caller.
bool merge_allowed(KRB_ATOM_ITERM* a, KRB_ATOM_ITERM* b)
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env != 0", GANDE_NETLIST_DUMPS_SOURCE);
    const std::vector<KRB_ATOM_ITERM*> pair{a, b};
    return env->get_atom_mod_drc()->iterms_are_compatible_for_merge(pair, nullptr);
}

// The registers' inputs compared for equivalence: clock, data, then the
// control and load inputs.
constexpr int EQUIVALENT_REGISTER_PORTS[] = {7, 20, 0, 32, 6, 1, 30, 33, 8};

} // namespace

void gande_dump_atom_netlist_to_koj_file(CMP_FACADE* facade, const std::string& file_name)
{
    gande_debug_printf("Dumping KOJ netlist %s", file_name.c_str());
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    ZAL_NAMESPACE* cap = facade->get_cap_inst();
    if (cap == nullptr) GANDE_INTERNAL_ERROR("cap != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    KRB_CHIP_DB_ENTRY* chip_entry = chip_entry_of(facade);
    lof_write_koj_file(file_name, nullptr, chip_entry, facade->get_family(), cap, chip_entry->get_atom_netlist(),
                       LOF_KOJ_FILE_USE_DEBUG, LOF_KOJ_FILE_CONTENT_ATOM_NETLIST, true);
}

void gande_dump_atom_netlist_to_txt_file(KRB_CHIP_DB_ENTRY* chip_entry, const std::string& file_name)
{
    // Called for its checks alone: a null entry or netlist is reported before the dumper is made.
    netlist_of(chip_entry);
    gande_debug_printf("Dumping netlist %s", file_name.c_str());
    HEP_ATOM_DUMPER(chip_entry).dump_current_atom_netlist(FIO_PATH(file_name), true);
}

void gande_dump_atom_netlist_to_txt_file(CMP_FACADE* facade, const std::string& file_name)
{
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    gande_dump_atom_netlist_to_txt_file(chip_entry_of(facade), file_name);
}

// The cookie is computed over the hierarchical traversal, so it is comparable just with cookies
// taken the same way.
std::uint64_t gande_get_atom_netlist_cookie(KRB_CHIP_DB_ENTRY* chip_entry)
{
    return krb_get_atom_netlist_cookie(netlist_of(chip_entry), KRB_TRAVERSE::HIERARCHICAL);
}

std::uint64_t gande_get_atom_netlist_cookie(CMP_FACADE* facade)
{
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade != NULL", GANDE_NETLIST_DUMPS_SOURCE);
    return gande_get_atom_netlist_cookie(chip_entry_of(facade));
}

bool iterms_are_identical(const KRB_ATOM_NODE* atom_a, const KRB_ATOM_NODE* atom_b, KRB_ATOM_ITERM* iterm_a,
                          KRB_ATOM_ITERM* iterm_b)
{
    // Two unconnected inputs are identical at once, without asking the merge rules; one connected
    // and one unconnected input are not.
    const bool a_on = gande_iterm_is_connected(iterm_a), b_on = gande_iterm_is_connected(iterm_b);
    if (a_on != b_on) return false;
    if (!a_on) return true;
    const KRB_ATOM_NODE* node_a = atom_a != nullptr ? atom_a : iterm_a->get_node();
    const KRB_ATOM_NODE* node_b = atom_b != nullptr ? atom_b : iterm_b->get_node();
    // Polarity combines the port's active level with the inversion on the input. An active-high
    // port with an inverted input gives true != true, and an active-low port without inversion
    // gives false != false; both are false, so the two match.
    const bool polarity_a = node_a->is_active_high(iterm_a->get_any_usage_as()) != iterm_a->is_inverted();
    const bool polarity_b = node_b->is_active_high(iterm_b->get_any_usage_as()) != iterm_b->is_inverted();
    if (polarity_a != polarity_b) return false;
    const KRB_ATOM_OTERM* source_a = iterm_a->get_source(KRB_TRAVERSE::HIERARCHICAL);
    if (source_a != nullptr) {
        if (iterm_b->get_source(KRB_TRAVERSE::HIERARCHICAL) != source_a) return false;
        // Sharing the source terminal is not enough, as the signals may still differ. The one
        // difference accepted is HEP_SIGNAL_DIFFERENT_GLOBAL.
        if (!hep_are_signal_sources_equal(iterm_a, iterm_b) &&
            hep_get_signal_difference(iterm_a, iterm_b) != HEP_SIGNAL_DIFFERENT_GLOBAL)
            return false;
        return merge_allowed(iterm_a, iterm_b);
    }
    // A connected input without a source must be tied to a constant. If the second input has a
    // source or the opposite constant, the result is false. VCC and an inverted GND do not match
    // either, as the polarity test has already turned them down.
    if (!iterm_a->is_vcc_or_gnd()) GANDE_INTERNAL_ERROR("first_iterm->is_vcc_or_gnd()", GANDE_NETLIST_DUMPS_SOURCE);
    return (iterm_a->is_vcc() && iterm_b->is_vcc()) || (iterm_a->is_gnd() && iterm_b->is_gnd());
}

bool iterms_are_from_different_but_equivalent_registers(const KRB_ATOM_NODE*, const KRB_ATOM_NODE*,
                                                        KRB_ATOM_ITERM* iterm_a, KRB_ATOM_ITERM* iterm_b)
{
    const KRB_ATOM_OTERM* source_a = iterm_a != nullptr ? iterm_a->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    const KRB_ATOM_OTERM* source_b = iterm_b != nullptr ? iterm_b->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    // Inputs fed by the same terminal give false here; that case belongs to iterms_are_identical.
    if (source_a == nullptr || source_b == nullptr || source_a == source_b) return false;
    const KRB_ATOM_NODE* reg_a = source_a->get_node();
    const KRB_ATOM_NODE* reg_b = source_b->get_node();
    if (reg_a == nullptr || reg_b == nullptr || !reg_a->is_ff() || !reg_b->is_ff()) return false;
    for (int port : EQUIVALENT_REGISTER_PORTS) {
        const auto type = static_cast<DB_INPUT_PORT_TYPE>(port);
        // Both registers must have the same source at each port, so equivalence reaches one
        // register deep: if their data inputs come from two separate registers, the answer is
        // false even when those are equivalent. A port left unconnected on both sides passes.
        if (!iterms_are_identical(reg_a, reg_b, reg_a->get_input_term_by_type(type, 0),
                                  reg_b->get_input_term_by_type(type, 0)))
            return false;
    }
    // The merge rules are asked about the two original inputs, since these are what the caller
    // would treat as one.
    return merge_allowed(iterm_a, iterm_b);
}
