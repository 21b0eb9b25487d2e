/*
 * Opens shared objects by plain name and hands out counted handles to them. A load checks the
 * name, then either raises the count of an open module or opens the file and fills the module's
 * record; lookups and unloads first check the handle against the table of records. One mutex
 * guards the table and the records and stays held while the system loader runs, so a module's
 * start-up or shutdown code must not call back into the locking functions on the same thread.
 * Error texts are kept per thread and need no lock.
 */
#include "kfm_thr/thr_drl.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// One record per module name for the life of the process, so a handle stays
// a valid pointer after its module was closed and a stale handle is refused.
struct THR_DRL_MODULE {
    std::string name;
    void* library = nullptr;
    // Loads not yet released; 0 marks a closed module whose record remains, and library may be
    // used only while this is above 0.
    int loads = 0;
};

namespace {

std::mutex s_mutex;
// Records are held by pointer and never erased, so a handle's address does not change as the map
// grows.
std::map<std::string, std::unique_ptr<THR_DRL_MODULE>> s_modules;
// Each successful load, lookup or unload clears this, so an old failure is not mistaken for a new
// one.
thread_local std::string s_error;

void fail(std::string text)
{
    s_error = std::move(text);
}

std::string loader_error()
{
    // dlerror gives its text once and then answers null, so it is called a single time and the
    // result kept.
    const char* text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

// "<folder of libkfm_thr.so>/modules", or "" when the folder cannot be told.
const std::string& module_folder()
{
    // Worked out on first use and kept for the process, including an empty result. The address of
    // a function in this library tells dladdr which file it came from: /app/lib/libkfm_thr.so
    // gives /app/lib/modules.
    static const std::string folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&thr_drl_load), &info) == 0 || info.dli_fname == nullptr) {
            return std::string();
        }
        char resolved[PATH_MAX];
        // Symbolic links are resolved, so the modules are looked for beside the real library file
        // and not beside a link to it.
        if (realpath(info.dli_fname, resolved) == nullptr) return std::string();
        std::string path = resolved;
        std::string::size_type slash = path.rfind('/');
        if (slash == std::string::npos) return std::string();
        return path.substr(0, slash) + "/modules";
    }();
    return folder;
}

bool is_plain_name(const std::string& name)
{
    // Two dots are refused anywhere in the name: "a..b" fails although it holds no slash, while
    // "a.b" passes.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

// Compares addresses only: a handle that is not ours is never read.
bool is_known(THR_DRL_HANDLE module)
{
    for (const auto& entry : s_modules) {
        if (entry.second.get() == module) return true;
    }
    return false;
}

} // namespace

THR_DRL_HANDLE thr_drl_load(const char* name)
{
    const std::string text = name != nullptr ? name : "";
    if (!is_plain_name(text)) {
        fail("cannot load module '" + text + "': not a plain module name");
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s_mutex);
    auto it = s_modules.find(text);
    // A record with a count of 0 does not match here and goes on to be opened again.
    if (it != s_modules.end() && it->second->loads > 0) {
        ++it->second->loads;
        s_error.clear();
        return it->second.get();
    }
    const std::string& folder = module_folder();
    if (folder.empty()) {
        fail("cannot load module '" + text + "': the module folder cannot be found");
        return nullptr;
    }
    const std::string path = folder + "/" + text + ".so";
    // RTLD_NOW makes a module with unresolved symbols fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols from serving objects loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fail("cannot load module '" + text + "' from " + path + ": " + loader_error());
        return nullptr;
    }
    // Reached only after the file has opened, so failed names leave no record. A reloaded module
    // gets its old record back, which makes handles from before the unload valid again.
    std::unique_ptr<THR_DRL_MODULE>& slot = s_modules[text];
    if (!slot) {
        slot = std::make_unique<THR_DRL_MODULE>();
        slot->name = text;
    }
    slot->library = library;
    slot->loads = 1;
    s_error.clear();
    return slot.get();
}

void* thr_drl_find_function(THR_DRL_HANDLE module, const char* entry)
{
    const std::string text = entry != nullptr ? entry : "";
    std::lock_guard<std::mutex> guard(s_mutex);
    // The table check must come first, because it alone decides whether the pointer may be
    // followed to read the count.
    if (!is_known(module) || module->loads == 0) {
        fail("cannot find entry '" + text + "': the module is not loaded");
        return nullptr;
    }
    if (text.empty()) {
        fail("cannot find an empty entry name in module '" + module->name + "'");
        return nullptr;
    }
    // Drops any older loader text, so that a failure below reports this lookup.
    dlerror();
    void* address = dlsym(module->library, text.c_str());
    // An entry whose address really is null also counts as not found.
    if (address == nullptr) {
        fail("cannot find entry '" + text + "' in module '" + module->name + "': " + loader_error());
        return nullptr;
    }
    s_error.clear();
    return address;
}

bool thr_drl_unload(THR_DRL_HANDLE module)
{
    std::lock_guard<std::mutex> guard(s_mutex);
    if (!is_known(module) || module->loads == 0) {
        fail("cannot unload: the module is not loaded");
        return false;
    }
    s_error.clear();
    // With two loads the first call takes 2 to 1 and stops here; the second takes 1 to 0 and
    // closes the module.
    if (--module->loads > 0) return true;
    void* library = module->library;
    // The record is marked closed before dlclose runs, so the load is given up even when closing
    // fails and this function answers false.
    module->library = nullptr;
    if (dlclose(library) != 0) {
        fail("cannot unload module '" + module->name + "': " + loader_error());
        return false;
    }
    return true;
}

bool thr_drl_is_loaded(const char* name)
{
    // Asking is no failure: the thread's error text stays as it was.
    if (name == nullptr) return false;
    std::lock_guard<std::mutex> guard(s_mutex);
    auto it = s_modules.find(name);
    return it != s_modules.end() && it->second->loads > 0;
}

const char* thr_drl_get_error()
{
    // The pointer leads into this thread's own string, so copy the text before the thread makes
    // another loader call that may change it.
    return s_error.c_str();
}
