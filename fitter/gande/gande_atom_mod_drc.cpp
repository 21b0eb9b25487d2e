/*
 * Answers whether atoms and their terminals may be changed or merged, by asking a manager object
 * that holds info for each netlist output. The public class forwards to one implementation object,
 * which keeps the environment, design, netlist and manager pointer. Queries first build the
 * manager's info if it reports itself out of date, then pass the question on. After netlist edits
 * a refresh rebuilds at once, updates in place, or frees the info so that a later query pays for
 * the build. A custom rule registered with the manager marks outputs of atoms held at one place.
 */
#include "fitter/gande/gande_atom_mod_drc.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "h/vek_hash_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_family_manager.h"
#include "vrl_muv/muv_accessories.h"

#include <cstdint>

namespace {

// Passed to the internal errors below as the place they come from; the first argument there names
// the condition or pointer that failed.
constexpr const char* GANDE_ATOM_MOD_DRC_SOURCE = "fitter/gande/gande_atom_mod_drc";
constexpr int GANDE_ATOM_MOD_DRC_TRAIT_PRE_FITTER_PERIPHERY = 151;
constexpr int TIMING_MODEL_SLOW_AFTER_FAST = 5;

bool is_logic_cell(const KRB_ATOM_NODE* atom)
{
    // One match is enough. Atoms of other kinds stay out of the don't-touch statistics, which are
    // the only use of this test.
    return atom->is_lcell() || atom->is_lcell_comb() || atom->is_ff();
}

bool has_registered_oterm(const KRB_ATOM_NODE* atom)
{
    // One registered output makes the whole atom count as registered. Null outputs are skipped,
    // and an atom without outputs gives false.
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm != nullptr && oterm->is_registered()) return true;
    return false;
}

// The deep walk the gate and its rule use: atoms of non-empty blackbox child
// netlists in place of the blackbox.
KRB_ATOM_NODE_RANGE deep(const KRB_ATOM_NETLIST* netlist)
{
    return netlist->nodes(KRB_TRAVERSE::HIERARCHICAL);
}

// The timing facade as the gate's builds ask for it.
void request_timing_facade(GANDE_ENV* env)
{
    // The result is dropped because callers want the effect only: build_atom_mod_info() looks
    // afterwards, through muv_get_accessories(), whether a ROZ netlist is there.
    env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                static_cast<dat_timing_models>(TIMING_MODEL_SLOW_AFTER_FAST), false,
                                                false, false, false, nullptr, false, false);
}

} // namespace

// Marks the outputs of atoms whose location constraint fixes their LAB.
class GANDE_ATOM_MOD_LAB_RULE : public LUZ_CUSTOM_RULE {
public:
    bool check(LUZ_ATOM_MOD_MANAGER* luz) override
    {
        if (luz == nullptr) GANDE_INTERNAL_ERROR("luz", GANDE_ATOM_MOD_DRC_SOURCE);
        // The manager hands over only itself, so netlist and design come from the current
        // environment, not from the gate that registered the rule.
        const GANDE_ENV* env = GANDE_ENV::get_env();
        const KRB_ATOM_NETLIST* netlist = env != nullptr ? env->get_atom_netlist() : nullptr;
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", GANDE_ATOM_MOD_DRC_SOURCE);
        const GANDE_DESIGN* design = env->get_design();
        if (design == nullptr) GANDE_INTERNAL_ERROR("design", GANDE_ATOM_MOD_DRC_SOURCE);
        // Only constraints from this one source count; an atom fixed by a constraint from another
        // source is not marked here.
        const int source = CONSTRAINT_SOURCE_LAB_RULE;
        int count = 0;
        for (KRB_ATOM_NODE* atom : deep(netlist)) {
            // The test order matters: the id is checked against 0 and the design's maximum before
            // it is used for a lookup. With a maximum of 10, an atom with id 11 is skipped without
            // a lookup. The last test compares pointers, so an id that the design maps to a
            // different atom is skipped too.
            if (atom == nullptr) GANDE_INTERNAL_ERROR("curr_atom", GANDE_ATOM_MOD_DRC_SOURCE);
            // An atom the design has no record of yet has no constraint.
            if (atom->get_id() < 0 || atom->get_id() > design->get_max_atom_id(false) ||
                design->get_krb_atom_node(atom->get_id()) != atom)
                continue;
            const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
            bool pinned = false;
            // The presence test comes before the fetch, here and for the floating constraint
            // below, so a constraint is read only where the source has one.
            if (constraint.has_locked_constraint(source)) {
                const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(source);
                // A range that shrinks to one position is as good as an exact location: x 4..4
                // with y 7..7 pins the atom, while x 4..5 with y 7..7 leaves a choice and does
                // not.
                pinned = locked.is_specified_exactly() ||
                         (locked.get_xmin() == locked.get_xmax() && locked.get_ymin() == locked.get_ymax());
            }
            // The floating constraint is consulted only if the locked one did not settle the
            // matter; having a relative location is then enough to pin the atom.
            if (!pinned && constraint.has_floating_constraint(source))
                pinned = constraint.get_floating_constraint(source).has_relloc();
            if (!pinned) continue;
            for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
                // The flag goes on each output of the atom, because the manager keeps its info by
                // output and not by atom.
                luz->set_oterm_flag(oterm, LUZ_OTERM_FLAG_LAB_CONSTRAINED);
                // Counts outputs, not atoms: one pinned atom with three outputs adds 3 to the
                // number printed below.
                ++count;
            }
        }
        gande_debug_printf("process_atoms_with_lab_constraints: %d", count);
        // Finding nothing to mark is no failure, so the result is true whether or not an atom was
        // pinned; broken preconditions raise internal errors instead.
        return true;
    }
};

