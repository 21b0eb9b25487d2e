// HOLMA_RESYN and HOLMA_RESYN_WRAPPER: the resynthesis step. The wrapper
// decides whether the step runs; a run annotates and times the netlist,
// exports it with what the fit knows of each logic cell and register to the
// re-optimisation environment, lets it remap the logic, and brings the
// design and the timing data in line with the cells it added, deleted and
// changed.
#include "fitter/holma/holma_resyn.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod.h"
#include "db_vig/vig_table_timing_model.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter_boxal/boxal_env.h"
#include "h/vek_hash_set_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_file_system.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_post.h"
#include "kfm_msg/msg_registrar.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr const char* HOLMA_RESYN_SOURCE = "fitter/holma/holma_resyn";
constexpr const char* HOLMA_RESYN_DUMP_DIR = "synth_dumps";
constexpr const char* HOLMA_RESYN_DONT_TOUCH_FILE = "dont_touch.txt";
// The project setting that enables the step, and the family of RACAD timing.
constexpr int HOLMA_RESYN_VARIABLE_EARLY_RESYNTHESIS = 1113;
// RACAD timing can be switched on for this family alone; the constructor compares the facade's
// family with it.
constexpr int HOLMA_RESYN_RACAD_FAMILY = 45;
constexpr const char* HOLMA_RESYN_ALL_CLOCKS_COMMAND =
    "foreach_in_collection c [get_clocks {*}] { report_timing -to_clock $c }";

// The two arrays are matched by position and their length is passed separately as 2. A new message
// needs an entry in both, a new count, and the same severity as the function that makes it.
constexpr unsigned int HOLMA_RESYN_MSG_IDS[] = {16170, 16172};
constexpr MSG_POST_TYPE HOLMA_RESYN_MSG_TYPES[] = {MSG_POST_WARNING, MSG_POST_ERROR};
MSG_ID_REGISTRAR s_holma_resyn_msg_registrar(HOLMA_RESYN_MSG_IDS, HOLMA_RESYN_MSG_TYPES, 2, "HOLMA");

} // namespace

bool holma_resyn_is_logic_cell(const KRB_ATOM_NODE* atom) { return atom->is_lcell_comb() || atom->is_lcell(); }

// Only builds the message; the caller posts it and deletes it.
MSG_POST* holma_msg_resyn_dont_touch_not_a_file(const std::string& file)
{
    return msg_make_warning(16170,
        "Can't read the don't-touch list %1!s! -- it is not a regular file; no atom is kept from it/"
        "WHOLMA_HOLMA_RESYN_DONT_TOUCH_NOT_A_FILE",
        file);
}

MSG_E* holma_msg_resyn_dont_touch_bad_name(const std::string& file, int line, const std::string& reason)
{
    return msg_make_error(16172,
        "Can't read the don't-touch list %1!s!, line %2!d!: %3!s!/EHOLMA_HOLMA_RESYN_DONT_TOUCH_BAD_NAME", file, line,
        reason);
}

