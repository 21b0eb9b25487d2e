/*
 * Turns the words of one Tcl command call into stored option and positional values. Both public
 * entry points gather their words into one vector for parse, which walks it once, asks the
 * BTCL_CMD what each option word means and has take_value convert the values. Each parse drops the
 * results of the previous one, so an object can be reused. The getters then read the stored values
 * by option id or position, and are meant for use after a parse that returned TCL_OK without help.
 */
#include "kfm_btcl/btcl_args.h"

#include "kfm_btcl/btcl_interp.h"
#include "kfm_msg/msg_internal_error.h"

#include <cctype>
#include <climits>

namespace {

const char* const SOURCE = "platform/kfm_btcl/btcl_args";

// A plain decimal number below 2^32: digits only, no sign, no blanks.
bool read_uint(const char* text, unsigned& value)
{
    // On failure the caller's value is left as it was.
    if (text == nullptr || *text == '\0') return false;
    unsigned long long number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        number = number * 10 + static_cast<unsigned>(*p - '0');
        // Testing after each digit keeps the number small enough that the next multiplication
        // can't overflow 64 bits. "4294967295" passes and "4294967296" fails on its last digit.
        if (number > UINT_MAX) return false;
    }
    value = static_cast<unsigned>(number);
    return true;
}

// "-5", "-0.25", "-.5": a value, not an option word.
bool is_negative_number(const char* word)
{
    // The tests stop at the terminator, so "-" and "-." are read no further than their end and
    // count as no number.
    return word[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(word[1])) ||
            (word[1] == '.' && std::isdigit(static_cast<unsigned char>(word[2]))));
}

bool looks_like_option(const char* word)
{
    // A lone "-" is a value. "--" does pass as an option here, so parse has to test for it first.
    return word[0] == '-' && word[1] != '\0' && !is_negative_number(word);
}

std::string join_candidates(const std::vector<std::string>& names)
{
    // Three names a, b and c give "-a, -b or -c".
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += (i + 1 == names.size()) ? " or " : ", ";
        text += "-" + names[i];
    }
    return text;
}

} // namespace

int BTCL_ARGS::process_tcl_command_arguments(BTCL_CMD* cmd, bool* help, int argc, const char** argv)
{
    // At least one word is required because the first is the command itself and the scan starts
    // after it.
    if (argc < 1 || argv == nullptr) MSG_INTERNAL_ERROR::report("argc >= 1 && argv != nullptr", "BTCL", SOURCE, __LINE__);
    return parse(cmd, help, std::vector<const char*>(argv, argv + argc));
}

int BTCL_ARGS::process_tcl_command_arguments(BTCL_CMD* cmd, bool* help, int objc, Tcl_Obj* const* objv)
{
    if (objc < 1 || objv == nullptr) MSG_INTERNAL_ERROR::report("objc >= 1 && objv != nullptr", "BTCL", SOURCE, __LINE__);
    std::vector<const char*> words;
    words.reserve(static_cast<size_t>(objc));
    // These pointers belong to the Tcl objects, which must stay unchanged during the parse; what
    // is kept is copied into strings.
    for (int i = 0; i < objc; ++i) words.push_back(Tcl_GetString(objv[i]));
    return parse(cmd, help, words);
}

// Returns the problem as text, or "" on success. Text and number are overwritten, but list items
// are appended, so repeated calls on one value build up a list.
std::string BTCL_ARGS::take_value(const BTCL_ARG_SPEC& spec, const char* word, const std::string& what, VALUE& value)
{
    switch (spec.kind) {
    case BTCL_ARG_UINT:
        if (!read_uint(word, value.number))
            return "value \"" + std::string(word) + "\" of " + what + " is not an unsigned integer";
        value.text = word;
        return "";
    case BTCL_ARG_STRING_LIST: {
        int count = 0;
        const char** items = nullptr;
        // With a null interpreter Tcl leaves no message of its own. Braces group as usual: "{A B}
        // C" gives the two items "A B" and "C".
        if (Tcl_SplitList(nullptr, word, &count, &items) != TCL_OK)
            return "value \"" + std::string(word) + "\" of " + what + " is not a valid list";
        for (int i = 0; i < count; ++i) value.items.emplace_back(items[i]);
        // Tcl_SplitList returns the pointers and strings in one block, so a single free releases
        // both, after the items have been copied.
        Tcl_Free(reinterpret_cast<char*>(items));
        return "";
    }
    default:
        value.text = word;
        return "";
    }
}

