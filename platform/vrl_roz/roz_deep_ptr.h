#pragma once
// An owning pointer whose copies copy the object pointed to: rarely used
// parts of netlist items (later corners, spreads, micro delays) kept out of
// line, so that the item stays small and copies of it stay whole.
#include <memory>
#include <utility>

template <typename T>
class ROZ_DEEP_PTR {
public:
    ROZ_DEEP_PTR() = default;
    ROZ_DEEP_PTR(const ROZ_DEEP_PTR& other) : m_ptr(other.m_ptr ? std::make_unique<T>(*other.m_ptr) : nullptr) {}
    ROZ_DEEP_PTR(ROZ_DEEP_PTR&&) noexcept = default;
    ROZ_DEEP_PTR& operator=(const ROZ_DEEP_PTR& other)
    {
        if (this != &other) m_ptr = other.m_ptr ? std::make_unique<T>(*other.m_ptr) : nullptr;
        return *this;
    }
    ROZ_DEEP_PTR& operator=(ROZ_DEEP_PTR&&) noexcept = default;

    T* get() const { return m_ptr.get(); }
    T* operator->() const { return m_ptr.get(); }
    explicit operator bool() const { return m_ptr != nullptr; }
    // The object, made (default) when there is none.
    T& make()
    {
        if (!m_ptr) m_ptr = std::make_unique<T>();
        return *m_ptr;
    }

private:
    std::unique_ptr<T> m_ptr;
};
