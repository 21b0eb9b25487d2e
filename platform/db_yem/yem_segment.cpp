/*
 * Turns a graph of objects into a flat byte sequence and back, using numbered references so that
 * shared and cyclic pointers survive. Writing walks the graph depth first: a new object gets the
 * next id, its class checksum and then its members, a known one just its id. Reading repeats the
 * walk, finds the class in a process-wide registry guarded by a mutex, and relies on serialize
 * asking for the same values in the same order. The pointers are set in finish, which has to
 * follow the last stream call.
 */
#include "db_yem/yem_segment.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

// A function-local static exists from its first use, so static YEM_THUNK_INFO objects can register
// in whatever order they are constructed, and the registry outlives them.
std::mutex& registry_mutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::map<std::uint32_t, const YEM_THUNK_INFO*>& registry()
{
    static std::map<std::uint32_t, const YEM_THUNK_INFO*> s_registry;
    return s_registry;
}

// This value is stored in segments as the class identity: after a class is renamed, find no longer
// recognises the objects written under the old name.
std::uint32_t checksum_of(const char* name)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

} // namespace

YEM_THUNK_INFO::YEM_THUNK_INFO(const char* class_name, const char* module, CREATE create, PROBE probe)
    : m_class_name(class_name), m_module(module), m_create(create), m_probe(probe), m_checksum(checksum_of(class_name))
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    registry()[m_checksum] = this;
}

YEM_THUNK_INFO::~YEM_THUNK_INFO()
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto it = registry().find(m_checksum);
    // A later registration with the same checksum replaces the entry, so an info removes it only
    // while it is still its own.
    if (it != registry().end() && it->second == this) registry().erase(it);
}

const YEM_THUNK_INFO* YEM_THUNK_INFO::find(std::uint32_t checksum)
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto it = registry().find(checksum);
    return it != registry().end() ? it->second : nullptr;
}

YEM_VIRTUAL_OBJECT::~YEM_VIRTUAL_OBJECT() = default;

YEM_SEGMENT::~YEM_SEGMENT()
{
    // The objects' streamed pointers are still null before finish, so the segment has to delete
    // each one itself; the newest goes first.
    if (m_reading && !m_finished)
        for (auto it = m_read.rbegin(); it != m_read.rend(); ++it) delete *it;
}

void YEM_SEGMENT::fail(const std::string& what) const
{
    throw YEM_DATABASE_EXCEPTION("Damaged segment at byte " + std::to_string(m_at) + ": " + what);
}

