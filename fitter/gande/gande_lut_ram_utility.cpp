/*
 * Converts RAM atoms into LUTRAM atoms in the netlist, with an undo copy and a table of reported
 * changes. The utility must be created first, and a set of conversion rules must be installed in
 * GANDE_ENV. perform_lutram_conversion groups the slices, lets the rules build each LUTRAM,
 * deletes the converted RAM atoms, and then makes sure each outside data register belongs to one
 * LUTRAM. The insert and terminal methods serve the code that builds the new atoms; they share the
 * name hash, the change table and, while slices are being converted, the caller's list of ids. The
 * last two methods answer packing questions about registers.
 */
#include "fitter/gande/gande_lut_ram_utility.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_lut_ram_conversion_util.h"
#include "fitter/gande/gande_save_restore.h"
#include "fitter_boxal/boxal_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_process.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* GANDE_LUT_RAM_UTILITY_SOURCE = "fitter/gande/gande_lut_ram_utility";

// The same two trait numbers make the conversion rules treat the data input as registered outside
// the LUTRAM.
constexpr int FAMILY_TRAIT_INPUT_PACKING_OFF = 203;
constexpr int DEVICE_TRAIT_INPUT_PACKING_OFF = 42;
constexpr int ATOM_BIT_DONT_TOUCH = 42;
constexpr int LUTRAM_ATTRIBUTE_DOUT_PACKING = 128;
constexpr auto PORT_FF_DATA_IN = DB_DATA_IN;
constexpr auto LUTRAM_DATA_OUT = DB_PORT_OUT;
// Cleared from the names of a LUTRAM's own data register and its output in the second register
// pass.
constexpr std::uint32_t NAME_FLAG_HIGH_BIT = 1u << 31;
// Cleared from a new atom's name when the atom is inserted.
constexpr std::uint32_t NAME_FLAG_BIT0 = 1u;
// The one delay chain kind that is carried over when an input terminal is copied.
constexpr int DELAY_CHAIN_KIND = 8;

// The input port types of RAM control signals.
constexpr int RAM_CONTROL_PORTS[] = {35, 36, 94, 106, 41, 42, 43, 44, 6, 30, 39, 40, 367, 368, 369, 370, 375, 376};

// Letters A to Z folded to lower case, anything else by byte value.
bool name_less(const std::string& a, const std::string& b)
{
    // The parameter is unsigned so that bytes above 127 sort after the ASCII characters whatever
    // the sign of char. Folding to lower case also matters for the underscore: 95 sorts before
    // every letter, while folding to upper case would put it after them.
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
}

BLIX port_symbol(DB_OUTPUT_PORT_TYPE type) { return KIP_TRANSLATOR::get_oport_symbol_by_type(type); }

// A tied input gets a constant and has no source terminal, so callers test this before they look
// for a driver.
bool is_tied(const KRB_ATOM_ITERM* iterm) { return iterm->is_vcc() || iterm->is_gnd(); }

// The data bit each slice takes in its LUTRAM. A caller that numbers no
// bits (every slice of a group of several at bit 0, as the plan stage
// passes them) has the group's slices numbered here, in name order, as the
// placement's planner numbers them; otherwise the caller's bits stand.
std::vector<int> data_bits_of(KRB_ATOM_NODE* const* ram_atoms, int count, const int* second, const int* group_keys)
{
    // The result starts as the caller's bits, and only groups that qualify below are overwritten.
    std::vector<int> bits(second, second + count);
    std::unordered_map<int, std::vector<int>> members;
    for (int i = 0; i < count; ++i) members[group_keys[i]].push_back(i);
    for (auto& [key, slices] : members) {
        (void)key;
        // A single slice keeps its bit, and one nonzero bit is enough to show that the caller
        // numbered the group itself. For keys 7, 7, 9 with bits 0, 0, 0 and names b, a, c, the
        // result is 1, 0, 0.
        if (slices.size() < 2 ||
            std::any_of(slices.begin(), slices.end(), [&](int i) { return second[i] != 0; }))
            continue;
        // A stable sort keeps slices with equal folded names in input order, so the numbering is
        // repeatable. The order in which the map visits groups does not matter, as each group
        // writes just its own members' bits.
        std::stable_sort(slices.begin(), slices.end(), [&](int a, int b) {
            return name_less(ram_atoms[a]->get_string_hpath(), ram_atoms[b]->get_string_hpath());
        });
        for (std::size_t bit = 0; bit < slices.size(); ++bit)
            bits[static_cast<std::size_t>(slices[bit])] = static_cast<int>(bit);
    }
    return bits;
}

} // namespace

GANDE_LUT_RAM_UTILITY* GANDE_LUT_RAM_UTILITY::s_utility = nullptr;
unsigned GANDE_LUT_RAM_UTILITY::s_threshold = 0;

// Allows one utility at a time: a second call before destroy_utility is an internal error. The
// threshold is kept beside the object and is used by register_is_packable_with_lut_ram_output.
bool GANDE_LUT_RAM_UTILITY::create_utility(unsigned threshold)
{
    if (s_utility != nullptr) GANDE_INTERNAL_ERROR("s_utility == NULL", GANDE_LUT_RAM_UTILITY_SOURCE);
    s_utility = new GANDE_LUT_RAM_UTILITY();
    if (s_utility == nullptr) GANDE_INTERNAL_ERROR("s_utility != NULL", GANDE_LUT_RAM_UTILITY_SOURCE);
    // BOXAL_ENV receives the plain pointer, while deleting the object stays with destroy_utility.
    BOXAL_ENV::set_lut_ram_utility(s_utility);
    s_threshold = threshold;
    return true;
}

// Calling this without a utility is an internal error, so each destroy needs a create before it.
void GANDE_LUT_RAM_UTILITY::destroy_utility()
{
    if (s_utility == nullptr) GANDE_INTERNAL_ERROR("s_utility != NULL", GANDE_LUT_RAM_UTILITY_SOURCE);
    delete s_utility;
    s_utility = nullptr;
}

