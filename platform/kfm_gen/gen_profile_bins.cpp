#include "kfm_gen/gen_profile_bins.h"

#include "kfm_msg/msg_debug.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

using CLOCK = std::chrono::steady_clock;

// A bin's names never change once it is in the tree; its figures are
// counted without ordering, so that threads opening and closing one bin
// share no lock. Only new bins, tags and readers of the whole tree take
// s_mutex.
struct BIN {
    std::string module;
    std::string name;
    std::string tag;
    std::string user_tag;
    int level_mask = 0;
    std::atomic<long long> calls{0};
    std::atomic<long long> total_ns{0};
    std::atomic<int> open{0};
    std::vector<std::unique_ptr<BIN>> children;
};

struct OPEN_ENTRY {
    BIN* bin;
    CLOCK::time_point started;
};

// A bin this thread found before under PARENT by the name pointers it was
// asked with (checked against the bin's names on use).
struct KNOWN_BIN {
    const BIN* parent;
    const char* module;
    const char* name;
    BIN* bin;
};

struct THREAD_STACK {
    uint64_t generation = 0;
    std::vector<OPEN_ENTRY> entries;
    std::vector<KNOWN_BIN> known;
};

std::mutex s_mutex;
std::atomic<uint64_t> s_generation{1};
BIN s_root;
// Trees forgotten by reset_for_test, kept so that a thread still holding a
// bin of one never reaches freed memory.
std::vector<std::vector<std::unique_ptr<BIN>>> s_forgotten;
thread_local THREAD_STACK t_stack;

// A reset since this thread last looked voids its stack and what it knows.
std::vector<OPEN_ENTRY>& thread_entries()
{
    const uint64_t generation = s_generation.load(std::memory_order_acquire);
    if (t_stack.generation != generation) {
        t_stack.entries.clear();
        t_stack.known.clear();
        t_stack.generation = generation;
    }
    return t_stack.entries;
}

std::string text(const char* s) { return s ? s : ""; }

void close_from(std::vector<OPEN_ENTRY>& entries, size_t index, CLOCK::time_point now)
{
    while (entries.size() > index) {
        OPEN_ENTRY& e = entries.back();
        e.bin->total_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(now - e.started).count(),
                                  std::memory_order_relaxed);
        e.bin->calls.fetch_add(1, std::memory_order_relaxed);
        e.bin->open.fetch_sub(1, std::memory_order_relaxed);
        entries.pop_back();
    }
}

// The child of PARENT named MODULE and NAME, made when missing, with the
// tags set when it has none yet. Called under s_mutex.
BIN* child_bin(BIN* parent, const char* module, const char* name, int level_mask, const char* tag,
               const char* user_tag)
{
    BIN* bin = nullptr;
    for (const std::unique_ptr<BIN>& child : parent->children)
        if (child->module == module && child->name == name) bin = child.get();
    if (bin == nullptr) {
        parent->children.push_back(std::make_unique<BIN>());
        bin = parent->children.back().get();
        bin->module = module;
        bin->name = name;
        bin->level_mask = level_mask;
    }
    if (bin->tag.empty() && tag != nullptr) bin->tag = tag;
    if (bin->user_tag.empty() && user_tag != nullptr) bin->user_tag = user_tag;
    return bin;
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
        info.calls = child->calls.load(std::memory_order_relaxed);
        info.seconds = 1e-9 * static_cast<double>(child->total_ns.load(std::memory_order_relaxed));
        info.open = child->open.load(std::memory_order_relaxed);
        out.push_back(std::move(info));
        collect(*child, depth + 1, out);
    }
}

} // namespace

GEN_PROFILE_BINS::SCOPE GEN_PROFILE_BINS::open_bin(const char* module, const char* name, int level_mask,
                                                   const char* tag, const char* user_tag)
{
    const char* m = module != nullptr ? module : "";
    const char* n = name != nullptr ? name : "";
    const CLOCK::time_point now = CLOCK::now();
    std::vector<OPEN_ENTRY>& entries = thread_entries();
    BIN* parent = entries.empty() ? &s_root : entries.back().bin;
    BIN* bin = nullptr;
    // A bin this thread opened before is found without the lock; tags are
    // set under it.
    if (tag == nullptr && user_tag == nullptr) {
        for (const KNOWN_BIN& known : t_stack.known) {
            if (known.parent == parent && known.module == m && known.name == n && known.bin->module == m &&
                known.bin->name == n) {
                bin = known.bin;
                break;
            }
        }
    }
    if (bin == nullptr) {
        std::lock_guard<std::mutex> lock(s_mutex);
        bin = child_bin(parent, m, n, level_mask, tag, user_tag);
        // One entry a bin, whatever pointers its names come with.
        bool updated = false;
        for (KNOWN_BIN& known : t_stack.known) {
            if (known.bin != bin) continue;
            known.module = m;
            known.name = n;
            updated = true;
        }
        if (!updated) t_stack.known.push_back(KNOWN_BIN{parent, m, n, bin});
    }
    bin->open.fetch_add(1, std::memory_order_relaxed);
    entries.push_back(OPEN_ENTRY{bin, now});
    return SCOPE{entries.size() - 1, bin};
}

void GEN_PROFILE_BINS::close_scope(const SCOPE& scope)
{
    const CLOCK::time_point now = CLOCK::now();
    std::vector<OPEN_ENTRY>& entries = thread_entries();
    if (entries.size() > scope.depth && entries[scope.depth].bin == scope.bin) close_from(entries, scope.depth, now);
}

void GEN_PROFILE_BINS::close_named(const char* name, bool report_inner)
{
    std::string n = text(name);
    std::string inner;
    bool found = false;
    {
        const CLOCK::time_point now = CLOCK::now();
        std::vector<OPEN_ENTRY>& entries = thread_entries();
        for (size_t i = entries.size(); i-- > 0;) {
            if (entries[i].bin->name != n) continue;
            found = true;
            if (i + 1 < entries.size()) inner = entries.back().bin->name;
            close_from(entries, i, now);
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
    s_forgotten.push_back(std::move(s_root.children));
    s_root.children.clear();
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}
