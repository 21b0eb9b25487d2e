/*
 * Turns a type code into an atom of the class its kind calls for, and keeps one lazily made
 * prototype per type behind a mutex.
 */
#include "db_krb_atom/krb_atom_factory.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"

#include <map>
#include <memory>
#include <mutex>

KRB_ATOM_NODE* KRB_ATOM_FACTORY::create_node(int type, bool create_default_terms)
{
    const KRB_ATOM_TYPE_INFO* info = krb_get_atom_type_info(type);
    if (info == nullptr) return nullptr;
    KRB_ATOM_NODE* node = nullptr;
    if (info->has_kind(KRB_KIND_BOX)) node = new KRB_ATOM_BLACKBOX();
    else if (info->has_kind(KRB_KIND_PORT)) node = new KRB_ATOM_BOUNDARY_PORT();
    else node = new KRB_ATOM_NODE(info->type);
    if (create_default_terms)
        for (DB_OUTPUT_PORT_TYPE port : info->outputs) node->create_oterm_by_type(port, 0);
    return node;
}

const KRB_ATOM_NODE* KRB_ATOM_FACTORY_SINGLETON_POOL::get_atom(int type)
{
    static std::mutex mutex;
    // The map is never destroyed and its slots are never emptied, so returned prototypes stay
    // valid.
    static auto* pool = new std::map<int, std::unique_ptr<KRB_ATOM_NODE>>;
    // Tested before the map is touched, so an unknown type leaves no empty slot.
    if (krb_get_atom_type_info(type) == nullptr) return nullptr;
    std::lock_guard lock(mutex);
    auto& slot = (*pool)[type];
    if (!slot) slot.reset(KRB_ATOM_FACTORY::create_node(type, false));
    return slot.get();
}