GANDE_LUT_RAM_UTILITY::GANDE_LUT_RAM_UTILITY()
{
    m_name_hash.reserve(8);
    m_group_map.reserve(8);
    // The environment has to be known before the undo holder and the change table are made, since
    // both are constructed from it.
    m_env = GANDE_ENV::get_env();
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", GANDE_LUT_RAM_UTILITY_SOURCE);
    m_saved_netlist = new GANDE_SAVE_RESTORE(m_env);
    new_kub_table();
    m_verbose = cfg_is_on("florma_verbose_lutram_conversion", false);
    m_new_atom_ids = nullptr;
    bool device_trait = false;
    // A missing device is accepted here and leaves the decision to the family trait. The
    // conversion rules, in contrast, raise an internal error without a device.
    if (const DEV_DEVICE* device = YUST_UTILITY::get_current_device())
        device_trait = DEV_PART_MANAGER().test_device_trait_of(
            device->get_device_enum(), static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT_INPUT_PACKING_OFF));
    // Either trait turns input packing off for the whole life of the utility, as the flag is not
    // computed again.
    m_input_packing_off =
        GANDE_ENV::family_has_trait(m_env->get_base_family_code(), FAMILY_TRAIT_INPUT_PACKING_OFF) || device_trait;
}

GANDE_LUT_RAM_UTILITY::~GANDE_LUT_RAM_UTILITY()
{
    delete m_saved_netlist;
    m_saved_netlist = nullptr;
    if (m_kub_table != nullptr) {
        m_kub_table->clear();
        // Balances the reason pushed in new_kub_table.
        m_kub_table->pop_reason();
        delete m_kub_table;
        m_kub_table = nullptr;
    }
    m_verbose = false;
    // The id list belongs to the caller, so it is emptied and let go but not deleted.
    if (m_new_atom_ids != nullptr) m_new_atom_ids->clear();
    m_new_atom_ids = nullptr;
}

// Overwrites the pointer without freeing an old table, so a caller has to delete that one first,
// as reset_utility does. The pushed reason must be popped again before the table is deleted.
void GANDE_LUT_RAM_UTILITY::new_kub_table()
{
    m_kub_table = new GANDE_KUB_TABLE(m_env);
    if (m_kub_table == nullptr) GANDE_INTERNAL_ERROR("m_kub_table", GANDE_LUT_RAM_UTILITY_SOURCE);
    m_kub_table->set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
    m_kub_table->push_reason(GANDE_KUB_LOCATION_ASSIGNMENT_REASON);
}

void GANDE_LUT_RAM_UTILITY::verbose(const char* format, ...) const
{
    // Returning before the formatting keeps the many calls in the conversion cheap when the option
    // is off.
    if (!m_verbose) return;
    char line[4096];
    va_list args;
    va_start(args, format);
    // Longer messages are cut at 4095 characters, which very long hierarchical names could reach.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign inside an
    // atom name is not interpreted a second time.
    gande_debug_printf("%s", line);
}

void GANDE_LUT_RAM_UTILITY::flush_reports()
{
    if (m_kub_table != nullptr) m_kub_table->flush();
}

void GANDE_LUT_RAM_UTILITY::reset_utility()
{
    // Brings the utility back to its state after construction, without reading the options and
    // traits again. The undo copy, the change records and the name and group maps are all dropped.
    reset_saved_netlist();
    if (m_kub_table != nullptr) {
        m_kub_table->pop_reason();
        delete m_kub_table;
        m_kub_table = nullptr;
    }
    new_kub_table();
    clear_new_atom_id_map();
    m_name_hash.clear();
    m_group_map.clear();
}

void GANDE_LUT_RAM_UTILITY::reset_saved_netlist()
{
    // The undo copy is discarded by replacing its holder. A conversion does this at its end on
    // success and on failure, so the copy does not outlive the call.
    delete m_saved_netlist;
    m_saved_netlist = new GANDE_SAVE_RESTORE(m_env);
}

GANDE_LUT_RAM_CONVERSION_UTIL* GANDE_LUT_RAM_UTILITY::get_conversion_util() const
{
    // Asked anew on each call and not cached, so a newly installed set of rules takes effect at
    // once. Having none is an internal error, so callers can use the result without a check.
    GANDE_LUT_RAM_CONVERSION_UTIL* rules = GANDE_ENV::get_lut_ram_conversion_util();
    if (rules == nullptr) GANDE_INTERNAL_ERROR("conversion_util", GANDE_LUT_RAM_UTILITY_SOURCE);
    return rules;
}

bool GANDE_LUT_RAM_UTILITY::does_saved_atom_netlist_exist() const
{
    return m_saved_netlist != nullptr && m_saved_netlist->does_saved_netlist_exist();
}

void GANDE_LUT_RAM_UTILITY::restore_saved_atom_netlist()
{
    // Callers must ask does_saved_atom_netlist_exist first, because restoring without a copy is an
    // internal error and not a quiet no-op.
    if (!does_saved_atom_netlist_exist())
        GANDE_INTERNAL_ERROR("this->does_saved_atom_netlist_exist()", GANDE_LUT_RAM_UTILITY_SOURCE);
    m_saved_netlist->restore_atom_netlist_and_gande_state(true);
}

void GANDE_LUT_RAM_UTILITY::clear_new_atom_id_map()
{
    // Empties the caller's vector as well as forgetting it. A conversion that ends normally only
    // forgets the pointer, so the collected pairs stay with the caller.
    if (m_new_atom_ids != nullptr) m_new_atom_ids->clear();
    m_new_atom_ids = nullptr;
}

KRB_ATOM_NODE* GANDE_LUT_RAM_UTILITY::get_hash_entry(const std::string& name)
{
    // Finds an atom by the name given to insert_atom, and returns null for an unknown name. The
    // hash is emptied at the start of each conversion, so entries do not carry over from one to
    // the next.
    auto it = m_name_hash.find(name);
    return it == m_name_hash.end() ? nullptr : it->second;
}

// ---- conversion -----------------------------------------------------------------