void YEM_SEGMENT::put(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void YEM_SEGMENT::take(void* data, std::size_t size)
{
    // m_at never passes the end, so the subtraction can't wrap, whereas m_at + size could
    // overflow.
    if (size > m_bytes.size() - m_at) fail("it ends early");
    std::memcpy(data, m_bytes.data() + m_at, size);
    m_at += size;
}

void YEM_SEGMENT::stream(std::uint32_t& value)
{
    if (m_reading) {
        take(&value, sizeof value);
    } else {
        put(&value, sizeof value);
    }
}

void YEM_SEGMENT::stream(std::int32_t& value)
{
    auto bits = static_cast<std::uint32_t>(value);
    stream(bits);
    value = static_cast<std::int32_t>(bits);
}

// Low half first: 0x100000002 is stored as 2, then 1. When writing, the value is put back
// unchanged.
void YEM_SEGMENT::stream(std::uint64_t& value)
{
    auto low = static_cast<std::uint32_t>(value);
    auto high = static_cast<std::uint32_t>(value >> 32);
    stream(low);
    stream(high);
    value = (static_cast<std::uint64_t>(high) << 32) | low;
}

void YEM_SEGMENT::stream(float& value)
{
    if (m_reading) {
        take(&value, sizeof value);
    } else {
        put(&value, sizeof value);
    }
}

void YEM_SEGMENT::stream(double& value)
{
    if (m_reading) {
        take(&value, sizeof value);
    } else {
        put(&value, sizeof value);
    }
}

void YEM_SEGMENT::stream(bool& value)
{
    unsigned char byte = value ? 1 : 0;
    if (m_reading) {
        take(&byte, 1);
        if (byte > 1) fail("a flag that is neither 0 nor 1");
        value = byte != 0;
    } else {
        put(&byte, 1);
    }
}

void YEM_SEGMENT::stream_chars(std::string& text)
{
    auto count = static_cast<std::uint32_t>(text.size());
    stream(count);
    if (!m_reading) {
        put(text.data(), text.size());
        return;
    }
    if (count > m_bytes.size() - m_at) fail("a text longer than the segment");
    text.assign(reinterpret_cast<const char*>(m_bytes.data() + m_at), count);
    m_at += count;
}

std::uint32_t YEM_SEGMENT::open_collection(std::uint32_t count)
{
    stream(count);
    // This counts on each element taking at least one byte: 10 elements with 8 bytes left are
    // refused before the caller allocates for them.
    if (m_reading && count > m_bytes.size() - m_at) fail("a collection larger than the segment");
    return count;
}

void YEM_SEGMENT::write_object(const YEM_VIRTUAL_OBJECT* object)
{
    std::uint32_t id = 0;
    if (object == nullptr) {
        stream(id);
        return;
    }
    auto found = m_written.find(object->yem_this_ptr());
    if (found != m_written.end()) {
        id = found->second;
        stream(id);
        return;
    }
    // Ids start at 1 because 0 stands for null. The id is recorded before serialize runs, so a
    // cycle ends: A and B pointing at each other give A as 1, B as 2, then just 1.
    id = static_cast<std::uint32_t>(m_written.size() + 1);
    m_written.emplace(object->yem_this_ptr(), id);
    stream(id);
    std::uint32_t checksum = object->yem_thunk_info()->get_checksum();
    stream(checksum);
    // The 257th nested object is refused, the same limit as the m_depth test in read_object.
    if (++m_depth > MAX_DEPTH) throw YEM_DATABASE_EXCEPTION("Objects nested too deeply to write");
    const_cast<YEM_VIRTUAL_OBJECT*>(object)->serialize(*this);
    --m_depth;
}

YEM_VIRTUAL_OBJECT* YEM_SEGMENT::read_object(REFERENCE kind, std::uint32_t& id,
                                             bool (*accepts)(const YEM_THUNK_INFO*))
{
    stream(id);
    if (id == 0) return nullptr;
    // Ids arrive in the order the writer gave them: with 3 objects read, 1 to 3 refer back, 4 must
    // be a new object and 5 is refused.
    if (id <= m_read.size()) {
        // A second pointer to an object read before: never a second owner,
        // and shared objects are held by shared pointers alone.
        const REFERENCE made_as = m_made_as[id - 1];
        if (kind == REFERENCE::OWNED) fail("a second owner of one object");
        if ((kind == REFERENCE::SHARED) != (made_as == REFERENCE::SHARED))
            fail("an object both shared and held otherwise");
        return m_read[id - 1];
    }
    if (id != m_read.size() + 1 || kind == REFERENCE::BACK) fail("a reference to an object not yet read");
    std::uint32_t checksum = 0;
    stream(checksum);
    const YEM_THUNK_INFO* info = YEM_THUNK_INFO::find(checksum);
    if (info == nullptr) fail("an object of an unknown class");
    if (m_depth >= MAX_DEPTH) fail("objects nested too deeply");
    // A damaged segment may name any registered class: one the pointer does
    // not expect is never made (its constructor may expect another world).
    if (!accepts(info))
        fail("object of class " + std::string(info->get_class_name()) + " where another class was stored");
    YEM_VIRTUAL_OBJECT* object = info->create();
    if (object == nullptr) fail("an object of the abstract class " + std::string(info->get_class_name()));
    // Recorded before serialize, so that nested objects get the following ids, references back to
    // this one resolve, and the destructor finds it if reading fails.
    m_read.push_back(object);
    m_made_as.push_back(kind);
    ++m_depth;
    object->serialize(*this);
    --m_depth;
    return object;
}

// Shared pointers to one id must come from this single holder; a second shared_ptr made from the
// raw pointer would delete the object twice.
const std::shared_ptr<YEM_VIRTUAL_OBJECT>& YEM_SEGMENT::shared_holder(std::uint32_t id)
{
    if (m_shared.size() < m_read.size()) m_shared.resize(m_read.size());
    std::shared_ptr<YEM_VIRTUAL_OBJECT>& holder = m_shared[id - 1];
    if (holder == nullptr) holder.reset(m_read[id - 1]);
    return holder;
}

void YEM_SEGMENT::finish()
{
    if (!m_reading || m_finished) return;
    if (m_at != m_bytes.size()) fail("bytes left over");
    // From here the objects are the caller's (or their shared holders').
    m_finished = true;
    for (const auto& fixup : m_fixups) fixup();
    m_fixups.clear();
    // Drops the segment's own share, leaving the pointers set by the fixups as the holders.
    m_shared.clear();
}

bool yem_write_ptr(const YEM_ARCHIVE& archive, const std::string& segment_name, const std::string& extension,
                   YEM_VIRTUAL_OBJECT* root, int level, CLW_COMPRESSION_TYPE type, std::string* error)
{
    try {
        YEM_SEGMENT segment;
        // The graph is streamed in memory first, so a failure here leaves an existing segment file
        // untouched. A null root is written as the id 0 alone.
        segment.stream_ptr(root);
        archive.write_segment(segment_name, extension, segment.get_bytes(), level, type);
        return true;
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        if (error != nullptr) *error = e.what();
        return false;
    }
}