// Holds the state and the rebuild policy behind the public class. Methods that need valid info
// reach the manager through get_atom_mod(); those that maintain the info use m_atom_mod directly,
// so that they do not start a build by themselves.
class GANDE_ATOM_MOD_DRC_IMPL {
public:
    explicit GANDE_ATOM_MOD_DRC_IMPL(GANDE_ENV* env);
    ~GANDE_ATOM_MOD_DRC_IMPL();
    // Copying is barred because the object owns its rule: two copies would both unregister and
    // delete the same one.
    GANDE_ATOM_MOD_DRC_IMPL(const GANDE_ATOM_MOD_DRC_IMPL&) = delete;
    GANDE_ATOM_MOD_DRC_IMPL& operator=(const GANDE_ATOM_MOD_DRC_IMPL&) = delete;

    bool allowed(int atom_id, e_LUZ_ATOM_MOD_OPS op, const char* caller, GEN_BITSET* reasons,
                 std::vector<MSG_POST*>* messages, bool flag);
    bool allowed(const std::vector<int>& atom_ids, e_LUZ_ATOM_MOD_OPS op, const char* caller, GEN_BITSET* reasons,
                 std::vector<MSG_POST*>* messages, bool flag);
    bool allowed(const KRB_ATOM_ITERM* iterm, e_LUZ_ATOM_MOD_OPS op, const char* caller, GEN_BITSET* reasons,
                 std::vector<MSG_POST*>* messages, bool flag);
    bool allowed(const KRB_ATOM_OTERM* oterm, e_LUZ_ATOM_MOD_OPS op, const char* caller, GEN_BITSET* reasons,
                 std::vector<MSG_POST*>* messages, bool flag);
    bool is_atom_dont_touch(int atom_id, e_LUZ_ATOM_MOD_OPS op);
    bool atoms_are_compatible_for_merge(const std::vector<int>& atom_ids, const char* caller);
    bool atoms_are_compatible_for_merge(const std::vector<KRB_ATOM_NODE*>& atoms, const char* caller);
    bool atoms_are_compatible_for_insertion(const std::vector<int>& atom_ids, bool allow, const char* caller);
    bool iterms_are_compatible_for_merge(const std::vector<KRB_ATOM_ITERM*>& iterms, const char* caller);
    e_LUZ_ATOM_MOD_PRESERVE_LEVEL get_atom_mod_preserve_info(int atom_id);
    void set_atom_mod_preserve_info(int atom_id, e_LUZ_ATOM_MOD_PRESERVE_LEVEL level);
    void profile_atom_mod_info(const KRB_ATOM_NODE* atom, int* counters);
    // This and the two verification calls below go through get_atom_mod(), so they can start a
    // build before doing their own work.
    void write_cached_atom_mod_info(const char* file_name) { get_atom_mod()->write_cache_file(file_name); }
    void build_dont_touch_verification_sets() { get_atom_mod()->build_dont_touch_verification_sets(); }
    void verify_dont_touch() { get_atom_mod()->verify_dont_touch(); }
    void update_atom_mod_info_for_duplicated_atom(const KRB_ATOM_NODE* duplicated, const KRB_ATOM_NODE* copy);
    void update_partition_boundary_info();
    // Only marks the info as stale for the next refresh_if_necessary(). Queries do not read this
    // flag; ensure_current() asks the manager's own is_up_to_date().
    void indicate_that_atom_netlist_is_modified() { m_is_built = false; }
    void refresh_if_necessary(bool force);
    bool needs_fresh_roz_for_rebuild() const;

    GANDE_ENV* m_gande_env = nullptr;
    GANDE_DESIGN* m_gande_design = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    // Fetched, not owned: the destructor unregisters the rule but never deletes the manager. It
    // may be null, in which case construction still succeeds and the first query raises an
    // internal error.
    LUZ_ATOM_MOD_MANAGER* m_atom_mod = nullptr;
    // Owned. The manager holds this pointer from registration until the destructor takes it back.
    GANDE_ATOM_MOD_LAB_RULE* m_locked_lab_rule = nullptr;
    // This and the five counters below feed the closing statistics and the public getters; no
    // decision in the gate depends on them.
    int m_num_forced_rebuilds = 0;
    int m_num_lazy_invalidations = 0;
    int m_num_refreshes_not_required = 0;
    int m_num_full_builds = 0;
    int m_num_lite_builds = 0;
    int m_num_incremental_updates = 0;
    // Fixed at construction. Chooses what an unforced refresh does: update in place if true, free
    // the info and wait for a query if false.
    bool m_use_incremental = false;
    // True after a build or incremental update, full or lite alike; whether the info came from the
    // timing netlist is asked of the manager.
    bool m_is_built = false;

private:
    LUZ_ATOM_MOD_MANAGER* get_atom_mod();
    void ensure_current();
    KRB_ATOM_NODE* atom_of(const GANDE_DESIGN* design, int atom_id) const;
    void build_atom_mod_info(bool full);
    void count_number_of_dont_touch_les(int* num_dont_touch_les, int* num_le, int* num_reg_dont_touch, int* num_reg);
    void verify_incremental_luz_info();
    void free_atom_mod_data();
};

