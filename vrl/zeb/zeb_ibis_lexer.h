#pragma once
// The scanner of board-description (EBD) files. The reader drives its start
// conditions: top level, the keyword after "[", a path description, the rest
// of a line, a word, a whole number, a number with its unit letter, a
// skipped line, a skipped section and a look at the next character. Letters
// of keywords match in either case. A character that no rule of the current
// condition accepts is a fatal error (ZEB_SCAN_ERROR) naming the line.
#include "vrl/zeb/zeb_scanner_base.h"

class ZEB_EXPORT zeb_ibis_lexer : public ZEB_SCANNER_BASE {
public:
    enum CONDITION {
        TOP = INITIAL,
        KEYWORD,
        PATH,
        REST_OF_LINE,
        WORD,
        INTEGER,
        NUMBER,
        LINE_SKIP,
        KEYWORD_SKIP,
        CHARACTER,
    };

    zeb_ibis_lexer(std::istream* in, std::string file_name, std::ostream* out = nullptr);

    t_token next_token(ZEB_TOKEN_DATA* data) override;

private:
    t_token top(ZEB_TOKEN_DATA* data);
    t_token keyword();
    t_token path();
    t_token rest_of_line(ZEB_TOKEN_DATA* data);
    t_token word(ZEB_TOKEN_DATA* data);
    t_token integer(ZEB_TOKEN_DATA* data);
    t_token number(ZEB_TOKEN_DATA* data);
    t_token line_skip();
    t_token keyword_skip();
    t_token character(ZEB_TOKEN_DATA* data);

    // The end of the input (TOKEN_EOF) or a run of line breaks (TOKEN_EOL)
    // as TOKEN; false, with nothing consumed, for anything else.
    bool end_or_line_break(t_token& token);
    void skip_to_line_end();
    // Skips blanks, tabs and line breaks; the next character (-1 at the end).
    int after_spaces();
    // Skips blanks, tabs and line breaks, then takes the run of characters
    // IS_IN accepts: TOKEN_NAME, or TOKEN_EOF at the end of the input; any
    // other character is a scanning error.
    template <typename PRED>
    t_token spaced_run(PRED is_in);
    // Length of the longest of WORDS (caseless) at the input, 0 when none;
    // its index goes to WHICH.
    std::size_t longest_match(const char* const words[], std::size_t count, std::size_t& which);
    // Consumes the run of characters for which IS_IN holds; KEEP keeps all
    // of it as the token text, otherwise only its start (a skipped run).
    template <typename PRED>
    void take_run(PRED is_in, bool keep = true);
    template <typename PRED>
    void take_run_skipped(PRED is_in)
    {
        take_run(is_in, false);
    }
    [[noreturn]] void scan_error();
};

class ZEB_EXPORT ZEB_IBIS_LEXER : public zeb_ibis_lexer {
public:
    using zeb_ibis_lexer::zeb_ibis_lexer;
    ~ZEB_IBIS_LEXER() override;
};
