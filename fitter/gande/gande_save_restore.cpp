/*
 * Checkpoints the atom netlist together with per-atom constraints and settings, and later puts
 * them back into the same design. The netlist and the option namespace go to files, while the atom
 * records stay in memory, so a restore needs the object that made the save. init() has to run
 * first, because it supplies the facade and the number that file names are built from, and one
 * save may follow. The post-route pair adds routing and directives to this. The KUB table
 * checkpoint is independent of the files and holds only a row count.
 */
#include "fitter/gande/gande_save_restore.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_empty_util.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "db_krb_re/krb_re_network_merger.h"
#include "db_kub/kub_table_object.h"
#include "db_omz/omz_database.h"
#include "db_pev/pev_util.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_namespace.h"
#include "h/kuf_yem_helper_sys.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* GANDE_SAVE_RESTORE_SOURCE = "fitter/gande/gande_save_restore";
constexpr int ZAL_FILE_TYPE = 4;

// The leaf of the compile's output base name: the checkpoint files go to the
// database folder, which the base name's directory has no part in.
std::string base_name(const CMP_FACADE* facade)
{
    const std::string base = facade->get_output_base_name();
    const std::string::size_type slash = base.find_last_of('/');
    // For "out/top" the slash is at position 3, so the result is substr(4), which is "top". A name
    // without a slash is returned whole.
    return slash == std::string::npos ? base : base.substr(slash + 1);
}

// Takes every atom out of the netlist and deletes the ones it owned.
void discard_atoms_of(KRB_ATOM_NETLIST* netlist)
{
    // The netlist gives up ownership before its atoms move, so that only the temporary netlist
    // will claim them.
    netlist->set_own_all_nodes(false);
    auto discarded = std::make_unique<KRB_ATOM_NETLIST>();
    discarded->assimilate(netlist);
    // The temporary now owns the atoms and deletes them when it goes out of scope at the end of
    // this function. The emptied netlist is then made an owner again, ready for the atoms it
    // receives next.
    discarded->set_own_all_nodes(true);
    netlist->set_own_all_nodes(true);
}

// The netlists below the blackboxes of `top`, at every level, by the
// blackbox's hierarchical path.
std::unordered_map<std::string, KRB_ATOM_NETLIST*> child_netlists_below(const KRB_ATOM_NETLIST* top)
{
    std::unordered_map<std::string, KRB_ATOM_NETLIST*> children;
    std::vector<const KRB_ATOM_NETLIST*> pending{top};
    while (!pending.empty()) {
        const KRB_ATOM_NETLIST* netlist = pending.back();
        pending.pop_back();
        for (const KRB_ATOM_BLACKBOX* box : netlist->blackboxes()) {
            KRB_ATOM_NETLIST* child = box->get_child_netlist();
            // A path that is already in the map is skipped along with what lies below it, so the
            // first netlist found for a path is the one kept and no path is walked twice.
            if (child == nullptr || !children.emplace(box->get_string_hpath(), child).second) continue;
            pending.push_back(child);
        }
    }
    return children;
}

