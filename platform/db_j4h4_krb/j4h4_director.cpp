#include "db_j4h4_krb/j4h4_director.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"

namespace {

std::vector<J4H4_DIRECTOR::RUN>& runs()
{
    static std::vector<J4H4_DIRECTOR::RUN> s_runs;
    return s_runs;
}

} // namespace

J4H4_DIRECTOR_ARGS J4H4_DIRECTOR_ARGS::get_post_fit_args()
{
    J4H4_DIRECTOR_ARGS args;
    args.m_post_fit = true;
    args.m_routing = true;
    return args;
}

bool J4H4_DIRECTOR::work(KRB_CHIP_DB_ENTRY* chip) { return work(chip, J4H4_DIRECTOR_ARGS::get_default_args()); }

bool J4H4_DIRECTOR::work(KRB_CHIP_DB_ENTRY* chip, const J4H4_DIRECTOR_ARGS& args)
{
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    if (netlist == nullptr) return false;

    RUN run;
    run.incremental = args.is_incremental();
    run.routing = args.uses_routing();
    run.post_fit = args.is_post_fit();
    if (run.incremental) run.atoms = args.get_incremental_atoms();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        if (run.incremental && run.atoms.count(atom->get_id()) == 0) continue;
        ++run.num_mapped;
    }
    runs().push_back(std::move(run));
    return true;
}

const std::vector<J4H4_DIRECTOR::RUN>& J4H4_DIRECTOR::get_runs() { return runs(); }

void J4H4_DIRECTOR::clear_runs() { runs().clear(); }
