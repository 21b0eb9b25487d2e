/*
 * Splits and rebuilds path text through std::filesystem::path, working on the characters alone.
 * Making a path absolute is the one step that asks the system, for the current directory.
 */
#include "kfm_fio/fio_path.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string current_directory()
{
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // If the working directory can't be read, the root stands in, so callers still build an
    // absolute path.
    return ec ? std::string("/") : cwd.string();
}

} // namespace

std::string FIO_PATH::base() const
{
    return fs::path(m_text).stem().string();
}

void FIO_PATH::base(const std::string& name)
{
    fs::path p(m_text);
    std::string ext = p.extension().string();
    p.replace_filename(name + ext);
    m_text = p.string();
}

std::string FIO_PATH::extension() const
{
    std::string ext = fs::path(m_text).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

FIO_PATH FIO_PATH::no_extension() const
{
    fs::path p(m_text);
    return FIO_PATH(p.replace_extension().string());
}

std::string FIO_PATH::fullpath() const
{
    if (m_text.empty()) return std::string();
    fs::path p(m_text);
    if (p.is_relative()) p = fs::path(current_directory()) / p;
    return p.lexically_normal().string();
}

void FIO_PATH::become_absolute(const FIO_PATH& base_dir)
{
    if (is_absolute()) return;
    fs::path root(base_dir.empty() ? current_directory() : base_dir.fullpath());
    // An empty path takes the root itself, because joining root with empty text would add a
    // trailing slash.
    m_text = (m_text.empty() ? root : root / m_text).lexically_normal().string();
}
