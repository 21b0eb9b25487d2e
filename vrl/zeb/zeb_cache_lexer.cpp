/*
 * Cuts the text of a cache file into tokens for the parser. next_token loops over the input: it
 * deals with comments and the end of input itself, and calls include, top or block according to
 * the current condition. Keyword tables tie a word to its token and to the condition it enters or
 * leaves, so the rules in force follow the nesting of the file. The length methods only look
 * ahead; the take methods then consume that many characters and fill the token data. Conditions
 * are left at a semicolon, a line break or an end word, depending on the block.
 */
#include "vrl/zeb/zeb_cache_lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {
bool zeb_cache_lexer_is_blank(int c) { return c == ' ' || c == '\t'; }
bool zeb_cache_lexer_is_line_break(int c) { return c == '\r' || c == '\n'; }
bool zeb_cache_lexer_is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word(int c) { return is_letter(c) || zeb_cache_lexer_is_digit(c) || c == '_'; }
// The end of input shows as a negative value, so the first test ends a run there.
bool is_text(int c) { return c >= 0 && !zeb_cache_lexer_is_blank(c) && !zeb_cache_lexer_is_line_break(c); }
bool is_trace(int c)
{
    // strchr also finds the closing null of its string, so a null character has to be ruled out
    // first.
    return is_letter(c) || zeb_cache_lexer_is_digit(c) || (c != 0 && std::strchr("()+-./\\^_", c) != nullptr);
}

struct KEYWORD {
    const char* text;
    t_token token;
    int push; // condition entered (pushed), -1 none, -2 pop
};

// These words must stand alone between blanks or line breaks, so "setup{" is not the keyword.
// double_data, integer_data and netlist enter a condition that the next line break leaves; setup
// and enum last to their semicolon, and waveform_data to its end word.
const KEYWORD TOP_KEYWORDS[] = {
    {"setup", TOKEN_SETUP, zeb_cache_lexer::SETUP},
    {"enum", TOKEN_ENUM, zeb_cache_lexer::ENUM},
    {"double_data", TOKEN_DOUBLE_DATA, zeb_cache_lexer::DOUBLE_DATA},
    {"integer_data", TOKEN_INTEGER_DATA, zeb_cache_lexer::INTEGER_DATA},
    {"netlist", TOKEN_NETLIST, zeb_cache_lexer::NETLIST},
    {"waveform_data", TOKEN_WAVEFORM_DATA, zeb_cache_lexer::WAVEFORM_DATA},
    {"end", TOKEN_END, -1},
};
const KEYWORD SETUP_KEYWORDS[] = {
    {"family", TOKEN_FAMILY, -1},   {"part", TOKEN_PART, -1},           {"process", TOKEN_PROCESS, -1},
    {"voltage", TOKEN_VOLTAGE, -1}, {"temperature", TOKEN_TEMPERATURE, -1}, {"corner", TOKEN_CORNER, -1},
    {"cache_type", TOKEN_CACHE_TYPE, -1},
};
const KEYWORD WAVEFORM_DATA_KEYWORDS[] = {
    {"waveform_set", TOKEN_WAVEFORM_SET, zeb_cache_lexer::WAVEFORM_SET},
    {"end_waveform_data", TOKEN_END_WAVEFORM_DATA, -2},
};
const KEYWORD WAVEFORM_SET_KEYWORDS[] = {
    {"key", TOKEN_KEY, -1},
    {"waveform_index", TOKEN_WAVEFORM_INDEX, zeb_cache_lexer::WAVEFORM_INDEX},
    {"waveform", TOKEN_WAVEFORM, zeb_cache_lexer::WAVEFORM},
    {"end_waveform_set", TOKEN_END_WAVEFORM_SET, -2},
};
const KEYWORD WAVEFORM_KEYWORDS[] = {{"name", TOKEN_WAVEFORM_NAME, -1}};

template <std::size_t N>
const KEYWORD* find_word(const KEYWORD (&words)[N], const std::string& text)
{
    for (const KEYWORD& word : words)
        if (text == word.text) return &word;
    return nullptr;
}
} // namespace

zeb_cache_lexer::zeb_cache_lexer(std::istream* in, std::string file_name, std::ostream* out)
    : ZEB_SCANNER_BASE(in, std::move(file_name), out)
{
}

zeb_cache_lexer::~zeb_cache_lexer() = default;