// The netlists below the restored blackboxes were read with them; the
// design's own netlists of those partitions stay (the partitions refer to
// them): each takes the restored atoms of its level in place of its own and
// stands below the restored blackbox again. Deepest levels first, so that a
// level's old atoms go only once nothing below still needs them.
void put_restored_levels_into_the_designs_netlists(KRB_ATOM_NETLIST* restored,
                                                   const std::unordered_map<std::string, KRB_ATOM_NETLIST*>& live)
{
    std::vector<KRB_ATOM_BLACKBOX*> boxes;
    std::vector<KRB_ATOM_NETLIST*> pending{restored};
    while (!pending.empty()) {
        KRB_ATOM_NETLIST* netlist = pending.back();
        pending.pop_back();
        for (KRB_ATOM_BLACKBOX* box : netlist->blackboxes()) {
            // A blackbox whose path has no netlist in the design keeps the one that was read with
            // it, and the levels below it are not visited either.
            if (box->get_child_netlist() == nullptr || live.count(box->get_string_hpath()) == 0) continue;
            boxes.push_back(box);
            pending.push_back(box->get_child_netlist());
        }
    }
    // A blackbox is recorded before the netlist below it is searched, so the list has parents
    // ahead of their children and walking it backwards reaches the children first. With B inside A
    // the list is A, B and the work is done in the order B, A.
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
        KRB_ATOM_NETLIST* read = (*box)->get_child_netlist();
        KRB_ATOM_NETLIST* own = live.at((*box)->get_string_hpath());
        // If the blackbox already has the design's netlist, discarding its atoms would delete the
        // very ones that are to be kept.
        if (own == read) continue;
        discard_atoms_of(own);
        // The same handover as above: the netlist that was read must not own its atoms while they
        // move to the design's netlist, and it is an owner again only once it has given them up.
        read->set_own_all_nodes(false);
        own->assimilate(read);
        read->set_own_all_nodes(true);
        (*box)->adopt_child_netlist(nullptr);
        (*box)->set_child_netlist(own);
        // The link is set in both directions; the new blackbox has to replace the parent that the
        // netlist had before the restore.
        own->set_parent_blackbox(*box);
    }
}

} // namespace

// Shared by all objects in the process, so two checkpoints of one compile get different file
// names. The first number handed out is 1, which lets save and restore test for a number above 0.
std::int32_t GANDE_SAVE_RESTORE::m_gande_save_restore_global_netlist_id = 0;

GANDE_SAVE_RESTORE::GANDE_SAVE_RESTORE(GANDE_ENV* env) : m_gande_env(env) {}

// Has to run before a save. It fetches the facade and takes a new number, on which the file names
// and the boundary port state name depend.
void GANDE_SAVE_RESTORE::init()
{
    GANDE_ASSERT(m_gande_env != NULL, GANDE_SAVE_RESTORE_SOURCE);
    m_cmp_facade = m_gande_env->get_cmp();
    GANDE_ASSERT(m_cmp_facade != NULL, GANDE_SAVE_RESTORE_SOURCE);
    // The design itself is asked of the hub at each use: the hub may
    // replace it between a save and its restore.
    GANDE_ASSERT(m_gande_env->get_design() != NULL, GANDE_SAVE_RESTORE_SOURCE);
    m_netlist_id = ++m_gande_save_restore_global_netlist_id;
    gande_debug_printf("GANDE_SAVE_RESTORE: initialized netlist %d!", m_netlist_id);
}

std::string GANDE_SAVE_RESTORE::get_boundary_port_state_name() const
{
    // Base name "top" and number 3 give "top_3". Save and reload each build the name anew, so the
    // number must not change between them.
    return base_name(m_cmp_facade) + "_" + std::to_string(m_netlist_id);
}

// Writing, reading and deleting the routing archive all start from this path, which keeps the
// three in agreement.
std::string GANDE_SAVE_RESTORE::get_archive_path() const { return gen_generate_yem_filename(m_db_filename, ""); }

// Records a path once, after its write has succeeded. The destructor deletes only what is recorded
// here.
void GANDE_SAVE_RESTORE::note_written(const std::string& file)
{
    if (std::find(m_written_files.begin(), m_written_files.end(), file) == m_written_files.end())
        m_written_files.push_back(file);
}