GANDE_ATOM_MOD_DRC_IMPL::GANDE_ATOM_MOD_DRC_IMPL(GANDE_ENV* env) : m_gande_env(env)
{
    // Environment, design and netlist must all exist when the gate is made, since the pointers are
    // stored here and not fetched again; only the manager is allowed to be missing.
    if (m_gande_env == nullptr) GANDE_INTERNAL_ERROR("m_gande_env", GANDE_ATOM_MOD_DRC_SOURCE);
    m_gande_design = m_gande_env->get_design();
    if (m_gande_design == nullptr) GANDE_INTERNAL_ERROR("m_gande_design", GANDE_ATOM_MOD_DRC_SOURCE);
    m_atom_netlist = m_gande_env->get_atom_netlist();
    if (m_atom_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist", GANDE_ATOM_MOD_DRC_SOURCE);
    m_atom_mod = LUZ_ATOM_MOD_MANAGER::get(false);
    // Said once, at construction. The gate does not pass on a later change of muv_is_on().
    if (m_atom_mod != nullptr && !m_gande_env->muv_is_on()) m_atom_mod->notify_timing_driven_compile_off();
    // The device family gives the default and the two options override it. The "dont_use" option
    // is read last and so wins: with the trait set and both options on, incremental updates are
    // off.
    m_use_incremental = DEV_FAMILY_MANAGER().test_trait_of(
        m_gande_env->get_base_family_code(), static_cast<DEV_FAMILY_TRAIT_ENUM>(GANDE_ATOM_MOD_DRC_TRAIT_PRE_FITTER_PERIPHERY));
    if (cfg_is_on("gande_atom_mod_use_incremental_luz", false)) m_use_incremental = true;
    if (cfg_is_on("gande_atom_mod_dont_use_incremental_luz", false)) m_use_incremental = false;
    gande_debug_printf("LUZ %s use incremental rebuilds!", m_use_incremental ? "will" : "will NOT");
    m_locked_lab_rule = new GANDE_ATOM_MOD_LAB_RULE();
    // Without a manager the rule is still created, but nobody calls it; the destructor deletes it
    // either way.
    if (m_atom_mod != nullptr) m_atom_mod->register_custom_rule(m_locked_lab_rule);
}

GANDE_ATOM_MOD_DRC_IMPL::~GANDE_ATOM_MOD_DRC_IMPL()
{
    // The manager outlives the gate: it must not call the rule once it is
    // gone.
    if (m_atom_mod != nullptr) m_atom_mod->unregister_custom_rule(m_locked_lab_rule);
    delete m_locked_lab_rule;
    m_locked_lab_rule = nullptr;
    gande_debug_printf("GANDE_ATOM_MOD_DRC_IMPL Statistics");
    gande_debug_printf("~~~~~~~~~~~~~~~~~~~~~~");
    gande_debug_printf("    %d (%d:%d) calls to refresh_if_necessary()",
                       m_num_forced_rebuilds + m_num_lazy_invalidations + m_num_refreshes_not_required,
                       m_num_forced_rebuilds, m_num_lazy_invalidations);
    // The total is full plus lite builds, and incremental updates are shown only inside the
    // brackets, as they reuse the existing info. With 2 full, 3 lite and 4 incremental the line
    // starts "5 (2:3:4)".
    gande_debug_printf("    %d (%d:%d:%d) LUZ_ATOM_MOD_MANAGERs created", m_num_full_builds + m_num_lite_builds,
                       m_num_full_builds, m_num_lite_builds, m_num_incremental_updates);
}

void GANDE_ATOM_MOD_DRC_IMPL::ensure_current()
{
    // The constructor accepts a missing manager, so this is where a query without one stops.
    if (m_atom_mod == nullptr) GANDE_INTERNAL_ERROR("m_atom_mod", GANDE_ATOM_MOD_DRC_SOURCE);
    // Builds made on behalf of a query do not ask for the full kind; they become full only through
    // the option read in build_atom_mod_info().
    if (!m_atom_mod->is_up_to_date()) build_atom_mod_info(false);
}

LUZ_ATOM_MOD_MANAGER* GANDE_ATOM_MOD_DRC_IMPL::get_atom_mod()
{
    // Each call checks again, so a caller that edits the netlist between two queries gets current
    // info for the second, provided the manager reports the change. The price is that an
    // innocent-looking query can run a whole build.
    ensure_current();
    return m_atom_mod;
}

KRB_ATOM_NODE* GANDE_ATOM_MOD_DRC_IMPL::atom_of(const GANDE_DESIGN* design, int atom_id) const
{
    KRB_ATOM_NODE* atom = design->get_krb_atom_node(atom_id);
    // An id without an atom is a caller's error and is not treated as "not allowed". Callers
    // resolve ids before get_atom_mod(), so a bad id is reported before a build is started.
    if (atom == nullptr) GANDE_INTERNAL_ERROR("curr_atom", GANDE_ATOM_MOD_DRC_SOURCE);
    return atom;
}

// Rebuilds the manager's info and logs how much of the design is locked. A full build needs a ROZ
// netlist that already exists; `full` states the wish but does not create one, so a caller passing
// true has to have the timing facade ready. Without it the build falls back to lite, with a
// warning in the debug output.
void GANDE_ATOM_MOD_DRC_IMPL::build_atom_mod_info(bool full)
{
    const bool always = cfg_is_on("gande_atom_mod_drc_always_use_roz_netlist", false);
    // Must come before the accessories are read below, since that is where the ROZ netlist is
    // looked for.
    if (always) request_timing_facade(m_gande_env);
    bool full_build = false;
    if (always || full) {
        const MUV_ACCESSORIES* accessories = muv_get_accessories();
        if (accessories != nullptr && accessories->get_roz_netlist() != nullptr) {
            full_build = true;
            ++m_num_full_builds;
            // A ROZ netlist that lags behind the atom netlist is refused, since the info would
            // then describe a design that has since been edited.
            if (!m_gande_env->muv_utility_reflects_atom_netlist_exactly())
                GANDE_INTERNAL_ERROR("m_gande_env->muv_utility_reflects_atom_netlist_exactly()", GANDE_ATOM_MOD_DRC_SOURCE);
        } else {
            gande_debug_printf("GANDE_ATOM_MOD:: !!! WARNING !!! Caller requested full LUZ build but roz_netlist "
                               "does not exist -- building LUZ_LITE!");
            ++m_num_lite_builds;
        }
    } else {
        ++m_num_lite_builds;
    }
    // The count below asks the manager about each logic cell, so it has to follow the build.
    m_atom_mod->build(full_build);
    int dont_touch_les = 0;
    int les = 0;
    int reg_dont_touch = 0;
    int regs = 0;
    count_number_of_dont_touch_les(&dont_touch_les, &les, &reg_dont_touch, &regs);
    gande_debug_printf("get_atom_mod() constructed atom mod map: %d/%d  %d/%d", dont_touch_les, les, reg_dont_touch,
                       regs);
    if (cfg_is_on("gande_atom_mod_drc_stats", false)) m_atom_mod->dump(FIO_PATH("gande_atom_mod_dump.echo"));
    m_is_built = true;
}

// Counts logic cells and, among them, registered ones, each with the share that may not be
// changed. Three cells, of which one registered and one unregistered are refused and one
// registered is allowed, give 2/3 and 1/2 in the log line of build_atom_mod_info().
void GANDE_ATOM_MOD_DRC_IMPL::count_number_of_dont_touch_les(int* num_dont_touch_les, int* num_le,
                                                             int* num_reg_dont_touch, int* num_reg)
{
    if (num_dont_touch_les == nullptr) GANDE_INTERNAL_ERROR("num_dont_touch_les", GANDE_ATOM_MOD_DRC_SOURCE);
    if (num_le == nullptr) GANDE_INTERNAL_ERROR("num_le", GANDE_ATOM_MOD_DRC_SOURCE);
    if (num_reg_dont_touch == nullptr) GANDE_INTERNAL_ERROR("num_reg_dont_touch", GANDE_ATOM_MOD_DRC_SOURCE);
    if (num_reg == nullptr) GANDE_INTERNAL_ERROR("num_reg", GANDE_ATOM_MOD_DRC_SOURCE);
    *num_dont_touch_les = *num_le = *num_reg_dont_touch = *num_reg = 0;
    for (KRB_ATOM_NODE* atom : deep(m_atom_netlist)) {
        if (atom == nullptr || !is_logic_cell(atom)) continue;
        ++*num_le;
        const bool registered = has_registered_oterm(atom);
        if (registered) ++*num_reg;
        if (atom->get_id() < 0) GANDE_INTERNAL_ERROR("atom_id >= 0", GANDE_ATOM_MOD_DRC_SOURCE);
        // Uses m_atom_mod directly: this runs inside a build, and going through get_atom_mod()
        // could start another one. No reasons or messages are collected, as only the yes or no
        // matters here.
        if (!m_atom_mod->atom_mod_allowed(atom, LUZ_ATOM_MOD_OP_ANY, nullptr, nullptr, nullptr, false)) {
            ++*num_dont_touch_les;
            if (registered) ++*num_reg_dont_touch;
        }
    }
}

void GANDE_ATOM_MOD_DRC_IMPL::free_atom_mod_data()
{
    gande_debug_printf("GANDE_ATOM_MOD::free_atom_mod_data()");
    // Drops the info but keeps the manager and its registered rule, so the same object can be
    // built again. m_is_built is left to the caller.
    if (m_atom_mod != nullptr) m_atom_mod->free_info();
}

// Brings the info in line with the netlist after edits. With `force` the caller needs info from
// the timing netlist now, and a rebuild happens at once. Without it, the info is updated in place
// in incremental mode, or else freed, which lets many edits in a row share the cost of one later
// build.
void GANDE_ATOM_MOD_DRC_IMPL::refresh_if_necessary(bool force)
{
    const bool debug = GANDE_CONFIG::once("gande_atom_mod_debug_refresh", false);
    const bool verify = GANDE_CONFIG::once("gande_atom_mod_verify_incremental_luz", false);
    const auto trace = [&](const char* what) {
        if (!debug) return;
        gande_debug_printf("GANDE_ATOM_MOD::refresh_if_necessary(%d): %s", force ? 1 : 0, what);
        gande_debug_print_stack_trace();
    };
    // Both signs must agree: the gate's own flag, cleared when an editor reports a change, and the
    // manager's view of itself.
    const bool current = m_is_built && m_atom_mod != nullptr && m_atom_mod->is_up_to_date();
    // Current info from a lite build satisfies an unforced call but not a forced one, which also
    // needs the timing netlist as its source. A forced call after a full build of an unchanged
    // netlist therefore costs nothing.
    if (current && (!force || m_atom_mod->is_built_from_timing_netlist())) {
        trace("rebuild NOT required!");
        ++m_num_refreshes_not_required;
        return;
    }
    if (current)
        trace("rebuild required because netlist ROZ-based rules "
              "requested!");
    else
        trace("rebuild required because netlist was changed!");
    if (force) {
        free_atom_mod_data();
        if (m_atom_mod == nullptr) GANDE_INTERNAL_ERROR("m_atom_mod", GANDE_ATOM_MOD_DRC_SOURCE);
        // The facade is not requested here, so the caller must have prepared it. If no ROZ netlist
        // exists the result is a lite build, still counted as a forced rebuild, and the info does
        // not then count as built from the timing netlist.
        build_atom_mod_info(true);
        m_is_built = true;
        ++m_num_forced_rebuilds;
    } else if (m_use_incremental) {
        if (m_atom_mod == nullptr) GANDE_INTERNAL_ERROR("m_atom_mod", GANDE_ATOM_MOD_DRC_SOURCE);
        m_atom_mod->update_incrementally();
        m_is_built = true;
        ++m_num_incremental_updates;
        // The check throws the updated info away and leaves a clean build in its place, so with
        // this option on the gate goes on with the clean result.
        if (verify) verify_incremental_luz_info();
    } else {
        // Nothing is built here. ensure_current() does that when a query finds the manager out of
        // date, so edits with no query between them do not each pay for a build.
        free_atom_mod_data();
        ++m_num_lazy_invalidations;
    }
}

// Compares the flags left by incremental updates with those of a build from scratch and raises an
// internal error if a flag was lost. Two dumps, one before and one after the rebuild, are written
// for comparing by hand. The netlist must stay the same throughout, because outputs are matched by
// pointer.
void GANDE_ATOM_MOD_DRC_IMPL::verify_incremental_luz_info()
{
    if (m_atom_mod == nullptr) GANDE_INTERNAL_ERROR("m_atom_mod", GANDE_ATOM_MOD_DRC_SOURCE);
    if (m_atom_netlist == nullptr) GANDE_INTERNAL_ERROR("m_atom_netlist", GANDE_ATOM_MOD_DRC_SOURCE);
    m_atom_mod->dump(FIO_PATH("luz_verify_incremental.dump"));
    // The flags are copied out because the rebuild below discards the info they are read from.
    VEK_HASH_LITE<const KRB_ATOM_OTERM*, std::uint64_t> incremental;
    for (KRB_ATOM_NODE* atom : deep(m_atom_netlist))
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            const LUZ_OTERM_INFO* info = m_atom_mod->get_oterm_info(oterm);
            // An output without info counts as having no flags, in this pass and in the one after
            // the clean build, so the two compare equal.
            incremental[oterm] = info != nullptr ? info->flags : 0;
        }
    // Has to be read before the info is freed; it decides which kind of build to repeat, since
    // flags from a full and a lite build are not a fair match.
    const bool was_full = m_atom_mod->is_built_from_timing_netlist();
    free_atom_mod_data();
    if (was_full) {
        request_timing_facade(m_gande_env);
        // The forced path never reaches the incremental branch, so this call cannot come back into
        // the verification.
        refresh_if_necessary(true);
    } else {
        // Builds directly instead of calling refresh_if_necessary(false), which in incremental
        // mode would update in place and start this verification again without end.
        build_atom_mod_info(false);
    }
    m_atom_mod->dump(FIO_PATH("luz_verify_clean.dump"));
    int problems = 0;
    for (KRB_ATOM_NODE* atom : deep(m_atom_netlist))
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            const LUZ_OTERM_INFO* info = m_atom_mod->get_oterm_info(oterm);
            const std::uint64_t clean = info != nullptr ? info->flags : 0;
            const auto found = incremental.find(oterm);
            if (incremental.empty() || found == incremental.end())
                GANDE_INTERNAL_ERROR("iamm_iter != end_iamm_iter", GANDE_ATOM_MOD_DRC_SOURCE);
            // Each flag of the clean build must be in the incremental one, while extra incremental
            // flags are tolerated. With clean 0110, incremental 0111 passes because 0111 & 0110 is
            // 0110; incremental 0100 fails because the result 0100 lacks a bit.
            if ((found->second & clean) != clean) {
                gande_debug_printf("IAMM_ERROR: oterm on atom %d failed!", atom->get_id());
                ++problems;
            }
        }
    // Raised only after the whole walk, so that the log names the atom of each failing output
    // first.
    if (problems != 0) GANDE_INTERNAL_ERROR("iproblems == 0", GANDE_ATOM_MOD_DRC_SOURCE);
}

