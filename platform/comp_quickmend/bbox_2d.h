#pragma once
// An axis-aligned box of two corners, inclusive.
template <typename T>
struct BBOX_2D {
    T xmin{};
    T ymin{};
    T xmax{};
    T ymax{};

    friend bool operator==(const BBOX_2D& a, const BBOX_2D& b)
    {
        return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
    }
};
