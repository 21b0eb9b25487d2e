#include "periph_marku/marku_env.h"

#include <memory>

namespace {

std::unique_ptr<MARKU_ENV>& instance()
{
    static std::unique_ptr<MARKU_ENV> env;
    return env;
}

} // namespace

MARKU_NETSOUNDER::~MARKU_NETSOUNDER() = default;

MARKU_ENV* MARKU_ENV::create(CMP_FACADE* cmp)
{
    instance().reset(new MARKU_ENV(cmp));
    return instance().get();
}

bool MARKU_ENV::exists()
{
    return instance() != nullptr;
}

MARKU_ENV* MARKU_ENV::get()
{
    return instance().get();
}

void MARKU_ENV::destroy()
{
    instance().reset();
}