bool GANDE_LUT_RAM_UTILITY::perform_lutram_conversion(KRB_ATOM_NODE** ram_atoms, int count,
                                                      std::vector<std::pair<int, int>>* new_atom_ids, int* first,
                                                      const int* second, const int* group_keys,
                                                      bool permanently_commit)
{
    // Null arrays are accepted when there is nothing to convert. The id list may be null at any
    // count, in which case no pairs are collected.
    if (count > 0 && (ram_atoms == nullptr || first == nullptr || second == nullptr || group_keys == nullptr))
        GANDE_INTERNAL_ERROR("ram_atom_list", GANDE_LUT_RAM_UTILITY_SOURCE);
    m_name_hash.clear();
    m_group_map.clear();
    if (m_kub_table == nullptr) GANDE_INTERNAL_ERROR("m_kub_table", GANDE_LUT_RAM_UTILITY_SOURCE);
    m_kub_table->clear();
    m_kub_table->set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
    // From here until the slices are done, insert_one appends its id pairs to the caller's list.
    m_new_atom_ids = new_atom_ids;

    // An existing undo copy is reused and not saved again, so a failure goes back to that earlier
    // state. It cannot be combined with a permanent commit, which is meant to have no way back.
    if (does_saved_atom_netlist_exist()) {
        if (permanently_commit) GANDE_INTERNAL_ERROR("!permanently_commit_changes", GANDE_LUT_RAM_UTILITY_SOURCE);
    } else if (!permanently_commit) {
        // The copy has to be taken before the first atom is changed. If it cannot be saved the
        // conversion stops with an internal error, since a later failure could not be undone.
        m_saved_netlist->init();
        const bool save_result = m_saved_netlist->save_atom_netlist_and_gande_state();
        if (!save_result) GANDE_INTERNAL_ERROR("save_result", GANDE_LUT_RAM_UTILITY_SOURCE);
    }
    if (m_verbose)
        HEP_ATOM_DUMPER(m_env->get_chip_db_entry())
            .dump_current_atom_netlist(FIO_PATH("pre_lutram_conversion_netlist.abo"), true);
    GANDE_LUT_RAM_CONVERSION_UTIL* rules = get_conversion_util();

    // One representative per group key: the first atom, replaced by a later
    // one whose name is smaller (letters compared without case).
    std::vector<int> group_order;
    for (int i = 0; i < count; ++i) {
        if (ram_atoms[i] == nullptr) GANDE_INTERNAL_ERROR("ram_atom", GANDE_LUT_RAM_UTILITY_SOURCE);
        // emplace keeps the first index of a key, and a separate vector remembers the keys in
        // order of first appearance. For keys 4, 9, 4 with names m1, x, M0 the order is 4, 9, and
        // the representative of 4 moves from index 0 to index 2, because m0 sorts before m1.
        auto [it, inserted] = m_group_map.emplace(group_keys[i], i);
        if (inserted) {
            group_order.push_back(group_keys[i]);
            continue;
        }
        if (name_less(ram_atoms[i]->get_string_hpath(), ram_atoms[it->second]->get_string_hpath())) it->second = i;
    }

    // Worked out for all slices before any is converted: the numbering reads the names of every
    // atom in a group, and conversion deletes atoms and sets their array entries to null.
    const std::vector<int> data_bits = data_bits_of(ram_atoms, count, second, group_keys);

    // Converts one atom; a converted RAM atom leaves the design, one that
    // failed stays (nothing of it was changed).
    bool success = true;
    auto convert = [&](int i) {
        KRB_ATOM_NODE* ram = ram_atoms[i];
        success = convert_ram_atom_to_lutram(rules, ram, &first[i], data_bits[static_cast<std::size_t>(i)],
                                             group_keys[i]);
        // Deleted only after the conversion has reported the change, because the report still
        // reads the RAM atom's name and ports.
        if (success) m_env->get_design()->delete_atom(ram, true);
        // The caller's array shows the outcome: null for a converted RAM, and the old pointer for
        // one that failed or was not reached.
        ram_atoms[i] = success ? nullptr : ram;
    };
    // Groups go in order of first appearance, and within a group the representative comes first,
    // followed by the others in input order. The first failure ends both loops.
    for (int key : group_order) {
        if (!success) break;
        const int representative = m_group_map[key];
        // Logged before the conversion, which sets this array entry to null on success.
        verbose("LUTRAM ATOM MOD: Representation node %s (id %d)",
                ram_atoms[representative]->get_string_hpath().c_str(), ram_atoms[representative]->get_id());
        convert(representative);
        for (int j = 0; j < count && success; ++j)
            if (j != representative && group_keys[j] == key) convert(j);
    }
    // Let go before the register passes, so a register inserted during them adds no pair to the
    // caller's list, which then holds just what the slice conversions produced.
    m_new_atom_ids = nullptr;

    // The first pass gives every LUTRAM its own data registers, and the second relies on that and
    // checks it. Both run after a failure too: in a permanent conversion the LUTRAMs made so far
    // stay in the netlist and need their registers.
    handle_datain_registers(rules, true);
    handle_datain_registers(rules, false);

    if (success) {
        for (const auto& [name, atom] : m_name_hash)
            verbose("LUTRAM HASH: Atom %d was hashed as: %s", atom->get_id(), name.c_str());
    } else if (does_saved_atom_netlist_exist()) {
        // A permanent conversion has no undo copy: what was converted stays,
        // and the RAM atom that failed was left as it was.
        m_saved_netlist->restore_atom_netlist_and_gande_state(true);
    }
    // The whole netlist is marked as modified only when the incremental option, on by default, has
    // been turned off.
    if (!cfg_is_on("gande_lutram_use_inc_a2t", true)) m_env->indicate_that_atom_netlist_is_modified();
    if (m_verbose)
        HEP_ATOM_DUMPER(m_env->get_chip_db_entry())
            .dump_current_atom_netlist(FIO_PATH("post_lutram_conversion_netlist.abo"), true);
    // Done after the possible restore above, which still needs the copy.
    reset_saved_netlist();
    return success;
}

