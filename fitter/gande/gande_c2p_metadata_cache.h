#pragma once
// The core/periphery solver's per-element records (the element's location,
// its weight and the delay pair of every switch it drives), looked up by
// routing element.
//
// The elements are cut into fixed chunks of CHUNK consecutive ids. Each
// chunk keeps its records in ascending element order in a vector of its
// own, and a slot table gives, per element, its place in the chunk (0 when
// the element has no record). A builder sizes the table once for the whole
// graph and then hands over each chunk's records from whichever thread
// built them: handing over is a vector move into a slot nobody else
// touches, so there is no merge step, and the table comes out the same
// whatever the number of threads. Iteration is in ascending element order.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

using GANDE_C2P_METADATA = std::tuple<unsigned, int, std::vector<std::pair<float, float>>>;

class GANDE_C2P_METADATA_CACHE {
public:
    using value_type = std::pair<int, GANDE_C2P_METADATA>;
    static constexpr std::uint32_t CHUNK = 256;

    template <bool READ_ONLY>
    class ITERATOR {
    public:
        using OWNER = std::conditional_t<READ_ONLY, const GANDE_C2P_METADATA_CACHE, GANDE_C2P_METADATA_CACHE>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = GANDE_C2P_METADATA_CACHE::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<READ_ONLY, const value_type&, value_type&>;
        using pointer = std::conditional_t<READ_ONLY, const value_type*, value_type*>;

        ITERATOR() = default;
        ITERATOR(OWNER* owner, std::size_t chunk, std::size_t index) : m_owner(owner), m_chunk(chunk), m_index(index)
        {
            skip_empty();
        }
        template <bool OTHER, typename = std::enable_if_t<READ_ONLY && !OTHER>>
        ITERATOR(const ITERATOR<OTHER>& other) : m_owner(other.m_owner), m_chunk(other.m_chunk), m_index(other.m_index)
        {
        }

        reference operator*() const { return m_owner->m_chunks[m_chunk][m_index]; }
        pointer operator->() const { return &**this; }
        ITERATOR& operator++()
        {
            ++m_index;
            skip_empty();
            return *this;
        }
        ITERATOR operator++(int)
        {
            ITERATOR before = *this;
            ++*this;
            return before;
        }
        bool operator==(const ITERATOR& other) const { return m_chunk == other.m_chunk && m_index == other.m_index; }

    private:
        friend class GANDE_C2P_METADATA_CACHE;
        template <bool>
        friend class ITERATOR;

        void skip_empty()
        {
            if (m_owner == nullptr) return;
            while (m_chunk < m_owner->m_chunks.size() && m_index >= m_owner->m_chunks[m_chunk].size()) {
                ++m_chunk;
                m_index = 0;
            }
        }

        OWNER* m_owner = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_index = 0;
    };
    using iterator = ITERATOR<false>;
    using const_iterator = ITERATOR<true>;

    GANDE_C2P_METADATA_CACHE() = default;

    // Drops every record and sizes the table for elements 0 to ELEMENTS - 1.
    void reset(std::uint32_t elements)
    {
        m_chunks.assign((std::size_t(elements) + CHUNK - 1) / CHUNK, {});
        m_slots.assign(m_chunks.size() * CHUNK, 0);
        m_count = 0;
    }
    std::size_t chunk_count() const { return m_chunks.size(); }

    // Replaces the records of chunk C with RECORDS (ascending elements, all
    // inside the chunk). Calls for different chunks may run at once; the
    // size is right again after seal().
    void set_chunk(std::size_t c, std::vector<value_type>&& records)
    {
        const std::size_t first = c * CHUNK;
        for (std::size_t e = first; e != first + CHUNK; ++e) m_slots[e] = 0;
        for (std::size_t i = 0; i < records.size(); ++i)
            m_slots[std::size_t(records[i].first)] = static_cast<std::uint16_t>(i + 1);
        m_chunks[c] = std::move(records);
    }
    // Counts the records after the chunks were handed over.
    void seal()
    {
        m_count = 0;
        for (const std::vector<value_type>& chunk : m_chunks) m_count += chunk.size();
    }

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    bool contains(int element) const { return slot(element) != 0; }

    iterator find(int element)
    {
        const std::uint16_t s = slot(element);
        return s != 0 ? iterator(this, std::size_t(element) / CHUNK, s - 1u) : end();
    }
    const_iterator find(int element) const { return const_cast<GANDE_C2P_METADATA_CACHE*>(this)->find(element); }

    // The record of ELEMENT, inserted empty when absent (one at a time, not
    // while chunks are handed over).
    GANDE_C2P_METADATA& operator[](int element)
    {
        if (const std::uint16_t s = slot(element); s != 0) return m_chunks[std::size_t(element) / CHUNK][s - 1u].second;
        const std::size_t c = std::size_t(element) / CHUNK;
        if (c >= m_chunks.size()) {
            m_chunks.resize(c + 1);
            m_slots.resize(m_chunks.size() * CHUNK, 0);
        }
        std::vector<value_type>& chunk = m_chunks[c];
        std::size_t at = 0;
        while (at < chunk.size() && chunk[at].first < element) ++at;
        chunk.insert(chunk.begin() + std::ptrdiff_t(at), value_type(element, GANDE_C2P_METADATA{}));
        for (std::size_t i = at; i < chunk.size(); ++i)
            m_slots[std::size_t(chunk[i].first)] = static_cast<std::uint16_t>(i + 1);
        ++m_count;
        return chunk[at].second;
    }

    iterator begin() { return iterator(this, 0, 0); }
    iterator end() { return iterator(this, m_chunks.size(), 0); }
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, m_chunks.size(), 0); }

private:
    std::uint16_t slot(int element) const
    {
        return element >= 0 && std::size_t(element) < m_slots.size() ? m_slots[std::size_t(element)] : 0;
    }

    std::vector<std::vector<value_type>> m_chunks;
    std::vector<std::uint16_t> m_slots;
    std::size_t m_count = 0;
};