// Looks ahead without taking anything. The result does not include the AHEAD characters: for "-12"
// with digits and AHEAD 1 it is 2.
template <typename PRED>
std::size_t zeb_cache_lexer::run_length(PRED is_in, std::size_t ahead)
{
    std::size_t n = ahead;
    while (n < BUFFER_SIZE - 1 && is_in(look(n))) ++n;
    if (n == BUFFER_SIZE - 1 && is_in(look(n))) look(BUFFER_SIZE); // too long: the overflow error
    return n - ahead;
}

// Gives 2 for "\r\n", 1 for a lone "\r" or "\n", and 0 when no line break is next.
std::size_t zeb_cache_lexer::line_break_length()
{
    if (look(0) == '\n') return 1;
    if (look(0) == '\r') return look(1) == '\n' ? 2 : 1;
    return 0;
}

// Measures the longest text that is a number; a point or an exponent mark counts only with digits
// behind it. For "-1.5e-9" the length grows from 2 over 4 to 7. "5." gives 1 and "12e" gives 2,
// and the rest is left for the next token.
std::size_t zeb_cache_lexer::number_length()
{
    std::size_t n = (look(0) == '+' || look(0) == '-') ? 1 : 0;
    // "inf" and "nan" as the C library writes them.
    for (const char* word : {"inf", "nan"}) {
        std::size_t i = 0;
        while (word[i] != '\0' && look(n + i) == word[i]) ++i;
        // The word has to end here, so "inf" is a number and "info" is not. A sign counts: "-inf"
        // gives 4.
        if (word[i] == '\0' && !is_word(look(n + i))) return n + i;
    }
    const std::size_t digits = run_length(zeb_cache_lexer_is_digit, n);
    if (digits == 0) return 0;
    n += digits;
    if (look(n) == '.') {
        const std::size_t fraction = run_length(zeb_cache_lexer_is_digit, n + 1);
        if (fraction > 0) n += 1 + fraction;
    }
    if (look(n) == 'e' || look(n) == 'E') {
        std::size_t e = n + 1;
        if (look(e) == '+' || look(e) == '-') ++e;
        const std::size_t exponent = run_length(zeb_cache_lexer_is_digit, e);
        if (exponent > 0) n = e + exponent;
    }
    return n;
}

t_token zeb_cache_lexer::take_name(std::size_t n, ZEB_TOKEN_DATA* data, t_token kind)
{
    take(n);
    copy_text(data);
    return kind;
}

t_token zeb_cache_lexer::take_integer(std::size_t n, ZEB_TOKEN_DATA* data)
{
    take(n);
    const char* first = text().data();
    const char* last = first + text().size();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
    if (first != last && *first == '+') ++first;
    const auto result = std::from_chars(first, last, data->ival);
    // A value that does not fit ival is a fatal error and is not cut to size.
    if (result.ec != std::errc() || result.ptr != last) fatal_error("integer out of range: " + text());
    return TOKEN_INTEGER;
}

double zeb_cache_lexer::to_double(const std::string& text)
{
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    double value = 0;
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    // Out of range: the infinity or zero the C library would give.
    if (result.ec == std::errc::result_out_of_range) value = std::strtod(text.c_str(), nullptr);
    return value;
}

t_token zeb_cache_lexer::take_float(std::size_t n, ZEB_TOKEN_DATA* data)
{
    take(n);
    // Digits are lost in this narrowing, which is why parse_double_data goes back to the token's
    // text.
    data->fval = static_cast<float>(to_double(text()));
    return TOKEN_FLOAT;
}

// top and block return TOKEN_EOF to say that they consumed something but made no token, and the
// loop goes on. The caller sees TOKEN_EOF only from the two tests for the end of input in this
// method.
t_token zeb_cache_lexer::next_token(ZEB_TOKEN_DATA* data)
{
    for (;;) {
        begin_token();
        if (state() == TOP || state() == COMMENT || state() == INCLUDE) {
            if (look(0) < 0) {
                // With a false result the loop starts over, so reading can go on after the end of
                // an included file.
                if (end_of_input()) return TOKEN_EOF;
                continue;
            }
            if (state() == COMMENT) {
                // Comments do not nest: the first closing mark ends them. Blanks and line feeds
                // after it are skipped as well, so they give no TOKEN_EOL.
                if (look(0) == '*' && look(1) == '/') {
                    take_skipped(2);
                    while (zeb_cache_lexer_is_blank(look(0)) || look(0) == '\n') take_skipped(1);
                    pop_state();
                } else {
                    take_skipped(1);
                }
                continue;
            }
            if (state() == INCLUDE) {
                include();
                continue;
            }
            const t_token token = top(data);
            if (token != TOKEN_EOF) return token;
            continue;
        }
        // end_of_input is not asked here, so a block cannot start in an included file and end in
        // the file around it.
        if (look(0) < 0) return TOKEN_EOF; // a block cut short
        const t_token token = block(data);
        if (token != TOKEN_EOF) return token;
    }
}