bool GANDE_LUT_RAM_UTILITY::convert_ram_atom_to_lutram(GANDE_LUT_RAM_CONVERSION_UTIL* rules, KRB_ATOM_NODE* ram_atom,
                                                       int* first, int second, int group_key)
{
    if (ram_atom == nullptr) GANDE_INTERNAL_ERROR("ram_atom", GANDE_LUT_RAM_UTILITY_SOURCE);
    // The rules build the LUTRAM and may update the slice's entry through the pointer. On false
    // nothing is reported, and the caller keeps the RAM atom.
    const bool result = rules->create_new_lutram_atom_from_ram_slice(ram_atom, first, second, group_key);
    if (!result) return false;
    verbose("LUTRAM ATOM MOD: Deleting node %s (id %d)", ram_atom->get_string_hpath().c_str(), ram_atom->get_id());
    // The change is reported under the name of the preferred output. An atom without one is
    // reported under its own name, and no output port is set.
    const KRB_ATOM_OTERM* preferred = ram_atom->get_preferred_oterm();
    GANDE_KUB_NETLIST_MOD mod(preferred != nullptr ? preferred->get_instance_name() : ram_atom->get_instance_name(),
                              ram_atom->get_wysiwyg_type(), GANDE_KUB_DELETED_ACTION, GANDE_NO_TABLE,
                              GANDE_KUB_NO_REASON, nullptr, nullptr, nullptr, nullptr);
    if (preferred != nullptr) mod.set_output_port(port_symbol(preferred->get_port_type()));
    m_kub_table->add_netlist_modification(mod);
    return true;
}

// Prefers the plain data input and falls back to the port A data input. A LUTRAM with neither is
// an internal error, so the result is a port the atom implements.
DB_INPUT_PORT_TYPE GANDE_LUT_RAM_UTILITY::get_lutram_data_port(const KRB_ATOM_NODE* lutram)
{
    if (lutram->implements(PORT_FF_DATA_IN)) return PORT_FF_DATA_IN;
    if (!lutram->implements(DB_PORT_A_DATA_IN))
        GANDE_INTERNAL_ERROR("atom->implements(DB_PORT_A_DATA_IN)", GANDE_LUT_RAM_UTILITY_SOURCE);
    return DB_PORT_A_DATA_IN;
}

