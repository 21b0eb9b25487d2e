#include "periph_bosk/bosk.h"

#include "periph_jov/jov_env.h"

#include <algorithm>

namespace {

struct BOSK_ENTRY {
    DEV_FAMILY_ENUM family;
    BOSK::FACTORY factory;
    std::string name;
};

std::vector<BOSK_ENTRY>& bosk_entries()
{
    static std::vector<BOSK_ENTRY> entries;
    return entries;
}

} // namespace

void BOSK::register_factory(DEV_FAMILY_ENUM family, FACTORY factory, const std::string& name)
{
    if (factory == nullptr) return;
    for (const BOSK_ENTRY& e : bosk_entries())
        if (e.family == family && e.factory == factory) return;
    bosk_entries().push_back({family, factory, name});
}

void BOSK::unregister_factory(FACTORY factory)
{
    std::erase_if(bosk_entries(), [&](const BOSK_ENTRY& e) { return e.factory == factory; });
}

std::vector<std::string> BOSK::get_factory_names(DEV_FAMILY_ENUM family)
{
    std::vector<std::string> names;
    for (const BOSK_ENTRY& e : bosk_entries())
        if (e.family == family) names.push_back(e.name);
    return names;
}

int BOSK::create_modules(DEV_FAMILY_ENUM family)
{
    JOV_ENV* env = JOV_ENV::get();
    if (env == nullptr) return 0;
    int made = 0;
    // A factory may register others while it runs: walk a copy.
    const std::vector<BOSK_ENTRY> entries = bosk_entries();
    for (const BOSK_ENTRY& e : entries) {
        if (e.family != family) continue;
        if (JOV_MODULE* module = e.factory()) {
            env->add_module(module);
            ++made;
        }
    }
    return made;
}

BOSK_MODULE_REGISTRAR::BOSK_MODULE_REGISTRAR(DEV_FAMILY_ENUM family, BOSK::FACTORY factory, const std::string& name)
    : m_factory(factory)
{
    BOSK::register_factory(family, factory, name);
}

BOSK_MODULE_REGISTRAR::~BOSK_MODULE_REGISTRAR()
{
    BOSK::unregister_factory(m_factory);
}