bool GANDE_ATOM_MOD_DRC_IMPL::allowed(int atom_id, e_LUZ_ATOM_MOD_OPS op, const char* caller, GEN_BITSET* reasons,
                                      std::vector<MSG_POST*>* messages, bool flag)
{
    KRB_ATOM_NODE* atom = atom_of(m_gande_design, atom_id);
    return get_atom_mod()->atom_mod_allowed(atom, op, caller, reasons, messages, flag);
}

// A group passes only if each atom may be changed and the atoms also fit together. The merge test
// is left out once an atom was refused; an empty list goes straight to it.
bool GANDE_ATOM_MOD_DRC_IMPL::allowed(const std::vector<int>& atom_ids, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                      GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool flag)
{
    bool result = true;
    std::vector<KRB_ATOM_NODE*> atoms;
    for (int atom_id : atom_ids) {
        KRB_ATOM_NODE* atom = atom_of(m_gande_design, atom_id);
        atoms.push_back(atom);
        // Every atom is asked, so that reasons and messages gather for all.
        const bool allowed = get_atom_mod()->atom_mod_allowed(atom, op, caller, reasons, messages, flag);
        result = result && allowed;
    }
    if (!result) return false;
    return get_atom_mod()->atoms_are_compatible_for_merge(atoms, caller);
}

