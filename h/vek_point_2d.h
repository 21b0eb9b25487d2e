#pragma once
// A point of two coordinates, usable as a hash key (hashed like a pair).
#include "h/vek_ops.h"

namespace VEK {

template <typename T>
struct POINT_2D {
    T x{};
    T y{};

    POINT_2D() = default;
    POINT_2D(T x_value, T y_value) : x(x_value), y(y_value) {}
    bool operator==(const POINT_2D& other) const = default;
};

} // namespace VEK

template <typename T>
struct VEK_OPS<VEK::POINT_2D<T>> {
    static std::uint32_t hash(const VEK::POINT_2D<T>& p) { return VEK_OPS<T>::hash(p.x) * 7u + VEK_OPS<T>::hash(p.y); }
    static bool equal(const VEK::POINT_2D<T>& a, const VEK::POINT_2D<T>& b) { return a == b; }
};
