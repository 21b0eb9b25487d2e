#pragma once
// A file path as the tool chain passes it around: the text it was given,
// taken apart into directory, base name and extension on demand.
//
//   "out/top.fit.rpt"  base "top.fit", extension "rpt" (no dot),
//                      no_extension "out/top.fit"
//   "out/"             base "" (a directory), extension ""
//   ".ini"             base ".ini" (a hidden file has no extension)
#include <string>
#include <utility>

class FIO_PATH {
public:
    FIO_PATH() = default;
    FIO_PATH(std::string text) : m_text(std::move(text)) {}
    FIO_PATH(const char* text) : m_text(text != nullptr ? text : "") {}

    // The file name without directory and extension.
    std::string base() const;
    // Replaces the base name and keeps directory and extension. On a path
    // that ends in a separator the name is added below that directory.
    void base(const std::string& name);

    // The extension without its dot; empty when there is none.
    std::string extension() const;
    // The same path with its extension (and the dot) removed.
    FIO_PATH no_extension() const;

    // The absolute, lexically normalised path; a relative path is taken from
    // the current working directory. The file system is not consulted.
    std::string fullpath() const;
    // Makes a relative path absolute below `base_dir`, or below the current
    // working directory when `base_dir` is empty. An absolute path stays.
    void become_absolute(const FIO_PATH& base_dir = FIO_PATH());

    bool empty() const { return m_text.empty(); }
    bool is_absolute() const { return !m_text.empty() && m_text.front() == '/'; }

    // The path as text, exactly as given or as last changed.
    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    operator const std::string&() const { return m_text; }

private:
    std::string m_text;
};
