#pragma once
// Persistent objects and the segments that stream them. A class that is
// stored derives from YEM_VIRTUAL_OBJECT, names its YEM_THUNK_INFO (one per
// class, registered for as long as it exists) and streams its members in
// serialize, which runs both ways: YEM_SEGMENT::is_reading says which.
//
// Persistent pointers are stored once per object: a second pointer to the
// same object reads back as a pointer to the same object. The kind of
// pointer tells the reader who owns what it makes, so that a hostile
// segment can't make two owners free one object:
// - stream_ptr: a plain pointer (the root, or one whose owner is the
//   serializer's own business);
// - stream_owned_ptr: the only owner; the object must be new where this
//   pointer is read, so a second owning pointer to it is refused;
// - stream_ref_ptr: a non-owning pointer to an object read before it;
// - stream_shared_ptr: a std::shared_ptr; every shared pointer to the
//   object reads back as one shared object, held by nothing else.
// While a segment reads, the pointers it streams stay null; they are set
// only when the whole segment has been read (finish), so the pointer
// variables must stay where they are until then and serializers must not
// follow them while reading. A segment that fails or is never finished
// deletes every object it made, so a damaged archive yields nothing and
// leaks nothing. Nesting deeper than MAX_DEPTH objects, counts larger than
// the bytes left, unknown classes and references to objects not yet read are
// YEM_DATABASE_EXCEPTIONs.
#include "db_yem/yem_archive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class YEM_SEGMENT;
class YEM_VIRTUAL_OBJECT;

class YEM_THUNK_INFO {
public:
    using CREATE = YEM_VIRTUAL_OBJECT* (*)();
    // Throws a null pointer of the class (yem_class_probe<CLASS>), so that a
    // reader can ask whether the class is the one it expects before making
    // an object of it.
    using PROBE = void (*)();
    // Registers the class under the checksum of its name.
    YEM_THUNK_INFO(const char* class_name, const char* module, CREATE create, PROBE probe = nullptr);
    ~YEM_THUNK_INFO();
    YEM_THUNK_INFO(const YEM_THUNK_INFO&) = delete;
    YEM_THUNK_INFO& operator=(const YEM_THUNK_INFO&) = delete;

    const char* get_class_name() const { return m_class_name; }
    const char* get_module() const { return m_module; }
    std::uint32_t get_checksum() const { return m_checksum; }
    // Null for an abstract class (registered without a maker).
    YEM_VIRTUAL_OBJECT* create() const { return m_create != nullptr ? m_create() : nullptr; }
    // Null for a checksum no registered class has.
    static const YEM_THUNK_INFO* find(std::uint32_t checksum);
    // Whether an object of this class is a T, asked without making one;
    // true when the class was registered without a probe (the object is
    // then checked once made).
    template <typename T>
    bool is_a() const;

private:
    const char* m_class_name;
    const char* m_module;
    CREATE m_create;
    PROBE m_probe;
    std::uint32_t m_checksum;
};

template <typename CLASS>
[[noreturn]] void yem_class_probe()
{
    throw static_cast<CLASS*>(nullptr);
}

template <typename T>
bool YEM_THUNK_INFO::is_a() const
{
    if (m_probe == nullptr) return true;
    // Answers are kept per thread: a probe costs an exception.
    thread_local std::unordered_map<const YEM_THUNK_INFO*, bool> known;
    const auto found = known.find(this);
    if (found != known.end()) return found->second;
    bool answer = false;
    try {
        m_probe();
    } catch (T*) {
        answer = true;
    } catch (...) {
        answer = false;
    }
    known.emplace(this, answer);
    return answer;
}

class YEM_VIRTUAL_OBJECT {
public:
    virtual ~YEM_VIRTUAL_OBJECT();
    virtual void serialize(YEM_SEGMENT& segment) = 0;
    virtual const YEM_THUNK_INFO* yem_thunk_info() const = 0;
    virtual const void* yem_this_ptr() const { return this; }
};

class YEM_SEGMENT {
public:
    static constexpr int MAX_DEPTH = 256;

