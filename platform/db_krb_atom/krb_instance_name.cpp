#include "db_krb_atom/krb_instance_name.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

class NAME_TABLE {
public:
    NAME_TABLE() { m_texts.emplace_back(); }

    KRB_NAME_ID find(std::string_view text) const
    {
        std::shared_lock lock(m_mutex);
        auto it = m_index.find(text);
        return it == m_index.end() ? 0 : it->second;
    }

    KRB_NAME_ID intern(std::string_view text)
    {
        if (text.empty()) return 0;
        if (KRB_NAME_ID id = find(text)) return id;
        std::unique_lock lock(m_mutex);
        auto it = m_index.find(text);
        if (it != m_index.end()) return it->second;
        auto id = static_cast<KRB_NAME_ID>(m_texts.size());
        const std::string& stored = m_texts.emplace_back(text);
        m_index.emplace(std::string_view(stored), id);
        return id;
    }

    const std::string& text(KRB_NAME_ID id) const
    {
        std::shared_lock lock(m_mutex);
        return id < m_texts.size() ? m_texts[id] : m_texts[0];
    }

private:
    mutable std::shared_mutex m_mutex;
    std::deque<std::string> m_texts; // never move: the index points into them
    std::unordered_map<std::string_view, KRB_NAME_ID> m_index;
};

NAME_TABLE& table()
{
    static NAME_TABLE* t = new NAME_TABLE;
    return *t;
}

std::atomic<KRB_INSTANCE_NAME_BINDER*> s_binder{nullptr};

} // namespace

KRB_NAME_ID krb_intern_instance_name(std::string_view hpath)
{
    return table().intern(hpath);
}

KRB_NAME_ID krb_find_instance_name(std::string_view hpath)
{
    return hpath.empty() ? 0 : table().find(hpath);
}

const std::string& krb_get_instance_name_text(KRB_NAME_ID id)
{
    return table().text(id);
}

std::string_view krb_get_unit_name(std::string_view hpath)
{
    auto bar = hpath.rfind('|');
    return bar == std::string_view::npos ? hpath : hpath.substr(bar + 1);
}

KRB_INSTANCE_NAME_BINDER* krb_set_instance_name_binder(KRB_INSTANCE_NAME_BINDER* binder)
{
    return s_binder.exchange(binder);
}

KRB_INSTANCE_NAME_BINDER* krb_get_instance_name_binder()
{
    return s_binder.load();
}

void KRB_INSTANCE_NAME_SLOT::set_object(ZAL_INSTANCE_NAME* name)
{
    m_name = name;
    if (name == nullptr) {
        m_id = 0;
        return;
    }
    if (KRB_INSTANCE_NAME_BINDER* binder = krb_get_instance_name_binder()) m_id = krb_intern_instance_name(binder->get_hpath(name));
}

ZAL_INSTANCE_NAME* KRB_INSTANCE_NAME_SLOT::get_object(ZAL_NAMESPACE* name_space) const
{
    if (m_name != nullptr || m_id == 0) return m_name;
    KRB_INSTANCE_NAME_BINDER* binder = krb_get_instance_name_binder();
    if (binder == nullptr) return nullptr;
    m_name = binder->get_instance_name(name_space, get_text());
    return m_name;
}