// Returns false only when the list exists but cannot be trusted as a whole, and the set is then
// empty. A missing file or one that is not regular gives true with an empty set, so the run goes
// on with no atom kept.
bool holma_resyn_read_dont_touch_names(const std::string& file, VEK_HASH_SET_LITE<std::string>& names)
{
    names.clear();
    const FIO_PATH path(file);
    FIO_STATUS status;
    // A failed status query, as for a missing file, is not handled here; it falls through to the
    // open below, which then decides.
    if (FIO_FILE_SYSTEM::status(path, status) && !status.is_regular_file) {
        MSG_POST* msg = holma_msg_resyn_dont_touch_not_a_file(file);
        msg->post();
        delete msg;
        return true;
    }
    FILE* in = FIO_FILE_SYSTEM::fopen(path, "r");
    if (in == nullptr) return true;
    holma_debug_printf("Reading don't touch atoms from file %s", file.c_str());
    // Names read before the bad one are dropped too, so a caller cannot work with half a list.
    const auto refuse = [&](int line, const std::string& reason) {
        std::fclose(in);
        names.clear();
        MSG_E* msg = holma_msg_resyn_dont_touch_bad_name(file, line, reason);
        msg->post();
        delete msg;
        return false;
    };
    // Byte by byte, so that no line is held whole: a name ends at white
    // space, a line at a newline.
    std::string name;
    int line = 1;
    // The byte is held in an int so that EOF stays distinct from a byte of value 255.
    for (int c = std::getc(in);; c = std::getc(in)) {
        // End of file counts as white space, so a last name without a newline is still stored
        // before the loop ends. The text "a b", newline, "c" gives a, b and c.
        const bool space = c == EOF || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!space) {
            if (c == '\0') return refuse(line, "a name holds a NUL byte");
            // Tested before the byte is added: a name of exactly the maximum length is accepted
            // and the next byte is refused. The message quotes only the first 64 bytes, which
            // keeps it short.
            if (name.size() == HOLMA_RESYN_MAX_DONT_TOUCH_NAME)
                return refuse(line, "the name \"" + name.substr(0, 64) + "...\" is longer than " +
                                        std::to_string(HOLMA_RESYN_MAX_DONT_TOUCH_NAME) + " bytes");
            name += static_cast<char>(c);
            continue;
        }
        // Runs of blanks leave an empty name, which is skipped; a name listed twice is held once
        // by the set.
        if (!name.empty()) names.insert(name);
        name.clear();
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    // getc returns EOF for a read error as well as for the end of the file. The error flag has to
    // be read before fclose, since the stream is gone afterwards.
    const bool read_error = std::ferror(in) != 0;
    std::fclose(in);
    if (read_error) {
        names.clear();
        MSG_E* msg = holma_msg_resyn_dont_touch_bad_name(file, line, "the file could not be read to its end");
        msg->post();
        delete msg;
        return false;
    }
    return true;
}

const char* HOLMA_RESYN::mode_name(int mode)
{
    switch (mode) {
    case ZOLB_RESYN_MAP_AREA_RECOVERY: return "map with area recovery";
    case ZOLB_RESYN_MAP_PURE_TIMING: return "map for pure timing";
    case ZOLB_RESYN_TARVEN: return "tarven-resyn";
    default: return "unknown";
    }
}

// Collects the environment's helpers and settles the debug command and the RACAD switch once, so
// that all rounds of a run see the same settings. The physical data are fetched only for a
// physical run.
HOLMA_RESYN::HOLMA_RESYN(CMP_FACADE* cmp, GANDE_ENV* env, bool physical) : m_cmp(cmp), m_env(env)
{
    m_sta_command = cfg_get_value("zolb_resyn_sta_cmd", "");
    // A static of the mask class, not a member of this object, so the limit of six inputs stays in
    // force after this object is gone.
    KRB_LUTMASK::max_num_inputs = 6;
    m_debug = zolb_debug_is_on();
    m_muv = muv_get_accessories();
    m_amu = m_env->get_algorithm_independent_amu();
    m_netlist = m_env->get_atom_netlist();

    // A configured command wins. Otherwise the all-clocks report is used if its switch is on, and
    // that switch defaults to the debug state; a plain report_timing is the fallback in debug
    // runs, and without debug the command stays empty.
    if (m_sta_command.empty()) {
        if (cfg_is_on("holma_zolb_report_all_clocks", m_debug)) m_sta_command = HOLMA_RESYN_ALL_CLOCKS_COMMAND;
        else if (m_debug) m_sta_command = "report_timing";
    }
    // Takes off one surrounding pair of quotes. The length test keeps a lone quote character,
    // which is both first and last, from being treated as a pair.
    if (m_sta_command.size() >= 2 && m_sta_command.front() == '"' && m_sta_command.back() == '"')
        m_sta_command = m_sta_command.substr(1, m_sta_command.size() - 2);
    holma_debug_printf("The tcl command to run is: %s", m_sta_command.c_str());

    const DEV_FAMILY_ENUM family = m_cmp->get_family();
    m_table_model = new VIG_TABLE_TIMING_MODEL();
    m_table_model->initialize(family, YUST_UTILITY::get_current_device(), false, false, false);

    if (cfg_is_on("holma_resyn_enable_racad", true)) {
        const bool forbidden = cfg_is_on("nub_disable_racad_timing", false);
        // Both conditions must hold: the matching family, and no ban from the other setting.
        m_racad_enabled = static_cast<int>(family) == HOLMA_RESYN_RACAD_FAMILY && !forbidden;
        if (forbidden) holma_debug_printf("Not running RACAD because nub_disable_racad_retiming is ON");
        holma_debug_printf("RACAD is %s", m_racad_enabled ? "ON" : "OFF");
    }

    if (physical) {
        m_dem = DAX_DEM::get_instance(m_cmp, 0);
        m_vpr = BOXAL_ENV::get_vpr_facade();
    }
}

