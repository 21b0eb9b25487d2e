/*
 * Decides whether an atom or output may be edited, and keeps the records behind that answer. A
 * build or an incremental update walks the compile netlist and derives bits for atoms and flags
 * for outputs; refusal_of joins the bits with the preserve level into a mask of reasons, which the
 * permission queries turn into an answer and a message. These records are keyed by pointer and go
 * stale when the netlist changes. Two further stores are keyed by name: the timing records of
 * connections, which travel to and from disk, and the dont-touch snapshots compared later.
 */
#include "db_luz/luz_atom_mod_manager.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_bitset.h"
#include "db_yem/yem_archive.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_debug.h"
#include "vrl_roz/roz_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <sstream>

namespace {

// The two arrays run in parallel: the id and the post type at one index belong together, and the
// count given to the registrar must grow with them.
const unsigned int k_ids[] = {LUZ_MSG_ATOM_MOD_REFUSED, LUZ_MSG_DONT_TOUCH_CHANGED};
const MSG_POST_TYPE k_types[] = {MSG_POST_INFO, MSG_POST_WARNING};
const MSG_ID_REGISTRAR s_registrar(k_ids, k_types, 2, "LUZ");

// Hands out a reference to the one shared pointer, so that get can fill it on first use and
// reset_for_test can replace it.
LUZ_ATOM_MOD_MANAGER*& instance()
{
    static LUZ_ATOM_MOD_MANAGER* manager = nullptr;
    return manager;
}

bool refuses(std::uint32_t reasons)
{
    return reasons != 0;
}

// Bit n of the mask picks text n, so the list must stay in the order of the reason numbers.
// Reasons 5 (bits 0 and 2) give "dont-touch assignment, partition boundary".
std::string reason_text(std::uint32_t reasons)
{
    static const char* const k_texts[] = {"dont-touch assignment", "preserved", "partition boundary",
                                          "clock timing", "output terminal protected"};
    std::string text;
    for (int bit = 0; bit < 5; ++bit) {
        if ((reasons & (1u << bit)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += k_texts[bit];
    }
    return text;
}

// An atom without a path is named by its id, such as "#42", so messages and name-keyed tables
// still have something to tell it by.
std::string name_of(const KRB_ATOM_NODE* atom)
{
    const std::string& hpath = atom->get_string_hpath();
    return hpath.empty() ? "#" + std::to_string(atom->get_id()) : hpath;
}

} // namespace

LUZ_CUSTOM_RULE::~LUZ_CUSTOM_RULE() = default;

LUZ_ATOM_MOD_MANAGER* LUZ_ATOM_MOD_MANAGER::get(bool)
{
    LUZ_ATOM_MOD_MANAGER*& manager = instance();
    if (manager == nullptr) manager = new LUZ_ATOM_MOD_MANAGER();
    return manager;
}

// Replaces the manager with a fresh one and carries over only the count of utilities made.
// Pointers obtained from get before this call are dangling afterwards.
void LUZ_ATOM_MOD_MANAGER::reset_for_test()
{
    LUZ_ATOM_MOD_MANAGER*& manager = instance();
    const int created = manager != nullptr ? manager->m_created : 0;
    delete manager;
    manager = new LUZ_ATOM_MOD_MANAGER();
    manager->m_created = created;
}

LUZ_ATOM_MOD_MANAGER::~LUZ_ATOM_MOD_MANAGER() = default;

// The caller owns the utility returned. The callback passes to the utility, which deletes it, so
// the caller must not.
LUZ_ATOM_MOD_UTILITY* LUZ_ATOM_MOD_MANAGER::create_atom_mod_utility(e_LUZ_ALGORITHM_TYPE_ENUM algorithm,
                                                                    LUZ_UTILITY_CALLBACK* callback)
{
    ++m_created;
    auto* util = new LUZ_ATOM_MOD_UTILITY(algorithm);
    if (callback != nullptr) util->register_callback(callback);
    return util;
}

// Looked up anew on each call, as the design may have changed since. Null when the design, its top
// partition or the netlist is absent; callers treat that as nothing to work on.
KRB_ATOM_NETLIST* LUZ_ATOM_MOD_MANAGER::compile_netlist()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    return top != nullptr ? top->get_netlist() : nullptr;
}

std::vector<KRB_ATOM_NODE*> LUZ_ATOM_MOD_MANAGER::walk(KRB_ATOM_NETLIST* netlist) const
{
    std::vector<KRB_ATOM_NODE*> atoms;
    if (netlist == nullptr) return atoms;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr) atoms.push_back(atom);
    return atoms;
}

// Records count as current only for the same netlist object with the same change count as when
// derive_all last ran, so an edit that raises the count makes them stale.
bool LUZ_ATOM_MOD_MANAGER::is_up_to_date() const
{
    if (!m_built) return false;
    KRB_ATOM_NETLIST* netlist = compile_netlist();
    return netlist != nullptr && netlist == m_netlist && netlist->get_change_count() == m_netlist_changes;
}

