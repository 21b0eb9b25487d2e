/*
 * Keeps a trial set of location constraints and their sources per atom, so that a caller can add
 * constraints, back out of them and finally write them to the design. One current snapshot takes
 * the edits, and saving moves it onto a stack or into a bucket and goes on with a copy. The stack
 * serves nested attempts: going back to an entry discards those above it. Bucket entries are
 * reached by id in no particular order. The outer class forwards to an implementation object that
 * owns the snapshots. When the netlist gains or loses an atom, the caller must report it so that
 * saved snapshots are updated too.
 */
#include "fitter/gande/gande_region_working_placement.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_file_util.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_placement_snapshot.h"

#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_msg/msg_kinds.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

const char* const GANDE_REGION_WORKING_PLACEMENT_SOURCE = "fitter/gande/gande_region_working_placement";

// Shared by all instances in the process, so a second instance continues the numbering of the
// first. Zero marks the first dump, which gets the title line.
int s_dump_counter = 0;

using SNAPSHOT_PTR = std::unique_ptr<GANDE_PLACEMENT_SNAPSHOT>;


} // namespace

// Members are public because the outer class reads and edits the current snapshot and the stack
// directly. The current snapshot must exist between calls, since the methods dereference it
// without a check.
class GANDE_REGION_WORKING_PLACEMENT_IMPL {
public:
    explicit GANDE_REGION_WORKING_PLACEMENT_IMPL(GANDE_ENV* env) : m_env(env) { refresh_from_netlist(); }

    // Drops the stack and the bucket as well, so ids handed out earlier can no longer be restored.
    // The current constraints are then rebuilt from the netlist, losing edits that were not
    // applied to it.
    void refresh_from_netlist()
    {
        m_stack.clear();
        m_bucket.clear();
        m_current = std::make_unique<GANDE_PLACEMENT_SNAPSHOT>(m_env);
        m_current->build_from_netlist();
    }

