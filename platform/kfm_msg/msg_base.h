#pragma once
// What every message carries: its text (filled from the stored text and the
// argument values), its numeric id, its severity level and its report.
#include "kfm_msg/msg_arg.h"

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

class MSG_REPORT;

class MSG_BASE {
public:
    virtual ~MSG_BASE();

    // Fills the message from a stored text with "%N!spec!" placeholders and
    // the values in placeholder-number order (see msg_format.h). A tail
    // "/EMOD_MNEMONIC" is taken off the text and kept as the mnemonic. The
    // values are only ever inserted, never read as a format.
    template <typename... ARGS>
    void fill_args(std::string_view text, const ARGS&... args)
    {
        fill_arg_list(text, std::vector<MSG_ARG>{MSG_ARG(args)...});
    }
    void fill_arg_list(std::string_view text, std::vector<MSG_ARG> args);
    // Fills the message with a finished text, which may hold what a user
    // typed: nothing in it is read as a placeholder. A tail "/EMOD_MNEMONIC"
    // is taken off as above.
    void fill_text(std::string_view text);

    // Fills the message from a printf-style format and its argument list (the
    // debug messages' form). The format is the caller's own literal.
    void fill_args(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    virtual void set_id(unsigned int id) { m_id = id; }
    // 0 normal, 1 critical.
    void set_severity_level(int level) { m_severity_level = level; }
    // The report a post goes to; null means the default report.
    void set_report(MSG_REPORT* report) { m_report = report; }

    unsigned int get_id() const { return m_id; }
    int get_severity_level() const { return m_severity_level; }
    MSG_REPORT* get_report() const { return m_report; }
    bool is_filled() const { return m_filled; }
    // The stored text without its tail, placeholders unfilled.
    const std::string& get_format() const { return m_format; }
    // The tail of the stored text ("EGANDE_GANDE_FAIL"), empty when none.
    const std::string& get_mnemonic() const { return m_mnemonic; }
    // The text a user reads.
    const std::string& get_text() const { return m_text; }
    const std::vector<MSG_ARG>& get_args() const { return m_args; }

protected:
    explicit MSG_BASE(MSG_REPORT* report);
    MSG_BASE(const MSG_BASE& other) = default;
    MSG_BASE& operator=(const MSG_BASE& other) = default;

private:
    unsigned int m_id = 0;
    int m_severity_level = 0;
    MSG_REPORT* m_report = nullptr;
    bool m_filled = false;
    std::string m_format;
    std::string m_mnemonic;
    std::string m_text;
    std::vector<MSG_ARG> m_args;
};
