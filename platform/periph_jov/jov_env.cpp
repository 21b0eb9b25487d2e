#include "periph_jov/jov_env.h"

#include "db_hep/hep_atom_io.h"
#include "periph_jov/jov_module.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"

namespace {

std::unique_ptr<JOV_ENV>& jov_env_instance()
{
    static std::unique_ptr<JOV_ENV> env;
    return env;
}

} // namespace

JOV_ENV::JOV_ENV() = default;

JOV_ENV::~JOV_ENV()
{
    cleanup();
}

JOV_ENV* JOV_ENV::create()
{
    jov_env_instance().reset(new JOV_ENV());
    return jov_env_instance().get();
}

bool JOV_ENV::exists()
{
    return jov_env_instance() != nullptr;
}

JOV_ENV* JOV_ENV::get()
{
    return jov_env_instance().get();
}

void JOV_ENV::destroy()
{
    jov_env_instance().reset();
}

void JOV_ENV::add_module(JOV_MODULE* module)
{
    if (module != nullptr) m_modules.push_back(module);
}

void JOV_ENV::make_model()
{
    drop_model();
    m_device = std::make_unique<ZUD_DEVICE>();
    m_design = std::make_unique<ZUD_DESIGN>();
}

void JOV_ENV::drop_model()
{
    // Cells refer to locations: the design goes first.
    m_design.reset();
    m_device.reset();
}

void JOV_ENV::set_hep_atom_io(HEP_ATOM_IO* utility)
{
    if (utility == m_hep_atom_io) return;
    delete m_hep_atom_io;
    m_hep_atom_io = utility;
}

void JOV_ENV::cleanup()
{
    std::vector<JOV_MODULE*> modules;
    modules.swap(m_modules);
    for (JOV_MODULE* m : modules) delete m;
    drop_model();
    set_hep_atom_io(nullptr);
}