// Asks about the atom that owns the input, except for delay-chain operations, where permission on
// the output driving the input is sufficient by itself.
bool GANDE_ATOM_MOD_DRC_IMPL::allowed(const KRB_ATOM_ITERM* iterm, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                      GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool flag)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", GANDE_ATOM_MOD_DRC_SOURCE);
    const KRB_ATOM_NODE* atom = iterm->get_node();
    if (atom == nullptr) GANDE_INTERNAL_ERROR("curr_atom", GANDE_ATOM_MOD_DRC_SOURCE);
    if (op == LUZ_ATOM_MOD_OP_DELAY_CHAIN || op == LUZ_ATOM_MOD_OP_DELAY_CHAIN_SETTING) {
        // The source is looked up across hierarchy levels, so a driver in another netlist of the
        // hierarchy is found too. An input without a source falls through to its own atom.
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        // Reasons and messages are withheld from this trial question: a refusal is not final, and
        // the caller should see only what the atom's own answer below reports.
        if (source != nullptr && allowed(source, op, nullptr, nullptr, nullptr, false)) return true;
    }
    return get_atom_mod()->atom_mod_allowed(atom, op, caller, reasons, messages, flag);
}

bool GANDE_ATOM_MOD_DRC_IMPL::allowed(const KRB_ATOM_OTERM* oterm, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                      GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool flag)
{
    return get_atom_mod()->oterm_mod_allowed(oterm, op, caller, reasons, messages, flag);
}

