#include "kfm_gen/gen_profile_bins.h"

#include "kfm_msg/msg_debug.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

using CLOCK = std::chrono::steady_clock;

// A bin's names never change once it is in the tree. Its figures are
// counted per thread: each thread keeps, beside every bin it uses, its own
// runs and time, written by that thread alone and read by whoever reads the
// tree; a thread that ends adds them to the bin's own figures. So threads
// opening and closing one bin share neither a lock nor a cache line. New
// bins, tags, a thread's start and end and readers of the whole tree take
// s_mutex.
// Closed runs, their time and the runs open now, of one bin.
struct FIGURES {
    std::atomic<long long> calls{0};
    std::atomic<long long> total_ns{0};
    std::atomic<int> open{0};
};

struct BIN {
    std::string module;
    std::string name;
    std::string tag;
    std::string user_tag;
    int level_mask = 0;
    FIGURES ended; // of threads that have ended
    std::vector<std::unique_ptr<BIN>> children;
};

// The same figures read at one moment, and added up.
struct SUMS {
    long long calls = 0;
    long long total_ns = 0;
    int open = 0;

    void add(const FIGURES& f)
    {
        calls += f.calls.load(std::memory_order_relaxed);
        total_ns += f.total_ns.load(std::memory_order_relaxed);
        open += f.open.load(std::memory_order_relaxed);
    }
};

// Only the owning thread writes: a plain load and store, no locked add.
template <typename T>
void add_own(std::atomic<T>& figure, T amount)
{
    figure.store(figure.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// A bin this thread uses, found before under PARENT by the name pointers it
// was asked with (checked against the bin's names on use), with this
// thread's figures of it.
struct KNOWN_BIN {
    KNOWN_BIN(const BIN* p, const char* m, const char* n, BIN* b) : parent(p), module(m), name(n), bin(b) {}
    const BIN* parent;
    const char* module;
    const char* name;
    BIN* bin;
    FIGURES figures;
};

struct OPEN_ENTRY {
    KNOWN_BIN* known;
    CLOCK::time_point started;
};

struct THREAD_STACK;

// The process-wide state is made once and never destroyed: a thread that
// ends while the process exits (a pool's worker) still hands its figures to
// bins that exist.
struct STATE {
    std::mutex mutex;
    std::atomic<uint64_t> generation{1};
    BIN root;
    // Trees forgotten by reset_for_test, kept so that a thread still
    // holding a bin of one never reaches freed memory.
    std::vector<std::vector<std::unique_ptr<BIN>>> forgotten;
    // Every thread that has used a bin and not ended, under the mutex.
    std::vector<THREAD_STACK*> threads;
};

STATE& state()
{
    static STATE* const s = new STATE;
    return *s;
}

std::mutex& s_mutex = state().mutex;
std::atomic<uint64_t>& s_generation = state().generation;
BIN& s_root = state().root;
std::vector<std::vector<std::unique_ptr<BIN>>>& s_forgotten = state().forgotten;
std::vector<THREAD_STACK*>& s_threads = state().threads;

struct THREAD_STACK {
    uint64_t generation = 0; // of the bins in known
    std::vector<OPEN_ENTRY> entries;
    // Added to and cleared under s_mutex, which readers of the tree hold;
    // a deque keeps its elements in place as it grows.
    std::deque<KNOWN_BIN> known;
    bool registered = false;

    ~THREAD_STACK()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!registered) return;
        s_threads.erase(std::find(s_threads.begin(), s_threads.end(), this));
        if (generation != s_generation.load(std::memory_order_relaxed)) return;
        for (const KNOWN_BIN& k : known) {
            SUMS mine;
            mine.add(k.figures);
            k.bin->ended.calls.fetch_add(mine.calls, std::memory_order_relaxed);
            k.bin->ended.total_ns.fetch_add(mine.total_ns, std::memory_order_relaxed);
            k.bin->ended.open.fetch_add(mine.open, std::memory_order_relaxed);
        }
    }
};

thread_local THREAD_STACK t_stack;

