/*
 * Hangs database models on the "current" state of a design's partitions and decides where a
 * netlist model is read from later. Both entry functions build a path per partition from the
 * database directory, the partition's file name, the revision and a snapshot, then add models
 * whose paths differ from it only in the item. For preserved partitions the text of each netlist
 * path is also mapped to the netlist's name in the design file, and that map goes to a handler
 * registered with the WIF manager of TOV_ROOT. The handler stays registered until the next
 * preserved set or zof_forget_partition_states removes it.
 */
#include "comp_zof_facade/zof_partition_states.h"

#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_wif_model.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_r9w/r9w_directives.h"
#include "db_wif/wif_manager.h"
#include "h/veltrim_file_name.h"

#include <map>
#include <memory>

namespace {

// Reads a partition's netlist model again from the design file: the netlist
// of the name its path was registered under, cut loose from the netlists
// around it.
class DESIGN_NETLIST_HANDLER : public WIF_MODEL_HANDLER {
public:
    DESIGN_NETLIST_HANDLER(std::string file, std::map<std::string, std::string> names)
        : m_file(std::move(file)), m_names(std::move(names))
    {
    }
    std::string name_of_handled_type() const override { return KRB_ATOM_WIF_MODEL::s_model_type_string; }
    std::string get_type_extension() const override { return "json"; }
    // Creating and writing are refused: this handler only reads, so the design file is never
    // changed through it.
    WIF_MODEL* create_new_model(const WIF_PATH&) override { return nullptr; }
    bool write_model_to_file(WIF_MODEL*, const WIF_FILE&, bool) override { return false; }
    WIF_MODEL* read_model_from_file(const WIF_PATH& path, const WIF_FILE&) override
    {
        // The key is the text of the whole path, so a path finds its netlist only if it reads
        // exactly as the one recorded when the model was added. Any other path gives null before
        // the design file is opened.
        auto name = m_names.find(path.as_string());
        if (name == m_names.end()) return nullptr;
        // The file is loaded afresh on every read, which gives the model a netlist of its own,
        // apart from the one the partition is compiled with.
        std::unique_ptr<KRB_DESIGN_DESCRIPTION> design = KRB_DESIGN_LOADER::load(m_file);
        if (!design) return nullptr;
        // Looked up by name while the description still holds its netlists. The bare pointer then
        // serves to pick the owning entry out of the released list.
        KRB_ATOM_NETLIST* wanted = design->get_netlist(name->second);
        if (wanted == nullptr) return nullptr;
        std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> netlists = design->release_netlists();
        // Every blackbox lets go of its child first, so that each netlist
        // can go on its own.
        for (const auto& n : netlists) {
            for (KRB_ATOM_NODE* atom : n->nodes(KRB_TRAVERSE::LOCAL))
                if (atom->is_box())
                    if (KRB_ATOM_BLACKBOX* box = atom->cast_to_blackbox()) box->set_child_netlist(nullptr);
            n->set_parent_blackbox(nullptr);
        }
        // Only the wanted netlist moves into the model, which then owns it; the rest are destroyed
        // with the list on return. That is why the blackbox links in both directions were cut
        // above.
        for (auto& n : netlists) {
            if (n.get() != wanted) continue;
            auto* model = new KRB_ATOM_WIF_MODEL(std::move(n));
            model->set_path(path);
            return model;
        }
        return nullptr;
    }

private:
    std::string m_file;
    std::map<std::string, std::string> m_names; // model path -> netlist name
};

} // namespace