bool GANDE_ATOM_MOD_DRC_IMPL::is_atom_dont_touch(int atom_id, e_LUZ_ATOM_MOD_OPS op)
{
    KRB_ATOM_NODE* atom = atom_of(m_gande_design, atom_id);
    // The negated form of the single-atom query, without reasons or messages; use
    // atom_mod_allowed_for_operation() where the cause of a refusal is needed.
    return !get_atom_mod()->atom_mod_allowed(atom, op, nullptr, nullptr, nullptr, false);
}

bool GANDE_ATOM_MOD_DRC_IMPL::atoms_are_compatible_for_merge(const std::vector<int>& atom_ids, const char* caller)
{
    // Ids are resolved in the design of the current environment, not in the stored m_gande_design,
    // so they must be valid there.
    const GANDE_ENV* env = GANDE_ENV::get_env();
    const GANDE_DESIGN* design = env != nullptr ? env->get_design() : nullptr;
    if (design == nullptr) GANDE_INTERNAL_ERROR("gande_design", GANDE_ATOM_MOD_DRC_SOURCE);
    std::vector<KRB_ATOM_NODE*> atoms;
    for (int atom_id : atom_ids) atoms.push_back(atom_of(design, atom_id));
    return get_atom_mod()->atoms_are_compatible_for_merge(atoms, caller);
}

bool GANDE_ATOM_MOD_DRC_IMPL::atoms_are_compatible_for_merge(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                             const char* caller)
{
    return get_atom_mod()->atoms_are_compatible_for_merge(atoms, caller);
}

// Uses the merge test for insertion, unless `allow` waives it.
bool GANDE_ATOM_MOD_DRC_IMPL::atoms_are_compatible_for_insertion(const std::vector<int>& atom_ids, bool allow,
                                                                 const char* caller)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    // Runs before `allow` is looked at, so an unknown id raises an internal error even when the
    // compatibility test is waived.
    for (int atom_id : atom_ids) atoms.push_back(atom_of(m_gande_design, atom_id));
    if (allow) return true;
    return get_atom_mod()->atoms_are_compatible_for_merge(atoms, caller);
}

bool GANDE_ATOM_MOD_DRC_IMPL::iterms_are_compatible_for_merge(const std::vector<KRB_ATOM_ITERM*>& iterms,
                                                              const char* caller)
{
    return get_atom_mod()->iterms_are_compatible_for_merge(iterms, caller);
}

