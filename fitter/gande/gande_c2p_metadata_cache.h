#pragma once
// The core/periphery solver's per-element records (the element's location,
// its weight and the delay pair of every switch it drives), looked up by
// routing element.
//
// The records are compact (16 bytes, no allocation of their own). A
// switch's delay pair depends only on the kinds of the elements it joins,
// so an element's switches are kept as 2-byte numbers of distinct pairs.
// A store is what one writer (one thread of a parallel build) made:
// records and switch numbers in fixed blocks that are never moved, and its
// table of distinct pairs. The elements are cut into fixed chunks of CHUNK
// consecutive ids; each chunk's records are one run of one store, in
// ascending element order, and a slot table gives, per element, its place
// in the run (0 when the element has no record). A builder sizes the table
// once for the whole graph; each writer fills its own store and then
// places its chunk (a few words of the table nobody else touches), so
// nothing is merged and the table comes out the same whatever the number
// of threads. Iteration is in ascending element order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The delay pairs (fastest minimum, slowest maximum) of an element's
// switches, in fan-out order: a view into the cache, valid while the cache
// is not changed.
class GANDE_C2P_SWITCH_DELAYS {
public:
    using value_type = std::pair<float, float>;
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = GANDE_C2P_SWITCH_DELAYS::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = void;
        const_iterator(const std::uint16_t* at, const value_type* pairs) : m_at(at), m_pairs(pairs) {}
        value_type operator*() const { return m_pairs[*m_at]; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

    private:
        const std::uint16_t* m_at;
        const value_type* m_pairs;
    };