// The table model is the one object this class made with new; the other pointers were obtained
// from the environment and from accessors and are not deleted.
HOLMA_RESYN::~HOLMA_RESYN() { delete m_table_model; }

// Hands back the fit's timing utility, made to match the current netlist. The flag requests newly
// built data where the caller does not want to reuse what exists.
GANDE_MUV_UTILITY* HOLMA_RESYN::get_timing_utility(bool fresh)
{
    // The delays of atoms that are placed already (kept from an earlier
    // fit) read their blocks' port maps, which the fit has not built yet
    // before placement.
    m_env->run_j4h4_postfit();
    GANDE_MUV_UTILITY* muv = m_env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, false, false, fresh, fresh,
        nullptr, false, false);
    if (muv == nullptr) HOLMA_INTERNAL_ERROR("muv", HOLMA_RESYN_SOURCE);
    return muv;
}

// Failing to make the directory is an internal error, while failing to write the dump is only
// logged and the run continues.
void HOLMA_RESYN::dump_netlist(const char* file) const
{
    if (!FIO_FILE_SYSTEM::exists(FIO_PATH(HOLMA_RESYN_DUMP_DIR)) &&
        !FIO_FILE_SYSTEM::create(FIO_PATH(HOLMA_RESYN_DUMP_DIR)))
        HOLMA_INTERNAL_ERROR("FIO_FILE_SYSTEM::create(\"synth_dumps\")", HOLMA_RESYN_SOURCE);
    const HEP_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    const std::string path = std::string(HOLMA_RESYN_DUMP_DIR) + "/" + file;
    if (!dumper.dump_atom_netlist(path, m_netlist, true)) holma_debug_printf("Could not write %s", path.c_str());
}

// Builds the per-atom notes that the export step reads. Atoms with nothing to report get no entry,
// so absence means unrestricted, without skew and without a place. False comes only from a refused
// don't-touch list.
bool HOLMA_RESYN::get_atom_fit_info(ZOLB_FIT_INFO_MAP& fit_info, const HOLMA_RESYN_SKEWS* skews)
{
    VEK_HASH_SET_LITE<std::string> dont_touch;
    if (cfg_is_on("holma_read_dont_touch_atom_names", false)) {
        if (!holma_resyn_read_dont_touch_names(HOLMA_RESYN_DONT_TOUCH_FILE, dont_touch)) return false;
        holma_debug_printf("Found %d don't touch names", static_cast<int>(dont_touch.size()));
    }
    GANDE_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc();
    fit_info.clear();
    int from_user = 0;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes()) {
        if (!holma_resyn_is_logic_cell(atom) && !atom->is_ff()) continue;
        ZOLB_FIT_INFO info;
        // One output that may not be changed is enough to restrict the whole atom.
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            if (!drc->atom_mod_allowed_for_operation(oterm, LUZ_ATOM_MOD_OP_CHANGE_OTERM, nullptr, nullptr, nullptr))
                info.restricted = true;
        // Matches on the full hierarchical path. Testing for an empty set first avoids building
        // that path for every atom when there is no list.
        if (!dont_touch.empty() && dont_touch.contains(atom->get_string_hpath())) {
            info.restricted = true;
            ++from_user;
        }
        if (skews != nullptr && atom->is_ff()) {
            const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK, 0);
            if (clock == nullptr) HOLMA_INTERNAL_ERROR("iterm", HOLMA_RESYN_SOURCE);
            // Skews are keyed by the register's clock input terminal. A register without an entry
            // keeps the initial skew of its record.
            const auto it = skews->find(clock);
            if (it != skews->end()) info.clock_skew = it->second.d0;
        }
        // The facade pointer is set only for a physical run, so it doubles as the test for one
        // here. Negative coordinates mean the atom has no place.
        if (m_vpr != nullptr && atom->get_location_x() >= 0 && atom->get_location_y() >= 0) {
            info.x = atom->get_location_x();
            info.y = atom->get_location_y();
        }
        if (info.restricted || info.clock_skew != 0 || info.x != -1.0f || info.y != -1.0f) fit_info[atom] = info;
    }
    holma_debug_printf("Found %d restricted lcell combs. %d from user file", static_cast<int>(fit_info.size()),
                       from_user);
    return true;
}