e_LUZ_ATOM_MOD_PRESERVE_LEVEL GANDE_ATOM_MOD_DRC_IMPL::get_atom_mod_preserve_info(int atom_id)
{
    KRB_ATOM_NODE* atom = atom_of(m_gande_design, atom_id);
    return get_atom_mod()->get_preserve_level(atom);
}

void GANDE_ATOM_MOD_DRC_IMPL::set_atom_mod_preserve_info(int atom_id, e_LUZ_ATOM_MOD_PRESERVE_LEVEL level)
{
    KRB_ATOM_NODE* atom = atom_of(m_gande_design, atom_id);
    // get_atom_mod() brings the info up to date before the level is written, so a build started by
    // this call cannot come after the write.
    get_atom_mod()->set_preserve_level(atom, level);
}

void GANDE_ATOM_MOD_DRC_IMPL::profile_atom_mod_info(const KRB_ATOM_NODE* atom, int* counters)
{
    get_atom_mod()->profile_atom(atom, counters);
}

void GANDE_ATOM_MOD_DRC_IMPL::update_atom_mod_info_for_duplicated_atom(const KRB_ATOM_NODE* duplicated,
                                                                       const KRB_ATOM_NODE* copy)
{
    // Copies info only in incremental mode, where existing info is carried forward; otherwise an
    // unforced refresh frees it anyway. The manager is used directly, so duplicating an atom does
    // not start a build.
    if (m_atom_mod != nullptr && m_use_incremental) m_atom_mod->copy_info_for_duplicated_atom(duplicated, copy);
}

void GANDE_ATOM_MOD_DRC_IMPL::update_partition_boundary_info()
{
    // Does nothing without a manager, and works on the info as it stands, without a build first.
    if (m_atom_mod != nullptr) m_atom_mod->update_partition_boundary_info();
}

bool GANDE_ATOM_MOD_DRC_IMPL::needs_fresh_roz_for_rebuild() const
{
    // False in just one case: incremental mode with info already built from the timing netlist.
    // Incremental mode on top of a lite build still gives true, as does a missing manager.
    return m_atom_mod == nullptr || !m_use_incremental || !m_atom_mod->is_built_from_timing_netlist();
}

// ---- the facade -----------------------------------------------------------------------------------------

GANDE_ATOM_MOD_DRC::GANDE_ATOM_MOD_DRC(GANDE_ENV* env)
{
    if (m_impl != nullptr) GANDE_INTERNAL_ERROR("m_impl == NULL", GANDE_ATOM_MOD_DRC_SOURCE);
    m_impl = new GANDE_ATOM_MOD_DRC_IMPL(env);
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl", GANDE_ATOM_MOD_DRC_SOURCE);
}

// The constructor guarantees the implementation; a destructor never throws.
GANDE_ATOM_MOD_DRC::~GANDE_ATOM_MOD_DRC()
{
    delete m_impl;
    m_impl = nullptr;
}

GANDE_ATOM_MOD_DRC_IMPL* GANDE_ATOM_MOD_DRC::impl() const
{
    // The common gate for the forwarding methods: they raise an internal error here instead of
    // following a null pointer.
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl", GANDE_ATOM_MOD_DRC_SOURCE);
    return m_impl;
}

bool GANDE_ATOM_MOD_DRC::atom_mod_allowed_for_operation(int atom_id, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                                        GEN_BITSET* reasons, std::vector<MSG_POST*>* messages,
                                                        bool flag)
{
    return impl()->allowed(atom_id, op, caller, reasons, messages, flag);
}

bool GANDE_ATOM_MOD_DRC::atom_mod_allowed_for_operation(const std::vector<int>& atom_ids, e_LUZ_ATOM_MOD_OPS op,
                                                        const char* caller, GEN_BITSET* reasons,
                                                        std::vector<MSG_POST*>* messages, bool flag)
{
    return impl()->allowed(atom_ids, op, caller, reasons, messages, flag);
}

bool GANDE_ATOM_MOD_DRC::atom_mod_allowed_for_operation(const KRB_ATOM_ITERM* iterm, e_LUZ_ATOM_MOD_OPS op,
                                                        const char* caller, GEN_BITSET* reasons,
                                                        std::vector<MSG_POST*>* messages, bool flag)
{
    return impl()->allowed(iterm, op, caller, reasons, messages, flag);
}

bool GANDE_ATOM_MOD_DRC::atom_mod_allowed_for_operation(const KRB_ATOM_OTERM* oterm, e_LUZ_ATOM_MOD_OPS op,
                                                        const char* caller, GEN_BITSET* reasons,
                                                        std::vector<MSG_POST*>* messages, bool flag)
{
    return impl()->allowed(oterm, op, caller, reasons, messages, flag);
}

bool GANDE_ATOM_MOD_DRC::is_atom_dont_touch(int atom_id, e_LUZ_ATOM_MOD_OPS op)
{
    return impl()->is_atom_dont_touch(atom_id, op);
}

bool GANDE_ATOM_MOD_DRC::atoms_are_compatible_for_merge(const std::vector<int>& atom_ids, const char* caller)
{
    return impl()->atoms_are_compatible_for_merge(atom_ids, caller);
}

bool GANDE_ATOM_MOD_DRC::atoms_are_compatible_for_merge(const std::vector<KRB_ATOM_NODE*>& atoms, const char* caller)
{
    return impl()->atoms_are_compatible_for_merge(atoms, caller);
}

