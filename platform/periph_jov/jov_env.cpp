#include "periph_jov/jov_env.h"

#include <memory>

namespace {

std::unique_ptr<JOV_ENV>& instance()
{
    static std::unique_ptr<JOV_ENV> env;
    return env;
}

} // namespace

JOV_ENV* JOV_ENV::create()
{
    instance().reset(new JOV_ENV());
    return instance().get();
}

bool JOV_ENV::exists()
{
    return instance() != nullptr;
}

JOV_ENV* JOV_ENV::get()
{
    return instance().get();
}

void JOV_ENV::destroy()
{
    instance().reset();
}