    GANDE_C2P_SWITCH_DELAYS() = default;
    GANDE_C2P_SWITCH_DELAYS(const std::uint16_t* numbers, const value_type* pairs, std::size_t size)
        : m_numbers(numbers), m_pairs(pairs), m_size(size)
    {
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    value_type operator[](std::size_t i) const { return m_pairs[m_numbers[i]]; }
    const_iterator begin() const { return const_iterator(m_numbers, m_pairs); }
    const_iterator end() const { return const_iterator(m_numbers + m_size, m_pairs); }
    friend bool operator==(const GANDE_C2P_SWITCH_DELAYS& a, const GANDE_C2P_SWITCH_DELAYS& b)
    {
        if (a.m_size != b.m_size) return false;
        for (std::size_t i = 0; i < a.m_size; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    friend bool operator!=(const GANDE_C2P_SWITCH_DELAYS& a, const GANDE_C2P_SWITCH_DELAYS& b) { return !(a == b); }

private:
    const std::uint16_t* m_numbers = nullptr;
    const value_type* m_pairs = nullptr;
    std::size_t m_size = 0;
};

// An element's record as the cache gives it out.
struct GANDE_C2P_METADATA {
    unsigned element_id = 0; // the element's location id
    int weight = 0;
    GANDE_C2P_SWITCH_DELAYS switch_delays;
    friend bool operator==(const GANDE_C2P_METADATA& a, const GANDE_C2P_METADATA& b)
    {
        return a.element_id == b.element_id && a.weight == b.weight && a.switch_delays == b.switch_delays;
    }
    friend bool operator!=(const GANDE_C2P_METADATA& a, const GANDE_C2P_METADATA& b) { return !(a == b); }
};

class GANDE_C2P_METADATA_CACHE {
public:
    using value_type = std::pair<int, GANDE_C2P_METADATA>;
    using delay_pair = GANDE_C2P_SWITCH_DELAYS::value_type;
    static constexpr std::uint32_t CHUNK = 256;

    // A record as stored.
    // (Left unset until written, so that a fresh block is not filled twice.)
    struct RECORD {
        std::int32_t element;
        std::uint32_t element_id;
        std::uint32_t first_switch; // block * SWITCH_BLOCK + place, in the store
        std::uint16_t switches;
        std::int16_t weight;
    };
    static_assert(sizeof(RECORD) == 16 && std::is_trivially_default_constructible_v<RECORD>);
    static constexpr std::uint32_t RECORD_BLOCK = 16 * CHUNK;
    static constexpr std::uint32_t SWITCH_BLOCK = 1u << 16;
    // The most distinct delay pairs a store numbers.
    static constexpr std::size_t MAX_PAIRS = std::size_t(std::numeric_limits<std::uint16_t>::max()) + 1;

    // What one writer makes: records, each followed by its switches.
    class STORE {
    public:
        // Makes room for a chunk's records; their run starts at the number
        // returned.
        std::uint32_t begin_chunk()
        {
            if (m_record_blocks.empty() || m_records_in_block + CHUNK > RECORD_BLOCK) {
                m_record_blocks.push_back(std::make_unique_for_overwrite<RECORD[]>(RECORD_BLOCK));
                m_records_in_block = 0;
            }
            return record_count();
        }
        std::uint32_t record_count() const
        {
            return m_record_blocks.empty()
                       ? 0
                       : static_cast<std::uint32_t>((m_record_blocks.size() - 1) * RECORD_BLOCK + m_records_in_block);
        }
        // Starts the record of ELEMENT with room for SWITCHES switches, which
        // the numbers added next fill (at most 65535). At most CHUNK records
        // per begin_chunk().
        void add(int element, unsigned element_id, int weight, std::size_t switches)
        {
            if (m_switch_blocks.empty() || m_switches_in_block + switches > SWITCH_BLOCK) {
                m_switch_blocks.push_back(std::make_unique_for_overwrite<std::uint16_t[]>(SWITCH_BLOCK));
                m_switches_in_block = 0;
            }
            RECORD& r = m_record_blocks.back()[m_records_in_block++];
            r.element = element;
            r.element_id = element_id;
            r.weight = static_cast<std::int16_t>(weight);
            r.switches = 0;
            r.first_switch = static_cast<std::uint32_t>((m_switch_blocks.size() - 1) * SWITCH_BLOCK + m_switches_in_block);
        }
        // The number of a delay pair in this store; MAX_PAIRS when the store
        // numbers as many distinct pairs as it can already.
        std::size_t number_of(const delay_pair& pair)
        {
            const auto [at, added] = m_pair_numbers.emplace(pair_key(pair), m_pairs.size());
            if (added) {
                if (m_pairs.size() == MAX_PAIRS) {
                    m_pair_numbers.erase(at);
                    return MAX_PAIRS;
                }
                m_pairs.push_back(pair);
            }
            return at->second;
        }
        // Adds switch number NUMBER (from number_of) to the last record.
        void add_switch(std::size_t number)
        {
            m_switch_blocks.back()[m_switches_in_block++] = static_cast<std::uint16_t>(number);
            ++m_record_blocks.back()[m_records_in_block - 1].switches;
        }
        const RECORD& record(std::uint32_t n) const { return m_record_blocks[n / RECORD_BLOCK][n % RECORD_BLOCK]; }
        GANDE_C2P_SWITCH_DELAYS switch_delays(const RECORD& r) const
        {
            const std::uint16_t* numbers =
                r.switches == 0 ? nullptr : &m_switch_blocks[r.first_switch / SWITCH_BLOCK][r.first_switch % SWITCH_BLOCK];
            return GANDE_C2P_SWITCH_DELAYS(numbers, m_pairs.data(), r.switches);
        }

    private:
        static std::uint64_t pair_key(const delay_pair& pair)
        {
            std::uint32_t a = 0, b = 0;
            static_assert(sizeof(float) == sizeof(std::uint32_t));
            std::memcpy(&a, &pair.first, sizeof a);
            std::memcpy(&b, &pair.second, sizeof b);
            return (std::uint64_t(a) << 32) | b;
        }

        std::vector<std::unique_ptr<RECORD[]>> m_record_blocks;
        std::uint32_t m_records_in_block = 0;
        std::vector<std::unique_ptr<std::uint16_t[]>> m_switch_blocks;
        std::uint32_t m_switches_in_block = 0;
        std::vector<delay_pair> m_pairs;
        std::unordered_map<std::uint64_t, std::size_t> m_pair_numbers;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = GANDE_C2P_METADATA_CACHE::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = const value_type&;
        using pointer = const value_type*;

        const_iterator() = default;
        const_iterator(const GANDE_C2P_METADATA_CACHE* owner, std::size_t chunk, std::size_t index)
            : m_owner(owner), m_chunk(chunk), m_index(index)
        {
            skip_empty();
        }
        // The record is made on demand: the reference holds until the
        // iterator moves.
        reference operator*() const
        {
            m_value = m_owner->value_at(m_chunk, m_index);
            return m_value;
        }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            ++m_index;
            skip_empty();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const
        {
            return m_chunk == other.m_chunk && m_index == other.m_index;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        void skip_empty()
        {
            if (m_owner == nullptr) return;
            while (m_chunk < m_owner->m_chunks.size() && m_index >= m_owner->m_chunks[m_chunk].count) {
                ++m_chunk;
                m_index = 0;
            }
        }

        const GANDE_C2P_METADATA_CACHE* m_owner = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_index = 0;
        mutable value_type m_value;
    };
    using iterator = const_iterator;

    GANDE_C2P_METADATA_CACHE() = default;

    // Drops every record and sizes the table for elements 0 to ELEMENTS - 1.
    void reset(std::uint32_t elements)
    {
        m_chunks.assign((std::size_t(elements) + CHUNK - 1) / CHUNK, CHUNK_PLACE{});
        m_slots.assign(m_chunks.size() * CHUNK, 0);
        m_stores.clear();
        m_loose = NONE;
        m_count = 0;
    }
    std::size_t chunk_count() const { return m_chunks.size(); }

    // Makes chunk C's records the records of store S (numbered by the
    // builder, 0 up) from FIRST (from begin_chunk()) to its end: ascending
    // elements, all inside the chunk. The store is STORE, handed over later
    // with adopt(S). Calls for different chunks may run at once; the size
    // is right again after seal().
    void place_chunk(std::size_t c, std::uint32_t s, const STORE& store, std::uint32_t first)
    {
        const std::size_t begin = c * CHUNK;
        for (std::size_t e = begin; e != begin + CHUNK; ++e) m_slots[e] = 0;
        const std::uint32_t count = store.record_count() - first;
        for (std::uint32_t i = 0; i < count; ++i)
            m_slots[std::size_t(store.record(first + i).element)] = static_cast<std::uint16_t>(i + 1);
        m_chunks[c] = CHUNK_PLACE{s, first, count};
    }
    // Takes over store S once its writer is done.
    void adopt(std::uint32_t s, STORE&& store)
    {
        if (m_stores.size() <= s) m_stores.resize(std::size_t(s) + 1);
        m_stores[s] = std::move(store);
    }
    // Counts the records after the chunks were placed.
    void seal()
    {
        m_count = 0;
        for (const CHUNK_PLACE& chunk : m_chunks) m_count += chunk.count;
    }

    // Sets the record of ELEMENT, one at a time (not while chunks are
    // placed): for a few records; each call copies the element's chunk.
    // Throws std::length_error when the pairs cannot be numbered.
    void set(int element, unsigned element_id, int weight, const std::vector<delay_pair>& delays)
    {
        if (element < 0) return;
        const std::size_t c = std::size_t(element) / CHUNK;
        if (c >= m_chunks.size()) {
            m_chunks.resize(c + 1);
            m_slots.resize(m_chunks.size() * CHUNK, 0);
        }
        if (m_loose == NONE) {
            m_loose = static_cast<std::uint32_t>(m_stores.size());
            m_stores.emplace_back();
        }
        struct KEPT {
            int element;
            unsigned element_id;
            int weight;
            std::vector<delay_pair> delays;
        };
        std::vector<KEPT> kept;
        const CHUNK_PLACE old = m_chunks[c];
        bool added = false;
        for (std::uint32_t i = 0; i < old.count; ++i) {
            const STORE& from = m_stores[old.store];
            const RECORD& r = from.record(old.first + i);
            if (!added && r.element >= element) {
                kept.push_back(KEPT{element, element_id, weight, delays});
                added = true;
            }
            if (r.element == element) continue;
            const GANDE_C2P_SWITCH_DELAYS d = from.switch_delays(r);
            kept.push_back(KEPT{r.element, r.element_id, r.weight, std::vector<delay_pair>(d.begin(), d.end())});
        }
        if (!added) kept.push_back(KEPT{element, element_id, weight, delays});
        STORE& loose = m_stores[m_loose];
        const std::uint32_t first = loose.begin_chunk();
        for (const KEPT& k : kept) {
            if (k.delays.size() > std::numeric_limits<std::uint16_t>::max())
                throw std::length_error("a record holds at most 65535 switches");
            loose.add(k.element, k.element_id, k.weight, k.delays.size());
            for (const delay_pair& d : k.delays) {
                const std::size_t number = loose.number_of(d);
                if (number == MAX_PAIRS) throw std::length_error("too many distinct switch delays");
                loose.add_switch(number);
            }
        }
        place_chunk(c, m_loose, loose, first);
        seal();
    }

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    bool contains(int element) const { return slot(element) != 0; }

    const_iterator find(int element) const
    {
        const std::uint16_t s = slot(element);
        return s != 0 ? const_iterator(this, std::size_t(element) / CHUNK, s - 1u) : end();
    }

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, m_chunks.size(), 0); }

private:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
    // Where a chunk's records are: a run of one store.
    struct CHUNK_PLACE {
        std::uint32_t store = 0;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    value_type value_at(std::size_t chunk, std::size_t index) const
    {
        const CHUNK_PLACE& place = m_chunks[chunk];
        const STORE& store = m_stores[place.store];
        const RECORD& r = store.record(place.first + std::uint32_t(index));
        return value_type(r.element, GANDE_C2P_METADATA{r.element_id, r.weight, store.switch_delays(r)});
    }
    std::uint16_t slot(int element) const
    {
        return element >= 0 && std::size_t(element) < m_slots.size() ? m_slots[std::size_t(element)] : 0;
    }

    std::vector<CHUNK_PLACE> m_chunks;
    std::vector<std::uint16_t> m_slots;
    std::vector<STORE> m_stores;
    std::uint32_t m_loose = NONE; // the store of the records set one at a time
    std::size_t m_count = 0;
};
