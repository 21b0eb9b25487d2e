#pragma once
// One value of the instance-data database: nothing, a boolean, a text or a
// box (x min, y min, x max, y max).
#include <array>
#include <string>

class OMZ_VARIANT {
public:
    enum KIND : int { NONE, BOOL, STRING, BOX };

    OMZ_VARIANT() = default;
    static OMZ_VARIANT make_bool(bool value);
    static OMZ_VARIANT make_string(std::string value);
    static OMZ_VARIANT make_box(int x_min, int y_min, int x_max, int y_max);

    KIND get_kind() const { return m_kind; }
    // Reading a value of another kind gives false, "" or the zero box.
    bool get_bool() const { return m_kind == BOOL && m_bool; }
    const std::string& get_string() const;
    std::array<int, 4> get_box() const;
    // "true", the text itself, or "(x1, y1, x2, y2)"; "" for nothing.
    std::string to_string() const;

    bool operator==(const OMZ_VARIANT& other) const = default;

private:
    KIND m_kind = NONE;
    bool m_bool = false;
    std::string m_string;
    std::array<int, 4> m_box{};
};