std::uint32_t LUZ_ATOM_MOD_MANAGER::derive_atom_bits(const KRB_ATOM_NODE* atom) const
{
    std::uint32_t bits = 0;
    // Legality is asked first, because not every atom has this bit to test.
    if (atom->bit_is_legal(KRB_ATOM_BITS_DONT_TOUCH) && atom->test_bit(KRB_ATOM_BITS_DONT_TOUCH)) bits |= ATOM_DONT_TOUCH;
    // An atom is on the boundary when it is a port or when an input is driven from another
    // netlist: the hierarchical search finds a source while the local one finds none, or the
    // source found lies in a different netlist.
    bool boundary = atom->is_port();
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        if (boundary) break;
        if (iterm == nullptr) continue;
        const KRB_ATOM_OTERM* local = iterm->get_source(KRB_TRAVERSE::LOCAL);
        const KRB_ATOM_OTERM* across = iterm->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL);
        boundary = across != nullptr && (local == nullptr || across->get_node()->get_parent_netlist() !=
                                                                  atom->get_parent_netlist());
    }
    if (boundary) bits |= ATOM_BOUNDARY;
    return bits;
}

// Rebuilds the atom and output tables from the netlist as it is now. With keep_flags, outputs
// still present keep the flags they had; without it they start from zero. Timing bits are not
// derived here, so a caller that wants them must add them afterwards.
void LUZ_ATOM_MOD_MANAGER::derive_all(KRB_ATOM_NETLIST* netlist, bool keep_flags)
{
    const std::vector<KRB_ATOM_NODE*> atoms = walk(netlist);
    std::unordered_map<const KRB_ATOM_OTERM*, LUZ_OTERM_INFO> old_oterms;
    // The old table is moved aside, not copied, because m_oterms is emptied and refilled below.
    if (keep_flags) old_oterms.swap(m_oterms);
    m_atoms.clear();
    m_oterms.clear();
    for (const KRB_ATOM_NODE* atom : atoms) {
        ATOM_INFO info;
        info.bits = derive_atom_bits(atom);
        m_atoms[atom] = info;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            if (oterm == nullptr) continue;
            LUZ_OTERM_INFO record;
            const auto old = old_oterms.find(oterm);
            if (old != old_oterms.end()) record = old->second;
            if (info.bits & ATOM_DONT_TOUCH) record.flags |= std::uint64_t{1} << LUZ_OTERM_FLAG_DONT_TOUCH;
            m_oterms[oterm] = record;
        }
    }
    prune_levels(atoms);
    // Atoms that are gone lose their origin too. erase returns the next entry, so the loop moves
    // on in either case.
    for (auto it = m_origins.begin(); it != m_origins.end();)
        it = m_atoms.count(it->first) != 0 ? std::next(it) : m_origins.erase(it);
    m_netlist = netlist;
    // Remembered together with the netlist so that is_up_to_date can compare both later.
    m_netlist_changes = netlist != nullptr ? netlist->get_change_count() : 0;
}

// Keeps the levels of atoms still in the netlist only. The keys are pointers, so a leftover entry
// could otherwise pass its level to a new atom placed at the same address.
void LUZ_ATOM_MOD_MANAGER::prune_levels(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    std::unordered_map<const KRB_ATOM_NODE*, e_LUZ_ATOM_MOD_PRESERVE_LEVEL> kept;
    for (const KRB_ATOM_NODE* atom : atoms) {
        const auto found = m_levels.find(atom);
        if (found != m_levels.end()) kept.emplace(*found);
    }
    m_levels.swap(kept);
}

// Marks the atoms whose input lies on a clock edge of the timing netlist. It only adds bits to
// atoms already in the table, so it must follow derive_all.
void LUZ_ATOM_MOD_MANAGER::add_timing_rules()
{
    const ROZ_NETLIST* timing = ROZ_MANAGER::get()->get_roz_netlist();
    if (timing == nullptr) return;
    for (std::size_t id = 0; id < timing->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = timing->get_edge(id);
        if (edge == nullptr || edge->get_iterm() == nullptr || (edge->get_flags() & ROZ_EDGE::FLAG_CLOCK) == 0)
            continue;
        const auto found = m_atoms.find(edge->get_iterm()->get_node());
        if (found != m_atoms.end()) found->second.bits |= ATOM_TIMING;
    }
}

void LUZ_ATOM_MOD_MANAGER::build(bool full)
{
    KRB_ATOM_NETLIST* netlist = compile_netlist();
    derive_all(netlist, false);
    m_full = full;
    // This is where a full build differs in content from a lite one. With timing-driven compile
    // off the bits are left out, though the build still counts as full.
    if (full && !timing_driven_compile_is_off()) add_timing_rules();
    m_built = netlist != nullptr;
    ++m_num_builds;
    if (full) ++m_num_full_builds;
    // A rule may unregister itself while it runs.
    const std::vector<LUZ_CUSTOM_RULE*> rules = m_rules;
    // Rules run last, when the tables are complete, so they can read them and set output flags.
    // The loop walks a copy, and the search in the live list skips a rule that an earlier one
    // unregistered.
    for (LUZ_CUSTOM_RULE* rule : rules)
        if (std::find(m_rules.begin(), m_rules.end(), rule) != m_rules.end()) rule->check(this);
}

