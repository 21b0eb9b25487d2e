#pragma once
// Internal errors: a broken invariant of the program, never the user's fault.
// report() throws; the edges (host, Tcl command layer, Python module) turn the
// exception into an "Internal Error" message.
#include <exception>
#include <string>

class MSG_INTERNAL_ERROR_EXCEPTION : public std::exception {
public:
    MSG_INTERNAL_ERROR_EXCEPTION(std::string condition, std::string module, std::string source, int line);
    const char* what() const noexcept override { return m_what.c_str(); }
    const std::string& condition() const { return m_condition; }
    const std::string& module() const { return m_module; }
    const std::string& source() const { return m_source; }
    int line() const { return m_line; }

private:
    std::string m_condition;
    std::string m_module;
    std::string m_source;
    int m_line;
    std::string m_what;
};

class MSG_INTERNAL_ERROR {
public:
    [[noreturn]] static void report(const char* condition, const char* module, const char* source, int line);
    [[noreturn]] static void report(const std::string& condition, const char* module, const char* source, int line)
    {
        report(condition.c_str(), module, source, line);
    }
    // Posts the error as the "Internal Error" message the edges show, with
    // the condition below it. Where throwing is no option (a destructor),
    // this is the report.
    static void post(const MSG_INTERNAL_ERROR_EXCEPTION& error);
};

// The C-style spelling some callers use.
[[noreturn]] void MSG_INTERNAL_ERROR_report(const char* condition, const char* module, const char* source, int line);