bool GANDE_SAVE_RESTORE::save_atom_netlist_and_gande_state()
{
    gande_debug_printf("GANDE_SAVE_RESTORE: saving atom netlist+info to DISK!");
    GANDE_ASSERT(m_netlist_id > 0, GANDE_SAVE_RESTORE_SOURCE);
    // A second save is refused before it touches the records of the first.
    GANDE_ASSERT(m_db_filename.empty(), GANDE_SAVE_RESTORE_SOURCE);
    if (KSH_BOUNDARY_PORT_MANAGER* ksh = m_gande_env->get_boundary_port_manager())
        ksh->save_state(get_boundary_port_state_name(), 0);

    GANDE_DESIGN* design = m_gande_env->get_design();
    GANDE_ASSERT(design != NULL, GANDE_SAVE_RESTORE_SOURCE);
    const int max_atom_id = design->get_max_atom_id(false);
    // One empty slot for each id, so that the index is the atom id: a highest id of 4 gives five
    // slots. A slot that stays null tells the restore that no atom had this id.
    for (int atom_id = 0; atom_id <= max_atom_id; ++atom_id) m_saved_atom_information.push_back(nullptr);

    OMZ_DATABASE* omz_db = OMZ_DATABASE::get_instance();
    GANDE_ASSERT(omz_db, GANDE_SAVE_RESTORE_SOURCE);
    // This goes out under the plain base name without the checkpoint number, and it is not noted
    // among the files that the destructor deletes.
    omz_db->write_to_disk(base_name(m_cmp_facade), nullptr);

    for (int atom_id = 0; atom_id <= max_atom_id; ++atom_id) {
        KRB_ATOM_NODE* node = design->get_krb_atom_node(atom_id);
        if (node == nullptr) continue;
        // Each record is owned by this object until the destructor. It holds what the restore sets
        // again on the newly read node with the same id.
        m_saved_atom_information[static_cast<std::size_t>(atom_id)] = new GANDE_SAVED_ATOM_INFORMATION{
            static_cast<std::uint32_t>(atom_id), design->get_atom_location_constraint(atom_id),
            node->get_chip_entry(), krb_get_family_settings(node)};
    }

    gande_debug_printf("Getting the reference to the atom netlist");
    KRB_ATOM_NETLIST* krb_atom_netlist = m_gande_env->get_atom_netlist();
    GANDE_ASSERT(krb_atom_netlist != NULL, GANDE_SAVE_RESTORE_SOURCE);
    // Base name "top" and number 3 give "top_3.save_restore". A non-empty name also marks that a
    // save was begun: it blocks a second save, and a restore requires it.
    m_db_filename = base_name(m_cmp_facade) + "_" + std::to_string(m_netlist_id) + ".save_restore";
    gande_debug_printf("GANDE_SAVE_RESTORE: writing to {%s}", m_db_filename.c_str());
    if (!KUF_YEM<KRB_ATOM_NETLIST>::write_file(krb_atom_netlist, m_db_filename, "", 9, 0))
        GANDE_INTERNAL_ERROR("KUF_YEM<KRB_ATOM_NETLIST>::write_file( krb_atom_netlist, m_db_filename.c_str(), \"\" )",
                             GANDE_SAVE_RESTORE_SOURCE);
    // Noted only now, so a failed write leaves nothing for the destructor to delete.
    note_written(KUF_YEM<KRB_ATOM_NETLIST>::segment_filename(m_db_filename, ""));

    CMP_FACADE* facade = m_gande_env->get_cmp();
    GANDE_ASSERT(facade, GANDE_SAVE_RESTORE_SOURCE);
    ZAL_NAMESPACE* cap_inst = facade->get_cap_inst();
    GANDE_ASSERT(cap_inst, GANDE_SAVE_RESTORE_SOURCE);
    // The namespace is stored under the same name as the netlist, so the one m_db_filename is
    // enough to find both again.
    const bool zal_write_file_success = PEV_UTIL::save_cap_inst_to_yem(cap_inst, m_db_filename);
    GANDE_ASSERT(zal_write_file_success, GANDE_SAVE_RESTORE_SOURCE);
    note_written(KUF_YEM<ZAL_NAMESPACE>::segment_filename(m_db_filename, ""));
    return true;
}

BOXAL_LOCATION_CONSTRAINT GANDE_SAVE_RESTORE::get_saved_constraint_for_atom(std::uint32_t atom_id) const
{
    // An id beyond the records has no record either.
    const GANDE_SAVED_ATOM_INFORMATION* record =
        atom_id < m_saved_atom_information.size() ? m_saved_atom_information[atom_id] : nullptr;
    // An atom without a record did not exist at the save, so its constraint cannot be answered and
    // the ids no longer match the checkpoint.
    if (record == nullptr) GANDE_INTERNAL_ERROR("m_saved_atom_information[atom_id]", GANDE_SAVE_RESTORE_SOURCE);
    GANDE_ASSERT(m_saved_atom_information[atom_id]->atom_id == atom_id, GANDE_SAVE_RESTORE_SOURCE);
    return record->location_constraint;
}

