/*
 * Runs the pre-placement operations on an environment's atom netlist and answers each with a bool.
 * The operations start alike: they fetch the netlist and ask fails() whether a test has named
 * them, and either obstacle ends the work with false before an atom is touched. Only the power-up
 * setting and the address grounding edit the netlist; the others check, count or record. The
 * failing name and the run counters are shared by the whole process, while counts such as
 * m_num_set belong to the op object and add up when work() runs again.
 */
#include "fitter_vosk/vosk_netlist_ops.h"
#include "fitter_vosk/vosk_netlist_check_op.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_debug.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr unsigned MSG_ID_RAM_LOCATION_ILLEGAL = 293411;
// The two arrays run in parallel, one post type for each ID, and the 1 passed to the registrar is
// their length. A new message needs an entry in both and a higher count.
const unsigned k_vosk_ids[] = {MSG_ID_RAM_LOCATION_ILLEGAL};
const MSG_POST_TYPE k_vosk_types[] = {MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_vosk_registrar(k_vosk_ids, k_vosk_types, 1, "VOSK");

std::mutex& fault_mutex()
{
    static std::mutex m;
    return m;
}

// Callers hold fault_mutex() for as long as they use the returned reference, because it names the
// one shared string.
std::string& failing_operation()
{
    static std::string name;
    return name;
}

// While the stored name is empty nothing matches, since each operation passes a non-empty literal.
// A stored name matches on every run until it is replaced.
bool fails(const char* name)
{
    std::lock_guard<std::mutex> lock(fault_mutex());
    return failing_operation() == name;
}

// The operations change these without taking fault_mutex(), so each has to be atomic by itself.
std::atomic<int> s_clock_skew_runs{0};
std::atomic<int> s_clock_skew_last_mode{-1};
std::atomic<int> s_metastable_runs{0};

// Folds a null environment into the null netlist result, so callers need one test for both.
KRB_ATOM_NETLIST* netlist_of(GANDE_ENV* env)
{
    return env != nullptr ? env->get_atom_netlist() : nullptr;
}

bool is_address_port(DB_INPUT_PORT_TYPE type)
{
    return type == DB_PORT_A_ADDRESS;
}

} // namespace

// Setting a name, even the empty one, also restarts the run counters, so a test reads its counts
// before it clears the failure.
void vosk_fail_operation_for_test(const std::string& name)
{
    std::lock_guard<std::mutex> lock(fault_mutex());
    failing_operation() = name;
    s_clock_skew_runs = 0;
    s_clock_skew_last_mode = -1;
    s_metastable_runs = 0;
}

bool VOSK_FF_POWER_UP_OP::work(int mode)
{
    KRB_ATOM_NETLIST* netlist = netlist_of(m_env);
    if (netlist == nullptr || fails("VOSK_FF_POWER_UP_OP")) return false;
    // Any mode other than 0 succeeds without looking at a register.
    if (mode != 0) return true;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff() || atom->powers_up() || !atom->is_modifiable()) continue;
        atom->set_powers_up(false);
        ++m_num_set;
    }
    return true;
}

// The nested check asks fails() under its own name too, so a test that names VOSK_NETLIST_CHECK_OP
// makes this operation fail as well.
bool VOSK_PRE_FIT_NETLIST_ADJUST_OP::work()
{
    const KRB_ATOM_NETLIST* netlist = netlist_of(m_env);
    if (netlist == nullptr || fails("VOSK_PRE_FIT_NETLIST_ADJUST_OP")) return false;
    return VOSK_NETLIST_CHECK_OP(netlist).netlist_is_ok();
}

bool VOSK_GLOBAL_ASGN_OP::work()
{
    const KRB_ATOM_NETLIST* netlist = netlist_of(m_env);
    if (netlist == nullptr || fails("VOSK_GLOBAL_ASGN_OP")) return false;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (iterm->get_port_type() == DB_CLK && iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr)
                ++m_num_global;
    }
    return true;
}

int VOSK_METASTABLE_FF_CONVERSION_OP::get_run_count_for_test()
{
    return s_metastable_runs;
}