// A reset since this thread last looked voids its stack and what it knows.
std::vector<OPEN_ENTRY>& thread_entries()
{
    const uint64_t generation = s_generation.load(std::memory_order_acquire);
    if (t_stack.generation != generation) {
        std::lock_guard<std::mutex> lock(s_mutex);
        t_stack.entries.clear();
        t_stack.known.clear();
        t_stack.generation = generation;
        if (!t_stack.registered) {
            s_threads.push_back(&t_stack);
            t_stack.registered = true;
        }
    }
    return t_stack.entries;
}

std::string text(const char* s) { return s ? s : ""; }

void close_from(std::vector<OPEN_ENTRY>& entries, size_t index, CLOCK::time_point now)
{
    while (entries.size() > index) {
        OPEN_ENTRY& e = entries.back();
        FIGURES& f = e.known->figures;
        add_own(f.total_ns,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - e.started).count()));
        add_own(f.calls, 1LL);
        add_own(f.open, -1);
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

using THREAD_SUMS = std::unordered_map<const BIN*, SUMS>;

// What the running threads counted, per bin of the current tree. Called
// under s_mutex.
THREAD_SUMS thread_sums()
{
    THREAD_SUMS sums;
    const uint64_t generation = s_generation.load(std::memory_order_relaxed);
    for (const THREAD_STACK* thread : s_threads) {
        if (thread->generation != generation) continue;
        for (const KNOWN_BIN& k : thread->known) sums[k.bin].add(k.figures);
    }
    return sums;
}

void collect(const BIN& bin, int depth, const THREAD_SUMS& sums, std::vector<GEN_PROFILE_BIN_INFO>& out)
{
    for (const std::unique_ptr<BIN>& child : bin.children) {
        GEN_PROFILE_BIN_INFO info;
        info.depth = depth;
        info.module = child->module;
        info.name = child->name;
        info.tag = child->tag;
        info.user_tag = child->user_tag;
        info.level_mask = child->level_mask;
        SUMS sum;
        if (const auto running = sums.find(child.get()); running != sums.end()) sum = running->second;
        sum.add(child->ended);
        info.calls = sum.calls;
        info.seconds = 1e-9 * static_cast<double>(sum.total_ns);
        info.open = sum.open;
        out.push_back(std::move(info));
        collect(*child, depth + 1, sums, out);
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
    BIN* parent = entries.empty() ? &s_root : entries.back().known->bin;
    KNOWN_BIN* found = nullptr;
    // A bin this thread opened before is found without the lock; tags are
    // set under it.
    if (tag == nullptr && user_tag == nullptr) {
        for (KNOWN_BIN& known : t_stack.known) {
            if (known.parent == parent && known.module == m && known.name == n && known.bin->module == m &&
                known.bin->name == n) {
                found = &known;
                break;
            }
        }
    }
    if (found == nullptr) {
        std::lock_guard<std::mutex> lock(s_mutex);
        BIN* bin = child_bin(parent, m, n, level_mask, tag, user_tag);
        // One entry a bin, whatever pointers its names come with.
        for (KNOWN_BIN& known : t_stack.known) {
            if (known.bin != bin) continue;
            known.module = m;
            known.name = n;
            found = &known;
        }
        if (found == nullptr) found = &t_stack.known.emplace_back(parent, m, n, bin);
    }
    add_own(found->figures.open, 1);
    entries.push_back(OPEN_ENTRY{found, now});
    return SCOPE{entries.size() - 1, found->bin};
}

void GEN_PROFILE_BINS::close_scope(const SCOPE& scope)
{
    const CLOCK::time_point now = CLOCK::now();
    std::vector<OPEN_ENTRY>& entries = thread_entries();
    if (entries.size() > scope.depth && entries[scope.depth].known->bin == scope.bin)
        close_from(entries, scope.depth, now);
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
            if (entries[i].known->bin->name != n) continue;
            found = true;
            if (i + 1 < entries.size()) inner = entries.back().known->bin->name;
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
    collect(s_root, 0, thread_sums(), out);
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
