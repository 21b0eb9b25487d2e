// The retiming module. The utility works on the netlist of the environment
// it was made for.
#include "modules/vrl_nub/nub_env.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

namespace {

class UTILITY : public NUB_UTILITY {
public:
    explicit UTILITY(NUB_ENV* env) : m_env(env) {}
    NUB_ENV* get_env() const override { return m_env; }

    int count_retimable_registers() const override
    {
        const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        if (netlist == nullptr) return 0;
        int count = 0;
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (atom->is_ff() && atom->is_modifiable()) ++count;
        return count;
    }

private:
    NUB_ENV* m_env;
};

} // namespace

// Null without an environment.
extern "C" __attribute__((visibility("default"))) NUB_UTILITY* nub_utility_factory(NUB_ENV* env)
{
    return env != nullptr ? new UTILITY(env) : nullptr;
}