// The run is counted before the checks, so a failing run still shows in get_run_count_for_test().
// In a chain of registers A, B, C, the data inputs of B and C have a register as source, which
// adds 2; A, fed from a pin, adds nothing.
bool VOSK_METASTABLE_FF_CONVERSION_OP::work()
{
    ++s_metastable_runs;
    const KRB_ATOM_NETLIST* netlist = netlist_of(m_env);
    if (netlist == nullptr || fails("VOSK_METASTABLE_FF_CONVERSION_OP")) return false;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (iterm->get_port_type() != DB_DATA_IN) continue;
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source != nullptr && source->get_node()->is_ff()) ++m_num_converted;
        }
    }
    return true;
}

bool vosk_dll_adjust_dynamic_add_and_dynamic_sub_to_dynamic_addnsub(GANDE_ENV* env)
{
    return netlist_of(env) != nullptr && !fails("vosk_dll_adjust_dynamic_add_and_dynamic_sub_to_dynamic_addnsub");
}

// Count and mode are recorded first, so a run that returns false is visible to tests too.
bool VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::work(int mode)
{
    ++s_clock_skew_runs;
    s_clock_skew_last_mode = mode;
    return netlist_of(m_env) != nullptr && !fails("VOSK_PROGRAMMABLE_CLOCK_SKEW_OP");
}

int VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::get_run_count_for_test()
{
    return s_clock_skew_runs;
}

int VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::get_last_mode_for_test()
{
    return s_clock_skew_last_mode;
}

bool VOSK_RAM_LOCATION_CHECK::check_legality(GANDE_ENV* env, bool)
{
    const KRB_ATOM_NETLIST* netlist = netlist_of(env);
    // A netlist implies a non-null environment, which is why env can be dereferenced in the second
    // test.
    if (netlist == nullptr || env->get_design() == nullptr || fails("VOSK_RAM_LOCATION_CHECK")) return false;
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    const MOLP_PLACE_INFO* place = molp != nullptr ? molp->get_place_info() : nullptr;
    // Without place information there are no sites to compare with, so the check passes instead of
    // refusing every lock.
    if (place == nullptr) return true;
    bool ok = true;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ram()) continue;
        const BOXAL_LOCATION_CONSTRAINT& constraint = env->get_design()->get_atom_location_constraint(atom->get_id());
        if (!constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) continue;
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        // A lock that does not name one exact location has no single X and Y to look up, so it is
        // not judged here.
        if (!locked.is_specified_exactly()) continue;
        // One RAM block of any of the three sizes at X, Y is enough. The lookup does not compare
        // the block's size with what the RAM needs.
        bool has_site = false;
        for (DEV_ELEMENT_ENUM element : {DEV_ELEMENT_SMALL_EAB, DEV_ELEMENT_MEDIUM_EAB, DEV_ELEMENT_LARGE_EAB})
            if (place->get_global_id(element, locked.get_x(), locked.get_y(), 0) != MOLP_ILLEGAL_GID) has_site = true;
        if (has_site) continue;
        MSG_E msg;
        msg.fill_args("Can't place RAM %1!s! at location X%2!d!_Y%3!d!: the location has no RAM block/EVOSK_RAM_LOCATION",
                      atom->get_string_hpath(), locked.get_x(), locked.get_y());
        msg.set_id(MSG_ID_RAM_LOCATION_ILLEGAL);
        msg.post();
        // The loop continues after an error, so the user gets one message for each misplaced RAM
        // in a single run.
        ok = false;
    }
    return ok;
}

bool VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work()
{
    KRB_ATOM_NETLIST* netlist = netlist_of(m_env);
    if (netlist == nullptr || fails("VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP")) return false;
    // A RAM address line tied high cannot be grounded: refuse before any edit.
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ram()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (is_address_port(iterm->get_port_type()) && iterm->get_source() == nullptr && iterm->is_vcc())
                return false;
    }
    // The first pass has ruled out undriven address inputs tied high, so what remains undriven
    // here is either grounded already or open. With 10 address inputs of which 7 are driven and 1
    // is grounded, this pass grounds 2 and adds 2 to the count; a second run would add 0.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ram()) continue;
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (!is_address_port(iterm->get_port_type()) || iterm->get_source() != nullptr || iterm->is_gnd()) continue;
            iterm->set_gnd();
            ++m_num_grounded;
        }
    }
    return true;
}