void zeb_cache_lexer::include()
{
    while (zeb_cache_lexer_is_blank(look(0))) take_skipped(1);
    begin_token();
    if (look(0) < 0) fatal_error("include without a file name");
    const std::size_t n = run_length(is_text);
    if (n == 0) { // a line break: copied, the name is on the next line
        // The condition stays INCLUDE, so the next pass of next_token calls this method again.
        take(1);
        output() << text();
        return;
    }
    take(n);
    if (text().size() > MAX_TEXT) fatal_error("include file name longer than " + std::to_string(MAX_TEXT));
    output() << "Info: Including filename: " << text() << "\n";
    // The condition changes before the file is pushed, so that its text meets the top level rules
    // and is not taken for another file name.
    begin(TOP);
    push_include(text());
}

// Gives TOKEN_EOF for text that makes no token (comments, blanks, includes).
t_token zeb_cache_lexer::top(ZEB_TOKEN_DATA* data)
{
    const int c = look(0);
    if (zeb_cache_lexer_is_blank(c)) {
        while (zeb_cache_lexer_is_blank(look(0))) take_skipped(1);
        return TOKEN_EOF;
    }
    if (const std::size_t n = line_break_length(); n > 0) {
        take(n);
        // Makes "\n\r" one line break. In "\r\n\r\n" the first token takes three characters and
        // the second the last line feed, which still gives two line ends.
        if (look(0) == '\r') take(1);
        return TOKEN_EOL;
    }
    const std::size_t word = run_length(is_text);
    if (c == '/' && look(1) == '*' && word == 2) {
        take_skipped(2);
        push_state(COMMENT);
        return TOKEN_EOF;
    }
    if (c == '#' || (c == '/' && look(1) == '/')) {
        // A comment runs to its line feed; without one it is a word.
        std::size_t n = 0;
        // This only looks ahead: when a line that fits the buffer has no line feed, nothing has
        // been taken and the text can still be read as a word.
        while (look(n) >= 0 && look(n) != '\n') {
            if (n + 1 >= BUFFER_SIZE) break;
            ++n;
        }
        if (look(n) == '\n') {
            take_skipped(n + 1);
            return TOKEN_EOF;
        }
        if (n + 1 >= BUFFER_SIZE) { // a very long comment line: skip what was seen
            take_skipped(n);
            while (look(0) >= 0 && look(0) != '\n') take_skipped(1);
            if (look(0) == '\n') {
                take_skipped(1);
                return TOKEN_EOF;
            }
        }
    }
    take(word);
    if (const KEYWORD* keyword = find_word(TOP_KEYWORDS, text())) {
        if (keyword->push >= 0) push_state(keyword->push);
        return keyword->token;
    }
    if (text() == "include" || text() == "#include") {
        // A comment is pushed and popped, but INCLUDE is entered with begin and left with
        // begin(TOP), so it needs no pop.
        begin(INCLUDE);
        return TOKEN_EOF;
    }
    output() << "Unknown token: '" << text() << "'\n";
    copy_text(data);
    return TOKEN_UNKNOWN;
}