bool GANDE_SAVE_RESTORE::restore_atom_netlist_and_gande_state(bool restore_cap_inst)
{
    CMP_FACADE* facade = m_gande_env->get_cmp();
    GANDE_ASSERT(facade != 0, GANDE_SAVE_RESTORE_SOURCE);
    GANDE_ASSERT(!m_db_filename.empty(), GANDE_SAVE_RESTORE_SOURCE);
    // A caller that has already installed the saved namespace passes false, as restore_post_route
    // does.
    if (restore_cap_inst) {
        const bool zal_read_file_success = PEV_UTIL::restore_cap_inst_from_yem(facade, m_db_filename, ZAL_FILE_TYPE);
        GANDE_ASSERT(zal_read_file_success, GANDE_SAVE_RESTORE_SOURCE);
    }
    gande_debug_printf("GANDE_SAVE_RESTORE: restoring atom netlist+info from DISK!");
    GANDE_ASSERT(m_netlist_id > 0, GANDE_SAVE_RESTORE_SOURCE);

    KRB_ATOM_NETLIST* netlist = m_gande_env->get_atom_netlist();
    GANDE_ASSERT(netlist != NULL, GANDE_SAVE_RESTORE_SOURCE);
    // Collected before the current atoms are discarded, because the walk goes through the
    // blackboxes of the netlist that is about to be emptied.
    const std::unordered_map<std::string, KRB_ATOM_NETLIST*> partitions_below = child_netlists_below(netlist);
    {
        // The inner scope makes the temporary netlist delete the old atoms here, before the saved
        // ones are read. Ownership of the emptied netlist stays off until the saved atoms have
        // moved in.
        netlist->set_own_all_nodes(false);
        auto discarded = std::make_unique<KRB_ATOM_NETLIST>();
        discarded->assimilate(netlist);
        discarded->set_own_all_nodes(true);
    }

    gande_debug_printf("GANDE_SAVE_RESTORE: reading from {%s}", m_db_filename.c_str());
    std::unique_ptr<KRB_ATOM_NETLIST> saved_atom_netlist(KUF_YEM<KRB_ATOM_NETLIST>::read_file(m_db_filename, ""));
    GANDE_ASSERT(saved_atom_netlist != NULL, GANDE_SAVE_RESTORE_SOURCE);

    gande_debug_printf("Assimilating saved atom netlist");
    // The lower levels come first, since they are reached through the blackboxes of the netlist
    // just read, and the move below empties it.
    put_restored_levels_into_the_designs_netlists(saved_atom_netlist.get(), partitions_below);
    // Without this the temporary netlist would still claim the atoms when it is destroyed at the
    // end of the function, although they belong to the design's netlist by then.
    saved_atom_netlist->set_own_all_nodes(false);
    netlist->assimilate(saved_atom_netlist.get());
    netlist->set_own_all_nodes(true);

    gande_debug_printf("Reloading GANDE atom information for saved netlist");
    GANDE_DESIGN* design = m_gande_env->get_design();
    GANDE_ASSERT(design != NULL, GANDE_SAVE_RESTORE_SOURCE);
    // The design still describes the deleted atoms at this point. It has to be reloaded before the
    // loop below asks it for nodes by id.
    design->load_basic_atom_information();
    gande_debug_printf("Noted that atom netlist is modified so MUV is reloaded");
    m_gande_env->indicate_that_atom_netlist_is_modified();

    // Atoms and records are matched by id. If atoms 0, 1 and 3 were saved, a node with id 2 fails
    // in the constraint lookup, a missing node 1 fails in the last branch, and id 2 without a node
    // is passed over.
    for (int atom_itt = 0; atom_itt <= design->get_max_atom_id(false); ++atom_itt) {
        KRB_ATOM_NODE* node = design->get_krb_atom_node(atom_itt);
        const auto slot = static_cast<std::size_t>(atom_itt);
        if (node != nullptr) {
            if (!design->replace_this_atoms_constraints_in_a_dangerous_manner(
                    atom_itt, get_saved_constraint_for_atom(static_cast<std::uint32_t>(atom_itt))))
                GANDE_INTERNAL_ERROR("Could not restore atom constraint information!", GANDE_SAVE_RESTORE_SOURCE);
            // The record can be used without another check, because the constraint lookup above
            // has already rejected an id that is out of range or has no record.
            node->set_chip_entry(m_saved_atom_information[slot]->chip_entry);
            krb_set_family_settings(node, m_saved_atom_information[slot]->family_settings);
        } else if (slot < m_saved_atom_information.size() && m_saved_atom_information[slot] != 0) {
            GANDE_INTERNAL_ERROR("m_saved_atom_information[atom_itt]==0", GANDE_SAVE_RESTORE_SOURCE);
        }
    }

    if (KSH_BOUNDARY_PORT_MANAGER* ksh = m_gande_env->get_boundary_port_manager()) {
        ksh->reload_state(get_boundary_port_state_name(), 0);
        ZAL_NAMESPACE* restored_cap_inst = facade->get_cap_inst();
        GANDE_ASSERT(restored_cap_inst, GANDE_SAVE_RESTORE_SOURCE);
        // The boundary ports are bound to the facade's present namespace, whether this method
        // installed it or the caller did. That is why the namespace has to be in place before this
        // point.
        ksh->rebind(restored_cap_inst);
        if (JEX_EMPTY_UTIL* empty_util = JEX_EMPTY_UTIL::get_instance()) empty_util->notify_netlist_restored();
    }
    return true;
}