    // A segment to write into.
    YEM_SEGMENT() = default;
    // A segment that reads BYTES.
    explicit YEM_SEGMENT(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)), m_reading(true) {}
    ~YEM_SEGMENT();
    YEM_SEGMENT(const YEM_SEGMENT&) = delete;
    YEM_SEGMENT& operator=(const YEM_SEGMENT&) = delete;

    bool is_reading() const { return m_reading; }
    const std::vector<unsigned char>& get_bytes() const { return m_bytes; }

    void stream(std::uint32_t& value);
    void stream(std::int32_t& value);
    void stream(std::uint64_t& value);
    void stream(float& value);
    void stream(double& value);
    void stream(bool& value);
    template <typename ENUM>
    void stream_enum(ENUM& value)
    {
        auto code = static_cast<std::int32_t>(value);
        stream(code);
        value = static_cast<ENUM>(code);
    }
    void stream_chars(std::string& text);

    // Writes COUNT, or reads and returns it; a count larger than the bytes
    // left can't be real.
    std::uint32_t open_collection(std::uint32_t count);
    void close_collection() {}

    // Each answers whether the pointer refers to an object (false for null).
    template <typename T>
    bool stream_ptr(T*& pointer)
    {
        return stream_raw_ptr(pointer, REFERENCE::PLAIN);
    }
    template <typename T>
    bool stream_owned_ptr(T*& pointer)
    {
        return stream_raw_ptr(pointer, REFERENCE::OWNED);
    }
    template <typename T>
    bool stream_ref_ptr(T*& pointer)
    {
        return stream_raw_ptr(pointer, REFERENCE::BACK);
    }
    template <typename T>
    bool stream_shared_ptr(std::shared_ptr<T>& pointer)
    {
        if (!m_reading) {
            write_object(pointer.get());
            return pointer != nullptr;
        }
        pointer.reset();
        std::uint32_t id = 0;
        T* typed = typed_object<T>(read_object(REFERENCE::SHARED, id, &accepts<T>));
        if (typed == nullptr) return false;
        m_fixups.push_back([this, &pointer, typed, id] {
            pointer = std::shared_ptr<T>(shared_holder(id), typed);
        });
        return true;
    }

    // Reading: checks that every byte was used, then sets the pointers read;
    // the objects belong to the caller from then on.
    void finish();

private:
    enum class REFERENCE : unsigned char { PLAIN, OWNED, BACK, SHARED };

    template <typename T>
    bool stream_raw_ptr(T*& pointer, REFERENCE kind)
    {
        if (!m_reading) {
            write_object(pointer);
            return pointer != nullptr;
        }
        pointer = nullptr;
        std::uint32_t id = 0;
        T* typed = typed_object<T>(read_object(kind, id, &accepts<T>));
        if (typed == nullptr) return false;
        m_fixups.push_back([&pointer, typed] { pointer = typed; });
        return true;
    }
    template <typename T>
    static bool accepts(const YEM_THUNK_INFO* info)
    {
        return info->is_a<T>();
    }
    template <typename T>
    T* typed_object(YEM_VIRTUAL_OBJECT* object) const
    {
        if (object == nullptr) return nullptr;
        T* typed = dynamic_cast<T*>(object);
        if (typed == nullptr) fail("object of class " + std::string(object->yem_thunk_info()->get_class_name()) +
                                   " where another class was stored");
        return typed;
    }

    void put(const void* data, std::size_t size);
    void take(void* data, std::size_t size);
    void write_object(const YEM_VIRTUAL_OBJECT* object);
    // The object a pointer of KIND refers to (null for none), and its id. A
    // new object is made only when ACCEPTS says its stored class is the one
    // the pointer expects.
    YEM_VIRTUAL_OBJECT* read_object(REFERENCE kind, std::uint32_t& id, bool (*accepts)(const YEM_THUNK_INFO*));
    // The one holder of the shared object ID, made on first use.
    const std::shared_ptr<YEM_VIRTUAL_OBJECT>& shared_holder(std::uint32_t id);
    [[noreturn]] void fail(const std::string& what) const;

    std::vector<unsigned char> m_bytes;
    std::size_t m_at = 0;
    bool m_reading = false;
    bool m_finished = false;
    int m_depth = 0;
    std::unordered_map<const void*, std::uint32_t> m_written; // object -> id
    std::vector<YEM_VIRTUAL_OBJECT*> m_read;                  // by id - 1
    std::vector<REFERENCE> m_made_as;                         // by id - 1: the pointer that made it
    std::vector<std::shared_ptr<YEM_VIRTUAL_OBJECT>> m_shared; // by id - 1, set when finishing
    std::vector<std::function<void()>> m_fixups;
};

// Extensions of the segment kinds: simulation managers and delay DAGs.
struct YEM_HSPICE_SEG_BASE {
    static std::string extension() { return "yhsp"; }
};
struct YEM_ZEB_SEG_BASE {
    static std::string extension() { return "yzeb"; }
};
// Atom netlists and routing packages; hierarchy namespaces.
struct YEM_KRB_SEG_BASE {
    static std::string extension() { return "krb"; }
};
struct YEM_ZAL_SEG_BASE {
    static std::string extension() { return "zal"; }
};

// The object graph under ROOT into one segment of the archive; false (the
// reason reported, and given in *ERROR) when it can't be written.
bool yem_write_ptr(const YEM_ARCHIVE& archive, const std::string& segment_name, const std::string& extension,
                   YEM_VIRTUAL_OBJECT* root, int level, CLW_COMPRESSION_TYPE type, std::string* error = nullptr);

// Reads the graph of a segment into ROOT; false, ROOT null and nothing
// made, when the segment is missing, damaged or of other classes.
template <typename T>
bool yem_read_ptr(const YEM_ARCHIVE& archive, const std::string& segment_name, const std::string& extension,
                  T*& root)
{
    root = nullptr;
    try {
        YEM_SEGMENT segment(archive.read_segment(segment_name, extension));
        segment.stream_ptr(root);
        segment.finish();
        return true;
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        root = nullptr;
        e.report();
        return false;
    }
}