void zof_give_preserved_partitions_final_states(const std::vector<ZOF_PRESERVED_PARTITION>& partitions,
                                                const std::string& design_file, const std::string& database_dir,
                                                const std::string& revision)
{
    std::map<std::string, std::string> names;
    for (const ZOF_PRESERVED_PARTITION& p : partitions) {
        WIF_STATE* state = p.partition->get_named_state("current");
        WIF_PATH path;
        // With directory "db" and a partition whose file name comes out as "top", the state lies
        // in "db/top". This path carries no item; each model below sets its item on a copy, so one
        // model's item can't leak into the next one's path.
        path.set_dir(database_dir + "/" + veltrim_file_name(p.partition->get_name()));
        path.set_revision(revision);
        path.set_snapshot("final");
        state->set_path(path);
        p.partition->set_state(TOV_STATE::FINAL);

        WIF_PATH netlist_path = path;
        netlist_path.set_item("netlist");
        auto netlist = std::make_unique<KRB_ATOM_WIF_MODEL>(p.netlist);
        netlist->set_path(netlist_path);
        state->add_model("netlist", std::move(netlist));
        // Recorded under the same text the handler looks up, so any change to how netlist_path is
        // built must come before this.
        names[netlist_path.as_string()] = p.netlist_name;

        // The routing model starts with one default-made network for each index from 0 to
        // NUM_NETWORKS - 1, and an empty routing. It refers to the same netlist as the netlist and
        // directive models.
        std::vector<std::unique_ptr<KRB_ROUTING_MODEL::NETWORK>> networks;
        for (int i = 0; i < KRB_ROUTING_MODEL::NUM_NETWORKS; ++i)
            networks.push_back(std::make_unique<KRB_ROUTING_MODEL::NETWORK>());
        std::unique_ptr<KRB_ROUTING_MODEL> routing = KRB_ROUTING_MODEL::create(std::move(networks));
        routing->set_routing(std::make_unique<KRB_RE_ROUTING>());
        routing->set_atom_netlist(p.netlist);
        WIF_PATH routing_path = path;
        routing_path.set_item("routing");
        routing->set_path(routing_path);
        state->add_model("routing", std::move(routing));

        auto r9w = std::make_unique<R9W_WIF_MODEL>();
        r9w->set_atom_netlist(p.netlist);
        WIF_PATH r9w_path = path;
        r9w_path.set_item(R9W_WIF_MODEL::s_model_type_string);
        r9w->set_path(r9w_path);
        state->add_model(R9W_WIF_MODEL::s_model_type_string, std::move(r9w));
    }
    WIF_MANAGER* manager = TOV_ROOT::get()->get_wif_manager();
    // The earlier handler goes even when there are no preserved partitions, since it would still
    // read from the previous design's file. With no names recorded, no new handler takes its
    // place.
    manager->unregister_handler(KRB_ATOM_WIF_MODEL::s_model_type_string);
    if (!names.empty()) manager->register_handler(new DESIGN_NETLIST_HANDLER(design_file, std::move(names)));
}

void zof_give_compiled_partitions_netlist_models(const std::vector<ZOF_PRESERVED_PARTITION>& partitions,
                                                 const std::string& database_dir, const std::string& revision,
                                                 const std::string& snapshot)
{
    for (const ZOF_PRESERVED_PARTITION& p : partitions) {
        WIF_STATE* state = p.partition->get_named_state("current");
        // A state that already has a netlist model is left alone, path included. This keeps a
        // preserved partition's state at "final" instead of moving it to this snapshot.
        if (state == nullptr || state->find_model("netlist") != nullptr) continue;
        WIF_PATH path;
        path.set_dir(database_dir + "/" + veltrim_file_name(p.partition->get_name()));
        path.set_revision(revision);
        path.set_snapshot(snapshot);
        state->set_path(path);
        // The item is set only after the state was given the path, so that the state's path names
        // none. No name is recorded for the handler here.
        path.set_item("netlist");
        auto netlist = std::make_unique<KRB_ATOM_WIF_MODEL>(p.netlist);
        netlist->set_path(path);
        state->add_model("netlist", std::move(netlist));
    }
}

void zof_forget_partition_states()
{
    TOV_ROOT::get()->get_wif_manager()->unregister_handler(KRB_ATOM_WIF_MODEL::s_model_type_string);
}