t_token zeb_cache_lexer::block(ZEB_TOKEN_DATA* data)
{
    const int c = look(0);
    const int condition = state();
    if (zeb_cache_lexer_is_line_break(c)) {
        take(1);
        // A line break means nothing in setup and enum blocks. In waveform_data and waveform_set
        // it is reported but the block goes on. The other conditions hold a single line, so it
        // closes them.
        switch (condition) {
        case SETUP:
        case ENUM: return TOKEN_EOF;
        case WAVEFORM_DATA:
        case WAVEFORM_SET: return TOKEN_EOL;
        default: pop_state(); return TOKEN_EOL;
        }
    }
    // WAVEFORM_DATA has no rule for blanks; there they fall through to the end of the method and
    // are copied to the output.
    if (zeb_cache_lexer_is_blank(c) && condition != WAVEFORM_DATA) {
        while (zeb_cache_lexer_is_blank(look(0))) take_skipped(1);
        return TOKEN_EOF;
    }
    switch (condition) {
    case SETUP:
    case ENUM: {
        // The condition ends here and not at the brace, so the parser must ask for the semicolon
        // to get back to the top level rules.
        if (c == ';') {
            take(1);
            pop_state();
            return TOKEN_SEMICOLON;
        }
        if (c == '{' || c == '}') {
            take(1);
            return c == '{' ? TOKEN_OPEN_BRACE : TOKEN_CLOSE_BRACE;
        }
        if (condition == ENUM && (c == '=' || c == ',')) {
            take(1);
            return c == '=' ? TOKEN_EQUALS : TOKEN_COMMA;
        }
        const std::size_t n = run_length(is_word);
        if (n == 0) break;
        // Digits alone are an integer; "2x" is longer as a word and becomes a name.
        if (condition == ENUM && run_length(zeb_cache_lexer_is_digit) == n) return take_integer(n, data);
        take(n);
        if (condition == SETUP)
            if (const KEYWORD* keyword = find_word(SETUP_KEYWORDS, text())) return keyword->token;
        copy_text(data);
        return TOKEN_NAME;
    }
    case INTEGER_DATA:
    case DOUBLE_DATA: {
        if (c == ':') {
            take(1);
            return TOKEN_COLON;
        }
        const std::size_t sign = (c == '-' || c == '+') ? 1 : 0;
        const std::size_t digits = run_length(zeb_cache_lexer_is_digit, sign);
        const std::size_t number = condition == DOUBLE_DATA ? number_length() : 0;
        // The longer match wins and an integer takes the tie. "-3" measures 2 both ways and is an
        // integer; in double data "1.5" measures 1 against 3 and is a float.
        if (digits > 0 && sign + digits >= number) return take_integer(sign + digits, data);
        if (number > 0) return take_float(number, data);
        break;
    }
    case NETLIST: {
        // This is at least 1, because blanks, line breaks and the end of input were dealt with
        // before this point.
        const std::size_t n = run_length(is_text);
        return take_name(n, data);
    }
    case WAVEFORM_DATA:
    case WAVEFORM_SET:
    case WAVEFORM: {
        if (c == ':' && condition != WAVEFORM_DATA) {
            take(1);
            return TOKEN_COLON;
        }
        // The longest keyword that starts here.
        const KEYWORD* best = nullptr;
        const auto match = [&](const auto& words) {
            for (const KEYWORD& word : words) {
                std::size_t i = 0;
                while (word.text[i] != '\0' && look(i) == word.text[i]) ++i;
                // "waveform_index" also begins with "waveform"; its 14 characters beat 8, so the
                // order of the table does not matter.
                if (word.text[i] == '\0' && (best == nullptr || std::strlen(word.text) > std::strlen(best->text)))
                    best = &word;
            }
        };
        if (condition == WAVEFORM_DATA) match(WAVEFORM_DATA_KEYWORDS);
        if (condition == WAVEFORM_SET) match(WAVEFORM_SET_KEYWORDS);
        if (condition == WAVEFORM) match(WAVEFORM_KEYWORDS);
        const std::size_t keyword = best != nullptr ? std::strlen(best->text) : 0;
        const std::size_t digits = condition != WAVEFORM_DATA ? run_length(zeb_cache_lexer_is_digit) : 0;
        const std::size_t number = condition != WAVEFORM_DATA ? number_length() : 0;
        const std::size_t trace = condition == WAVEFORM ? run_length(is_trace) : 0;
        // Equal lengths go to keyword, integer, number and trace, in that order. In a waveform
        // "name" measures 4 as keyword and as trace and is the keyword, "name1" measures 5 as
        // trace and is a name, and "1.5" measures 3 as number and as trace and is a float.
        const std::size_t longest = std::max({keyword, digits, number, trace});
        if (longest == 0) break;
        if (keyword == longest) {
            take(keyword);
            if (best->push >= 0) push_state(best->push);
            // An end word returns to the block around it, so the line break behind
            // "end_waveform_set" is already read by the WAVEFORM_DATA rules.
            if (best->push == -2) pop_state();
            return best->token;
        }
        if (digits == longest) return take_integer(digits, data);
        if (number == longest) return take_float(number, data);
        return take_name(trace, data);
    }
    case WAVEFORM_INDEX: {
        // Time points have no integer rule, so "0" gives a float here, the one kind
        // parse_waveform_index accepts.
        const std::size_t number = number_length();
        if (number > 0) return take_float(number, data);
        break;
    }
    default: fatal_error("unknown start condition " + std::to_string(condition));
    }
    // No rule matches: the character is copied and dropped.
    take(1);
    // One character goes at each pass, so text without a rule cannot hold up the loop in
    // next_token.
    output() << text();
    return TOKEN_EOF;
}