int BTCL_ARGS::parse(BTCL_CMD* cmd, bool* help, const std::vector<const char*>& words)
{
    if (cmd == nullptr) MSG_INTERNAL_ERROR::report("cmd != nullptr", "BTCL", SOURCE, __LINE__);
    // Set before the scan, so the flag is defined on both the success and the error return.
    if (help != nullptr) *help = false;
    m_options.clear();
    m_positionals.clear();

    const std::vector<const BTCL_ARG_SPEC*>& positionals = cmd->get_positionals();
    BTCL_HELP_KIND help_kind = BTCL_HELP_KIND::NONE;
    std::string error; // the first problem met; the scan goes on to find a help option
    auto fail = [&error](std::string text) {
        if (error.empty()) error = std::move(text);
    };

    bool options_ended = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const char* word = words[i] ? words[i] : "";
        // Once the options have ended, later words are positionals, even "-x" or a second "--".
        if (!options_ended && std::string(word) == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && looks_like_option(word)) {
            BTCL_CMD::RESOLVED resolved = cmd->resolve_option(word + 1);
            if (resolved.help != BTCL_HELP_KIND::NONE) {
                // Long help wins over short help in either order, so "-long_help -h" still prints
                // the long text.
                if (help_kind != BTCL_HELP_KIND::LONG) help_kind = resolved.help;
                continue;
            }
            if (resolved.spec == nullptr) {
                if (resolved.candidates.size() > 1)
                    fail("ambiguous option " + std::string(word) + " (could be " + join_candidates(resolved.candidates) + ")");
                else
                    fail("unknown option " + std::string(word));
                continue;
            }
            const BTCL_ARG_SPEC& spec = *resolved.spec;
            std::string what = "option -" + cmd->get_arg_name(spec.id);
            // Indexing creates the entry, and its mere presence is what has_option tests; a flag
            // needs nothing more.
            VALUE& value = m_options[spec.id];
            if (spec.kind == BTCL_ARG_NONE) continue;
            if (i + 1 >= words.size()) {
                fail(what + " needs a value");
                continue;
            }
            const char* text = words[++i] ? words[i] : "";
            // A repeated list option keeps its earlier items, so "-path A -path B" yields A and B.
            // For a string or number the later value replaces the earlier one.
            if (spec.kind != BTCL_ARG_STRING_LIST) value.items.clear();
            // The run-on loop below also stops at "--", which looks like an option, while a word
            // such as "-5" still joins the list.
            std::string problem = take_value(spec, text, what, value);
            // A command without positionals lets a list run on: "-path A B C".
            while (problem.empty() && spec.kind == BTCL_ARG_STRING_LIST && positionals.empty() &&
                   i + 1 < words.size() && words[i + 1] != nullptr && !looks_like_option(words[i + 1]))
                problem = take_value(spec, words[++i], what, value);
            if (!problem.empty()) fail(problem);
            continue;
        }
        if (m_positionals.size() >= positionals.size()) {
            fail("unexpected argument \"" + std::string(word) + "\"");
            continue;
        }
        // The number of positionals stored so far picks the next spec. That is why a value is
        // pushed below even when its conversion failed: later words would otherwise be matched to
        // the wrong spec.
        const BTCL_ARG_SPEC& spec = *positionals[m_positionals.size()];
        VALUE value;
        std::string problem = take_value(spec, word, "argument <" + cmd->get_arg_name(spec.id) + ">", value);
        if (!problem.empty()) fail(problem);
        m_positionals.push_back(std::move(value));
    }

    // Help is answered before errors are looked at, so "-bogus -h" prints the help and returns
    // TCL_OK. The values are cleared, so the handler has to check the help flag before it reads
    // options.
    if (help_kind != BTCL_HELP_KIND::NONE) {
        m_options.clear();
        m_positionals.clear();
        btcl_tcl_output(cmd->get_help(help_kind).c_str(), true);
        if (help != nullptr) *help = true;
        return TCL_OK;
    }
    if (error.empty()) {
        // Missing options are looked for only when the words themselves raised no problem, and the
        // first one found ends the search.
        for (const BTCL_ARG_SPEC* spec : cmd->get_named_options()) {
            if (!(spec->use & BTCL_ARG_OPTIONAL) && !has_option(spec->id)) {
                fail("missing required option -" + cmd->get_arg_name(spec->id));
                break;
            }
        }
    }
    if (error.empty()) {
        // Positionals fill from the left, so the specs from this index on were not given. With one
        // of three given, the second and third are checked.
        for (size_t i = m_positionals.size(); i < positionals.size(); ++i) {
            if (!(positionals[i]->use & BTCL_ARG_OPTIONAL)) {
                fail("missing required argument <" + cmd->get_arg_name(positionals[i]->id) + ">");
                break;
            }
        }
    }
    if (!error.empty()) {
        // The texts go in as arguments rather than as the format, so a percent sign typed by the
        // user is printed as it stands.
        btcl_error_msg("%s: %s\n%s", cmd->get_name(), error.c_str(), cmd->get_usage().c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

bool BTCL_ARGS::has_option(int id) const { return m_options.count(id) != 0; }

const char* BTCL_ARGS::get_one_arg_option(int id) const
{
    auto it = m_options.find(id);
    // The pointer refers to the stored string and is valid only until the next parse or the end of
    // this object.
    return it == m_options.end() ? "" : it->second.text.c_str();
}

unsigned BTCL_ARGS::get_uint_arg_option(int id, bool* ok) const
{
    auto it = m_options.find(id);
    // Lets the caller tell an option given as 0 from one that was not given.
    if (ok != nullptr) *ok = it != m_options.end();
    return it == m_options.end() ? 0 : it->second.number;
}

std::list<std::string>& BTCL_ARGS::get_mult_arg_option(int id)
{
    auto it = m_options.find(id);
    if (it != m_options.end()) return it->second.items;
    // The caller may have added to this shared list after an earlier call, so it is emptied each
    // time it is handed out.
    m_empty_list.clear();
    return m_empty_list;
}

const char* BTCL_ARGS::get_one_arg_pos_option(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_positionals.size()) return "";
    return m_positionals[static_cast<size_t>(index)].text.c_str();
}

unsigned BTCL_ARGS::get_uint_arg_pos_option(bool* ok, int index) const
{
    bool given = index >= 0 && static_cast<size_t>(index) < m_positionals.size();
    if (ok != nullptr) *ok = given;
    return given ? m_positionals[static_cast<size_t>(index)].number : 0;
}