// Needs the file name that the netlist save sets, so it has to run after it. Without a directives
// instance nothing is written or noted.
void GANDE_SAVE_RESTORE::save_r9w()
{
    if (R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance()) {
        GANDE_ASSERT(r9w->save(m_db_filename), GANDE_SAVE_RESTORE_SOURCE);
        note_written(R9W_INTERFACE::get_saved_directives_path(m_db_filename));
    }
}

// The directives are restored against the current atom netlist, so the saved atoms have to be back
// in it first.
void GANDE_SAVE_RESTORE::restore_r9w()
{
    if (R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance())
        GANDE_ASSERT(r9w->restore(m_db_filename, m_gande_env->get_atom_netlist()), GANDE_SAVE_RESTORE_SOURCE);
}

void GANDE_SAVE_RESTORE::save_crf(FOM::FOREST<int, int>* routing)
{
    const YEM_ARCHIVE archive(get_archive_path() + ".crf");
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_crf_network = routing;
    KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE> item(&package);
    const bool written = yem_write_ptr(archive, "", YEM_KRB_SEG_BASE::extension(), &item, -1, CLW_COMPRESSION_NONE);
    // Closed before the result is checked, so that a failed write does not leave the archive open.
    archive.close();
    GANDE_ASSERT(written, GANDE_SAVE_RESTORE_SOURCE);
    // The destructor looks for this file as the archive path plus ".crf.krb", so the routing file
    // is deleted only while both ways of building the path give the same text.
    note_written(YEM_BASE_SEGMENT::filename(archive, "", YEM_KRB_SEG_BASE::extension()));
}