void GANDE_LUT_RAM_UTILITY::handle_datain_registers(GANDE_LUT_RAM_CONVERSION_UTIL* rules, bool first_pass)
{
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    // Without a netlist there is no LUTRAM to look at, and the pass ends quietly.
    if (netlist == nullptr) return;
    // The LUTRAMs are collected before any is handled, because duplicating a register adds atoms
    // to the netlist that is being walked here.
    std::vector<KRB_ATOM_NODE*> lutrams;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (atom->is_lutram()) lutrams.push_back(atom);
    for (KRB_ATOM_NODE* lutram : lutrams) {
        const DB_INPUT_PORT_TYPE data_port = get_lutram_data_port(lutram);
        // Every bit of the data port (a LUTRAM of several slices has one per slice).
        std::vector<KRB_ATOM_ITERM*> data_iterms;
        for (KRB_ATOM_ITERM* iterm : lutram->iterms())
            if (iterm->is_used_as(data_port)) data_iterms.push_back(iterm);
        for (KRB_ATOM_ITERM* iterm : data_iterms) {
            // A constant data bit has no register to own.
            if (is_tied(iterm)) continue;
            KRB_ATOM_OTERM* ff_oterm = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            // Inputs registered inside the LUTRAM need no flip-flop in front. What remains must be
            // driven by one, so any other kind of driver below is an internal error.
            if (ff_oterm == nullptr || rules->lutram_iterm_port_is_internal_registered(iterm->get_any_usage_as()))
                continue;
            KRB_ATOM_NODE* ff = ff_oterm->get_node();
            if (ff == nullptr || !ff->is_ff())
                GANDE_INTERNAL_ERROR("ff_oterm->get_my_node() != 0 && ff_oterm->get_my_node()->is_ff()",
                                     GANDE_LUT_RAM_UTILITY_SOURCE);
            // A register whose every load is on this LUTRAM (one per data bit
            // it feeds) is the LUTRAM's own already.
            bool only_this_lutram = true;
            // Compares the atoms of the loads and does not count the loads. A register that feeds
            // bits 0 and 1 of the same LUTRAM has two loads and still counts as its own.
            for (const KRB_ATOM_ITERM* load : ff_oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
                if (load->get_node() != lutram) only_this_lutram = false;
            if (first_pass) {
                if (only_this_lutram) continue;
                // The copy takes over this LUTRAM's load. If one register feeds LUTRAMs A and B, A
                // gets the copy, after which the original feeds just B and is left alone when B's
                // turn comes.
                KRB_ATOM_NODE* new_ff = rules->duplicate_lutram_datain_register(lutram, ff);
                if (new_ff == nullptr) GANDE_INTERNAL_ERROR("new_ff != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
                GANDE_KUB_NETLIST_MOD mod(ff_oterm->get_instance_name(), ff->get_wysiwyg_type(),
                                          GANDE_KUB_DUPLICATED_ACTION, GANDE_NO_TABLE, GANDE_KUB_NO_REASON, nullptr,
                                          nullptr, nullptr, nullptr);
                mod.set_output_port(port_symbol(DB_REG_OUT));
                const KRB_ATOM_OTERM* new_oterm = new_ff->get_output_term_by_type(DB_REG_OUT);
                // The destination is named after the copy's register output, or after the atom
                // itself when it has no such output.
                mod.set_dest_node(new_oterm != nullptr ? new_oterm->get_instance_name() : new_ff->get_instance_name());
                mod.set_dest_nep_type(new_ff->get_wysiwyg_type());
                mod.set_dest_output_port(port_symbol(DB_REG_OUT));
                m_kub_table->add_netlist_modification(mod);
                verbose("LUTRAM ATOM DUP: Duplicated FF node %s (id %d)", ff->get_string_hpath().c_str(), ff->get_id());
                continue;
            }
            // The first pass should have left no shared register, so finding one here means that a
            // duplicate did not take over its load.
            if (!only_this_lutram)
                GANDE_INTERNAL_ERROR("ff_oterm->get_number_of_fanout()== 1", GANDE_LUT_RAM_UTILITY_SOURCE);
            if (!ff_oterm->is_used_as(DB_REG_OUT))
                GANDE_INTERNAL_ERROR("ff_oterm->is_used_as(DB_REG_OUT)", GANDE_LUT_RAM_UTILITY_SOURCE);
            // The flip-flop and its output can have separate names, so both are handled, and a
            // missing name is skipped.
            for (ZAL_INSTANCE_NAME* name : {ff->get_instance_name(), ff_oterm->get_instance_name()})
                if (name != nullptr && name->check_flag(NAME_FLAG_HIGH_BIT)) name->get_flags().clear_flag(NAME_FLAG_HIGH_BIT);
        }
    }
}

// ---- inserting atoms --------------------------------------------------------------

void GANDE_LUT_RAM_UTILITY::insert_atom(KRB_ATOM_NODE** old_atoms, int num_old_atoms, KRB_ATOM_NODE* new_atom,
                                        const char* hash_name, bool add_to_created_from_map)
{
    if (new_atom == nullptr || new_atom->get_preferred_oterm() == nullptr)
        GANDE_INTERNAL_ERROR("new_atom->get_preferred_oterm() != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    if (old_atoms == nullptr) GANDE_INTERNAL_ERROR("old_atom_list", GANDE_LUT_RAM_UTILITY_SOURCE);
    // At least one old atom is needed, because insert_one takes the netlist from the first entry.
    if (num_old_atoms <= 0) GANDE_INTERNAL_ERROR("num_old_atom > 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Use this form when several old atoms end up in one new atom. Its id pairs are not
    // suppressed, unlike in the single form, where the caller can ask for that.
    insert_one(old_atoms, num_old_atoms, new_atom, hash_name, add_to_created_from_map, false);
}

void GANDE_LUT_RAM_UTILITY::insert_atom(KRB_ATOM_NODE* old_atom, KRB_ATOM_NODE* new_atom, const char* hash_name,
                                        bool add_to_created_from_map, bool leave_out_of_id_list)
{
    if (new_atom == nullptr || new_atom->get_preferred_oterm() == nullptr)
        GANDE_INTERNAL_ERROR("new_atom->get_preferred_oterm() != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Stricter than the list form, which accepts old atoms without a preferred output and then
    // skips the name bookkeeping for them.
    if (old_atom == nullptr || old_atom->get_preferred_oterm() == nullptr)
        GANDE_INTERNAL_ERROR("old_atom->get_preferred_oterm() != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    gen_hack_warning(GANDE_LUT_RAM_UTILITY_SOURCE, __LINE__, "fitter", 281445,
                     "need to use amu->create_atom in 15.1 to replace this");
    insert_one(&old_atom, 1, new_atom, hash_name, add_to_created_from_map, leave_out_of_id_list);
}

// Registers the new atom with the netlist, the design, the name hash and the change table, and
// then links it to each old atom. Connect the new atom's terminals before calling, because the
// register check at the end looks at its driver and loads.
void GANDE_LUT_RAM_UTILITY::insert_one(KRB_ATOM_NODE* const* old_atoms, int num_old_atoms, KRB_ATOM_NODE* new_atom,
                                       const char* hash_name, bool add_to_created_from_map, bool leave_out_of_id_list)
{
    KRB_ATOM_OTERM* new_oterm = new_atom->get_preferred_oterm();
    ZAL_INSTANCE_NAME* new_name = new_oterm->get_instance_name();
    // Affects the log alone: a grounded enable means the atom would not load new data, but it is
    // inserted all the same.
    if ((new_atom->is_ff() || new_atom->is_lutram()) && new_atom->implements(DB_ENA)) {
        const KRB_ATOM_ITERM* ena = new_atom->get_input_term_by_type(DB_ENA);
        if (ena != nullptr && ena->is_gnd())
            verbose("LUTRAM ATOM MOD: Found a grounded clock enable on atom %s(#%d)",
                    new_atom->get_string_hpath().c_str(), new_atom->get_id());
    }
    // The new atom joins the netlist of the first old atom, and the environment's netlist serves
    // if that atom belongs to none.
    KRB_ATOM_NETLIST* netlist = old_atoms[0] != nullptr ? old_atoms[0]->get_parent_netlist() : nullptr;
    if (netlist == nullptr) netlist = m_env->get_atom_netlist();
    // An atom that is already in a netlist is not added twice, and being in a different one is an
    // internal error.
    if (new_atom->get_parent_netlist() == nullptr) netlist->add_node(new_atom);
    else if (new_atom->get_parent_netlist() != netlist)
        GANDE_INTERNAL_ERROR("new_atom->get_parent_netlist() == netlist", GANDE_LUT_RAM_UTILITY_SOURCE);
    m_env->get_design()->insert_atom(new_atom, true);
    if (new_name != nullptr) new_name->get_flags().clear_flag(NAME_FLAG_BIT0);
    if (hash_name != nullptr) {
        // A hash name must be unique within one conversion, as get_hash_entry could otherwise
        // return the wrong atom. Passing null leaves the atom out of the hash.
        if (!m_name_hash.emplace(hash_name, new_atom).second)
            GANDE_INTERNAL_ERROR("Found duplicate atom entry!", GANDE_LUT_RAM_UTILITY_SOURCE);
    }
    verbose("LUTRAM ATOM MOD: Made new atom %s(#%d)", new_atom->get_string_hpath().c_str(), new_atom->get_id());
    GANDE_KUB_NETLIST_MOD mod(new_name, new_atom->get_wysiwyg_type(), GANDE_KUB_CREATED_ACTION, GANDE_NO_TABLE,
                              GANDE_KUB_NO_REASON, nullptr, nullptr, nullptr, nullptr);
    mod.set_output_port(port_symbol(new_oterm->get_port_type()));
    get_lut_ram_kub_table()->add_netlist_modification(mod);

    GANDE_DESIGN* design = m_env->get_design();
    for (int i = 0; i < num_old_atoms; ++i) {
        KRB_ATOM_NODE* old_atom = old_atoms[i];
        if (old_atom == nullptr) GANDE_INTERNAL_ERROR("old_atom", GANDE_LUT_RAM_UTILITY_SOURCE);
        // The links to an old atom are keyed by the new atom's name, so an atom without a name
        // skips them and gets just its id pair.
        if (new_name != nullptr) {
            const KRB_ATOM_OTERM* old_oterm = old_atom->get_preferred_oterm();
            ZAL_INSTANCE_NAME* old_name = old_oterm != nullptr ? old_oterm->get_instance_name() : nullptr;
            if (old_name != nullptr && !inform_world_of_changed_atom(old_name, new_name))
                GANDE_INTERNAL_ERROR("this->inform_world_of_changed_atom(old_atom_name, new_atom_name)",
                                     GANDE_LUT_RAM_UTILITY_SOURCE);
            // Runs for each old atom, so a LUTRAM made from several slices is offered the location
            // constraints of all of them.
            design->copy_atom_location_constraints(old_atom, new_atom, false, false);
            if (m_env->has_atom_mod_drc())
                m_env->get_atom_mod_drc()->update_atom_mod_info_for_duplicated_atom(old_atom, new_atom);
            if (add_to_created_from_map && old_name != nullptr)
                netlist->add_new_atom_to_created_from_map(new_name, old_name);
        }
        // One pair of new and old id is added per old atom. If atoms 11, 12 and 13 become atom 50,
        // the list gains (50, 11), (50, 12) and (50, 13).
        if (m_new_atom_ids != nullptr && !leave_out_of_id_list) m_new_atom_ids->emplace_back(new_atom->get_id(), old_atom->get_id());
    }

    // What follows concerns flip-flops that sit directly before or after a LUTRAM.
    if (!new_atom->is_ff()) return;
    bool next_to_lutram = false;
    if (const KRB_ATOM_ITERM* d = new_atom->get_input_term_by_type(PORT_FF_DATA_IN)) {
        // A tied data input has no driver, so it cannot place the register behind a LUTRAM.
        const KRB_ATOM_OTERM* source = is_tied(d) ? nullptr : d->get_source(KRB_TRAVERSE::HIERARCHICAL);
        next_to_lutram = source != nullptr && source->get_node() != nullptr && source->get_node()->is_lutram();
    }
    // The loads are searched only if the driver was not a LUTRAM already, and one LUTRAM among
    // them is enough.
    if (const KRB_ATOM_OTERM* q = new_atom->get_output_term_by_type(DB_REG_OUT); q != nullptr && !next_to_lutram) {
        for (const KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL))
            if (load->get_node() != nullptr && load->get_node()->is_lutram()) next_to_lutram = true;
    }
    // On UTPL devices the register is left unmarked. The compile facade comes from BOXAL_ENV when
    // it has one, otherwise from the environment.
    if (next_to_lutram && !HEP_DEV_UTPL_UTIL::is_utpl_device(BOXAL_ENV::get_cmp_facade() != nullptr
                                                                  ? BOXAL_ENV::get_cmp_facade()
                                                                  : m_env->get_cmp(),
                                                              false))
        mark_ff_atom_as_dont_touch(new_atom);
}

void GANDE_LUT_RAM_UTILITY::mark_ff_atom_as_dont_touch(KRB_ATOM_NODE* ff_atom)
{
    // Only flip-flops may carry this mark, so any other atom is an internal error and is not
    // ignored.
    if (ff_atom == nullptr) GANDE_INTERNAL_ERROR("ff_atom != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    if (!ff_atom->is_ff()) GANDE_INTERNAL_ERROR("ff_atom->is_ff()", GANDE_LUT_RAM_UTILITY_SOURCE);
    ff_atom->set_bit(ATOM_BIT_DONT_TOUCH);
}

bool GANDE_LUT_RAM_UTILITY::inform_world_of_changed_atom(ZAL_INSTANCE_NAME* old_name, ZAL_INSTANCE_NAME* new_name)
{
    // Copied first: duplicating adds to the new name's own list only.
    const std::vector<ZAL_OPTION*> options(old_name->options().begin(), old_name->options().end());
    // An atom that keeps its old name already has the options, and duplicating them would add each
    // one a second time.
    if (old_name != new_name)
        for (const ZAL_OPTION* option : options) new_name->duplicate_option(option);
    // A refresh keeps an existing timing facade in step; before one exists
    // (a conversion ahead of placement) there is nothing to refresh, and
    // building one for unplaced logic would fail.
    static const bool at_plan = cfg_is_on("holma_perform_lutram_conversion_at_plan", false);
    // The plan option is held in a static and read on the first call, so changing it later in the
    // process has no effect here.
    if (m_env->muv_is_on() && !at_plan && m_env->get_muv_utility_ptr() != nullptr)
        m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::CAN_IGNORE_CHANGES, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                      DAT_SLOW_MODEL, false, false, false, false, nullptr,
                                                      false, false);
    return true;
}

bool GANDE_LUT_RAM_UTILITY::inform_world_of_changed_oterm(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_OTERM* new_oterm)
{
    if (KSH_BOUNDARY_PORT_MANAGER* manager = m_env->get_boundary_port_manager()) {
        // A boundary port index belongs to one terminal. It is given to the new output and then
        // opened on the old one, so the two do not both claim it.
        const std::uint32_t index = manager->get_bp_index(old_oterm);
        if (index != KSH_OPEN) {
            manager->set_bp_index(new_oterm, index);
            manager->set_bp_index(old_oterm, KSH_OPEN);
        }
    }
    return true;
}

bool GANDE_LUT_RAM_UTILITY::inform_world_of_changed_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_ITERM* new_iterm)
{
    // The boundary-port manager keeps indices of output terminals only, so an
    // input terminal has none to carry over; its delay chain goes with it.
    new_iterm->clear_connected_to_delay_chain();
    // The flag was cleared just above, so a copy of a terminal without this delay chain ends up
    // without one as well.
    if (old_iterm->is_connected_to_delay_chain(DELAY_CHAIN_KIND))
        new_iterm->set_connected_to_delay_chain(DELAY_CHAIN_KIND, old_iterm->get_delay_chain_index());
    return true;
}

// ---- terminal operations ----------------------------------------------------------

void GANDE_LUT_RAM_UTILITY::set_input_term_by_type_and_create_if_necessary(KRB_ATOM_NODE* atom,
                                                                          KRB_ATOM_ITERM* new_iterm,
                                                                          DB_INPUT_PORT_TYPE port_type)
{
    if (atom == nullptr || new_iterm == nullptr) GANDE_INTERNAL_ERROR("new_iterm != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    if (!atom->implements(port_type)) GANDE_INTERNAL_ERROR("node->implements(port_type)", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Attaches the terminal under the literal index it already carries, so that index has to be
    // set before the call, as copy_iterm does.
    atom->set_input_term_by_type(new_iterm, port_type, new_iterm->get_literal_index());
    if (!new_iterm->is_used_as(port_type))
        GANDE_INTERNAL_ERROR("new_iterm->is_used_as(port_type)", GANDE_LUT_RAM_UTILITY_SOURCE);
}

// The segment argument is not used; the atom creates the terminal itself. The terminal returned
// through new_oterm is named and attached, with no loads yet.
void GANDE_LUT_RAM_UTILITY::create_new_oterm(MEM_SEGMENT*, KRB_ATOM_OTERM** new_oterm, KRB_ATOM_NODE* atom,
                                             DB_OUTPUT_PORT_TYPE port_type, ZAL_INSTANCE_NAME* name)
{
    if (atom == nullptr || new_oterm == nullptr) GANDE_INTERNAL_ERROR("new_oterm", GANDE_LUT_RAM_UTILITY_SOURCE);
    if (!atom->implements(port_type)) GANDE_INTERNAL_ERROR("node->implements(port_type)", GANDE_LUT_RAM_UTILITY_SOURCE);
    KRB_ATOM_OTERM* oterm = atom->create_output_term(port_type);
    oterm->set_usage_as(port_type);
    oterm->set_instance_name(name);
    if (!oterm->is_used_as(port_type))
        GANDE_INTERNAL_ERROR("new_oterm->is_used_as(port_type)", GANDE_LUT_RAM_UTILITY_SOURCE);
    // The next free literal index of the port type.
    unsigned index = 0;
    while (atom->get_output_term_by_type(port_type, index) != nullptr) ++index;
    // The scan takes the first gap. With indices 0 and 1 in use the terminal gets 2, and with 0
    // and 2 in use it gets 1.
    atom->set_output_term_by_type(oterm, port_type, index);
    *new_oterm = oterm;
}

bool GANDE_LUT_RAM_UTILITY::copy_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_NODE* new_atom,
                                       unsigned short literal_index, DB_INPUT_PORT_TYPE port_type)
{
    if (old_iterm == nullptr || new_atom == nullptr)
        GANDE_INTERNAL_ERROR("old_iterm != 0 && new_atom != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    KRB_ATOM_OTERM* source = old_iterm->get_source();
    // An open terminal has nothing to copy, so this succeeds without creating one. A caller that
    // needs the new terminal cannot conclude from true that it exists.
    if (source == nullptr && !is_tied(old_iterm)) return true;
    KRB_ATOM_ITERM* new_iterm = new_atom->create_input_term(port_type);
    if (new_iterm == nullptr) GANDE_INTERNAL_ERROR("new_iterm != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    new_iterm->set_port_type(port_type);
    new_iterm->set_usage_as(port_type);
    // The index must be in place before the call below, which attaches the terminal under it.
    new_iterm->set_literal_index(literal_index);
    set_input_term_by_type_and_create_if_necessary(new_atom, new_iterm, port_type);
    verbose("LUTRAM NET MOD: move/copy iterm from port %s to port %s, literal_index:%d",
            DB_INPUT_PORT_TYPE_STRING[old_iterm->get_any_usage_as()], DB_INPUT_PORT_TYPE_STRING[port_type],
            static_cast<int>(old_iterm->get_literal_index()));
    const int global = old_iterm->get_global();
    // Global settings 0 and 3 are not carried over, and neither is any setting of a tied input,
    // which has no source net.
    if (global != 0 && global != 3 && source != nullptr) new_iterm->set_global(old_iterm->get_global());
    if (old_iterm->is_inverted()) new_iterm->set_invert();
    else new_iterm->clear_invert();
    // Open terminals have already returned, so a terminal without a source is tied to VCC or
    // ground, and the last branch can take ground for granted.
    if (source != nullptr) {
        source->insert_fanout(new_iterm);
    } else if (old_iterm->is_vcc()) {
        // Logical constants and plain ones are kept apart, so the copy is the same kind of
        // constant as the original.
        old_iterm->is_logical_vcc() ? new_iterm->set_logical_vcc() : new_iterm->set_vcc();
    } else {
        old_iterm->is_logical_gnd() ? new_iterm->set_logical_gnd() : new_iterm->set_gnd();
    }
    // The copy is used as the original is: timing reads the flag.
    new_iterm->set_used(old_iterm->is_used());
    return inform_world_of_changed_iterm(old_iterm, new_iterm);
}

bool GANDE_LUT_RAM_UTILITY::move_iterm(KRB_ATOM_ITERM* old_iterm, KRB_ATOM_NODE* new_atom,
                                       unsigned short literal_index, DB_INPUT_PORT_TYPE port_type)
{
    // Copied before the disconnect, because the copy takes its source from the old terminal. The
    // old terminal stays on its atom without a driver.
    const bool result = copy_iterm(old_iterm, new_atom, literal_index, port_type);
    old_iterm->disconnect_from_source();
    return result;
}

bool GANDE_LUT_RAM_UTILITY::move_oterm(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_OTERM* new_oterm, KRB_ATOM_NODE* new_atom,
                                       unsigned short literal_index, DB_OUTPUT_PORT_TYPE port_type,
                                       bool already_attached)
{
    if (old_oterm == nullptr || new_oterm == nullptr || new_atom == nullptr)
        GANDE_INTERNAL_ERROR("old_oterm != 0 && new_oterm != 0 && new_atom != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    // The registered state moves with the output, because the loads should see the same kind of
    // driver as before.
    new_oterm->set_registered(old_oterm->is_registered());
    new_oterm->set_port_type(port_type);
    new_oterm->set_usage_as(port_type);
    // A terminal from create_new_oterm already has its index and place on the atom, and attaching
    // it again could put it under a second index.
    if (!already_attached) {
        new_oterm->set_literal_index(literal_index);
        new_atom->set_output_term_by_type(new_oterm, port_type, literal_index);
    }
    verbose("LUTRAM NET MOD: move oterm of type:%s, literal_index:%d", DB_OUTPUT_PORT_TYPE_STRING[port_type],
            static_cast<int>(new_oterm->get_literal_index()));
    ZAL_INSTANCE_NAME* name = old_oterm->get_instance_name();
    if (name == nullptr) GANDE_INTERNAL_ERROR("orig_oterm_name != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Old and new output refer to the same name object, so the net keeps its name across the move.
    new_oterm->set_instance_name(name);
    // The loads are listed first, because delete_fanout changes the very list that would otherwise
    // be walked.
    std::vector<KRB_ATOM_ITERM*> loads;
    for (KRB_ATOM_ITERM* load : old_oterm->fanout()) loads.push_back(load);
    for (KRB_ATOM_ITERM* load : loads) {
        old_oterm->delete_fanout(load);
        new_oterm->insert_fanout(load);
    }
    return inform_world_of_changed_oterm(old_oterm, new_oterm);
}

bool GANDE_LUT_RAM_UTILITY::create_and_move_oterm(KRB_ATOM_OTERM* old_oterm, MEM_SEGMENT* segment,
                                                  KRB_ATOM_OTERM** new_oterm, KRB_ATOM_NODE* new_atom,
                                                  DB_OUTPUT_PORT_TYPE port_type)
{
    if (old_oterm == nullptr || new_atom == nullptr || new_oterm == nullptr)
        GANDE_INTERNAL_ERROR("old_oterm != 0 && new_atom != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    ZAL_INSTANCE_NAME* name = old_oterm->get_instance_name();
    if (name == nullptr) GANDE_INTERNAL_ERROR("orig_oterm_name != 0", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Creates the output at the next free index and then moves name and loads to it. The index is
    // read back from the new terminal, and the final true stops move_oterm from attaching it
    // again.
    create_new_oterm(segment, new_oterm, new_atom, port_type, name);
    return move_oterm(old_oterm, *new_oterm, new_atom, static_cast<unsigned short>((*new_oterm)->get_literal_index()),
                      port_type, true);
}

bool GANDE_LUT_RAM_UTILITY::iterm_is_ram_control_signal(const KRB_ATOM_ITERM* iterm) const
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Meant for terminals of RAM atoms. The port numbers are read in that sense, so a terminal of
    // another kind of atom is an internal error.
    if (iterm->get_node() == nullptr || !iterm->get_node()->is_ram())
        GANDE_INTERNAL_ERROR("iterm->get_my_node()->is_ram()", GANDE_LUT_RAM_UTILITY_SOURCE);
    // The list includes the second clock, the four enables and the clears of both pairs that the
    // conversion rules map, besides other control inputs. Data and address usages give false.
    for (int type : RAM_CONTROL_PORTS)
        if (iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(type))) return true;
    return false;
}

// ---- packing questions ------------------------------------------------------------

bool GANDE_LUT_RAM_UTILITY::register_is_packable_with_lut_ram_input(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node", GANDE_LUT_RAM_UTILITY_SOURCE);
    // Fetched before the early exits, so missing rules are an error even where the answer would be
    // false anyway.
    GANDE_LUT_RAM_CONVERSION_UTIL* rules = get_conversion_util();
    if (m_input_packing_off || !atom->is_ff()) return false;
    const KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
    if (q == nullptr) return false;
    // One suitable LUTRAM among the loads is enough, and loads on other kinds of atoms are passed
    // over.
    for (const KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        const KRB_ATOM_NODE* dest = load->get_node();
        if (dest == nullptr || !dest->is_lutram()) continue;
        // Follows the same preference as get_lutram_data_port: the plain data input first, then
        // port A.
        DB_INPUT_PORT_TYPE data_port = PORT_FF_DATA_IN;
        if (!dest->implements(PORT_FF_DATA_IN)) {
            if (!dest->implements(DB_PORT_A_DATA_IN))
                GANDE_INTERNAL_ERROR("dest_atom->implements(::DB_PORT_A_DATA_IN)", GANDE_LUT_RAM_UTILITY_SOURCE);
            data_port = DB_PORT_A_DATA_IN;
        }
        // A register can be packed at the input only if the LUTRAM does not register that data
        // port itself. The base rules do not list DB_DATA_IN as internally registered, so a LUTRAM
        // with that port gives true here.
        if (!rules->lutram_iterm_port_is_internal_registered(data_port)) return true;
    }
    return false;
}

bool GANDE_LUT_RAM_UTILITY::register_is_packable_with_lut_ram_output(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node", GANDE_LUT_RAM_UTILITY_SOURCE);
    // The result is not needed. The call makes missing rules an internal error here too, as in the
    // input question.
    get_conversion_util();
    if (!atom->is_ff()) return false;
    const KRB_ATOM_ITERM* d = atom->get_input_term_by_type(PORT_FF_DATA_IN);
    // The register must take its data from a real driver, so an open or tied input ends the
    // question before the source is looked up.
    if (d == nullptr || !d->is_connected() || is_tied(d)) return false;
    const KRB_ATOM_OTERM* source = d->get_source(KRB_TRAVERSE::HIERARCHICAL);
    // Only the LUTRAM's data output counts. A register behind any other output of the atom is not
    // a candidate.
    if (source == nullptr || !source->is_used_as(LUTRAM_DATA_OUT)) return false;
    const KRB_ATOM_NODE* lutram = source->get_node();
    if (lutram == nullptr || !lutram->is_lutram()) return false;
    unsigned packing = 0;
    // A LUTRAM without the attribute counts as 0, the lowest value.
    if (!hep_lof_get_uint_data(lutram, LUTRAM_ATTRIBUTE_DOUT_PACKING, &packing, false)) packing = 0;
    // Packable from the threshold upwards. With a threshold of 2, a value of 1 fails and 2 passes;
    // with a threshold of 0 every LUTRAM passes, including one without the attribute.
    return packing >= s_threshold;
}
