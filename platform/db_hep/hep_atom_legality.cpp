/*
 * Runs the registered plug-ins over one atom and folds their answers and reported errors into a
 * single verdict. Two process-wide lists carry the state: the plug-ins and a stack of running
 * checkers. check_atom puts itself on the stack before calling plug-ins, so the static
 * process_error_msg finds the right checker without being handed one. Plug-ins must be registered
 * before the check that needs them.
 */
#include "db_hep/hep_atom_legality.h"

#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* HEP_LEGALITY_SOURCE = "platform/db_hep/hep_atom_legality";

std::vector<std::unique_ptr<HEP_ATOM_LEGALITY_PLUGIN>>& hep_legality_plugins()
{
    // Allocated on first use and not freed at exit, so registration from another file's static
    // initializer works and no plug-in destructor runs during shutdown.
    static auto* plugins = new std::vector<std::unique_ptr<HEP_ATOM_LEGALITY_PLUGIN>>;
    return *plugins;
}

// Checks that run, innermost last.
std::vector<HEP_ATOM_LEGALITY*>& hep_legality_running()
{
    static auto* running = new std::vector<HEP_ATOM_LEGALITY*>;
    return *running;
}

} // namespace

bool HEP_ATOM_LEGALITY_PLUGIN::handles(KRB_ATOM_TYPE type) const
{
    return std::find(m_atom_types.begin(), m_atom_types.end(), type) != m_atom_types.end();
}

HEP_ATOM_LEGALITY::HEP_ATOM_LEGALITY(ZAL_NAMESPACE* name_space, int family) : m_namespace(name_space), m_family(family)
{
}

HEP_ATOM_LEGALITY::~HEP_ATOM_LEGALITY()
{
    auto& running = hep_legality_running();
    // Nested checks can push one checker more than once, so every entry equal to this is removed.
    // After a finished check there is none left.
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

bool HEP_ATOM_LEGALITY::check_atom(KRB_ATOM_NODE* atom, int flow_type)
{
    if (atom == nullptr) MSG_INTERNAL_ERROR::report("atom != NULL", "HEP", HEP_LEGALITY_SOURCE, __LINE__);
    m_flow_type = flow_type;
    // Only the verdict starts afresh for each atom; m_num_errors keeps adding up.
    m_legal = true;
    bool answer = true;
    auto& running = hep_legality_running();
    running.push_back(this);
    // Pops in a destructor so that the stack is also restored when a plug-in throws.
    struct POP {
        std::vector<HEP_ATOM_LEGALITY*>& running;
        ~POP() { running.pop_back(); }
    } pop{running};
    // A plug-in registered while the check runs is not consulted for it.
    const auto& plugins = hep_legality_plugins();
    const std::size_t count = plugins.size();
    // Indexing stays valid if a plug-in registers another and the vector reallocates. check stands
    // left of &&, so later plug-ins still run after a failure: answers true, false, true give
    // false with all three run.
    for (std::size_t i = 0; i < count; ++i)
        if (plugins[i]->handles(atom->get_atom_type())) answer = plugins[i]->check(this, atom) && answer;
    // A plug-in may answer true after reporting an error; m_legal still makes the result false.
    return answer && m_legal;
}

void HEP_ATOM_LEGALITY::report_error(const MSG_POST* msg)
{
    if (msg == nullptr) MSG_INTERNAL_ERROR::report("msg != NULL", "HEP", HEP_LEGALITY_SOURCE, __LINE__);
    MSG_POST copy(*msg, true);
    copy.post();
    m_legal = false;
    ++m_num_errors;
}

void HEP_ATOM_LEGALITY::add_plugin(HEP_ATOM_LEGALITY_PLUGIN* plugin)
{
    if (plugin == nullptr) MSG_INTERNAL_ERROR::report("plugin != NULL", "HEP", HEP_LEGALITY_SOURCE, __LINE__);
    // The new entry deletes the plug-in when it goes, so a pointer may be added only once.
    hep_legality_plugins().emplace_back(plugin);
}

int HEP_ATOM_LEGALITY::get_num_plugins() { return static_cast<int>(hep_legality_plugins().size()); }

void HEP_ATOM_LEGALITY::process_error_msg(const MSG_POST* msg)
{
    if (msg == nullptr) MSG_INTERNAL_ERROR::report("msg != NULL", "HEP", HEP_LEGALITY_SOURCE, __LINE__);
    // report_error already posts, hence the return before the plain post below.
    if (HEP_ATOM_LEGALITY* running = get_running()) {
        running->report_error(msg);
        return;
    }
    MSG_POST copy(*msg, true);
    copy.post();
}

HEP_ATOM_LEGALITY* HEP_ATOM_LEGALITY::get_running()
{
    const auto& running = hep_legality_running();
    return running.empty() ? nullptr : running.back();
}

void HEP_ATOM_LEGALITY::reset_for_test() { hep_legality_plugins().clear(); }

bool HEP_ATOM_LEGALITY::has_plugin(const HEP_ATOM_LEGALITY_PLUGIN* plugin)
{
    const auto& plugins = hep_legality_plugins();
    return std::any_of(plugins.begin(), plugins.end(), [&](const auto& p) { return p.get() == plugin; });
}

bool HEP_ATOM_LEGALITY::remove_plugin(const HEP_ATOM_LEGALITY_PLUGIN* plugin)
{
    auto& plugins = hep_legality_plugins();
    const auto it = std::find_if(plugins.begin(), plugins.end(), [&](const auto& p) { return p.get() == plugin; });
    if (it == plugins.end()) return false;
    // Erasing destroys the plug-in, so the caller's pointer dangles once this returns true.
    plugins.erase(it);
    return true;
}