void GANDE_SAVE_RESTORE::restore_crf()
{
    const YEM_ARCHIVE archive(get_archive_path() + ".crf");
    KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>* item = nullptr;
    yem_read_ptr(archive, "", YEM_KRB_SEG_BASE::extension(), item);
    archive.close();
    std::unique_ptr<KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>> holder(item);
    // The item starts as null, so a read that delivers nothing is caught here, before the chip's
    // present routing is cleared.
    GANDE_ASSERT(holder != NULL, GANDE_SAVE_RESTORE_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = m_gande_env->get_chip_db_entry();
    FOM::FOREST<int, int>* crf = chip != nullptr ? chip->get_crf_re_network() : nullptr;
    GANDE_ASSERT(crf, GANDE_SAVE_RESTORE_SOURCE);
    // Emptied first, so that routing made since the save does not mix with what is merged in
    // below.
    crf->clear();
    // The package is taken out of the item and freed through its own delete function on return,
    // after the merge has read its forest.
    std::unique_ptr<KRB_ROUTING_MODEL_TRANSFER_PACKAGE, void (*)(KRB_ROUTING_MODEL_TRANSFER_PACKAGE*)> saved(
        holder->take(), kuf_delete_routing_package);
    std::unique_ptr<KRB_RE_NETWORK_MERGER> merger(KRB_RE_NETWORK_MERGER::get());
    merger->set_target(crf);
    merger->merge(*saved->m_crf_network);
}

void GANDE_SAVE_RESTORE::restore_cap_inst()
{
    ZAL_NAMESPACE* restored_cap_inst = KUF_YEM<ZAL_NAMESPACE>::read_file(m_db_filename, "");
    GANDE_ASSERT(restored_cap_inst, GANDE_SAVE_RESTORE_SOURCE);
    PEV_UTIL::install_cap_inst(m_cmp_facade, restored_cap_inst, ZAL_FILE_TYPE);
    // The top partition has to take its name from the root of the new namespace, or it would go on
    // referring to the one that was replaced.
    TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    if (design != nullptr && design->get_top_partition() != nullptr)
        design->get_top_partition()->set_instance_name(restored_cap_inst->get_root());
}

void GANDE_SAVE_RESTORE::save_post_route(FOM::FOREST<int, int>* routing)
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    // Refused before init(), so a design with several partitions uses up no number and writes no
    // file.
    if (design == nullptr || design->get_num_partitions() != 1)
        GANDE_INTERNAL_ERROR("design.get_num_partitions()==1", GANDE_SAVE_RESTORE_SOURCE);
    // The order matters: init() hands out the number, the netlist save builds the file name from
    // it, and the routing and directive files take their names from that.
    init();
    save_atom_netlist_and_gande_state();
    save_crf(routing);
    save_r9w();
}

void GANDE_SAVE_RESTORE::restore_post_route()
{
    // The namespace comes first because the netlist restore is told not to load it and binds the
    // boundary ports to it. The directives follow the netlist, since they are applied to its
    // atoms.
    restore_cap_inst();
    restore_atom_netlist_and_gande_state(false);
    restore_r9w();
    restore_crf();
    m_gande_env->reset_atom_netlist_state();
}

void GANDE_SAVE_RESTORE::checkpoint_kub_table()
{
    gande_debug_printf("GANDE_SAVE_RESTORE: Checkpointing KUB table");
    const KUB_TABLE_OBJECT* table = GANDE_KUB_TABLE::get_kub_table();
    // A missing table and an empty one both give 0, and the rollback removes no rows for that
    // value.
    m_kub_table_checkpoint = table != nullptr ? static_cast<std::uint32_t>(table->get_number_of_rows()) : 0;
}