void HOLMA_RESYN::insert_atoms(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    GANDE_DESIGN* design = m_env->get_design();
    for (KRB_ATOM_NODE* atom : atoms) design->insert_atom(atom, true);
    holma_debug_printf("Added %d new lcells", static_cast<int>(atoms.size()));
}

// Each id is saved before the atom is handed over, because the atom cannot be asked for it later.
// The design lets go of the atom without freeing it, and the modification utility then takes it.
// Change reports stay off until finish_removals has completed the batch.
void HOLMA_RESYN::delete_atoms(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    GANDE_DESIGN* design = m_env->get_design();
    m_amu->set_report_changes(false);
    for (KRB_ATOM_NODE* atom : atoms) {
        m_deleted_ids.push_back(atom->get_id());
        design->delete_atom_no_free(atom, false);
        m_amu->take_deleted_atom(atom, true);
    }
    m_amu->finish_removals();
    m_amu->set_report_changes(true);
    holma_debug_printf("Deleted %d existing lcells", static_cast<int>(atoms.size()));
}

// Times the netlist, then in each round exports it, lets the mapper work, imports the result and
// updates the design. False means the timing set-up had errors or the don't-touch list was
// refused; a round in which the mapper does nothing is no failure.
bool HOLMA_RESYN::resynthesize_netlist()
{
    // Two separate choices: whether existing timing data serve for the first export, and whether
    // they are kept after an import. Turning one off makes the matching step drop the data and
    // build them again.
    const bool reuse_for_export = cfg_is_on("holma_resyn_reuse_roz_for_export", true);
    const bool reuse_for_import = cfg_is_on("holma_resyn_reuse_roz_for_import", true);
    ZOLB_FIT_INFO_MAP fit_info;

    if (!reuse_for_export) remove_timing();
    GANDE_MUV_UTILITY* muv = get_timing_utility(!reuse_for_export);
    if (muv->get_had_muv_init_errors()) return false;

    perform_timing_analysis(muv, "Before RESYN", nullptr, reuse_for_export);
    // Stays null when RACAD is off, so the later null tests on it also act as tests for RACAD.
    std::unique_ptr<HOLMA_RESYN_SKEWS> skews(m_racad_enabled ? get_skews() : nullptr);

    auto zolb = std::make_unique<ZOLB_ENV>(m_cmp, m_netlist, m_amu, m_dem);
    zolb->report_stats("BEFORE_RACAD_MAPPER");
    const bool dump = cfg_is_on("zolb_dump", false);
    if (dump) dump_netlist("before_zolb.atom");

    // With zero or a negative number the loop is not entered and the netlist stays as it is.
    const int iterations = cfg_get_int_value("holma_resyn_max_iterations", 1);
    const bool tarven = cfg_is_on("holma_tarven_resyn", false);
    const bool recover_area_always = cfg_is_on("holma_resyn_all_iterations_recover_area", false);
    std::vector<KRB_ATOM_NODE*> added;
    std::vector<KRB_ATOM_NODE*> deleted;
    std::vector<KRB_ATOM_NODE*> changed;
    // Despite the name it returns a usable timing utility; the old data are removed first only
    // when reuse for import is off.
    const auto drop_timing = [&]() {
        if (!reuse_for_import) remove_timing();
        return get_timing_utility(!reuse_for_import);
    };
    for (int k = 1; k <= iterations; ++k) {
        const bool last = k == iterations;
        // With three iterations the steps are called RESYN-iter-1, RESYN-iter-2 and RESYN; the
        // last has no number.
        char step[32];
        if (last) std::snprintf(step, sizeof step, "RESYN");
        else std::snprintf(step, sizeof step, "RESYN-iter-%d", k);
        // Tarven mode overrides the rest. Otherwise area is recovered only in the last round
        // unless the setting asks for it throughout: three rounds run as pure timing, pure timing,
        // area recovery.
        const ZOLB_RESYN_TYPE mode = tarven                                   ? ZOLB_RESYN_TARVEN
                                     : (!last && !recover_area_always)        ? ZOLB_RESYN_MAP_PURE_TIMING
                                                                              : ZOLB_RESYN_MAP_AREA_RECOVERY;
        holma_debug_printf("HOLMA_RESYN Step %s - running %s", step, mode_name(mode));

        // Built anew each round because the map is keyed by atom pointers, and the previous round
        // may have added and deleted atoms.
        if (!get_atom_fit_info(fit_info, skews.get())) return false;
        zolb->export_netlist(muv, fit_info);
        // Skips the import and the updates below; the next round, if there is one, starts from the
        // unchanged netlist.
        if (!zolb->resynthesize(mode)) continue;

        zolb->import_netlist(added, deleted, changed);
        if (last && reuse_for_import && skews != nullptr) set_or_reset_skews(skews.get(), true);
        insert_atoms(added);
        delete_atoms(deleted);
        zolb->report_stats("AFTER_RACAD_MAPPER");
        if (dump) dump_netlist("after_zolb.atom");

        // The deleted atoms are freed: only their ids are left to report.
        for (KRB_ATOM_NODE* atom : added)
            if (atom != nullptr) m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
        for (const int id : m_deleted_ids) m_env->indicate_that_atom_netlist_is_modified(id, false);
        for (KRB_ATOM_NODE* atom : changed)
            if (atom != nullptr) m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
        // delete_atoms only appends to this list, so without the clearing the next round would
        // report the same ids again.
        m_deleted_ids.clear();

        // A further round exports with these timing data, so they must be brought up to date after
        // each import. The skews are fetched again only ahead of the last round: with three
        // iterations, after the second.
        if (!last) {
            muv = drop_timing();
            perform_timing_analysis(muv, step, nullptr, false);
            if (skews != nullptr && k == iterations - 1) skews.reset(get_skews());
        } else if (!m_debug) {
            // In a final round without debug no analysis is run; the timing data are only rebuilt
            // if they are not to be reused.
            if (!reuse_for_import) {
                remove_timing();
                muv = get_timing_utility(true);
            }
        } else {
            muv = drop_timing();
            perform_timing_analysis(muv, step, skews.get(), false);
        }
        // The lists hold pointers to atoms that may be freed, so they are emptied before another
        // round can see them.
        added.clear();
        deleted.clear();
        changed.clear();
    }

    // Ends by taking the RACAD influence out of the timing data. With reuse on,
    // remove_racad_timing does this and the data stay; with reuse off, clear_timing is called
    // instead. Debug runs with RACAD add one more analysis first, so that the final state is
    // reported.
    if (m_racad_enabled && m_debug) {
        holma_debug_printf("Running final timing analysis with RACAD");
        clear_timing(skews.get());
        perform_timing_analysis(muv, "RESYN-FINAL", nullptr, false);
        if (skews != nullptr) skews.reset(get_skews());
        if (reuse_for_import) {
            if (skews != nullptr) set_or_reset_skews(skews.get(), true);
            remove_racad_timing();
        } else {
            clear_timing(skews.get());
        }
    } else if (reuse_for_import) {
        remove_racad_timing();
    } else {
        clear_timing(skews.get());
    }
    return true;
}

