/*
 * Wraps a command definition and tells what its arguments are: which spec an option word means,
 * and how the usage and help texts read. The constructor checks the definition and sorts its specs
 * into named options, positionals and help options, and the other methods work from these lists.
 * Specs are kept as pointers into the definition's argument array, so that array must outlive the
 * object. Names and ids are translated by the definition's own callbacks, get_arg_name and
 * get_arg_id.
 */
#include "kfm_btcl/btcl_cmd.h"

#include "kfm_msg/msg_internal_error.h"

#include <cstring>

namespace {

const char* const BTCL_CMD_SOURCE = "platform/kfm_btcl/btcl_cmd";

// A macro rather than a function, so that the report carries the text of the condition and the
// line of the check.
#define BTCL_CMD_ASSERT(condition) \
    do { \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "BTCL", BTCL_CMD_SOURCE, __LINE__); \
    } while (0)

bool starts_with(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so no length test is needed: "path" starts
    // with "pa", but not the other way round.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Callers must leave out BTCL_ARG_NONE, which would fall into the default and read as "<string>".
const char* value_placeholder(int kind)
{
    switch (kind) {
    case BTCL_ARG_UINT: return "<uint>";
    case BTCL_ARG_STRING_LIST: return "<list>";
    default: return "<string>";
    }
}

} // namespace

BTCL_CMD::BTCL_CMD(const BTCL_CMD_DEFINITION& definition) : m_definition(definition)
{
    BTCL_CMD_ASSERT(definition.name != nullptr && definition.name[0] != '\0');
    BTCL_CMD_ASSERT(definition.get_arg_name != nullptr);
    BTCL_CMD_ASSERT(definition.get_arg_id != nullptr);

    // A spec with id 0 ends the array, and a null array means a command without arguments. A
    // negative id doesn't end it but fails the check below.
    for (const BTCL_ARG_SPEC* spec = definition.args; spec != nullptr && spec->id != 0; ++spec) {
        BTCL_CMD_ASSERT(spec->id > 0);
        BTCL_CMD_ASSERT(definition.get_arg_name(spec->id) != nullptr);
        if (spec->use & BTCL_ARG_POSITIONAL) {
            // A positional takes exactly one word, so flags and lists are refused here.
            BTCL_CMD_ASSERT(spec->kind == BTCL_ARG_STRING || spec->kind == BTCL_ARG_UINT);
            // The order in the definition becomes the index by which BTCL_ARGS hands out
            // positionals.
            m_positionals.push_back(spec);
        } else {
            BTCL_CMD_ASSERT(spec->kind == BTCL_ARG_NONE || spec->kind == BTCL_ARG_STRING ||
                            spec->kind == BTCL_ARG_UINT || spec->kind == BTCL_ARG_STRING_LIST);
            m_named.push_back(spec);
        }
    }

    // Every command answers the help options that the package's vocabulary
    // holds; they need no entry in the command's own list.
    static const struct {
        const char* name;
        BTCL_HELP_KIND kind;
    } help_names[] = {{"h", BTCL_HELP_KIND::SHORT}, {"help", BTCL_HELP_KIND::SHORT}, {"long_help", BTCL_HELP_KIND::LONG}};
    // Has to follow the loop over the specs, because find_named_option reads the list built there.
    // If the command declares one of these ids as a named option, its own spec wins and no help
    // option is added for it.
    for (const auto& help : help_names) {
        int id = definition.get_arg_id(help.name);
        if (id > 0 && find_named_option(id) == nullptr) m_help_options.push_back({id, help.name, help.kind});
    }
}

// Searches named options only, so the id of a positional gives null and its name can't be typed as
// an option.
const BTCL_ARG_SPEC* BTCL_CMD::find_named_option(int id) const
{
    for (const BTCL_ARG_SPEC* spec : m_named)
        if (spec->id == id) return spec;
    return nullptr;
}

std::string BTCL_CMD::get_arg_name(int id) const
{
    const char* name = m_definition.get_arg_name(id);
    return name ? name : "";
}

