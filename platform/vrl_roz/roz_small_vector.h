#pragma once
// A sequence whose first N elements live inside the object itself (the rest,
// if ever, in a vector): per-corner values of a netlist edge, where two
// corners are the usual case, cost no allocation of their own.
#include <array>
#include <cstddef>
#include <vector>

template <typename T, std::size_t N>
class ROZ_SMALL_VECTOR {
public:
    std::size_t size() const { return m_size; }

    // New elements are copies of `value`; shrinking drops the last ones.
    void resize(std::size_t count, const T& value = T())
    {
        if (count > N) m_more.resize(count - N, value);
        else m_more.clear();
        for (std::size_t i = m_size; i < count && i < N; ++i) m_first[i] = value;
        m_size = count;
    }

    T& operator[](std::size_t index) { return index < N ? m_first[index] : m_more[index - N]; }
    const T& operator[](std::size_t index) const { return index < N ? m_first[index] : m_more[index - N]; }

private:
    std::array<T, N> m_first{};
    std::vector<T> m_more;
    std::size_t m_size = 0;
};
