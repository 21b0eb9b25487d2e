#pragma once
// Where the project's files live. The project folder is the working folder
// unless the host names another; the database folder is "<project>/db".
#include <string>

void gen_set_project_dir(const std::string& path);   // empty: back to the working folder
void gen_set_project_revision(const std::string& name); // empty: back to "veltrim"
std::string gen_get_project_revision();

// Absolute project folder, no trailing '/'.
std::string gen_get_project_dir_path();
// "<project>/db", absolute, no trailing '/'.
std::string gen_get_db_dir_full_name();
// "<project>/db/": names are appended directly.
std::string gen_get_db_dir_path_string();
// "<project>/": file names are appended directly.
std::string gen_get_project_output_directory();

// The path relative to the project folder when it lies inside it ("." for the
// folder itself); any other path unchanged.
std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path);

// Database archive of a name: "<project>/db/<name>.<extension>", or without
// the extension part when the extension is empty.
std::string gen_generate_yem_filename(const std::string& name, const std::string& extension);

// The pin-planner file: "<project>/<revision>.ppl".
std::string gen_get_ppl_filename();

// Scripts shipped with the program: "<tcl folder>/<base name><extension>".
// The extension type is the file library's number; 55 is a Tcl script.
constexpr int GEN_EXTENSION_TYPE_TCL = 55;
void gen_set_tcl_internal_dir(const std::string& path); // empty: back to the default
std::string gen_get_tcl_internal_dir();
std::string gen_get_tcl_internal_fullpath(const std::string& base_name, int extension_type);