// Preserve levels and custom rules are settings rather than derived records, so they stay for the
// next build.
void LUZ_ATOM_MOD_MANAGER::free_info()
{
    m_atoms.clear();
    m_oterms.clear();
    m_origins.clear();
    m_built = false;
    m_full = false;
}

// Without earlier records, or when the compile netlist is another object, there is nothing to
// carry over and a lite build is made. Otherwise all atoms are derived again, while output flags
// and timing bits are kept.
void LUZ_ATOM_MOD_MANAGER::update_incrementally()
{
    if (!m_built) {
        build(false);
        return;
    }
    KRB_ATOM_NETLIST* netlist = compile_netlist();
    if (netlist != m_netlist) {
        build(false);
        return;
    }
    // Saved before derive_all, which starts each atom's bits afresh and would lose them. They go
    // back only to atoms that are still present.
    std::unordered_map<const KRB_ATOM_NODE*, std::uint32_t> timing;
    for (const auto& [atom, info] : m_atoms)
        if (info.bits & ATOM_TIMING) timing.emplace(atom, ATOM_TIMING);
    derive_all(netlist, true);
    for (const auto& [atom, bits] : timing) {
        const auto found = m_atoms.find(atom);
        if (found != m_atoms.end()) found->second.bits |= bits;
    }
    ++m_num_incremental_updates;
}

// Stores the netlist instead of a yes or no, so the setting lapses by itself once another netlist
// is being compiled.
void LUZ_ATOM_MOD_MANAGER::notify_timing_driven_compile_off()
{
    m_timing_off_netlist = compile_netlist();
}

bool LUZ_ATOM_MOD_MANAGER::timing_driven_compile_is_off() const
{
    // A null netlist never counts as off, even when it was null at the time of the notification.
    return m_timing_off_netlist != nullptr && m_timing_off_netlist == compile_netlist();
}

// Returns one bit for each reason against the operation; 0 means allowed. Reasons add up:
// duplicating a dont-touch atom on the boundary sets both bits, while a delay-chain change on the
// same atom sets only the dont-touch one unless the atom is also timing-marked.
std::uint32_t LUZ_ATOM_MOD_MANAGER::refusal_of(const KRB_ATOM_NODE* atom, e_LUZ_ATOM_MOD_OPS op)
{
    std::uint32_t reasons = 0;
    std::uint32_t bits = 0;
    const auto found = m_atoms.find(atom);
    if (found != m_atoms.end()) bits = found->second.bits;
    else if (atom != nullptr) bits = derive_atom_bits(atom);
    if (bits & ATOM_DONT_TOUCH) reasons |= 1u << LUZ_REASON_DONT_TOUCH;
    const e_LUZ_ATOM_MOD_PRESERVE_LEVEL level = get_preserve_level(atom);
    // The levels are compared by order: netlist preservation and above forbid every operation,
    // placement preservation only a copy or a location change.
    if (level >= LUZ_PRESERVE_NETLIST ||
        (level == LUZ_PRESERVE_PLACEMENT && (op == LUZ_ATOM_MOD_OP_DUPLICATE || op == LUZ_ATOM_MOD_OP_LOCATION_ELEMENT)))
        reasons |= 1u << LUZ_REASON_PRESERVED;
    if ((bits & ATOM_BOUNDARY) && (op == LUZ_ATOM_MOD_OP_DUPLICATE || op == LUZ_ATOM_MOD_OP_DELETE ||
                                   op == LUZ_ATOM_MOD_OP_INVERT || op == LUZ_ATOM_MOD_OP_CHANGE_OTERM))
        reasons |= 1u << LUZ_REASON_PARTITION_BOUNDARY;
    if ((bits & ATOM_TIMING) && (op == LUZ_ATOM_MOD_OP_DELAY_CHAIN || op == LUZ_ATOM_MOD_OP_DELAY_CHAIN_SETTING))
        reasons |= 1u << LUZ_REASON_TIMING;
    return reasons;
}

void LUZ_ATOM_MOD_MANAGER::report_refusal(const std::string& what, std::uint32_t reasons, const char* caller,
                                          GEN_BITSET* reason_set, std::vector<MSG_POST*>* messages,
                                          bool quiet) const
{
    // The reason set is filled even when quiet; only the message is held back. The bits are added
    // to those already in the set.
    if (reason_set != nullptr)
        for (int bit = 0; bit < 32; ++bit)
            if (reasons & (1u << bit)) reason_set->set(static_cast<size_t>(bit));
    if (messages == nullptr || quiet) return;
    // Allocated for the caller's list and neither posted nor freed here.
    auto* msg = new MSG_I();
    msg->fill_args("%1!s! can't be changed by %2!s!: %3!s!/ILUZ_ATOM_MOD_REFUSED", what,
                   std::string(caller != nullptr ? caller : "the fitter"), reason_text(reasons));
    msg->set_id(LUZ_MSG_ATOM_MOD_REFUSED);
    messages->push_back(msg);
}