// A match comes back as either a help kind or a spec. If both are unset the word did not resolve,
// and the candidates tell the caller why.
BTCL_CMD::RESOLVED BTCL_CMD::resolve_option(const char* word) const
{
    RESOLVED resolved;
    int id = (word != nullptr && word[0] != '\0') ? m_definition.get_arg_id(word) : 0;
    if (id > 0) {
        for (const HELP_OPTION& help : m_help_options) {
            if (help.id == id) {
                resolved.help = help.kind;
                return resolved;
            }
        }
        // The callback may know a word that this command doesn't take. The spec is then null and
        // the word goes on to the candidate search.
        resolved.spec = find_named_option(id);
        if (resolved.spec != nullptr) return resolved;
    }
    // Not an option of the command: list what the word abbreviates, so that
    // an ambiguous abbreviation can be told from an unknown word.
    if (word != nullptr && word[0] != '\0') {
        for (const HELP_OPTION& help : m_help_options)
            if (starts_with(help.name, word)) resolved.candidates.push_back(help.name);
        // With options "path" and "part", an unresolved "pa" collects both names and parse calls
        // it ambiguous. With fewer than two candidates it reports an unknown option.
        for (const BTCL_ARG_SPEC* spec : m_named) {
            std::string name = get_arg_name(spec->id);
            if (starts_with(name, word)) resolved.candidates.push_back(name);
        }
    }
    return resolved;
}

std::string BTCL_CMD::describe(const BTCL_ARG_SPEC& spec) const
{
    std::string name = get_arg_name(spec.id);
    std::string text;
    if (spec.use & BTCL_ARG_POSITIONAL) {
        text = "<" + name + ">";
    } else {
        text = "-" + name;
        if (spec.kind != BTCL_ARG_NONE) text += std::string(" ") + value_placeholder(spec.kind);
    }
    return (spec.use & BTCL_ARG_OPTIONAL) ? "[" + text + "]" : text;
}

std::string BTCL_CMD::get_usage() const
{
    std::string usage = std::string("Usage: ") + m_definition.name;
    // With all three help options present this part reads " [-h | -help | -long_help]".
    if (!m_help_options.empty()) {
        usage += " [";
        for (size_t i = 0; i < m_help_options.size(); ++i) {
            if (i > 0) usage += " | ";
            usage += "-" + m_help_options[i].name;
        }
        usage += "]";
    }
    for (const BTCL_ARG_SPEC* spec : m_named) usage += " " + describe(*spec);
    for (const BTCL_ARG_SPEC* spec : m_positionals) usage += " " + describe(*spec);
    return usage;
}

std::string BTCL_CMD::get_help(BTCL_HELP_KIND kind) const
{
    std::string text = get_usage() + "\n";
    if (m_definition.help != nullptr && m_definition.help[0] != '\0')
        text += std::string(m_definition.help) + "\n";
    // Short help ends here with the usage line and the summary; the option table is for long help
    // only.
    if (kind != BTCL_HELP_KIND::LONG) return text;

    // The rows are collected before any is printed, because the column width depends on the
    // longest first column.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const HELP_OPTION& help : m_help_options)
        rows.emplace_back("-" + help.name, help.kind == BTCL_HELP_KIND::LONG ? "Long help" : "Short help");
    for (const BTCL_ARG_SPEC* spec : m_named) {
        std::string option = "-" + get_arg_name(spec->id);
        if (spec->kind != BTCL_ARG_NONE) option += std::string(" ") + value_placeholder(spec->kind);
        rows.emplace_back(option, spec->help ? spec->help : "");
    }
    for (const BTCL_ARG_SPEC* spec : m_positionals) {
        std::string value = "<" + get_arg_name(spec->id) + ">";
        if (spec->kind == BTCL_ARG_UINT) value += " (uint)";
        rows.emplace_back(value, spec->help ? spec->help : "");
    }
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());

    text += "Options:\n";
    for (const auto& row : rows) {
        std::string line = "    " + row.first;
        // Padding lines up the colons: with a width of 12, a first column of 5 characters gets 7
        // blanks. The subtraction can't go below zero, since the width is the maximum over these
        // same rows. A row without a description gets no padding, so it has no trailing blanks.
        if (!row.second.empty()) line += std::string(width - row.first.size(), ' ') + " : " + row.second;
        text += line + "\n";
    }
    if (m_definition.long_help != nullptr && m_definition.long_help[0] != '\0')
        text += std::string(m_definition.long_help) + "\n";
    return text;
}
