/*
 * Splits a board-description file into tokens, with the rules for the next token chosen by the
 * current start condition. Apart from the step into and out of KEYWORD, which top and keyword make
 * themselves, the caller pushes and pops the conditions. Rules that meet a "[" outside the top
 * level report it but leave it in the input, so that the top level can read it again and enter
 * KEYWORD. The helpers look ahead first and consume text only once they know what it is.
 */
#include "vrl/zeb/zeb_ibis_lexer.h"

#include "vrl/zeb/zeb_debug.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Written in upper case because longest_match raises only the input's letters. The closing bracket
// is part of each entry, so "END]" cannot match the start of "END BOARD DESCRIPTION]".
const char* const KEYWORDS[] = {
    "IBIS VER]",     "FILE NAME]",    "FILE REV]",  "COMMENT CHAR]", "DATE]",
    "SOURCE]",       "NOTES]",        "DISCLAIMER]", "COPYRIGHT]",   "BEGIN BOARD DESCRIPTION]",
    "MANUFACTURER]", "NUMBER OF PINS]", "PIN LIST]", "PATH DESCRIPTION]", "REFERENCE DESIGNATOR MAP]",
    "END BOARD DESCRIPTION]", "END]",
};
const t_token KEYWORD_TOKENS[] = {
    TOKEN_IBIS_VER,     TOKEN_FILE_NAME,     TOKEN_FILE_REV,  TOKEN_COMMENT_CHAR,       TOKEN_DATE,
    TOKEN_SOURCE,       TOKEN_NOTES,         TOKEN_DISCLAIMER, TOKEN_COPYRIGHT,         TOKEN_BEGIN_BOARD_DESCRIPTION,
    TOKEN_MANUFACTURER, TOKEN_NUMBER_OF_PINS, TOKEN_PIN_LIST, TOKEN_PATH_DESCRIPTION, TOKEN_REFERENCE_DESIGNATOR_MAP,
    TOKEN_END_BOARD_DESCRIPTION, TOKEN_END,
};
// Entries pair up by index. This checks only that the counts agree, so a new keyword must go to
// the same place in both tables.
static_assert(sizeof KEYWORDS / sizeof KEYWORDS[0] == sizeof KEYWORD_TOKENS / sizeof KEYWORD_TOKENS[0]);

const char* const PATH_WORDS[] = {"LEN", "R", "L", "C", "=", "FORK", "ENDFORK", "PIN", "NODE", "/"};
const t_token PATH_TOKENS[] = {TOKEN_LEN,  TOKEN_R,       TOKEN_L,   TOKEN_C,    TOKEN_EQUALS,
                               TOKEN_FORK, TOKEN_ENDFORK, TOKEN_PIN, TOKEN_NODE, TOKEN_SLASH};
static_assert(sizeof PATH_WORDS / sizeof PATH_WORDS[0] == sizeof PATH_TOKENS / sizeof PATH_TOKENS[0]);