bool LUZ_ATOM_MOD_MANAGER::atom_mod_allowed(const KRB_ATOM_NODE* atom, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                            GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool quiet)
{
    // A null atom is refused without a reason or message, as there is nothing to name.
    if (atom == nullptr) return false;
    const std::uint32_t refusal = refusal_of(atom, op);
    if (!refuses(refusal)) return true;
    report_refusal("Atom " + name_of(atom), refusal, caller, reasons, messages, quiet);
    return false;
}

// An output answers for its atom too: the atom's refusals come first, then the output's own flags
// may add one more reason. An output without a record is judged by its atom alone.
bool LUZ_ATOM_MOD_MANAGER::oterm_mod_allowed(const KRB_ATOM_OTERM* oterm, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                             GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool quiet)
{
    if (oterm == nullptr || oterm->get_node() == nullptr) return false;
    std::uint32_t refusal = refusal_of(oterm->get_node(), op);
    if (const LUZ_OTERM_INFO* info = get_oterm_info(oterm)) {
        const bool dont_touch = (info->flags >> LUZ_OTERM_FLAG_DONT_TOUCH) & 1u;
        // The LAB flag matters only for duplication and for changes to the output, whereas the
        // dont-touch flag blocks every operation.
        const bool lab = ((info->flags >> LUZ_OTERM_FLAG_LAB_CONSTRAINED) & 1u) &&
                         (op == LUZ_ATOM_MOD_OP_DUPLICATE || op == LUZ_ATOM_MOD_OP_CHANGE_OTERM);
        if (dont_touch || lab) refusal |= 1u << LUZ_REASON_OTERM_FLAG;
    }
    if (!refuses(refusal)) return true;
    report_refusal("An output of atom " + name_of(oterm->get_node()), refusal, caller, reasons, messages, quiet);
    return false;
}

// No atom may be dont-touch or on the boundary, and all must share one netlist and one preserve
// level. An empty list or a single unrestricted atom passes.
bool LUZ_ATOM_MOD_MANAGER::atoms_are_compatible_for_merge(const std::vector<KRB_ATOM_NODE*>& atoms, const char*)
{
    const KRB_ATOM_NETLIST* netlist = nullptr;
    bool first = true;
    e_LUZ_ATOM_MOD_PRESERVE_LEVEL level = LUZ_PRESERVE_NONE;
    for (const KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr) return false;
        const std::uint32_t bits = m_atoms.count(atom) ? m_atoms.at(atom).bits : derive_atom_bits(atom);
        if (bits & (ATOM_DONT_TOUCH | ATOM_BOUNDARY)) return false;
        const e_LUZ_ATOM_MOD_PRESERVE_LEVEL atom_level = get_preserve_level(atom);
        // Comparing each atom with the one before is enough, since equality carries along the
        // list; the first has nothing to be compared with.
        if (!first && (atom->get_parent_netlist() != netlist || atom_level != level)) return false;
        netlist = atom->get_parent_netlist();
        level = atom_level;
        first = false;
    }
    return true;
}

// Judges the atoms that carry the inputs. Two inputs of one atom simply put it in the list twice,
// which does no harm.
bool LUZ_ATOM_MOD_MANAGER::iterms_are_compatible_for_merge(const std::vector<KRB_ATOM_ITERM*>& iterms,
                                                           const char* caller)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    for (const KRB_ATOM_ITERM* iterm : iterms) {
        if (iterm == nullptr || iterm->get_node() == nullptr) return false;
        atoms.push_back(iterm->get_node());
    }
    return atoms_are_compatible_for_merge(atoms, caller);
}

// The flags fit a 64-bit word, hence the range 0 to 63; a larger shift would be undefined. Only
// outputs already in the table can be flagged, so a build or register_new_atom must come first.
bool LUZ_ATOM_MOD_MANAGER::set_oterm_flag(const KRB_ATOM_OTERM* oterm, int flag)
{
    if (flag < 0 || flag > 63) return false;
    const auto found = m_oterms.find(oterm);
    if (found == m_oterms.end()) return false;
    found->second.flags |= std::uint64_t{1} << flag;
    return true;
}

// The pointer leads into the table and holds only until that entry is removed, as a rebuild does.
const LUZ_OTERM_INFO* LUZ_ATOM_MOD_MANAGER::get_oterm_info(const KRB_ATOM_OTERM* oterm) const
{
    const auto found = m_oterms.find(oterm);
    return found != m_oterms.end() ? &found->second : nullptr;
}

