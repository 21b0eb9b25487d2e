#include "comp_zof_facade/zof_name_binder.h"

#include "db_zal/zal_namespace.h"

ZAL_INSTANCE_NAME* ZOF_NAME_BINDER::get_instance_name(ZAL_NAMESPACE* name_space, const std::string& hpath)
{
    if (!name_space || hpath.empty()) return nullptr;
    const std::string& root = name_space->get_name();
    if (hpath == root) return name_space->get_root();
    std::string below = hpath;
    if (hpath.size() > root.size() && hpath.compare(0, root.size(), root) == 0 && hpath[root.size()] == '|')
        below = hpath.substr(root.size() + 1);
    return name_space->create_instance_name_from_path(below);
}

std::string ZOF_NAME_BINDER::get_hpath(const ZAL_INSTANCE_NAME* name)
{
    // The text of a name below the root leaves the root out, as the design
    // file's atom names do, so that an atom named from a hierarchy name and
    // one named in the design file bear the same text.
    if (name == nullptr) return std::string();
    return name->is_root() ? name->get_hierarchy_path() : name->get_short_hpath(0);
}

void ZOF_NAME_BINDER::install()
{
    static ZOF_NAME_BINDER binder;
    if (krb_get_instance_name_binder() != &binder) krb_set_instance_name_binder(&binder);
}
