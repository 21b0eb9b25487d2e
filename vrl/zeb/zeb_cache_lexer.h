#pragma once
// The scanner of text cache files. The start condition follows the block
// being read: top level, a comment, an include name, the setup block, an enum
// block, a data line (integer, double, netlist), a waveform block, a
// waveform set, its time points and one traced waveform. At each call the
// longest text a rule of the condition matches wins, the first rule on a
// tie; a character no rule matches is copied to the output stream and
// dropped. Numbers are signed and may be written "inf" or "nan".
#include "vrl/zeb/zeb_scanner_base.h"

class ZEB_EXPORT zeb_cache_lexer : public ZEB_SCANNER_BASE {
public:
    enum CONDITION {
        TOP = INITIAL,
        COMMENT,
        INCLUDE,
        SETUP,
        ENUM,
        INTEGER_DATA,
        DOUBLE_DATA,
        NETLIST,
        WAVEFORM_DATA,
        WAVEFORM_SET,
        WAVEFORM_INDEX,
        WAVEFORM,
    };

    zeb_cache_lexer(std::istream* in, std::string file_name, std::ostream* out = nullptr);
    ~zeb_cache_lexer() override;

    t_token next_token(ZEB_TOKEN_DATA* data) override;
    // The value of a number text as the scanner accepts it.
    static double to_double(const std::string& text);

private:
    t_token top(ZEB_TOKEN_DATA* data);
    bool comment();
    void include();
    t_token block(ZEB_TOKEN_DATA* data);
    // Length of the run of characters for which IS_IN holds, from AHEAD on.
    template <typename PRED>
    std::size_t run_length(PRED is_in, std::size_t ahead = 0);
    // Length of the number at the input (0 when none).
    std::size_t number_length();
    // Takes N characters as an integer (range checked) or a number.
    t_token take_integer(std::size_t n, ZEB_TOKEN_DATA* data);
    t_token take_float(std::size_t n, ZEB_TOKEN_DATA* data);
    t_token take_name(std::size_t n, ZEB_TOKEN_DATA* data, t_token kind = TOKEN_NAME);
    // A line break (optional CR, LF) of LENGTH characters at the input.
    std::size_t line_break_length();
};