void LUZ_ATOM_MOD_MANAGER::register_custom_rule(LUZ_CUSTOM_RULE* rule)
{
    // A rule is listed once however often it is registered, so build runs it once. The manager
    // does not own it: the rule must be unregistered before it is destroyed.
    if (rule != nullptr && std::find(m_rules.begin(), m_rules.end(), rule) == m_rules.end()) m_rules.push_back(rule);
}

void LUZ_ATOM_MOD_MANAGER::unregister_custom_rule(LUZ_CUSTOM_RULE* rule)
{
    m_rules.erase(std::remove(m_rules.begin(), m_rules.end(), rule), m_rules.end());
}

// A level set by hand wins, even LUZ_PRESERVE_NONE on an atom whose netlist may not be modified.
// Only without one does the netlist decide.
e_LUZ_ATOM_MOD_PRESERVE_LEVEL LUZ_ATOM_MOD_MANAGER::get_preserve_level(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return LUZ_PRESERVE_NONE;
    const auto found = m_levels.find(atom);
    if (found != m_levels.end()) return found->second;
    const KRB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    return netlist != nullptr && !netlist->is_modifiable() ? LUZ_PRESERVE_NETLIST : LUZ_PRESERVE_NONE;
}

// Storing LUZ_PRESERVE_NONE is not the same as having no entry: it overrides the default drawn
// from the netlist.
void LUZ_ATOM_MOD_MANAGER::set_preserve_level(const KRB_ATOM_NODE* atom, e_LUZ_ATOM_MOD_PRESERVE_LEVEL level)
{
    if (atom != nullptr) m_levels[atom] = level;
}

// Adds to the counters instead of setting them, so one array can sum over many atoms. The caller
// provides at least two zeroed numbers: atoms with a record, then outputs with one.
void LUZ_ATOM_MOD_MANAGER::profile_atom(const KRB_ATOM_NODE* atom, int* counters)
{
    if (atom == nullptr || counters == nullptr) return;
    if (m_atoms.count(atom) != 0) ++counters[0];
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (m_oterms.count(oterm) != 0) ++counters[1];
}

std::string LUZ_ATOM_MOD_MANAGER::info_text()
{
    std::ostringstream out;
    out << "LUZ atom modification information: " << (!m_built ? "none" : m_full ? "full" : "lite") << "\n";
    if (!m_built) return out.str();
    for (const KRB_ATOM_NODE* atom : walk(m_netlist)) {
        const auto found = m_atoms.find(atom);
        if (found == m_atoms.end()) continue;
        char bits[16];
        // A 32-bit value needs at most 8 hexadecimal digits and the end mark, so 16 characters are
        // enough.
        std::snprintf(bits, sizeof bits, "%x", found->second.bits);
        out << "atom " << name_of(atom) << " bits=" << bits << " preserve=" << get_preserve_level(atom) << "\n";
        int index = 0;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            const LUZ_OTERM_INFO* info = get_oterm_info(oterm);
            if (info != nullptr && info->flags != 0) {
                char flags[24];
                std::snprintf(flags, sizeof flags, "%llx", static_cast<unsigned long long>(info->flags));
                out << "  oterm " << index << " flags=" << flags << "\n";
            }
            // Counted for outputs without flags too, so the number printed is the output's
            // position on the atom.
            ++index;
        }
    }
    return out.str();
}

bool LUZ_ATOM_MOD_MANAGER::dump(const FIO_PATH& path)
{
    return fio_write_file_atomically(path.str(), info_text(), nullptr);
}

bool LUZ_ATOM_MOD_MANAGER::write_cache_file(const char* file_name)
{
    return dump(FIO_PATH(file_name != nullptr ? file_name : LUZ_DEFAULT_CACHE_FILE));
}

// Describes the local connections in terminal order. An atom with one input driven by A, one tied
// and one open, and an output with 3 loads, gives "iA;iconst;i-;o3;". Two such texts can be
// compared without keeping any pointers.
std::string LUZ_ATOM_MOD_MANAGER::connection_signature(const KRB_ATOM_NODE* atom) const
{
    std::ostringstream out;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
        out << "i" << (source != nullptr ? name_of(source->get_node()) : std::string(iterm && iterm->is_vcc_or_gnd() ? "const" : "-"))
            << ";";
    }
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        out << "o" << (oterm != nullptr ? oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) : 0) << ";";
    return out.str();
}

// Takes the snapshot that verify_dont_touch compares with, so it must run before the edits to be
// checked. It is kept by name because an atom may be freed in between and its pointer would be
// useless.
void LUZ_ATOM_MOD_MANAGER::build_dont_touch_verification_sets()
{
    m_dont_touch_sets.clear();
    // An atom can be refused for other reasons, such as its preserve level; only those with the
    // dont-touch reason are recorded.
    for (const KRB_ATOM_NODE* atom : walk(compile_netlist()))
        if (refuses(refusal_of(atom, LUZ_ATOM_MOD_OP_ANY)) && (refusal_of(atom, LUZ_ATOM_MOD_OP_ANY) &
                                                               (1u << LUZ_REASON_DONT_TOUCH)))
            m_dont_touch_sets[name_of(atom)] = connection_signature(atom);
}