// These tests take an int because look gives -1 at the end of the input, a value that none of them
// accepts.
bool is_line_break(int c) { return c == '\r' || c == '\n'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_printable(int c) { return c >= 33 && c <= 126; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exponent(int c) { return c == 'e' || c == 'E'; }

// The multiplier of a unit letter, 0 for a letter that is none.
float unit_scale(int c)
{
    // Case is ignored, so "M" means 1e-3 just as "m" does, and 1e6 is written "x".
    switch (std::tolower(c)) {
    case 'f': return 1e-15f;
    case 'g': return 1e9f;
    case 'k': return 1e3f;
    case 'm': return 1e-3f;
    case 'n': return 1e-9f;
    case 'p': return 1e-12f;
    case 't': return 1e12f;
    case 'u': return 1e-6f;
    case 'x': return 1e6f;
    default: return 0.0f;
    }
}

} // namespace

zeb_ibis_lexer::zeb_ibis_lexer(std::istream* in, std::string file_name, std::ostream* out)
    : ZEB_SCANNER_BASE(in, std::move(file_name), out)
{
}

ZEB_IBIS_LEXER::~ZEB_IBIS_LEXER() = default;

t_token zeb_ibis_lexer::next_token(ZEB_TOKEN_DATA* data)
{
    switch (state()) {
    case TOP: return top(data);
    case KEYWORD: return keyword();
    case PATH: return path();
    case REST_OF_LINE: return rest_of_line(data);
    case WORD: return word(data);
    case INTEGER: return integer(data);
    case NUMBER: return number(data);
    case LINE_SKIP: return line_skip();
    case KEYWORD_SKIP: return keyword_skip();
    case CHARACTER: return character(data);
    default: fatal_error("unknown start condition " + std::to_string(state()));
    }
}

// The predicate must reject -1, or the loop would not stop at the end of the input.
template <typename PRED>
void zeb_ibis_lexer::take_run(PRED is_in, bool keep)
{
    while (is_in(look(0))) {
        if (keep) {
            take(1);
        } else {
            take_skipped(1);
        }
    }
}

// Only looks ahead; the caller takes the characters. For "Len=2" the word LEN matches with length
// 3, and the later L is passed over as no longer than that. No blank is needed after a word, so
// "L=1n" gives L and then "=". WHICH is left unset when the result is 0.
std::size_t zeb_ibis_lexer::longest_match(const char* const words[], std::size_t count, std::size_t& which)
{
    std::size_t best = 0;
    for (std::size_t w = 0; w < count; ++w) {
        const std::size_t length = std::strlen(words[w]);
        if (length <= best) continue;
        std::size_t i = 0;
        while (i < length && std::toupper(look(i)) == words[w][i]) ++i;
        if (i == length) {
            best = length;
            which = w;
        }
    }
    return best;
}

void zeb_ibis_lexer::scan_error()
{
    // Shows at most 60 characters of the current line, with unprintable ones as "?", so the
    // message stays on one line.
    std::string rest;
    for (std::size_t i = 0; i < 60; ++i) {
        const int c = look(i);
        if (c < 0 || is_line_break(c)) break;
        rest.push_back(is_printable(c) || c == ' ' ? static_cast<char>(c) : '?');
    }
    zeb_debug_printf("Text: %s", rest.c_str());
    fatal_error("unexpected text '" + rest + "'");
}

bool zeb_ibis_lexer::end_or_line_break(t_token& token)
{
    begin_token();
    const int c = look(0);
    if (c < 0) {
        token = TOKEN_EOF;
        return true;
    }
    if (!is_line_break(c)) return false;
    // Takes the whole run, so "\r\n" or several empty lines give a single TOKEN_EOL.
    take_run(is_line_break);
    token = TOKEN_EOL;
    return true;
}

void zeb_ibis_lexer::skip_to_line_end()
{
    // The line break stays in the input; callers that wait for TOKEN_EOL depend on it.
    take_run_skipped([](int d) { return d >= 0 && !is_line_break(d); });
}

int zeb_ibis_lexer::after_spaces()
{
    begin_token();
    take_run_skipped(is_space);
    // Starts the token anew behind the blanks, because integer and number convert the text from
    // its first character.
    begin_token();
    return look(0);
}

template <typename PRED>
t_token zeb_ibis_lexer::spaced_run(PRED is_in)
{
    const int c = after_spaces();
    if (c < 0) return TOKEN_EOF;
    if (!is_in(c)) scan_error();
    take_run(is_in);
    return TOKEN_NAME;
}

t_token zeb_ibis_lexer::top(ZEB_TOKEN_DATA* data)
{
    for (;;) {
        begin_token();
        if (end_of_input()) return TOKEN_EOF;
        const int c = look(0);
        if (c == '[') {
            take(1);
            push_state(KEYWORD);
            return TOKEN_OPEN_BRACKET;
        }
        if (is_line_break(c)) {
            take_run(is_line_break);
            return TOKEN_EOL;
        }
        if (is_blank(c)) {
            take_run_skipped(is_blank);
            continue;
        }
        take(1);
        // One character at a time: parse_unknown compares it with the comment character.
        copy_text(data);
        return TOKEN_UNKNOWN;
    }
}

t_token zeb_ibis_lexer::keyword()
{
    begin_token();
    if (look(0) < 0) return TOKEN_EOF;
    std::size_t which = 0;
    const std::size_t length = longest_match(KEYWORDS, sizeof KEYWORDS / sizeof KEYWORDS[0], which);
    if (length == 0) scan_error();
    take(length);
    // Leaves the condition that top pushed, so that scanning goes on there behind the "]".
    pop_state();
    return KEYWORD_TOKENS[which];
}

t_token zeb_ibis_lexer::path()
{
    for (;;) {
        const int c = after_spaces();
        if (c < 0) return TOKEN_EOF;
        if (c == '|') {
            skip_to_line_end();
            continue;
        }
        if (c == '[') {
            // Sets the text without taking the bracket. Once the reader leaves PATH, top finds it
            // and starts the keyword.
            set_text("[");
            return TOKEN_OPEN_BRACKET;
        }
        std::size_t which = 0;
        const std::size_t length = longest_match(PATH_WORDS, sizeof PATH_WORDS / sizeof PATH_WORDS[0], which);
        if (length == 0) scan_error();
        take(length);
        return PATH_TOKENS[which];
    }
}

t_token zeb_ibis_lexer::rest_of_line(ZEB_TOKEN_DATA* data)
{
    for (;;) {
        t_token token = TOKEN_EOF;
        if (end_or_line_break(token)) return token;
        if (is_blank(look(0))) {
            take_run_skipped(is_blank);
            continue;
        }
        take_run([](int d) { return d >= 0 && !is_line_break(d); });
        copy_text(data);
        return TOKEN_NAME;
    }
}

t_token zeb_ibis_lexer::word(ZEB_TOKEN_DATA* data)
{
    const t_token token = spaced_run(is_printable);
    if (token == TOKEN_NAME) copy_text(data);
    return token;
}

t_token zeb_ibis_lexer::integer(ZEB_TOKEN_DATA* data)
{
    if (spaced_run(is_digit) == TOKEN_EOF) return TOKEN_EOF;
    const std::string& digits = text();
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still exceed an int, as 3000000000 does. A sign never gets here, since
    // spaced_run accepts digits only.
    if (error != std::errc() || end != digits.data() + digits.size())
        fatal_error("the number '" + digits.substr(0, 40) + "' is too large");
    data->ival = value;
    return TOKEN_INTEGER;
}

t_token zeb_ibis_lexer::number(ZEB_TOKEN_DATA* data)
{
    const int c = after_spaces();
    if (c < 0) return TOKEN_EOF;
    if (!is_digit(c)) scan_error();
    // Measures the number by looking ahead before anything is taken. For "2.5n" the digits and
    // point give n = 3, the unit letter makes it 4, and the result is 2.5 * 1e-9.
    std::size_t n = 0;
    while (is_digit(look(n))) ++n;
    if (look(n) == '.') {
        ++n;
        while (is_digit(look(n))) ++n;
    }
    std::size_t signs = 0;
    if (is_exponent(look(n))) {
        std::size_t e = n + 1;
        while (is_sign(look(e))) ++e;
        // An "e" counts as an exponent only when a digit follows its signs; otherwise it stays in
        // the input. "1e+-3" gets through here with signs = 2, to be refused below with a clear
        // message.
        if (is_digit(look(e))) {
            signs = e - n - 1;
            while (is_digit(look(e))) ++e;
            n = e;
        }
    }
    // The conversion must stop here, before the unit letter.
    const std::size_t mantissa = n;
    const float scale = unit_scale(look(n));
    if (scale != 0.0f) ++n;
    take(n);
    const std::string& all = text();
    if (all.size() > MAX_TEXT) copy_text(data); // too long: the error of an overlong text
    if (signs > 1) fatal_error("the number '" + all + "' has an exponent with two signs");
    float value = 0.0f;
    const auto [end, error] = std::from_chars(all.data(), all.data() + mantissa, value);
    if (error != std::errc() || end != all.data() + mantissa)
        fatal_error("the number '" + all + "' is out of range");
    if (scale != 0.0f) {
        const float scaled = value * scale;
        // Scaling can leave the range of float although the number itself fits: "1e30t" overflows
        // to infinity and "1e-35f" drops to zero. A written zero such as "0p" is accepted.
        if (!std::isfinite(scaled) || (scaled == 0.0f && value != 0.0f))
            fatal_error("the number '" + all + "' is out of range");
        value = scaled;
    }
    data->fval = value;
    return TOKEN_FLOAT;
}

t_token zeb_ibis_lexer::line_skip()
{
    t_token token = TOKEN_EOF;
    if (end_or_line_break(token)) return token;
    skip_to_line_end();
    return TOKEN_NAME;
}

t_token zeb_ibis_lexer::keyword_skip()
{
    t_token token = TOKEN_EOF;
    if (end_or_line_break(token)) return token;
    // Seen only where a read starts, which after the first line is the start of a line. A "["
    // further along or behind a blank is skipped with its line.
    if (look(0) == '[') {
        set_text("[");
        return TOKEN_OPEN_BRACKET;
    }
    skip_to_line_end();
    return TOKEN_NAME;
}

t_token zeb_ibis_lexer::character(ZEB_TOKEN_DATA* data)
{
    begin_token();
    take_run_skipped([](int d) { return is_blank(d) || is_line_break(d); });
    begin_token();
    const int c = look(0);
    if (c < 0) return TOKEN_EOF;
    // The character is reported but stays in the input for the next condition; only the blanks and
    // line breaks before it are gone.
    data->sval[0] = static_cast<char>(c);
    data->sval[1] = '\0';
    set_text(std::string(1, static_cast<char>(c)));
    return TOKEN_CHAR;
}
