#include "db_krb_atom/krb_instance_name.h"

#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// Texts by id, and an open-addressing index over them: each slot holds a
// text's hash (high 32 bits) and id (low 32 bits; 0 marks a free slot), so a
// probe compares hashes before it touches a text and growing never hashes a
// text again. At most half the slots are used.
//
// The texts sit in segments that never move (segment k holds 1024 << k
// texts), so reading the text of an id takes no lock: threads that name
// atoms at once would otherwise all write the lock's reader count. A text
// is stored before its id is counted (release), and an id is only read
// back from something it was handed to.
class KRB_INSTANCE_NAME_NAME_TABLE {
public:
    KRB_INSTANCE_NAME_NAME_TABLE()
    {
        // Id 0: the empty text.
        text_slot(0);
        m_count.store(1, std::memory_order_release);
    }

    KRB_NAME_ID find(std::string_view text) const
    {
        const std::uint32_t hash = hash_of(text);
        std::shared_lock lock(m_mutex);
        return find_locked(text, hash);
    }

    KRB_NAME_ID intern(std::string_view text)
    {
        if (text.empty()) return 0;
        const std::uint32_t hash = hash_of(text);
        {
            std::shared_lock lock(m_mutex);
            if (KRB_NAME_ID id = find_locked(text, hash)) return id;
        }
        std::unique_lock lock(m_mutex);
        if (KRB_NAME_ID id = find_locked(text, hash)) return id;
        if (2 * (m_used + 1) > m_slots.size()) grow();
        const auto id = static_cast<KRB_NAME_ID>(m_count.load(std::memory_order_relaxed));
        text_slot(id).assign(text);
        place(hash, id);
        ++m_used;
        m_count.store(id + 1, std::memory_order_release);
        return id;
    }

    const std::string& text(KRB_NAME_ID id) const
    {
        if (id >= m_count.load(std::memory_order_acquire)) id = 0;
        return stored(id);
    }

private:
    static std::uint32_t hash_of(std::string_view text)
    {
        const std::uint64_t h = std::hash<std::string_view>()(text);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    KRB_NAME_ID find_locked(std::string_view text, std::uint32_t hash) const
    {
        if (m_slots.empty()) return 0;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint64_t slot = m_slots[at];
            const auto id = static_cast<KRB_NAME_ID>(slot);
            if (id == 0) return 0;
            if (static_cast<std::uint32_t>(slot >> 32) == hash && stored(id) == text) return id;
        }
    }

    void place(std::uint32_t hash, KRB_NAME_ID id)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = hash & mask;
        while (static_cast<KRB_NAME_ID>(m_slots[at]) != 0) at = (at + 1) & mask;
        m_slots[at] = (static_cast<std::uint64_t>(hash) << 32) | id;
    }

    void grow()
    {
        std::vector<std::uint64_t> old(m_slots.empty() ? 1024 : 2 * m_slots.size(), 0);
        old.swap(m_slots);
        for (std::uint64_t slot : old) {
            if (static_cast<KRB_NAME_ID>(slot) != 0) place(static_cast<std::uint32_t>(slot >> 32), static_cast<KRB_NAME_ID>(slot));
        }
    }

    // Segment and place of an id: ids [(1024 << k) - 1024, (2048 << k) - 1024)
    // are segment k's.
    static constexpr unsigned FIRST_BITS = 10;
    static constexpr std::size_t SEGMENTS = 23;
    static std::size_t segment_of(std::uint64_t shifted) { return std::bit_width(shifted) - 1 - FIRST_BITS; }

    const std::string& stored(KRB_NAME_ID id) const
    {
        const std::uint64_t shifted = std::uint64_t(id) + (std::uint64_t(1) << FIRST_BITS);
        const std::size_t k = segment_of(shifted);
        return m_segments[k].load(std::memory_order_acquire)[shifted - (std::uint64_t(1) << (k + FIRST_BITS))];
    }

    // The place of a new id's text, its segment made when missing (writers
    // hold the lock).
    std::string& text_slot(KRB_NAME_ID id)
    {
        const std::uint64_t shifted = std::uint64_t(id) + (std::uint64_t(1) << FIRST_BITS);
        const std::size_t k = segment_of(shifted);
        std::string* segment = m_segments[k].load(std::memory_order_relaxed);
        if (segment == nullptr) {
            m_owned[k] = std::make_unique<std::string[]>(std::size_t(1) << (k + FIRST_BITS));
            segment = m_owned[k].get();
            m_segments[k].store(segment, std::memory_order_release);
        }
        return segment[shifted - (std::uint64_t(1) << (k + FIRST_BITS))];
    }

    mutable std::shared_mutex m_mutex;
    // Texts by id; they never move, callers keep references.
    std::array<std::atomic<std::string*>, SEGMENTS> m_segments{};
    std::array<std::unique_ptr<std::string[]>, SEGMENTS> m_owned;
    std::atomic<std::uint32_t> m_count{0};
    std::vector<std::uint64_t> m_slots;
    std::size_t m_used = 0;
};

KRB_INSTANCE_NAME_NAME_TABLE& table()
{
    static KRB_INSTANCE_NAME_NAME_TABLE* t = new KRB_INSTANCE_NAME_NAME_TABLE;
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

namespace {

// The name objects of the slots that have one.
struct NAME_OBJECTS {
    std::mutex mutex;
    std::unordered_map<const KRB_INSTANCE_NAME_SLOT*, ZAL_INSTANCE_NAME*> by_slot;
};

NAME_OBJECTS& name_objects()
{
    // Left alive at exit: slots may be destroyed by other static destructors.
    static auto* objects = new NAME_OBJECTS;
    return *objects;
}

} // namespace

void KRB_INSTANCE_NAME_SLOT::keep_object(ZAL_INSTANCE_NAME* name) const
{
    NAME_OBJECTS& objects = name_objects();
    std::lock_guard lock(objects.mutex);
    objects.by_slot[this] = name;
    m_word |= HAS_OBJECT;
}

void KRB_INSTANCE_NAME_SLOT::forget_object() const
{
    NAME_OBJECTS& objects = name_objects();
    std::lock_guard lock(objects.mutex);
    objects.by_slot.erase(this);
    m_word &= ID_MASK;
}

void KRB_INSTANCE_NAME_SLOT::set_object(ZAL_INSTANCE_NAME* name)
{
    if (has_object()) forget_object();
    if (name == nullptr) {
        m_word = 0;
        return;
    }
    if (KRB_INSTANCE_NAME_BINDER* binder = krb_get_instance_name_binder())
        m_word = krb_intern_instance_name(binder->get_hpath(name));
    keep_object(name);
}

ZAL_INSTANCE_NAME* KRB_INSTANCE_NAME_SLOT::get_object(ZAL_NAMESPACE* name_space) const
{
    if (has_object()) {
        NAME_OBJECTS& objects = name_objects();
        std::lock_guard lock(objects.mutex);
        return objects.by_slot.at(this);
    }
    if (empty()) return nullptr;
    KRB_INSTANCE_NAME_BINDER* binder = krb_get_instance_name_binder();
    if (binder == nullptr) return nullptr;
    ZAL_INSTANCE_NAME* name = binder->get_instance_name(name_space, get_text());
    if (name != nullptr) keep_object(name);
    return name;
}