// Posts one warning for each recorded atom that is gone or whose signature differs, and returns
// how many. The snapshot stays, so a second call reports the same differences again. A renamed
// atom counts as removed.
int LUZ_ATOM_MOD_MANAGER::verify_dont_touch()
{
    std::map<std::string, const KRB_ATOM_NODE*> present;
    for (const KRB_ATOM_NODE* atom : walk(compile_netlist())) present.emplace(name_of(atom), atom);
    int changed = 0;
    for (const auto& [name, signature] : m_dont_touch_sets) {
        const auto found = present.find(name);
        const char* what = nullptr;
        if (found == present.end()) what = "it was removed";
        else if (connection_signature(found->second) != signature) what = "its connections changed";
        if (what == nullptr) continue;
        MSG_W msg;
        msg.fill_args("Dont-touch atom %1!s! was changed during the fit: %2!s!/WLUZ_DONT_TOUCH_CHANGED", name,
                      std::string(what));
        msg.set_id(LUZ_MSG_DONT_TOUCH_CHANGED);
        msg.post();
        ++changed;
    }
    return changed;
}

// Lets a copy inherit the bits, preserve level and output flags of its original without waiting
// for the next build. The new atom's outputs must exist already, since flags are written only to
// those found now.
void LUZ_ATOM_MOD_MANAGER::copy_info_for_duplicated_atom(const KRB_ATOM_NODE* from, const KRB_ATOM_NODE* to)
{
    if (from == nullptr || to == nullptr) return;
    const auto source = m_atoms.find(from);
    if (source != m_atoms.end()) m_atoms[to] = source->second;
    const auto level = m_levels.find(from);
    if (level != m_levels.end()) m_levels[to] = level->second;
    std::vector<const KRB_ATOM_OTERM*> to_oterms;
    for (const KRB_ATOM_OTERM* oterm : to->oterms()) to_oterms.push_back(oterm);
    // Outputs are paired by position, and any surplus on either side is left out. The index moves
    // on for an output without a record too, or the later pairs would slip.
    std::size_t index = 0;
    for (const KRB_ATOM_OTERM* oterm : from->oterms()) {
        if (index >= to_oterms.size()) break;
        const LUZ_OTERM_INFO* info = get_oterm_info(oterm);
        // info points into the table being written. Adding an entry to an unordered_map may move
        // buckets but not the elements, so the pointer stays good.
        if (info != nullptr) m_oterms[to_oterms[index]] = *info;
        ++index;
    }
}

void LUZ_ATOM_MOD_MANAGER::update_partition_boundary_info()
{
    // Replaces just the boundary bit and leaves the dont-touch and timing bits as they were. Each
    // atom in the table is read again, so none of them may have been freed since.
    for (auto& [atom, info] : m_atoms)
        info.bits = (info.bits & ~static_cast<std::uint32_t>(ATOM_BOUNDARY)) |
                    (derive_atom_bits(atom) & ATOM_BOUNDARY);
}

// Enters an atom made after the last build, so that later queries find it. Its bits are derived
// afresh, but flags already recorded for its outputs are kept and only added to.
void LUZ_ATOM_MOD_MANAGER::register_new_atom(const KRB_ATOM_NODE* atom, int origin)
{
    if (atom == nullptr) return;
    ATOM_INFO info;
    info.bits = derive_atom_bits(atom);
    m_atoms[atom] = info;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        LUZ_OTERM_INFO& record = m_oterms[oterm];
        if (info.bits & ATOM_DONT_TOUCH) record.flags |= std::uint64_t{1} << LUZ_OTERM_FLAG_DONT_TOUCH;
    }
    m_origins[atom] = origin;
}

// Gives -1 for an atom that was never registered or whose entry was dropped when the atom left the
// netlist.
int LUZ_ATOM_MOD_MANAGER::get_registered_origin(const KRB_ATOM_NODE* atom) const
{
    const auto found = m_origins.find(atom);
    return found != m_origins.end() ? found->second : -1;
}

