#pragma once
// The device routing information as the secure-mask generator walks it:
// element kinds by global id, fan-outs, node ids and the register-pipelining
// pairs. MOLP_ROUTE_INFO_WRAPPER answers from the die's routing information;
// tests and benchmarks answer from graphs of their own.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <functional>

class MOLP_ROUTE_INFO;

class GANDE_EXPORT GANDE_ROUTE_INFO_WRAPPER {
public:
    using GID_VISITOR = std::function<void(std::uint32_t)>;
    using PAIR_VISITOR = std::function<void(std::uint32_t, std::uint32_t)>;

    // Every global id of an element kind, in the routing information's order.
    virtual void for_each_gid(std::uint16_t kind, GID_VISITOR visitor) const = 0;
    // Every fan-out global id, in edge order, purely redundant edges included.
    virtual void for_each_fanout(std::uint32_t gid, GID_VISITOR visitor) const = 0;
    // The element kind of a global id; an id without a routing element is an
    // internal error.
    virtual std::uint16_t get_element_type(std::uint32_t gid) const = 0;
    virtual std::int32_t get_node_id(std::uint32_t gid) const = 0;
    // Every (first, second) pair of the register-pipelining table.
    virtual void for_each_utpl_hash_pair(PAIR_VISITOR visitor) const = 0;
    // The global id of a route-graph node: the stitched network keys its
    // routing elements by node.
    virtual std::uint32_t get_global_id(std::int32_t node) const = 0;

protected:
    GANDE_ROUTE_INFO_WRAPPER() = default;
    GANDE_ROUTE_INFO_WRAPPER(const GANDE_ROUTE_INFO_WRAPPER&) = default;
    GANDE_ROUTE_INFO_WRAPPER& operator=(const GANDE_ROUTE_INFO_WRAPPER&) = default;
    ~GANDE_ROUTE_INFO_WRAPPER() = default;
};

class GANDE_EXPORT MOLP_ROUTE_INFO_WRAPPER final : public GANDE_ROUTE_INFO_WRAPPER {
public:
    explicit MOLP_ROUTE_INFO_WRAPPER(const MOLP_ROUTE_INFO* route_info) : m_route_info(route_info) {}

    void for_each_gid(std::uint16_t kind, GID_VISITOR visitor) const override;
    void for_each_fanout(std::uint32_t gid, GID_VISITOR visitor) const override;
    std::uint16_t get_element_type(std::uint32_t gid) const override;
    std::int32_t get_node_id(std::uint32_t gid) const override;
    void for_each_utpl_hash_pair(PAIR_VISITOR visitor) const override;
    std::uint32_t get_global_id(std::int32_t node) const override;

private:
    const MOLP_ROUTE_INFO* m_route_info;
};
