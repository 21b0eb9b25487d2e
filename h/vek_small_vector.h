#pragma once
// Vector of 4- or 8-byte elements in 24 bytes. When bit 0 of the first byte
// is 1 the vector is inline: its size is that byte shifted right by one and
// up to five 4-byte elements sit from byte 4 on (two 8-byte ones from byte
// 8). Otherwise the three words are the begin, end and end-of-storage
// pointers of a heap array from the standard allocator. An empty vector is
// inline with first byte 1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>

template <typename T>
class VEK_SMALL_VECTOR {
    static_assert((sizeof(T) == 4 || sizeof(T) == 8) && std::is_trivially_copyable_v<T>,
                  "VEK_SMALL_VECTOR holds 4- or 8-byte plain values");
    static constexpr std::uint32_t INLINE_OFFSET = sizeof(T) == 4 ? 4 : 8;

public:
    static constexpr std::uint32_t INLINE_CAPACITY = (24 - INLINE_OFFSET) / sizeof(T);
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    VEK_SMALL_VECTOR() { set_inline(0); }
    VEK_SMALL_VECTOR(std::initializer_list<T> values) : VEK_SMALL_VECTOR()
    {
        reserve(static_cast<std::uint32_t>(values.size()));
        for (const T& v : values) push_back(v);
    }
    VEK_SMALL_VECTOR(const VEK_SMALL_VECTOR& other) : VEK_SMALL_VECTOR() { assign(other); }
    VEK_SMALL_VECTOR& operator=(const VEK_SMALL_VECTOR& other)
    {
        if (this != &other) {
            clear();
            assign(other);
        }
        return *this;
    }
    // A heap vector hands over its array and leaves the source inline and
    // empty; an inline vector copies its elements.
    VEK_SMALL_VECTOR(VEK_SMALL_VECTOR&& other) noexcept { steal(other); }
    VEK_SMALL_VECTOR& operator=(VEK_SMALL_VECTOR&& other) noexcept
    {
        if (this != &other) {
            free_heap();
            steal(other);
        }
        return *this;
    }
    ~VEK_SMALL_VECTOR() { free_heap(); }

    bool is_inline() const { return (m_raw[0] & 1) != 0; }
    std::uint32_t size() const
    {
        return is_inline() ? m_raw[0] >> 1 : static_cast<std::uint32_t>(heap_end() - heap_begin());
    }
    bool empty() const { return size() == 0; }
    std::uint32_t capacity() const
    {
        return is_inline() ? INLINE_CAPACITY : static_cast<std::uint32_t>(heap_cap() - heap_begin());
    }

    T* data() { return is_inline() ? inline_data() : heap_begin(); }
    const T* data() const { return const_cast<VEK_SMALL_VECTOR*>(this)->data(); }
    T& operator[](std::uint32_t i) { return data()[i]; }
    const T& operator[](std::uint32_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& back() { return data()[size() - 1]; }
    const T& front() const { return data()[0]; }

    void push_back(const T& value)
    {
        std::uint32_t n = size();
        if (n == capacity()) {
            T copy = value; // VALUE may live in this vector
            grow_to(n < 5 ? 10 : n * 2);
            set_end(n + 1);
            data()[n] = copy;
            return;
        }
        data()[n] = value;
        set_end(n + 1);
    }
    void pop_back() { set_end(size() - 1); }
    // Keeps heap storage; an inline vector stays inline.
    void clear() { set_end(0); }
    void reserve(std::uint32_t n)
    {
        if (n > capacity()) grow_to(n);
    }

    bool operator==(const VEK_SMALL_VECTOR& other) const
    {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }

private:
    T* inline_data() { return reinterpret_cast<T*>(m_raw + INLINE_OFFSET); }
    T* load(int word) const
    {
        T* p;
        std::memcpy(&p, m_raw + 8 * word, sizeof p);
        return p;
    }
    void store(int word, T* p) { std::memcpy(m_raw + 8 * word, &p, sizeof p); }
    T* heap_begin() const { return load(0); }
    T* heap_end() const { return load(1); }
    T* heap_cap() const { return load(2); }
    void set_inline(std::uint32_t n) { m_raw[0] = static_cast<unsigned char>((n << 1) | 1); }
    void set_end(std::uint32_t n)
    {
        if (is_inline()) set_inline(n);
        else store(1, heap_begin() + n);
    }

    void grow_to(std::uint32_t new_capacity)
    {
        std::uint32_t n = size();
        T* fresh = std::allocator<T>().allocate(new_capacity);
        std::memcpy(static_cast<void*>(fresh), data(), n * sizeof(T));
        free_heap();
        store(0, fresh);
        store(1, fresh + n);
        store(2, fresh + new_capacity);
    }

    void free_heap()
    {
        if (!is_inline()) {
            std::allocator<T>().deallocate(heap_begin(), static_cast<std::size_t>(heap_cap() - heap_begin()));
            set_inline(0);
        }
    }

    void assign(const VEK_SMALL_VECTOR& other)
    {
        reserve(other.size());
        std::memcpy(static_cast<void*>(data()), other.data(), other.size() * sizeof(T));
        set_end(other.size());
    }

    void steal(VEK_SMALL_VECTOR& other)
    {
        std::memcpy(m_raw, other.m_raw, sizeof m_raw);
        if (!other.is_inline()) other.set_inline(0);
    }

    alignas(8) unsigned char m_raw[24];
};