namespace {

constexpr unsigned char LUZ_CONNECTION_MAGIC[4] = {'L', 'U', 'Z', 'C'};
constexpr std::uint32_t LUZ_CONNECTION_VERSION = 1;
// Limits the name length accepted on reading to 65536 bytes, so a damaged length is turned down
// before a string is made from it.
constexpr std::uint32_t LUZ_MAX_NAME = 1u << 16;
// A record's fixed part: name length, port type, literal index, the record.
constexpr std::size_t LUZ_FIXED_RECORD = 4 + 4 + 4 + sizeof(LUZ_ITERM_INFO);

// Joins the three parts with newlines. luz_put_record takes the key apart again from its end, so
// the numbers must stay last and in this order.
std::string luz_connection_key(const std::string& atom, std::int32_t port_type, std::uint32_t literal)
{
    return atom + "\n" + std::to_string(port_type) + "\n" + std::to_string(literal);
}

// Uses the atom's path as it is now, so a record stored under an earlier name is no longer found
// after a rename. The terminal must not be null.
std::string luz_connection_key(const KRB_ATOM_ITERM* iterm)
{
    const KRB_ATOM_NODE* atom = iterm->get_node();
    return luz_connection_key(atom != nullptr ? atom->get_string_hpath() : std::string(),
                              static_cast<std::int32_t>(iterm->get_port_type()), iterm->get_literal_index());
}

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// LUZ_READER::get32 reads it back the same way.
void luz_put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Writes the name's length and bytes, then the port type, literal, two slacks, ratio and two
// budgets: 4 + 4 + 4 + 4 + 4 + 8 + 4 + 4 = 36 bytes besides the name. read_connection_info must
// take them in this same order.
void luz_put_record(std::vector<unsigned char>& out, const std::string& key, const LUZ_ITERM_INFO& info)
{
    // The key is "<atom>\n<port>\n<literal>"; the atom name may hold
    // anything but the last two fields are numbers.
    const std::size_t literal_at = key.rfind('\n');
    // Starts one character before the last newline, or the search would find that one again.
    const std::size_t port_at = key.rfind('\n', literal_at - 1);
    const std::string atom = key.substr(0, port_at);
    luz_put32(out, static_cast<std::uint32_t>(atom.size()));
    out.insert(out.end(), atom.begin(), atom.end());
    // A negative port type survives the trip: -1 is written as 0xFFFFFFFF and cast back to -1 on
    // reading.
    luz_put32(out, static_cast<std::uint32_t>(std::stol(key.substr(port_at + 1, literal_at - port_at - 1))));
    luz_put32(out, static_cast<std::uint32_t>(std::stoul(key.substr(literal_at + 1))));
    luz_put32(out, static_cast<std::uint32_t>(info.setup_slack));
    luz_put32(out, static_cast<std::uint32_t>(info.hold_slack));
    std::uint64_t ratio = 0;
    // Copies the bits of the floating-point value unchanged, so it comes back exactly; it then
    // goes out in two halves, low one first.
    std::memcpy(&ratio, &info.slack_ratio, sizeof(ratio));
    luz_put32(out, static_cast<std::uint32_t>(ratio));
    luz_put32(out, static_cast<std::uint32_t>(ratio >> 32));
    std::uint32_t budget = 0;
    std::memcpy(&budget, &info.min_delay_budget, sizeof(budget));
    luz_put32(out, budget);
    std::memcpy(&budget, &info.max_delay_budget, sizeof(budget));
    luz_put32(out, budget);
}

// Reads from a byte range, never past its end.
struct LUZ_READER {
    // Only a reference, so the vector must outlive the reader.
    const std::vector<unsigned char>& bytes;
    std::size_t at = 0;
    // Once false it stays false, so a caller may make several reads and test it once at the end; a
    // failed read gives 0 and does not move on.
    bool ok = true;
    // The position must never pass the end: the subtraction is unsigned and would wrap to a huge
    // count.
    std::size_t left() const { return bytes.size() - at; }
    std::uint32_t get32()
    {
        if (left() < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        at += 4;
        return value;
    }
};

std::string luz_archive_path() { return gen_get_db_dir_full_name() + "/" + gen_get_project_revision(); }
std::string luz_segment(int kuf_type) { return "luz" + std::to_string(kuf_type); }

} // namespace

// Starts from the records read by name and lays those of live terminals over them, so for the same
// key the live one wins. The sorted map makes equal records give equal bytes, whatever the order
// of the hash table.
std::vector<unsigned char> LUZ_ATOM_MOD_MANAGER::connection_info_bytes() const
{
    std::map<std::string, LUZ_ITERM_INFO> records(m_named_info.begin(), m_named_info.end());
    for (const auto& [iterm, info] : m_iterm_info)
        if (iterm != nullptr) records[luz_connection_key(iterm)] = info;
    std::vector<unsigned char> out(std::begin(LUZ_CONNECTION_MAGIC), std::end(LUZ_CONNECTION_MAGIC));
    luz_put32(out, LUZ_CONNECTION_VERSION);
    luz_put32(out, static_cast<std::uint32_t>(records.size()));
    for (const auto& [key, info] : records) luz_put_record(out, key, info);
    return out;
}

// All or nothing: records gather in a local table and replace m_named_info only after the last
// check, so damaged input leaves the earlier records in place. For a repeated key the last record
// counts.
bool LUZ_ATOM_MOD_MANAGER::read_connection_info(const std::vector<unsigned char>& bytes)
{
    LUZ_READER in{bytes};
    if (bytes.size() < 4 || !std::equal(std::begin(LUZ_CONNECTION_MAGIC), std::end(LUZ_CONNECTION_MAGIC), bytes.begin()))
        return false;
    in.at = 4;
    if (in.get32() != LUZ_CONNECTION_VERSION || !in.ok) return false;
    const std::uint32_t count = in.get32();
    // Every record takes at least the fixed size, so a count that can't fit in the remaining bytes
    // is refused before the loop. With 72 bytes left and 36 per record, 2 pass and 3 do not.
    if (!in.ok || count > in.left() / LUZ_FIXED_RECORD) return false;
    std::unordered_map<std::string, LUZ_ITERM_INFO> records;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = in.get32();
        if (!in.ok || length > LUZ_MAX_NAME || length > in.left()) return false;
        const std::string atom(bytes.begin() + static_cast<std::ptrdiff_t>(in.at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(in.at + length));
        in.at += length;
        const auto port = static_cast<std::int32_t>(in.get32());
        const std::uint32_t literal = in.get32();
        LUZ_ITERM_INFO info;
        info.setup_slack = static_cast<std::int32_t>(in.get32());
        info.hold_slack = static_cast<std::int32_t>(in.get32());
        // The low half is read in a statement of its own: inside one expression the two reads
        // could happen in either order.
        const std::uint64_t low = in.get32();
        const std::uint64_t ratio = low | (static_cast<std::uint64_t>(in.get32()) << 32);
        std::memcpy(&info.slack_ratio, &ratio, sizeof(ratio));
        std::uint32_t budget = in.get32();
        std::memcpy(&info.min_delay_budget, &budget, sizeof(budget));
        budget = in.get32();
        std::memcpy(&info.max_delay_budget, &budget, sizeof(budget));
        // One test covers all the fixed fields above, as a failed read is remembered.
        if (!in.ok) return false;
        records[luz_connection_key(atom, port, literal)] = info;
    }
    // Bytes left over mean that the count and the content disagree, so the whole input is refused.
    if (in.left() != 0) return false;
    m_named_info = std::move(records);
    return true;
}

// Makes a separate manager holding only the stored connection records; it does not become the one
// that get returns, and the caller owns it. A missing file gives null silently, a failed read is
// reported, and damaged records leave a debug message.
LUZ_ATOM_MOD_MANAGER* LUZ_ATOM_MOD_MANAGER::create_from_disk(int kuf_type)
{
    const YEM_ARCHIVE archive(luz_archive_path());
    std::string file = YEM_BASE_SEGMENT::filename(archive, luz_segment(kuf_type), "cdb");
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 && kuf_type == KUF_TYPE_MAP) {
        // A compile's map database starts from the previous compile's
        // database.
        kuf_type = KUF_TYPE_CMP;
        file = YEM_BASE_SEGMENT::filename(archive, luz_segment(kuf_type), "cdb");
    }
    // Checked for whichever file was chosen above; anything but a regular file counts as no
    // database.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    std::vector<unsigned char> bytes;
    try {
        bytes = archive.read_segment(luz_segment(kuf_type), "cdb");
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return nullptr;
    }
    // Held by a unique_ptr until the records are accepted, so the early return below frees it.
    auto manager = std::make_unique<LUZ_ATOM_MOD_MANAGER>();
    if (!manager->read_connection_info(bytes)) {
        msg_local_debug("LUZ", 1, "The stored connection records of database %d are damaged", kuf_type);
        return nullptr;
    }
    return manager.release();
}

