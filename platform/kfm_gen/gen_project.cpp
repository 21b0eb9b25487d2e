/*
 * Keeps three process-wide settings, the project folder, the revision and the Tcl folder, and
 * builds file paths from them. Setters store a folder in absolute form, or an empty string that
 * stands for the default; getters copy the setting under the mutex and put in the default
 * afterwards. The path builders go through these getters, so a changed setting shows in the next
 * path asked for.
 */
#include "kfm_gen/gen_project.h"

#include "kfm_msg/msg_internal_error.h"

#include <filesystem>
#include <mutex>
#include "h/veltrim_source_dir.h"

namespace fs = std::filesystem;

namespace {

std::mutex s_gen_project_mutex;
std::string s_project_dir;
std::string s_revision;
std::string s_tcl_dir;

// Makes a path absolute against the current working folder and resolves "." and ".." by text
// alone, without following links. Trailing slashes go, so "/w/p/../q/" gives "/w/q"; the size test
// keeps the root "/" from becoming empty.
std::string normal_absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec).lexically_normal();
    std::string out = p.string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Takes a reference so that the copy is made under the lock; a by-value parameter would be copied
// before it. The mutex is not recursive, so callers must not hold it.
std::string locked_copy(const std::string& value)
{
    std::lock_guard<std::mutex> lock(s_gen_project_mutex);
    return value;
}

} // namespace

void gen_set_project_dir(const std::string& path)
{
    // A relative path is fixed here against the working folder of this moment; later changes of
    // that folder do not move it.
    std::string dir = path.empty() ? std::string() : normal_absolute(path);
    std::lock_guard<std::mutex> lock(s_gen_project_mutex);
    s_project_dir = dir;
}

void gen_set_project_revision(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_gen_project_mutex);
    s_revision = name;
}

std::string gen_get_project_revision()
{
    std::string revision = locked_copy(s_revision);
    return revision.empty() ? "veltrim" : revision;
}

std::string gen_get_project_dir_path()
{
    std::string dir = locked_copy(s_project_dir);
    // With nothing set, the working folder is looked up on each call.
    return dir.empty() ? normal_absolute(".") : dir;
}

std::string gen_get_db_dir_full_name()
{
    std::string project = gen_get_project_dir_path();
    // The root already ends in a slash, so it is dropped here to give "/db" and not "//db".
    return (project == "/" ? "" : project) + "/db";
}

std::string gen_get_db_dir_path_string() { return gen_get_db_dir_full_name() + "/"; }

std::string gen_get_project_output_directory()
{
    std::string project = gen_get_project_dir_path();
    return project == "/" ? project : project + "/";
}

std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path)
{
    std::string project = gen_get_project_dir_path();
    fs::path p = fs::path(path).lexically_normal();
    if (!p.is_absolute()) return path;
    fs::path relative = p.lexically_relative(project);
    // For project "/w/p", "/w/p/db/a" gives "db/a", while "/w/q" gives "../q" and is returned as
    // it came. Whole path elements are compared, so a file named "..a" inside the project still
    // counts as inside.
    if (relative.empty() || *relative.begin() == "..") return path;
    std::string out = relative.string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string gen_generate_yem_filename(const std::string& name, const std::string& extension)
{
    std::string file = gen_get_db_dir_path_string() + name;
    if (extension.empty()) return file;
    // The extension may come with or without its dot: "qdb" and ".qdb" give the same name.
    return extension[0] == '.' ? file + extension : file + "." + extension;
}

std::string gen_get_ppl_filename() { return gen_get_project_output_directory() + gen_get_project_revision() + ".ppl"; }

void gen_set_tcl_internal_dir(const std::string& path)
{
    std::string dir = path.empty() ? std::string() : normal_absolute(path);
    std::lock_guard<std::mutex> lock(s_gen_project_mutex);
    s_tcl_dir = dir;
}

std::string gen_get_tcl_internal_dir()
{
    std::string dir = locked_copy(s_tcl_dir);
    return dir.empty() ? veltrim_source_dir() + "/platform/data/tcl" : dir;
}

std::string gen_get_tcl_internal_fullpath(const std::string& base_name, int extension_type)
{
    if (extension_type != GEN_EXTENSION_TYPE_TCL)
        MSG_INTERNAL_ERROR::report("extension_type == GEN_EXTENSION_TYPE_TCL", "GEN", "platform/kfm_gen/gen_project", __LINE__);
    return gen_get_tcl_internal_dir() + "/" + base_name + ".tcl";
}