// ---- the wrapper ------------------------------------------------------------------

void HOLMA_RESYN_WRAPPER::clear_placement(KRB_ATOM_NETLIST* netlist)
{
    if (cfg_is_on("holma_resyn_keep_placement", false)) {
        holma_debug_printf("Cleared location on %d nodes\n", 0);
        return;
    }
    // A coordinate of -1 marks an atom without a place. An atom is reset and counted only if both
    // of its coordinates differ from that.
    int count = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes())
        if (atom->get_location_x() != -1.0f && atom->get_location_y() != -1.0f) {
            atom->set_location_x(-1.0f);
            atom->set_location_y(-1.0f);
            ++count;
        }
    holma_debug_printf("Cleared location on %d nodes\n", count);
}

// One placed logic cell or register is enough for a yes. Other atoms, such as pins, are passed
// over, so a netlist with only its pins placed still counts as unplaced.
bool HOLMA_RESYN_WRAPPER::is_netlist_placed(KRB_ATOM_NETLIST* netlist)
{
    for (const KRB_ATOM_NODE* atom : netlist->nodes()) {
        if (!holma_resyn_is_logic_cell(atom) && !atom->is_ff()) continue;
        const auto [x, y] = atom->get_eplace_location();
        if (x >= 0 && y >= 0) return true;
    }
    return false;
}