bool VOSK_RAM_DUP_DATA_OP::work()
{
    const KRB_ATOM_NETLIST* netlist = netlist_of(m_env);
    if (netlist == nullptr || fails("VOSK_RAM_DUP_DATA_OP")) return false;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_ram() && atom->get_num_oterms() == 0) return false;
    return true;
}

// Works in both directions: from each input to its source's fan-out list, and from each output to
// the source its loads name. The two early failures below set m_problem but leave m_faults at 0,
// so callers judge by the return value and not by the count.
bool VOSK_NETLIST_CHECK_OP::netlist_is_ok()
{
    m_faults = 0;
    m_problem.clear();
    const KRB_ATOM_NETLIST* netlist = m_env != nullptr ? m_env->get_atom_netlist() : m_netlist;
    auto fault = [this](const std::string& problem) {
        // Only the first problem text is kept; later ones raise the count and go to the debug
        // output.
        if (m_problem.empty()) m_problem = problem;
        ++m_faults;
        msg_local_debug("VOSK", 2, "%s", problem.c_str());
    };
    if (netlist == nullptr) {
        m_problem = "no netlist";
        return false;
    }
    if (fails("VOSK_NETLIST_CHECK_OP")) {
        m_problem = "failure requested by a test";
        return false;
    }
    // Filled completely before any check, because a driver may come later in the walk than its
    // load. The set is ordered by pointer, so faults are found in address order and not in netlist
    // order.
    std::set<const KRB_ATOM_NODE*> atoms;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.insert(atom);
    // Each source's fan-outs are read once: scanned for every input they
    // hold, a net of 5,000 loads alone took 25 million steps.
    std::set<std::pair<const KRB_ATOM_OTERM*, const KRB_ATOM_ITERM*>> listed_fanouts;
    std::set<const KRB_ATOM_OTERM*> read_sources;
    auto is_listed = [&](const KRB_ATOM_OTERM* source, const KRB_ATOM_ITERM* iterm) {
        // insert().second is true only the first time a source is seen, so its list is copied
        // once. The key pairs source with input, so an input listed under some other output does
        // not count as listed here.
        if (read_sources.insert(source).second)
            for (const KRB_ATOM_ITERM* fanout : source->fanout()) listed_fanouts.emplace(source, fanout);
        return listed_fanouts.count({source, iterm}) != 0;
    };
    for (const KRB_ATOM_NODE* atom : atoms) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source();
            if (source != nullptr) {
                // The else makes this at most one fault per input: the driver's membership is
                // looked at only when the fan-out list agrees.
                if (!is_listed(source, iterm)) fault("input of " + atom->get_string_hpath() + " is not among its source's fan-outs");
                else if (atoms.count(source->get_node()) == 0)
                    fault("input of " + atom->get_string_hpath() + " has a driver outside the netlist");
                continue;
            }
            const DB_INPUT_PORT_TYPE type = iterm->get_port_type();
            // Only the clock and data inputs of registers have to be driven or tied to a constant.
            // Any other input may stay open.
            const bool required = (atom->is_ff() && (type == DB_CLK || type == DB_DATA_IN));
            if (required && !iterm->is_vcc_or_gnd()) fault("required input of " + atom->get_string_hpath() + " is not driven");
        }
        // The reverse direction catches a stale entry: if output P still lists an input that now
        // names Q, the input's own test against Q can pass, and only this loop reports P.
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            for (const KRB_ATOM_ITERM* fanout : oterm->fanout())
                if (fanout->get_source() != oterm) fault("a fan-out of " + atom->get_string_hpath() + " names another source");
    }
    return m_faults == 0;
}