bool GANDE_ATOM_MOD_DRC::atoms_are_compatible(const std::vector<int>& atom_ids, const char* caller)
{
    // The same test as atoms_are_compatible_for_merge(); the shorter name adds no looser or
    // stricter rule.
    return impl()->atoms_are_compatible_for_merge(atom_ids, caller);
}

bool GANDE_ATOM_MOD_DRC::atoms_are_compatible_for_insertion(const std::vector<int>& atom_ids, bool allow,
                                                            const char* caller)
{
    return impl()->atoms_are_compatible_for_insertion(atom_ids, allow, caller);
}

bool GANDE_ATOM_MOD_DRC::iterms_are_compatible_for_merge(const std::vector<KRB_ATOM_ITERM*>& iterms,
                                                         const char* caller)
{
    return impl()->iterms_are_compatible_for_merge(iterms, caller);
}

bool GANDE_ATOM_MOD_DRC::iterms_are_compatible(const std::vector<KRB_ATOM_ITERM*>& iterms, const char* caller)
{
    // Likewise the same test as iterms_are_compatible_for_merge().
    return impl()->iterms_are_compatible_for_merge(iterms, caller);
}

e_LUZ_ATOM_MOD_PRESERVE_LEVEL GANDE_ATOM_MOD_DRC::get_atom_mod_preserve_info(int atom_id)
{
    return impl()->get_atom_mod_preserve_info(atom_id);
}

void GANDE_ATOM_MOD_DRC::set_atom_mod_preserve_info(int atom_id, e_LUZ_ATOM_MOD_PRESERVE_LEVEL level)
{
    impl()->set_atom_mod_preserve_info(atom_id, level);
}

void GANDE_ATOM_MOD_DRC::profile_atom_mod_info(const KRB_ATOM_NODE* atom, int* counters)
{
    impl()->profile_atom_mod_info(atom, counters);
}

void GANDE_ATOM_MOD_DRC::write_cached_atom_mod_info(const char* file_name)
{
    impl()->write_cached_atom_mod_info(file_name);
}

void GANDE_ATOM_MOD_DRC::build_dont_touch_verification_sets()
{
    impl()->build_dont_touch_verification_sets();
}

void GANDE_ATOM_MOD_DRC::verify_dont_touch()
{
    impl()->verify_dont_touch();
}

void GANDE_ATOM_MOD_DRC::update_atom_mod_info_for_duplicated_atom(const KRB_ATOM_NODE* duplicated,
                                                                  const KRB_ATOM_NODE* copy)
{
    // Tolerates a missing implementation, unlike most of its neighbours: there is then no info to
    // copy.
    if (m_impl != nullptr) m_impl->update_atom_mod_info_for_duplicated_atom(duplicated, copy);
}

void GANDE_ATOM_MOD_DRC::update_partition_boundary_info()
{
    impl()->update_partition_boundary_info();
}

void GANDE_ATOM_MOD_DRC::indicate_that_atom_netlist_is_modified()
{
    // Cheap enough to call after each edit, since it only clears a flag; the work waits for
    // refresh_if_necessary() or a query.
    impl()->indicate_that_atom_netlist_is_modified();
}

void GANDE_ATOM_MOD_DRC::refresh_if_necessary(bool force)
{
    impl()->refresh_if_necessary(force);
}

bool GANDE_ATOM_MOD_DRC::needs_fresh_roz_for_rebuild() const
{
    // Without an implementation nothing can be reused, so the answer is the cautious true and no
    // error is raised.
    return m_impl == nullptr || m_impl->needs_fresh_roz_for_rebuild();
}

GANDE_ENV* GANDE_ATOM_MOD_DRC::get_env() const { return impl()->m_gande_env; }
// Tells that a build or update has happened since the last reported edit, not that the manager
// still considers its info current.
bool GANDE_ATOM_MOD_DRC::is_built() const { return impl()->m_is_built; }
bool GANDE_ATOM_MOD_DRC::is_built_from_timing_netlist() const
{
    // A missing manager reads as "not built from the timing netlist" instead of raising an error.
    return impl()->m_atom_mod != nullptr && impl()->m_atom_mod->is_built_from_timing_netlist();
}
bool GANDE_ATOM_MOD_DRC::uses_incremental_updates() const { return impl()->m_use_incremental; }
int GANDE_ATOM_MOD_DRC::get_num_forced_rebuilds() const { return impl()->m_num_forced_rebuilds; }
// Counts unforced refreshes that freed the info, not the builds that queries start later; those
// appear among the full or lite builds.
int GANDE_ATOM_MOD_DRC::get_num_lazy_invalidations() const { return impl()->m_num_lazy_invalidations; }
int GANDE_ATOM_MOD_DRC::get_num_refreshes_not_required() const { return impl()->m_num_refreshes_not_required; }
int GANDE_ATOM_MOD_DRC::get_num_full_builds() const { return impl()->m_num_full_builds; }
int GANDE_ATOM_MOD_DRC::get_num_lite_builds() const { return impl()->m_num_lite_builds; }
int GANDE_ATOM_MOD_DRC::get_num_incremental_updates() const { return impl()->m_num_incremental_updates; }