// Decides from settings, family and netlist state whether to resynthesize, only analyse timing, or
// do nothing. Doing nothing is a success; false is returned only when a timed run fails.
bool HOLMA_RESYN_WRAPPER::run(CMP_FACADE* cmp, GANDE_ENV* env, bool physical)
{
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) return true;
    // The non-physical run is meant for a netlist before placement, so one that already has placed
    // cells is left alone.
    if (!physical && is_netlist_placed(netlist)) return true;

    bool enabled = false;
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(
        cmp->get_option_interface(), HOLMA_RESYN_VARIABLE_EARLY_RESYNTHESIS, true);
    if (wob_variable_includes_family(HOLMA_RESYN_VARIABLE_EARLY_RESYNTHESIS, cmp->get_family()) && option != nullptr &&
        option->get_value()) {
        // The call's kind must agree with the physical setting, except that a non-physical call
        // can be forced. With the setting on, a non-physical call needs the force switch; with it
        // off, a physical call does not fit and forcing does not help.
        const bool mode_fits = physical == cfg_is_on("zolb_resyn_physical", false) ||
                               (!physical && cfg_is_on("zolb_resyn_force_non_physical", false));
        if (mode_fits) {
            if (env->muv_is_on()) enabled = true;
            else holma_debug_printf("RACAD mapper is not running. Timing-driven compile is OFF");
        }
    } else {
        holma_debug_printf("RACAD mapper is not running. WOB is OFF");
    }

    MUV_ACCESSORIES* muv = muv_get_accessories();
    // Noted before the run, because afterwards a utility that was lost could not be told from one
    // that had not existed.
    const bool had_nub_utility = muv->get_nub_utility() != nullptr;
    // A run times the netlist with the fit's own netlist builder, unless the
    // fit cannot time some block of it. A timing netlist it built itself
    // goes with it: the builder that would keep it in step with later
    // changes of the netlist is gone after the run.
    const auto timed_run = [&](bool resynthesize) {
        GEN_PROFILER bin("HOLMA", "ZOLB Resynthesis", "ZOLB Resyn");
        // Read before the run creates any timing netlist; it decides below whether the netlist is
        // the run's own to delete.
        const bool had_timing = muv->get_timing_netlist() != nullptr;
        // Declared ahead of the resynthesis object, so it is destroyed after it and the passes
        // stay in place for the whole run. It stays empty when some atom cannot be timed.
        std::optional<HOLMA_FIT_TIMING_PASSES> passes;
        if (holma_fit_timing_untimable_atom(env) == nullptr) {
            holma_prepare_timing_netlist_build(env);
            passes.emplace();
        }
        HOLMA_RESYN resyn(cmp, env, physical);
        const bool done = resynthesize ? resyn.resynthesize_netlist() : resyn.run_timing_analysis_only();
        if (!had_timing) {
            resyn.remove_timing();
            ROZ_MANAGER::get()->delete_roz_netlist();
        }
        return done;
    };
    // The second setting forces a run even when the project option, the family or the mode said
    // no. Without either, the analysis-only setting can still ask for timing alone.
    if (!enabled && !cfg_is_on("zolb_resyn", false)) {
        if (cfg_is_on("zolb_resyn_timing_analysis_only", false) && !timed_run(false)) return false;
    } else {
        // The lambda captures this variable by reference, so the change reaches the HOLMA_RESYN
        // constructor. It also means the placement is not cleared at the end.
        if (physical && cfg_is_on("zolb_resyn_no_phys_data", false)) physical = false;
        holma_debug_printf("RACAD mapper is running %s", physical ? "(Physical MOde)" : "");
        if (!timed_run(true)) return false;
    }

    // The run can leave the accessories without the utility they had at the start, so it is set up
    // again for the steps that follow.
    if (had_nub_utility && muv->get_nub_utility() == nullptr) {
        holma_debug_printf("Setting up nub utility at end of resyn");
        muv->set_up_nub_utility();
        if (muv->get_nub_utility() == nullptr)
            HOLMA_INTERNAL_ERROR("muv->get_nub_utility() != nullptr", HOLMA_RESYN_SOURCE);
    }
    // The logic has been remapped, so the coordinates used during a physical run are wiped unless
    // a setting keeps them.
    if (physical) clear_placement(netlist);
    return true;
}

// The entry for the step ahead of placement: it is non-physical, so it returns at once for a
// netlist that has placed logic.
bool run_early_resynthesis(CMP_FACADE* cmp, GANDE_ENV* env) { return HOLMA_RESYN_WRAPPER::run(cmp, env, false); }