// Stores what connection_info_bytes collects, under the same path and segment name that
// create_from_disk reads. The two output strings are filled only on failure; on success they keep
// what they held.
bool LUZ_ATOM_MOD_MANAGER::write_connection_info_to_disk(int kuf_type, std::string* file, std::string* reason) const
{
    const YEM_ARCHIVE archive(luz_archive_path());
    const std::string path = YEM_BASE_SEGMENT::filename(archive, luz_segment(kuf_type), "cdb");
    const auto fail = [&](const std::string& why) {
        if (file != nullptr) *file = path;
        if (reason != nullptr) *reason = why;
        return false;
    };
    // The folder first: the writer would only say that it can't make a file
    // there.
    const std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    struct stat info {};
    // Stops only when the folder's path exists as something else. A folder that does not exist yet
    // passes here, and so does a path without a slash.
    if (!folder.empty() && ::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return fail("its folder " + folder + " is not a folder");
    if (const std::string refusal = fio_not_a_file_to_write(path); !refusal.empty()) return fail(refusal);
    try {
        archive.write_segment(luz_segment(kuf_type), "cdb", connection_info_bytes(), -1, CLW_COMPRESSION_NONE);
        return true;
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return fail(e.what());
    }
}

// A record held for the terminal itself comes before one read from disk under its name. The
// pointer leads into the manager's own table, so changes made through it are stored by the next
// write.
LUZ_ITERM_INFO* LUZ_ATOM_MOD_MANAGER::get_iterm_info(const KRB_ATOM_ITERM* iterm)
{
    auto it = m_iterm_info.find(iterm);
    if (it != m_iterm_info.end()) return &it->second;
    // The emptiness test spares building a key string when no records were read from disk.
    if (iterm == nullptr || m_named_info.empty()) return nullptr;
    auto named = m_named_info.find(luz_connection_key(iterm));
    return named == m_named_info.end() ? nullptr : &named->second;
}