void GANDE_SAVE_RESTORE::rollback_kub_table()
{
    gande_debug_printf("GANDE_SAVE_RESTORE: Rolling back KUB table");
    // With this option on, a row is added through the first atom of the netlist and flushed before
    // the rows are counted, so that the rollback has something to remove.
    if (cfg_is_on("gande_save_restore_test_rollback_kub_table", false)) {
        KRB_ATOM_NETLIST* netlist = m_gande_env->get_atom_netlist();
        GANDE_ASSERT(netlist, GANDE_SAVE_RESTORE_SOURCE);
        KRB_ATOM_NODE* node = netlist->empty() ? nullptr : netlist->get_raw_node_list().front();
        GANDE_ASSERT(node, GANDE_SAVE_RESTORE_SOURCE);
        const KRB_ATOM_OTERM* oterm = node->get_preferred_oterm();
        GANDE_KUB_TABLE table(m_gande_env);
        table.add_netlist_modification(GANDE_KUB_NETLIST_MOD(
            oterm != nullptr ? oterm->get_instance_name() : node->get_instance_name(), node->get_wysiwyg_type(),
            GANDE_KUB_CREATED_ACTION, GANDE_PHYSICAL_SYNTHESIS_TABLE, GANDE_KUB_LOCATION_ASSIGNMENT_REASON, nullptr,
            nullptr, nullptr, nullptr));
        table.flush();
    }
    if (m_kub_table_checkpoint == 0) return;
    KUB_TABLE_OBJECT* table = GANDE_KUB_TABLE::get_kub_table();
    GANDE_ASSERT(table, GANDE_SAVE_RESTORE_SOURCE);
    auto total_rows = static_cast<std::uint32_t>(table->get_number_of_rows());
    gande_debug_printf("GANDE_SAVE_RESTORE: Rows before rollback: %i", static_cast<int>(total_rows));
    // Rows are removed from the end, which leaves the indexes of the older ones alone. With a
    // checkpoint of 10 and 13 rows, the rows 12, 11 and 10 go. The count is read from the table
    // again after each removal.
    while (total_rows > m_kub_table_checkpoint) {
        table->remove_row(static_cast<int>(total_rows) - 1);
        total_rows = static_cast<std::uint32_t>(table->get_number_of_rows());
    }
    gande_debug_printf("GANDE_SAVE_RESTORE: Rows after rollback: %i", static_cast<int>(total_rows));
    // Also catches a table that has fewer rows than at the checkpoint: the loop does not run then,
    // and the counts differ.
    if (!(total_rows == this->m_kub_table_checkpoint))
        GANDE_INTERNAL_ERROR("total_rows == this->m_kub_table_checkpoint", GANDE_SAVE_RESTORE_SOURCE);
}

GANDE_SAVE_RESTORE::~GANDE_SAVE_RESTORE()
{
    gande_debug_printf("Destroying GANDE_SAVE_RESTORE");
    // Slots of ids without an atom hold null, for which delete does nothing.
    for (GANDE_SAVED_ATOM_INFORMATION* record : m_saved_atom_information) delete record;
    m_saved_atom_information.clear();
    // A numbered object that never saved (the netlist editing code deletes
    // such objects to forget a checkpoint) has nothing on disk.
    if (m_netlist_id >= 1 && !m_db_filename.empty()) {
        gen_hack_warning(GANDE_SAVE_RESTORE_SOURCE, __LINE__, "the fitter team", 118425,
                         "Allow saved netlist to delete its files while KSH is still valid");
        gande_debug_printf("DELETING netlist from DISK");
        // The paths are built by the same calls that were used when the files were noted, so the
        // text comparison below can match.
        const std::string netlist_file = KUF_YEM<KRB_ATOM_NETLIST>::segment_filename(m_db_filename, "");
        const std::string cap_inst_file = KUF_YEM<ZAL_NAMESPACE>::segment_filename(m_db_filename, "");
        const std::string r9w_file = R9W_INTERFACE::get_saved_directives_path(m_db_filename);
        // Limits the deletion to files that this object wrote. One with the same name that it
        // never noted is left alone.
        auto wrote = [this](const std::string& file) {
            return std::find(m_written_files.begin(), m_written_files.end(), file) != m_written_files.end();
        };
        // A file that stays is reported by the delete as a debug line; a
        // destructor does not throw.
        if (wrote(netlist_file)) KUF_YEM<KRB_ATOM_NETLIST>::delete_file(m_db_filename, "");
        if (wrote(cap_inst_file)) KUF_YEM<ZAL_NAMESPACE>::delete_file(m_db_filename, "");
        if (wrote(r9w_file)) R9W_INTERFACE::delete_saved_directives(m_db_filename);
        const std::string crf_file = get_archive_path() + ".crf.krb";
        if (wrote(crf_file)) FIO_FILE_SYSTEM::remove_if_exists(FIO_PATH(crf_file));
        m_written_files.clear();
        m_db_filename.clear();
    }
    gande_debug_printf("SAVE_RESTORE_DESTROYED...Yes!");
}
