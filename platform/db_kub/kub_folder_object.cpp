/*
 * Keeps the children of a report folder in insertion order and finds, removes and prints them. The
 * folder owns what it holds: adding takes the raw pointer over and sets the parent link, and
 * release_object, on which both removals rest, undoes both. Path lookup walks down the folders
 * level by level, while render walks up the parent links to build its heading.
 */
#include "db_kub/kub_folder_object.h"

#include <algorithm>

void KUB_FOLDER_OBJECT::add_object_to_list(KUB_OBJECT* object)
{
    if (!object) return;
    object->set_parent(this);
    m_objects.emplace_back(object);
}

KUB_OBJECT* KUB_FOLDER_OBJECT::find_object(const std::string& name) const
{
    // Names need not be unique here; the earliest match in list order wins.
    for (const auto& o : m_objects)
        if (o->get_name() == name) return o.get();
    return nullptr;
}

KUB_OBJECT* KUB_FOLDER_OBJECT::find_object_by_path(const std::string& path) const
{
    const KUB_FOLDER_OBJECT* folder = this;
    size_t start = 0;
    while (true) {
        size_t bar = path.find('|', start);
        std::string part = path.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        KUB_OBJECT* o = folder->find_object(part);
        if (!o || bar == std::string::npos) return o;
        // Only a folder has levels below it, so a path that goes on past a table or link finds
        // nothing.
        folder = dynamic_cast<KUB_FOLDER_OBJECT*>(o);
        if (!folder) return nullptr;
        start = bar + 1;
    }
}

bool KUB_FOLDER_OBJECT::remove_object_from_list(const std::string& name)
{
    return remove_object_from_list(find_object(name));
}

bool KUB_FOLDER_OBJECT::remove_object_from_list(KUB_OBJECT* object)
{
    std::unique_ptr<KUB_OBJECT> owned(release_object(object));
    return owned != nullptr;
}

KUB_OBJECT* KUB_FOLDER_OBJECT::release_object(KUB_OBJECT* object)
{
    auto it = std::find_if(m_objects.begin(), m_objects.end(),
                           [&](const std::unique_ptr<KUB_OBJECT>& o) { return o.get() == object; });
    if (!object || it == m_objects.end()) return nullptr;
    // The pointer must be let go before the erase, which would otherwise free the object.
    KUB_OBJECT* o = it->release();
    m_objects.erase(it);
    o->set_parent(nullptr);
    return o;
}

void KUB_FOLDER_OBJECT::render(std::ostream& out) const
{
    std::string path = get_name();
    for (const KUB_FOLDER_OBJECT* p = get_parent(); p; p = p->get_parent()) path = p->get_name() + " > " + path;
    out << "== " << path << " ==\n";
    for (const auto& o : m_objects) {
        out << "\n";
        o->render(out);
    }
    if (!get_footer().empty()) out << get_footer() << "\n";
}

KUB_FOLDER_OBJECT* dynamic_cast_to_KUB_FOLDER_OBJECT(KUB_OBJECT* object)
{
    return dynamic_cast<KUB_FOLDER_OBJECT*>(object);
}
