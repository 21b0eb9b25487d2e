#pragma once
// A small routing graph for the secure-mask generator: gids are node ids,
// each with a kind and an ordered fan-out list; the register-pipelining
// pairs are a list. It counts the kind lookups, so tests can compare how
// much two walks looked at.
#include "fitter/gande/gande_route_info_wrapper.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class GANDE_FAKE_ROUTE_INFO final : public GANDE_ROUTE_INFO_WRAPPER {
public:
    std::uint32_t add(std::uint16_t kind)
    {
        m_kinds.push_back(kind);
        m_fanouts.emplace_back();
        return static_cast<std::uint32_t>(m_kinds.size() - 1);
    }
    void connect(std::uint32_t from, std::uint32_t to) { m_fanouts[from].push_back(to); }
    void add_utpl_pair(std::uint32_t first, std::uint32_t second) { m_utpl.emplace_back(first, second); }
    std::size_t size() const { return m_kinds.size(); }
    long lookups() const { return m_lookups; }

    void for_each_gid(std::uint16_t kind, GID_VISITOR visitor) const override
    {
        for (std::uint32_t g = 0; g < m_kinds.size(); ++g)
            if (m_kinds[g] == kind) visitor(g);
    }
    void for_each_fanout(std::uint32_t gid, GID_VISITOR visitor) const override
    {
        for (std::uint32_t f : m_fanouts[gid]) visitor(f);
    }
    std::uint16_t get_element_type(std::uint32_t gid) const override
    {
        ++m_lookups;
        return m_kinds[gid];
    }
    std::int32_t get_node_id(std::uint32_t gid) const override { return static_cast<std::int32_t>(gid); }
    void for_each_utpl_hash_pair(PAIR_VISITOR visitor) const override
    {
        for (const auto& [a, b] : m_utpl) visitor(a, b);
    }
    std::uint32_t get_global_id(std::int32_t node) const override { return static_cast<std::uint32_t>(node); }

private:
    std::vector<std::uint16_t> m_kinds;
    std::vector<std::vector<std::uint32_t>> m_fanouts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_utpl;
    mutable long m_lookups = 0;
};
