/*
 * One lazily made instance lives here until a reset destroys it, which leaves pointers obtained
 * earlier dangling.
 */
#include "db_jex/jex_pr_utility.h"

#include <memory>

namespace {
std::unique_ptr<JEX_PR_UTILITY> s_instance;
}

JEX_PR_UTILITY* JEX_PR_UTILITY::get_instance(bool create)
{
    if (s_instance == nullptr && create) s_instance = std::make_unique<JEX_PR_UTILITY>();
    return s_instance.get();
}

void JEX_PR_UTILITY::reset() { s_instance.reset(); }
