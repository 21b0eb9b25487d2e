#pragma once
// One argument value of a message text. Built implicitly from the values a
// message factory passes (texts, integers of any width, characters, reals)
// so that fill_args can take them in one typed list.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class MSG_ARG {
public:
    enum KIND { TEXT, SIGNED, UNSIGNED, REAL, CHARACTER };

    MSG_ARG(const char* text); // a null pointer reads "(null)"
    MSG_ARG(const std::string& text);
    MSG_ARG(std::string_view text);
    MSG_ARG(char c);
    MSG_ARG(double value);
    MSG_ARG(bool value);
    // Any other pointer would silently turn into a bool: refuse it.
    template <typename T>
    MSG_ARG(const T* pointer) = delete;

    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char> &&
                                               !std::is_same_v<T, bool>,
                                           int> = 0>
    MSG_ARG(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            m_kind = SIGNED;
            m_signed = static_cast<int64_t>(value);
        } else {
            m_kind = UNSIGNED;
            m_unsigned = static_cast<uint64_t>(value);
        }
    }

    KIND get_kind() const { return m_kind; }
    bool is_integral() const { return m_kind == SIGNED || m_kind == UNSIGNED || m_kind == CHARACTER; }
    const std::string& get_text() const { return m_text; }
    int64_t get_signed() const;
    uint64_t get_unsigned() const;
    double get_real() const;

    // The value in its natural form: the text itself, decimal digits, the
    // character, or the shortest faithful form of a real.
    std::string to_string() const;

private:
    KIND m_kind = TEXT;
    std::string m_text;
    int64_t m_signed = 0;
    uint64_t m_unsigned = 0;
    double m_real = 0.0;
};
