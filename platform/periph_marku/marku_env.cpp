/*
 * Keeps one process-wide flow environment and answers a request for a defaulted fitter service
 * with the registered object, or with the built-in default while the registered pointer is null.
 * The defaults are built once in the constructor and live as long as the environment, while
 * registered objects are only pointed to. The netlist and the family fall back in the same way, to
 * the chip entry and the compiler facade.
 */
#include "periph_marku/marku_env.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "periph_marku/marku_defaults.h"

namespace {

std::unique_ptr<MARKU_ENV>& marku_env_instance()
{
    static std::unique_ptr<MARKU_ENV> env;
    return env;
}

} // namespace

MARKU_NETSOUNDER::~MARKU_NETSOUNDER() = default;

MARKU_ENV::MARKU_ENV(CMP_FACADE* cmp) : m_cmp(cmp)
{
    // Hands over a getter because neither chip nor netlist is set yet; each call of it sees what
    // set_chip or set_netlist stored last.
    m_default_netlist_utils = std::make_unique<MARKU_DEFAULT_NETLIST_UTILS>([this] { return get_netlist(); });
    // The defaults ask the registered netlist utilities, whichever they are.
    m_default_constraints = std::make_unique<MARKU_DEFAULT_LOCATION_CONSTRAINTS>(nullptr);
    m_default_timing = std::make_unique<MARKU_DEFAULT_TIMING>(nullptr);
    m_default_sideclk = std::make_unique<MARKU_DEFAULT_SIDECLK_NETLIST_FIXER>();
    m_default_netsounder = std::make_unique<MARKU_DEFAULT_NETSOUNDER>();
}

MARKU_ENV::~MARKU_ENV() = default;

MARKU_ENV* MARKU_ENV::create(CMP_FACADE* cmp)
{
    // The old environment and its defaults are deleted here, so pointers obtained from it end, and
    // services must be registered again.
    marku_env_instance().reset(new MARKU_ENV(cmp));
    return marku_env_instance().get();
}

bool MARKU_ENV::exists()
{
    return marku_env_instance() != nullptr;
}

MARKU_ENV* MARKU_ENV::get()
{
    return marku_env_instance().get();
}

void MARKU_ENV::destroy()
{
    marku_env_instance().reset();
}

KRB_ATOM_NETLIST* MARKU_ENV::get_netlist() const
{
    if (m_netlist != nullptr) return m_netlist;
    return m_chip != nullptr ? m_chip->get_atom_netlist() : nullptr;
}

DEV_FAMILY_ENUM MARKU_ENV::get_family() const
{
    if (m_family != DEV_FAMILY_INVALID) return m_family;
    return m_cmp != nullptr ? m_cmp->get_family() : DEV_FAMILY_INVALID;
}

MARKU_NETSOUNDER* MARKU_ENV::get_netsounder() const
{
    return m_netsounder != nullptr ? m_netsounder : m_default_netsounder.get();
}

MARKU_NETLIST_UTILS* MARKU_ENV::netlist_utils() const
{
    return m_netlist_utils != nullptr ? m_netlist_utils : m_default_netlist_utils.get();
}

MARKU_LOCATION_CONSTRAINTS* MARKU_ENV::location_constraints() const
{
    if (m_location_constraints != nullptr) return m_location_constraints;
    // Passed on at each request, so a set_netlist_utils made since the last one reaches the
    // default here.
    m_default_constraints->set_netlist_utils(netlist_utils());
    return m_default_constraints.get();
}

MARKU_TIMING* MARKU_ENV::timing() const
{
    if (m_timing != nullptr) return m_timing;
    m_default_timing->set_netlist_utils(netlist_utils());
    return m_default_timing.get();
}

MARKU_SIDECLK_NETLIST_FIXER* MARKU_ENV::sideclk_netlist_fixer() const
{
    return m_sideclk != nullptr ? m_sideclk : m_default_sideclk.get();
}
