#pragma once
// The JSON document model: an element of unknown kind that holds one of
// Object, Array, Number, String, Boolean or Null. Objects keep their members in
// insertion order. Asking an element for a kind it does not hold throws
// json::Exception("Bad cast"); reading a missing member of a const object
// throws json::Exception("Object member not found: <name>").
//
// This header carries no parser; json_reader.h and json_writer.h add reading
// and printing, so that users of the model alone stay cheap to compile.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace json {

#define JSON_PUBLIC_TYPE __attribute__((visibility("default")))

// How deeply arrays and objects may nest in a document that is read or
// written. Our formats need fewer than ten levels; the bound keeps every walk
// over a document (reading, printing, destroying) within a small stack.
constexpr std::size_t MAX_NESTING = 256;

// Every error of the document model, the reader and the writer.
class JSON_PUBLIC_TYPE Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A value element of a plain type: Number, String and Boolean.
template <typename VALUE>
class TrivialValue {
public:
    TrivialValue(const VALUE& value = VALUE()) : m_value(value) {}

    VALUE& Value() { return m_value; }
    const VALUE& Value() const { return m_value; }
    operator VALUE&() { return m_value; }
    operator const VALUE&() const { return m_value; }

    bool operator==(const TrivialValue& other) const { return m_value == other.m_value; }

private:
    VALUE m_value;
};

using Number = TrivialValue<double>;
using Boolean = TrivialValue<bool>;
using String = TrivialValue<std::string>;

class Null {
public:
    bool operator==(const Null&) const { return true; }
};

class UnknownElement;
class ConstVisitor;
class Reader;

// Elements in order.
class Array {
public:
    using Elements = std::vector<UnknownElement>;
    using iterator = Elements::iterator;
    using const_iterator = Elements::const_iterator;

    // Defined below, where the element type is complete (some compilers
    // instantiate the vector's members at once).
    iterator Begin();
    iterator End();
    const_iterator Begin() const;
    const_iterator End() const;
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }

    std::size_t Size() const;
    bool Empty() const;

    iterator Insert(const UnknownElement& element);
    iterator Insert(const UnknownElement& element, iterator where);
    iterator Erase(iterator where);
    void Resize(std::size_t size);
    void Clear();

    // The non-const form grows the array with null elements up to the index;
    // the const form throws "Array index out of bounds: <index>".
    UnknownElement& operator[](std::size_t index);
    const UnknownElement& operator[](std::size_t index) const;

    bool operator==(const Array& other) const;

private:
    friend class Reader;
    Elements m_elements;
};

// Named members in insertion order; names are unique.
class Object {
public:
    struct Member;
    using Members = std::vector<Member>;
    using iterator = Members::iterator;
    using const_iterator = Members::const_iterator;

    // Defined below, where the member type is complete.
    iterator Begin();
    iterator End();
    const_iterator Begin() const;
    const_iterator End() const;
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }

    std::size_t Size() const;
    bool Empty() const;

    // End() when there is no member of that name.
    iterator Find(const std::string& name);
    const_iterator Find(const std::string& name) const;

    // Adds a member at the end (or before where); an existing name is
    // "Object member already exists: <name>".
    iterator Insert(const Member& member);
    iterator Insert(const Member& member, iterator where);
    iterator Erase(iterator where);
    void Clear();

    // The member of that name; the non-const form appends a null member when
    // there is none, the const form throws "Object member not found: <name>".
    UnknownElement& operator[](const std::string& name);
    const UnknownElement& operator[](const std::string& name) const;

    bool operator==(const Object& other) const;

private:
    friend class Reader;
    Members m_members;
};

class UnknownElement {
public:
    UnknownElement() = default;
    UnknownElement(const Object& object);
    UnknownElement(Object&& object);
    UnknownElement(const Array& array);
    UnknownElement(Array&& array);
    UnknownElement(const Number& number);
    UnknownElement(const Boolean& boolean);
    UnknownElement(const String& string);
    UnknownElement(String&& string);
    UnknownElement(const Null& null);

    // Typed access; the wrong kind is "Bad cast". The non-const forms turn a
    // null element into an empty element of the asked kind, so that documents
    // can be built with element["a"]["b"] = ...; they never discard a value.
    operator const Object&() const { return as<Object>(); }
    operator const Array&() const { return as<Array>(); }
    operator const Number&() const { return as<Number>(); }
    operator const Boolean&() const { return as<Boolean>(); }
    operator const String&() const { return as<String>(); }
    operator const Null&() const { return as<Null>(); }
    operator Object&() { return convert_to<Object>(); }
    operator Array&() { return convert_to<Array>(); }
    operator Number&() { return convert_to<Number>(); }
    operator Boolean&() { return convert_to<Boolean>(); }
    operator String&() { return convert_to<String>(); }
    operator Null&() { return convert_to<Null>(); }

    // Member and element access through the element (see Object and Array).
    UnknownElement& operator[](const std::string& name);
    const UnknownElement& operator[](const std::string& name) const;
    UnknownElement& operator[](std::size_t index);
    const UnknownElement& operator[](std::size_t index) const;

    void Accept(ConstVisitor& visitor) const;

    bool operator==(const UnknownElement& other) const;

private:
    template <typename KIND>
    const KIND& as() const
    {
        const KIND* value = std::get_if<KIND>(&m_value);
        if (!value) throw Exception("Bad cast");
        return *value;
    }
    template <typename KIND>
    KIND& convert_to()
    {
        if (std::holds_alternative<Null>(m_value)) m_value.template emplace<KIND>();
        KIND* value = std::get_if<KIND>(&m_value);
        if (!value) throw Exception("Bad cast");
        return *value;
    }

