#include "kfm_gen/gen_profile_bins.h"

#include "kfm_msg/msg_debug.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

using CLOCK = std::chrono::steady_clock;

struct BIN {
    std::string module;
    std::string name;
    std::string tag;
    std::string user_tag;
    int level_mask = 0;
    long long calls = 0;
    CLOCK::duration total{};
    int open = 0;
    std::vector<std::unique_ptr<BIN>> children;
};

struct OPEN_ENTRY {
    BIN* bin;
    CLOCK::time_point started;
};

struct THREAD_STACK {
    uint64_t generation = 0;
    std::vector<OPEN_ENTRY> entries;
};

std::mutex s_mutex;
uint64_t s_generation = 1;
BIN s_root;
thread_local THREAD_STACK t_stack;

// Called under s_mutex: a reset since this thread last looked voids its stack.
std::vector<OPEN_ENTRY>& thread_entries()
{
    if (t_stack.generation != s_generation) {
        t_stack.entries.clear();
        t_stack.generation = s_generation;
    }
    return t_stack.entries;
}

std::string text(const char* s) { return s ? s : ""; }

// Called under s_mutex.
void close_from(std::vector<OPEN_ENTRY>& entries, size_t index)
{
    CLOCK::time_point now = CLOCK::now();
    while (entries.size() > index) {
        OPEN_ENTRY& e = entries.back();
        e.bin->total += now - e.started;
        ++e.bin->calls;
        --e.bin->open;
        entries.pop_back();
    }
}

void collect(const BIN& bin, int depth, std::vector<GEN_PROFILE_BIN_INFO>& out)
{
    for (const std::unique_ptr<BIN>& child : bin.children) {
        GEN_PROFILE_BIN_INFO info;
        info.depth = depth;
        info.module = child->module;
        info.name = child->name;
        info.tag = child->tag;
        info.user_tag = child->user_tag;
        info.level_mask = child->level_mask;
        info.calls = child->calls;
        info.seconds = std::chrono::duration<double>(child->total).count();
        info.open = child->open;
        out.push_back(std::move(info));
        collect(*child, depth + 1, out);
    }
}

} // namespace

GEN_PROFILE_BINS::SCOPE GEN_PROFILE_BINS::open_bin(const char* module, const char* name, int level_mask,
                                                   const char* tag, const char* user_tag)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    std::vector<OPEN_ENTRY>& entries = thread_entries();
    BIN* parent = entries.empty() ? &s_root : entries.back().bin;
    std::string m = text(module);
    std::string n = text(name);
    BIN* bin = nullptr;
    for (const std::unique_ptr<BIN>& child : parent->children)
        if (child->module == m && child->name == n) bin = child.get();
    if (bin == nullptr) {
        parent->children.push_back(std::make_unique<BIN>());
        bin = parent->children.back().get();
        bin->module = m;
        bin->name = n;
        bin->level_mask = level_mask;
    }
    if (bin->tag.empty()) bin->tag = text(tag);
    if (bin->user_tag.empty()) bin->user_tag = text(user_tag);
    ++bin->open;
    entries.push_back(OPEN_ENTRY{bin, CLOCK::now()});
    return SCOPE{entries.size() - 1, bin};
}

void GEN_PROFILE_BINS::close_scope(const SCOPE& scope)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    std::vector<OPEN_ENTRY>& entries = thread_entries();
    if (entries.size() > scope.depth && entries[scope.depth].bin == scope.bin) close_from(entries, scope.depth);
}

void GEN_PROFILE_BINS::close_named(const char* name, bool report_inner)
{
    std::string n = text(name);
    std::string inner;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        std::vector<OPEN_ENTRY>& entries = thread_entries();
        for (size_t i = entries.size(); i-- > 0;) {
            if (entries[i].bin->name != n) continue;
            found = true;
            if (i + 1 < entries.size()) inner = entries.back().bin->name;
            close_from(entries, i);
            break;
        }
    }
    if (!found)
        msg_local_debug("GEN", 2, "Profile bin \"%s\" is closed but is not open", n.c_str());
    else if (report_inner && !inner.empty())
        msg_local_debug("GEN", 2, "Profile bin \"%s\" is closed while \"%s\" inside it is still open; both are closed",
                        n.c_str(), inner.c_str());
}

void GEN_PROFILE_BINS::open_with_tag(const char* module, const char* name, int level_mask, const char* tag)
{
    open_bin(module, name, level_mask, tag, nullptr);
}

void GEN_PROFILE_BINS::open_with_tag(const char* module, const char* name, const char* tag)
{
    open_bin(module, name, ALL_LEVELS, tag, nullptr);
}

void GEN_PROFILE_BINS::open_with_user_tag(const char* module, const char* name, const char* user_tag,
                                          const char* group_tag)
{
    open_bin(module, name, ALL_LEVELS, group_tag, user_tag);
}

void GEN_PROFILE_BINS::close(const char* name) { close_named(name, true); }

void GEN_PROFILE_BINS::close_recursively(const char* name) { close_named(name, false); }

int GEN_PROFILE_BINS::get_open_depth()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return static_cast<int>(thread_entries().size());
}

std::vector<GEN_PROFILE_BIN_INFO> GEN_PROFILE_BINS::snapshot()
{
    std::vector<GEN_PROFILE_BIN_INFO> out;
    std::lock_guard<std::mutex> lock(s_mutex);
    collect(s_root, 0, out);
    return out;
}

std::string GEN_PROFILE_BINS::dump()
{
    std::string out;
    for (const GEN_PROFILE_BIN_INFO& b : snapshot()) {
        out.append(static_cast<size_t>(b.depth) * 2, ' ');
        out += b.module + " " + b.name;
        std::string tag = b.user_tag.empty() ? b.tag : (b.tag.empty() ? b.user_tag : b.user_tag + ", " + b.tag);
        if (!tag.empty()) out += " [" + tag + "]";
        char figures[96];
        std::snprintf(figures, sizeof(figures), ": %.3f s in %lld call%s", b.seconds, b.calls, b.calls == 1 ? "" : "s");
        out += figures;
        if (b.open > 0) out += " (open)";
        out += '\n';
    }
    return out;
}

void GEN_PROFILE_BINS::reset_for_test()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_root.children.clear();
    ++s_generation;
}