    // Tries CONSTRAINT on the current snapshot; see the header.
    bool try_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint,
                        const BOXAL_CONSTRAINT_SOURCE& source, BOXAL_LOCATION_CONSTRAINT* merged,
                        BOXAL_CONSTRAINT_SOURCE* merged_source, GANDE_MSGR* msgr) const
    {
        if (source.is_clear())
            GANDE_INTERNAL_ERROR("Caller is trying to use a CONSTRAINT_SOURCE of NONE when adding/checking a constraint",
                                 GANDE_REGION_WORKING_PLACEMENT_SOURCE);
        // A reference into the current snapshot, which this method leaves unchanged; an accepted
        // constraint takes effect only if the caller stores the merged results.
        const BOXAL_LOCATION_CONSTRAINT& existing = m_current->constraint(atom_id);
        GANDE_DESIGN* design = m_env->get_design();
        KRB_ATOM_NODE* node = design != nullptr ? design->get_krb_atom_node(atom_id) : nullptr;
        // Stays negative when the clash is with the atom's existing constraint; otherwise the
        // check sets it to the index of the region in the way, and the value picks the message.
        int conflicting_region = -1;
        if (existing.check_constraint(constraint, source, &conflicting_region, node)) {
            // Both outputs are optional and are written only on success, so after a rejection they
            // hold whatever the caller put there. Each is built in a local copy first, leaving the
            // snapshot's own entry as it was.
            if (merged != nullptr) {
                BOXAL_LOCATION_CONSTRAINT result = existing;
                result.add_constraint(constraint, source.get_source());
                *merged = result;
            }
            if (merged_source != nullptr) {
                BOXAL_CONSTRAINT_SOURCE sources = m_current->source(atom_id);
                sources.add_sources(source);
                *merged_source = sources;
            }
            return true;
        }
        if (msgr != nullptr) report_conflict(atom_id, node, constraint, existing, conflicting_region, msgr);
        return false;
    }

    // Needs a design for the atom's name, although the check itself can run without one. A
    // negative region reports the requested constraint against the existing one and its source;
    // zero or more names the region, so index 0 counts as a region.
    void report_conflict(int atom_id, KRB_ATOM_NODE* node, const BOXAL_LOCATION_CONSTRAINT& constraint,
                         const BOXAL_LOCATION_CONSTRAINT& existing, int conflicting_region, GANDE_MSGR* msgr) const
    {
        GANDE_DESIGN* design = m_env->get_design();
        if (design == nullptr) GANDE_INTERNAL_ERROR("design != 0", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
        MSG_POST* msg = nullptr;
        if (conflicting_region < 0) {
            msg = msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT(
                design->get_atom_name(atom_id), constraint.get_descriptive_location_string(),
                existing.get_descriptive_location_string(), existing.get_descriptive_source_string());
        } else {
            const BOXAL_BURIN_REGION_LIST* xr_list = m_env->get_burin_region_list();
            if (xr_list == nullptr) GANDE_INTERNAL_ERROR("xr_list", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
            msg = msg_EGANDE_CANT_ADD_LOCATION_CONSTRAINT_DUE_TO_RESERVED_ZRG(
                design->get_atom_name(atom_id), constraint.get_descriptive_location_string(),
                xr_list->get_name(conflicting_region));
        }
        if (msg == nullptr) GANDE_INTERNAL_ERROR("msg", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
        msgr->add_msg(msg, node, nullptr);
    }

    // Deletes entries from the top until the wanted one is on top, and keeps that one. With ids 7,
    // 5, 3 from the top, asking for 5 deletes 7 and stops. An id that is not on the stack empties
    // it before the internal error is raised.
    void pop_until(int snapshot_id)
    {
        if (GANDE_PLACEMENT_SNAPSHOT::debug()) gande_debug_printf("Popping from stack until snapshot %d", snapshot_id);
        while (true) {
            if (m_stack.empty()) GANDE_INTERNAL_ERROR("Can't find snapshot in stack", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
            if (m_stack.front()->get_snapshot_id() == snapshot_id) return;
            if (GANDE_PLACEMENT_SNAPSHOT::debug())
                gande_debug_printf("  Deleting snapshot %d while popping stack", m_stack.front()->get_snapshot_id());
            m_stack.pop_front();
        }
    }

    // Looks at the top only and pops nothing, so the caller must already have brought the wanted
    // snapshot there.
    const GANDE_PLACEMENT_SNAPSHOT& top_with_id(int snapshot_id) const
    {
        if (m_stack.empty()) GANDE_INTERNAL_ERROR("snapshot stack is empty", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
        if (m_stack.front()->get_snapshot_id() != snapshot_id)
            GANDE_INTERNAL_ERROR("trying get get snapshot that isnt top of stack", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
        return *m_stack.front();
    }

    std::list<SNAPSHOT_PTR>::iterator find_in_bucket(int snapshot_id)
    {
        for (auto it = m_bucket.begin(); it != m_bucket.end(); ++it)
            if ((*it)->get_snapshot_id() == snapshot_id) return it;
        GANDE_INTERNAL_ERROR("Can't find snapshot in bucket", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
        return m_bucket.end();
    }

    // Saves the current snapshot and makes a copy of it current.
    int save_current(bool onto_stack)
    {
        // The saved object is the former current one, so pointers into it now refer to the saved
        // state. The copy that replaces it takes the later edits and leaves the saved one alone.
        SNAPSHOT_PTR saved = std::move(m_current);
        m_current = std::make_unique<GANDE_PLACEMENT_SNAPSHOT>(m_env);
        m_current->copy_from(*saved);
        // Read before the move below, after which the local pointer is empty. This id is the
        // caller's only handle for restoring or removing the snapshot.
        const int id = saved->get_snapshot_id();
        if (onto_stack) m_stack.push_front(std::move(saved));
        else m_bucket.push_back(std::move(saved));
        if (GANDE_PLACEMENT_SNAPSHOT::debug()) {
            if (onto_stack) gande_debug_printf("Pushed current constraints in snapshot ID %d onto stack", id);
            else gande_debug_printf("Saved current constraints in snapshot ID %d into bucket", id);
        }
        return id;
    }

    // The differences must be listed before the copy, because afterwards the two snapshots no
    // longer differ. The saved snapshot stays where it is and can be restored again.
    void restore_from(const GANDE_PLACEMENT_SNAPSHOT& saved, std::list<int>* changed_atoms)
    {
        if (changed_atoms != nullptr) m_current->list_changed_atoms(saved, changed_atoms);
        m_current->copy_from(saved);
    }

    // Applies F to every snapshot: the stack, the bucket, then the current one.
    template <typename F> void for_each_snapshot(F f)
    {
        for (SNAPSHOT_PTR& s : m_stack) f(*s);
        for (SNAPSHOT_PTR& s : m_bucket) f(*s);
        f(*m_current);
    }

    // Reads the dump counter without advancing it, so the caller can still use the same number for
    // the write and the message.
    std::string dump_text(const char* dump_name) const
    {
        std::ostringstream out;
        if (s_dump_counter == 0) out << "// Region Working Placement Dump\n\n";
        out << "\n" << std::string(62, '#') << "\n# Dump number " << s_dump_counter << "\n";
        if (dump_name != nullptr) out << "#  - Dump name: " << dump_name << "\n";
        out << "\n//\n// Current Placement\n//\n";
        m_current->write(out);
        out << "\n//\n// Snapshot Stack (top to bottom)\n//   - Number of Snapshots: " << m_stack.size() << "\n//\n";
        for (const SNAPSHOT_PTR& s : m_stack) s->write(out);
        out << "\n//\n// Snapshot Bucket\n//   - Number of Snapshots: " << m_bucket.size() << "\n//\n";
        for (const SNAPSHOT_PTR& s : m_bucket) s->write(out);
        out << "\n";
        return out.str();
    }

    // Not owned; it must outlive this object, since each save builds a new snapshot from it.
    GANDE_ENV* m_env;
    SNAPSHOT_PTR m_current;
    std::list<SNAPSHOT_PTR> m_stack; // front: top
    std::list<SNAPSHOT_PTR> m_bucket;
};

GANDE_REGION_WORKING_PLACEMENT::GANDE_REGION_WORKING_PLACEMENT(GANDE_ENV* env)
    : m_impl(new GANDE_REGION_WORKING_PLACEMENT_IMPL(env))
{
}

GANDE_REGION_WORKING_PLACEMENT::~GANDE_REGION_WORKING_PLACEMENT()
{
    delete m_impl;
}

// Checks and merges first, then stores constraint and source together, so a rejected constraint
// leaves both as they were. Constraint and source must not be null; the messenger may be, which
// makes a rejection silent.
bool GANDE_REGION_WORKING_PLACEMENT::add_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT* constraint,
                                                             const BOXAL_CONSTRAINT_SOURCE* source, GANDE_MSGR* msgr)
{
    BOXAL_LOCATION_CONSTRAINT merged;
    BOXAL_CONSTRAINT_SOURCE merged_source;
    if (!m_impl->try_constraint(atom_id, *constraint, *source, &merged, &merged_source, msgr)) return false;
    m_impl->m_current->constraint(atom_id) = merged;
    m_impl->m_current->source(atom_id) = merged_source;
    return true;
}

// The same check as when adding, but the merged constraint goes only to the caller, if wanted, and
// the current snapshot is not touched.
bool GANDE_REGION_WORKING_PLACEMENT::may_add_location_constraint(int atom_id,
                                                                 const BOXAL_LOCATION_CONSTRAINT* constraint,
                                                                 const BOXAL_CONSTRAINT_SOURCE* source,
                                                                 BOXAL_LOCATION_CONSTRAINT* merged,
                                                                 GANDE_MSGR* msgr) const
{
    return m_impl->try_constraint(atom_id, *constraint, *source, merged, nullptr, msgr);
}

// The pointer leads into the current snapshot object. After a save it refers to the saved state,
// and a refresh from the netlist destroys what it points to, so fetch it again after either.
const BOXAL_LOCATION_CONSTRAINT* GANDE_REGION_WORKING_PLACEMENT::get_location_constraint(int atom_id) const
{
    return &m_impl->m_current->constraint(atom_id);
}

void GANDE_REGION_WORKING_PLACEMENT::clear_location_constraint(int atom_id)
{
    m_impl->m_current->constraint(atom_id).clear();
}

bool GANDE_REGION_WORKING_PLACEMENT::are_atom_constraints_mergeable(const std::list<int>* /*atom_ids*/,
                                                                    const BOXAL_CONSTRAINT_SOURCE* source,
                                                                    const BOXAL_LOCATION_CONSTRAINT* /*constraint*/,
                                                                    GANDE_MSGR* /*msgr*/) const
{
    if (source == nullptr || source->is_clear())
        GANDE_INTERNAL_ERROR("Caller is trying to use a CONSTRAINT_SOURCE of NONE when adding/checking a constraint",
                             GANDE_REGION_WORKING_PLACEMENT_SOURCE);
    gande_debug_printf("GANDE_PLACEMENT_SNAPSHOT::are_atom_constraints_mergeable() not implemented yet");
    return true;
}

void GANDE_REGION_WORKING_PLACEMENT::apply_current_constraints_to_atoms_permanently()
{
    GANDE_PLACEMENT_SNAPSHOT& current = *m_impl->m_current;
    if (GANDE_PLACEMENT_SNAPSHOT::debug())
        gande_debug_printf("Apply snapshot %d to netlist", current.get_snapshot_id());
    GANDE_DESIGN* design = m_impl->m_env->get_design();
    for (int id = 0; id < current.size(); ++id) {
        // The snapshot may cover ids that the design lacks. The range test comes first, so that no
        // node is looked up beyond the highest atom id.
        if (id > design->get_max_atom_id(false) || design->get_krb_atom_node(id) == nullptr) continue;
        const BOXAL_CONSTRAINT_SOURCE source = current.source(id);
        // A clear source means that nobody constrained this atom, so there is nothing to hand to
        // the design.
        if (source.is_clear()) continue;
        design->add_atom_location_constraint(id, current.constraint(id), source.get_source());
    }
}

int GANDE_REGION_WORKING_PLACEMENT::save_snapshot_onto_stack()
{
    return m_impl->save_current(true);
}

int GANDE_REGION_WORKING_PLACEMENT::save_snapshot_in_bucket()
{
    return m_impl->save_current(false);
}

// Discards the named snapshot and everything above it while the current constraints stay as they
// are, which suits an attempt that is to be kept. With 7, 5, 3 from the top, popping 5 leaves only
// 3.
void GANDE_REGION_WORKING_PLACEMENT::pop_snapshot_from_stack(int snapshot_id)
{
    m_impl->pop_until(snapshot_id);
    if (m_impl->m_stack.front()->get_snapshot_id() != snapshot_id)
        GANDE_INTERNAL_ERROR("top_snapshot->get_snapshot_id() == snapshot_id", GANDE_REGION_WORKING_PLACEMENT_SOURCE);
    m_impl->m_stack.pop_front();
    if (GANDE_PLACEMENT_SNAPSHOT::debug()) gande_debug_printf("Popped snapshot %d from stack", snapshot_id);
}

// Undoes an attempt: newer entries are deleted, but the named snapshot stays on top for another
// try and must be popped separately.
void GANDE_REGION_WORKING_PLACEMENT::restore_snapshot_from_stack(int snapshot_id, std::list<int>* changed_atoms)
{
    m_impl->pop_until(snapshot_id);
    m_impl->restore_from(m_impl->top_with_id(snapshot_id), changed_atoms);
}

void GANDE_REGION_WORKING_PLACEMENT::remove_snapshot_stack_and_restore_snapshot_from_bucket(
    int snapshot_id, std::list<int>* changed_atoms)
{
    // Stack ids become invalid here, while the bucket entry survives the restore until it is
    // removed explicitly.
    m_impl->m_stack.clear();
    m_impl->restore_from(**m_impl->find_in_bucket(snapshot_id), changed_atoms);
}

void GANDE_REGION_WORKING_PLACEMENT::remove_snapshot_from_bucket(int snapshot_id)
{
    m_impl->m_bucket.erase(m_impl->find_in_bucket(snapshot_id));
}

// Works for one atom and only from the top of the stack, with no popping.
bool GANDE_REGION_WORKING_PLACEMENT::restore_atom_constraint_from_snapshot(int snapshot_id, int atom_id)
{
    const GANDE_PLACEMENT_SNAPSHOT& top = m_impl->top_with_id(snapshot_id);
    GANDE_PLACEMENT_SNAPSHOT& current = *m_impl->m_current;
    top.validate_atom_id(atom_id);
    current.validate_atom_id(atom_id);
    // Compared before the copy overwrites the current entry. Only the constraint counts: if just
    // the source differs, it is still restored but the result is false.
    const bool changed = !current.constraint(atom_id).is_equal_to(top.constraint(atom_id));
    current.constraint(atom_id) = top.constraint(atom_id);
    current.source(atom_id) = top.source(atom_id);
    return changed;
}

void GANDE_REGION_WORKING_PLACEMENT::remove_all_snapshots_and_refresh_constraints_from_netlist()
{
    m_impl->refresh_from_netlist();
}

void GANDE_REGION_WORKING_PLACEMENT::indicate_atom_was_added_to_netlist(int atom_id)
{
    m_impl->for_each_snapshot([atom_id](GANDE_PLACEMENT_SNAPSHOT& s) { s.take_design_constraint(atom_id); });
}

void GANDE_REGION_WORKING_PLACEMENT::indicate_atom_was_deleted_from_netlist(int atom_id)
{
    m_impl->for_each_snapshot([atom_id](GANDE_PLACEMENT_SNAPSHOT& s) { s.forget_atom(atom_id); });
}

void GANDE_REGION_WORKING_PLACEMENT::dump(const char* dump_name) const
{
    const std::string file_name = m_impl->m_env->get_project_name() + ".working_placement";
    if (!gande_write_file_without_following_links(file_name, m_impl->dump_text(dump_name), s_dump_counter == 0))
        gande_debug_printf("Could not write %s", file_name.c_str());
    gande_debug_printf("Dumped region_working_placement to %s (dump number %d)", file_name.c_str(), s_dump_counter);
    // Advanced last, because the text, the flag for the writer and the message above must all see
    // the same number.
    ++s_dump_counter;
}

void GANDE_REGION_WORKING_PLACEMENT::reset_dump_counter_for_test()
{
    s_dump_counter = 0;
}