    std::variant<Null, Number, Boolean, String, Array, Object> m_value;
};

struct Object::Member {
    Member() = default;
    explicit Member(std::string member_name) : name(std::move(member_name)) {}
    Member(std::string member_name, UnknownElement member_element)
        : name(std::move(member_name)), element(std::move(member_element))
    {
    }
    bool operator==(const Member& other) const { return name == other.name && element == other.element; }

    std::string name;
    UnknownElement element;
};

class ConstVisitor {
public:
    virtual ~ConstVisitor() = default;
    virtual void Visit(const Array& array) = 0;
    virtual void Visit(const Object& object) = 0;
    virtual void Visit(const Number& number) = 0;
    virtual void Visit(const String& string) = 0;
    virtual void Visit(const Boolean& boolean) = 0;
    virtual void Visit(const Null& null) = 0;
};

// ---- inline definitions that need the complete types ----

inline UnknownElement::UnknownElement(const Number& number) : m_value(number) {}
inline UnknownElement::UnknownElement(const Boolean& boolean) : m_value(boolean) {}
inline UnknownElement::UnknownElement(const String& string) : m_value(string) {}
inline UnknownElement::UnknownElement(String&& string) : m_value(std::move(string)) {}
inline UnknownElement::UnknownElement(const Null& null) : m_value(null) {}
inline UnknownElement::UnknownElement(const Object& object) : m_value(object) {}
inline UnknownElement::UnknownElement(Object&& object) : m_value(std::move(object)) {}
inline UnknownElement::UnknownElement(const Array& array) : m_value(array) {}
inline UnknownElement::UnknownElement(Array&& array) : m_value(std::move(array)) {}

inline UnknownElement& UnknownElement::operator[](const std::string& name)
{
    return convert_to<Object>()[name];
}
inline const UnknownElement& UnknownElement::operator[](const std::string& name) const
{
    return as<Object>()[name];
}
inline UnknownElement& UnknownElement::operator[](std::size_t index)
{
    return convert_to<Array>()[index];
}
inline const UnknownElement& UnknownElement::operator[](std::size_t index) const
{
    return as<Array>()[index];
}

inline void UnknownElement::Accept(ConstVisitor& visitor) const
{
    std::visit([&visitor](const auto& value) { visitor.Visit(value); }, m_value);
}

inline bool UnknownElement::operator==(const UnknownElement& other) const
{
    return m_value == other.m_value;
}

inline Array::iterator Array::Begin() { return m_elements.begin(); }
inline Array::iterator Array::End() { return m_elements.end(); }
inline Array::const_iterator Array::Begin() const { return m_elements.begin(); }
inline Array::const_iterator Array::End() const { return m_elements.end(); }
inline std::size_t Array::Size() const { return m_elements.size(); }
inline bool Array::Empty() const { return m_elements.empty(); }

inline Object::iterator Object::Begin() { return m_members.begin(); }
inline Object::iterator Object::End() { return m_members.end(); }
inline Object::const_iterator Object::Begin() const { return m_members.begin(); }
inline Object::const_iterator Object::End() const { return m_members.end(); }
inline std::size_t Object::Size() const { return m_members.size(); }
inline bool Object::Empty() const { return m_members.empty(); }

inline Array::iterator Array::Insert(const UnknownElement& element)
{
    return m_elements.insert(m_elements.end(), element);
}
inline Array::iterator Array::Insert(const UnknownElement& element, iterator where)
{
    return m_elements.insert(where, element);
}
inline Array::iterator Array::Erase(iterator where)
{
    return m_elements.erase(where);
}
inline void Array::Resize(std::size_t size)
{
    m_elements.resize(size);
}
inline void Array::Clear()
{
    m_elements.clear();
}
inline UnknownElement& Array::operator[](std::size_t index)
{
    if (index >= m_elements.size()) m_elements.resize(index + 1);
    return m_elements[index];
}
inline const UnknownElement& Array::operator[](std::size_t index) const
{
    if (index >= m_elements.size()) throw Exception("Array index out of bounds: " + std::to_string(index));
    return m_elements[index];
}
inline bool Array::operator==(const Array& other) const
{
    return m_elements == other.m_elements;
}

inline Object::iterator Object::Find(const std::string& name)
{
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->name == name) return it;
    }
    return m_members.end();
}

inline Object::const_iterator Object::Find(const std::string& name) const
{
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->name == name) return it;
    }
    return m_members.end();
}

inline Object::iterator Object::Insert(const Member& member)
{
    return Insert(member, End());
}

inline Object::iterator Object::Insert(const Member& member, iterator where)
{
    if (Find(member.name) != End()) throw Exception("Object member already exists: " + member.name);
    return m_members.insert(where, member);
}

inline Object::iterator Object::Erase(iterator where)
{
    return m_members.erase(where);
}
inline void Object::Clear()
{
    m_members.clear();
}

inline UnknownElement& Object::operator[](const std::string& name)
{
    auto it = Find(name);
    if (it != End()) return it->element;
    m_members.emplace_back(name);
    return m_members.back().element;
}

inline const UnknownElement& Object::operator[](const std::string& name) const
{
    auto it = Find(name);
    if (it == End()) throw Exception("Object member not found: " + name);
    return it->element;
}

inline bool Object::operator==(const Object& other) const
{
    return m_members == other.m_members;
}

} // namespace json
