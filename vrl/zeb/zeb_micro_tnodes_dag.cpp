/*
 * Builds, blends, checks, stores and looks up graphs in which a path of enum keys leads from a
 * root to a float in a leaf. Internal nodes keep their children in an open-addressing table of raw
 * pointers, and one node may hang under several parents. Nodes therefore do not free their
 * children; the DAG object collects what its root reaches and deletes it. Additions refuse cycles,
 * and a graph read from an archive is checked for them before use, because the printing and
 * blending walks would not end on one. Lookups take their keys as variadic ints.
 */
#include "vrl/zeb/zeb_micro_tnodes_dag.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_string.h"
#include "vlg_dev/dev_family_manager.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"

#include <algorithm>
#include <filesystem>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

const char* const ZEB_MICRO_TNODES_DAG_SOURCE = "vrl/zeb/zeb_micro_tnodes_dag";

// The debug name of a key; the number for a value outside the names, so
// that a diagnostic about a bad key never fails itself.
std::string key_name(int key)
{
    // Both ends are tested before the cast, so -1 or a key equal to the count comes back as its
    // number.
    if (key >= 0 && key < ZEB_MICRO_TNODES_VALUE_COUNT)
        return zeb_get_debug_string(static_cast<ZEB_MICRO_TNODES_ENUM>(key));
    return std::to_string(key);
}

// Follows COUNT keys from NODE, the first given apart when HAS_FIRST; the
// node reached, or null with the key that found no child in MISSING.
ZEB_DAG_NODE* walk(ZEB_DAG_NODE* node, int count, bool has_first, int first, va_list args, int* missing)
{
    // With HAS_FIRST the variadic list holds COUNT - 1 keys, otherwise COUNT; a wrong count reads
    // arguments that were not passed. A COUNT of 0 returns the start node and reads nothing.
    for (int i = 0; i < count; ++i) {
        const int key = (i == 0 && has_first) ? first : va_arg(args, int);
        ZEB_DAG_NODE* next = node->find_child(static_cast<ZEB_MICRO_TNODES_ENUM>(key));
        if (next == nullptr) {
            if (missing != nullptr) *missing = key;
            return nullptr;
        }
        node = next;
    }
    return node;
}

// Writes the debug lines of a path that leads nowhere and gives the text of
// its internal error. A key whose value is 0 contributes only its separator.
std::string invalid_branch(int missing, int count, int first, va_list args)
{
    // Names the key at which the walk stopped, while the text built below shows the whole
    // requested path. ARGS must be freshly started, since the path is read again from its second
    // key.
    zeb_debug_printf("ZEB_DAG_NODE: Can't find branch %s", key_name(missing).c_str());
    std::string text = "Invalid branch: ";
    for (int i = 0; i < count; ++i) {
        const int key = i == 0 ? first : va_arg(args, int);
        if (i > 0) text += "|";
        if (key != 0) text += key_name(key);
    }
    zeb_debug_printf("%s", text.c_str());
    return text;
}

// Every node reachable from ROOT, ROOT included, each once.
std::set<ZEB_DAG_NODE*, ZEB_DAG_NODE_LESS> reachable_from(ZEB_DAG_NODE* root)
{
    // Nodes enter the set when they are pushed, not when they are popped. A child shared by two
    // parents is thus pushed once, and the loop ends even on a graph with a cycle, which matters
    // when a malformed archive is deleted.
    std::set<ZEB_DAG_NODE*, ZEB_DAG_NODE_LESS> seen;
    if (root == nullptr) return seen;
    std::vector<ZEB_DAG_NODE*> stack{root};
    seen.insert(root);
    while (!stack.empty()) {
        ZEB_DAG_NODE* node = stack.back();
        stack.pop_back();
        // Leaves have no child table, so this test must come before the cast to an internal node.
        if (node->is_leaf()) continue;
        for (const auto& [key, child] : static_cast<ZEB_DAG_INTERNAL_NODE*>(node)->children())
            if (child != nullptr && seen.insert(child).second) stack.push_back(child);
    }
    return seen;
}

std::string lower(const std::string& text) { return gen_ascii_tolower(text); }

// NODE's child under KEY, made as an internal node when missing.
ZEB_DAG_NODE* child_or_new(ZEB_DAG_NODE* node, ZEB_MICRO_TNODES_ENUM key)
{
    // NODE must not be a leaf when the child is missing, because a leaf's add_child is an error;
    // the callers see to that.
    if (ZEB_DAG_NODE* child = node->get_child(key)) return child;
    // The unique_ptr holds the new node until the parent has taken it, so it is freed if add_child
    // fails by an exception.
    auto made = std::make_unique<ZEB_DAG_INTERNAL_NODE>(key);
    node->add_child(made.get());
    return made.release();
}

} // namespace

// ---- child tables ----------------------------------------------------------------------

ZEB_DAG_CHILD_TABLE::ZEB_DAG_CHILD_TABLE(const ZEB_DAG_CHILD_TABLE& other) { *this = other; }

// Copies the table but not the nodes: both tables then point to the same children. The
// self-assignment test is essential, as clear() would otherwise empty the source. Reserving first
// avoids growth during the inserts.
ZEB_DAG_CHILD_TABLE& ZEB_DAG_CHILD_TABLE::operator=(const ZEB_DAG_CHILD_TABLE& other)
{
    if (this == &other) return *this;
    clear();
    reserve(other.size());
    for (const SLOT& slot : other) *insert(slot.key) = slot.node;
    return *this;
}

// Probes from the hashed slot until it meets the key or an empty slot. An empty slot is sure to
// exist because insert keeps the table at most half full. The size test also covers a table that
// has no slots allocated yet.
bool ZEB_DAG_CHILD_TABLE::contains(ZEB_MICRO_TNODES_ENUM key) const
{
    if (m_size == 0) return false;
    for (std::size_t i = hash(key);; i = (i + 1) & m_mask) {
        if (m_slots[i].key == key) return true;
        if (m_slots[i].key == ZEB_MICRO_TNODES_INVALID) return false;
    }
}

// Returns the address where the caller must store the child, or null for the invalid key or one
// already present. The address holds only until the table next grows or is cleared, so it has to
// be used at once.
ZEB_DAG_NODE** ZEB_DAG_CHILD_TABLE::insert(ZEB_MICRO_TNODES_ENUM key)
{
    if (key == ZEB_MICRO_TNODES_INVALID || contains(key)) return nullptr;
    // Keeps at least half the slots empty. With 4 slots, the third key gives 2 * 3 = 6 > 4 and the
    // table grows to 8 first; an empty table starts with 4. Growth must precede the hash, which is
    // only valid for the current mask.
    if (2 * (m_size + 1) > capacity()) grow_to(std::max<std::size_t>(4, 2 * capacity()));
    std::size_t i = hash(key);
    while (m_slots[i].key != ZEB_MICRO_TNODES_INVALID) i = (i + 1) & m_mask;
    m_slots[i].key = key;
    ++m_size;
    return &m_slots[i].node;
}

// Picks the smallest power of two, from 4 up, that holds COUNT keys at half load: for 5 keys, 4
// and 8 are below 10, so 16. It never shrinks the table.
void ZEB_DAG_CHILD_TABLE::reserve(std::size_t count)
{
    std::size_t wanted = 4;
    while (wanted < 2 * count) wanted *= 2;
    if (wanted > capacity()) grow_to(wanted);
}

void ZEB_DAG_CHILD_TABLE::clear()
{
    m_slots.reset();
    m_mask = 0;
    m_size = 0;
}

// The new capacity must be a power of two, because the mask is capacity - 1 and probing wraps with
// a bitwise and. Both callers start at 4 and double.
void ZEB_DAG_CHILD_TABLE::grow_to(std::size_t new_capacity)
{
    std::unique_ptr<SLOT[]> old = std::move(m_slots);
    // A table without slots also has mask 0, so the pointer, not the mask, tells whether there is
    // anything to move.
    const std::size_t old_capacity = old != nullptr ? m_mask + 1 : 0;
    m_slots = std::make_unique<SLOT[]>(new_capacity);
    m_mask = new_capacity - 1;
    for (std::size_t j = 0; j < old_capacity; ++j) {
        if (old[j].key == ZEB_MICRO_TNODES_INVALID) continue;
        // The home slot depends on the mask, so each key is placed afresh instead of being copied
        // to its old index. Keys are unique already, hence no comparison; m_size stays as it was.
        std::size_t i = hash(old[j].key);
        while (m_slots[i].key != ZEB_MICRO_TNODES_INVALID) i = (i + 1) & m_mask;
        m_slots[i] = old[j];
    }
}

// ---- nodes ---------------------------------------------------------------------------

ZEB_DAG_NODE::CHILDREN ZEB_DAG_INTERNAL_NODE::get_children() const
{
    // The map is a snapshot: later changes to this node's table do not show in it, though the
    // child pointers are shared.
    CHILDREN copy(m_child.size());
    for (const auto& [key, child] : m_child) copy.emplace(key, child);
    return copy;
}

// The child tables hold raw pointers, so deleting a node leaves its children alone. A destructor
// that freed them would delete shared nodes twice.
ZEB_DAG_NODE::~ZEB_DAG_NODE() = default;
ZEB_DAG_INTERNAL_NODE::~ZEB_DAG_INTERNAL_NODE() = default;
ZEB_DAG_LEAF::~ZEB_DAG_LEAF() = default;

// Follows COUNT keys down from this node and treats a missing one as an internal error;
// move_to_node_without_assert returns null instead. With COUNT 0 it returns this node and FIRST is
// ignored.
ZEB_DAG_NODE* ZEB_DAG_INTERNAL_NODE::move_to_node(int count, int first, ...)
{
    va_list args;
    va_start(args, first);
    int missing = ZEB_MICRO_TNODES_INVALID;
    ZEB_DAG_NODE* node = walk(this, count, true, first, args, &missing);
    va_end(args);
    if (node != nullptr) return node;
    // walk has consumed the argument list, so it is started anew for the message. The text is
    // built before the error is raised, which lets va_end run first.
    va_start(args, first);
    const std::string text = invalid_branch(missing, count, first, args);
    va_end(args);
    ZEB_INTERNAL_ERROR(text, ZEB_MICRO_TNODES_DAG_SOURCE);
}

ZEB_DAG_NODE* ZEB_DAG_INTERNAL_NODE::move_to_node_without_assert(int count, int first, ...)
{
    va_list args;
    va_start(args, first);
    ZEB_DAG_NODE* node = walk(this, count, true, first, args, nullptr);
    va_end(args);
    return node;
}

// Succeeds only if the path ends on a leaf. A path that stops short, at an internal node, is
// reported as an invalid branch just like one with an unknown key.
float ZEB_DAG_INTERNAL_NODE::get_data(int count, int first, ...)
{
    va_list args;
    va_start(args, first);
    int missing = ZEB_MICRO_TNODES_INVALID;
    ZEB_DAG_NODE* node = walk(this, count, true, first, args, &missing);
    va_end(args);
    if (node != nullptr && node->leaf()) return node->leaf_value();
    // A walk that found every key ended on an internal node: name its key.
    if (node != nullptr) missing = node->key();
    va_start(args, first);
    const std::string text = invalid_branch(missing, count, first, args);
    va_end(args);
    ZEB_INTERNAL_ERROR(text, ZEB_MICRO_TNODES_DAG_SOURCE);
}

// True for an internal node as well as for a leaf; leaf_exists is the stricter test. All keys are
// variadic here, so a COUNT of 0 is true for the node itself.
bool ZEB_DAG_INTERNAL_NODE::data_exists(int count, ...)
{
    va_list args;
    va_start(args, count);
    ZEB_DAG_NODE* node = walk(this, count, false, 0, args, nullptr);
    va_end(args);
    return node != nullptr;
}

bool ZEB_DAG_INTERNAL_NODE::leaf_exists(int count, ...)
{
    va_list args;
    va_start(args, count);
    ZEB_DAG_NODE* node = walk(this, count, false, 0, args, nullptr);
    va_end(args);
    return node != nullptr && node->is_leaf();
}

float ZEB_DAG_INTERNAL_NODE::get_stored_value() const
{
    ZEB_INTERNAL_ERROR("Invalid micro-tnode data request specified", ZEB_MICRO_TNODES_DAG_SOURCE);
}

// Stores the pointer under the child's own key, which keeps table key and node key equal, as
// is_well_formed demands. The parent does not become the owner in the sense of freeing the child.
void ZEB_DAG_INTERNAL_NODE::add_child(ZEB_DAG_NODE* child)
{
    ZEB_ASSERT(child != nullptr, ZEB_MICRO_TNODES_DAG_SOURCE);
    const ZEB_MICRO_TNODES_ENUM child_key = child->key();
    // Null covers a duplicate key and the invalid key alike, and the existing child is left
    // untouched. On success the slot is filled right below, before another insert could move it.
    ZEB_DAG_NODE** slot = m_child.insert(child_key);
    if (slot == nullptr)
        ZEB_INTERNAL_ERROR("Error: Trying to insert a child (" + key_name(child_key) +
                               ") to an already existing node (" + key_name(m_key) + ")",
                           ZEB_MICRO_TNODES_DAG_SOURCE);
    *slot = child;
}

// Printed in key order, without recursion: a deep DAG prints as well as a
// flat one.
void ZEB_DAG_INTERNAL_NODE::debug_print(int indent) const
{
    // Each entry carries its own indent level, since the stack mixes nodes of several depths. A
    // shared node is printed once for each path that leads to it, and a cycle would never finish.
    std::vector<std::pair<const ZEB_DAG_NODE*, int>> stack{{this, indent}};
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        // A negative level is raised to 0 first; converted to size_t it would ask for an enormous
        // string. Level 2 gives four spaces.
        const std::string margin(static_cast<std::size_t>(std::max(level, 0)) * 2, ' ');
        if (node->is_leaf()) {
            std::printf("%s-> %s = %.3g\n", margin.c_str(), key_name(node->key()).c_str(),
                        static_cast<double>(node->get_stored_value()));
            continue;
        }
        std::printf("%s-> %s\n", margin.c_str(), key_name(node->key()).c_str());
        std::vector<const ZEB_DAG_NODE*> children;
        for (const auto& [key, child] : static_cast<const ZEB_DAG_INTERNAL_NODE*>(node)->children())
            children.push_back(child);
        // Sorted in descending order because the stack reverses it: children 3, 7 and 5 are pushed
        // as 7, 5, 3 and printed as 3, 5, 7.
        std::sort(children.begin(), children.end(),
                  [](const ZEB_DAG_NODE* a, const ZEB_DAG_NODE* b) { return a->key() > b->key(); });
        for (const ZEB_DAG_NODE* child : children) stack.emplace_back(child, level + 1);
    }
}

void ZEB_DAG_LEAF::debug_print(int indent) const
{
    const std::string margin(static_cast<std::size_t>(std::max(indent, 0)) * 2, ' ');
    std::printf("%s-> %s = %.3g\n", margin.c_str(), key_name(m_key).c_str(), static_cast<double>(m_data));
}

// A leaf has no path below it, so a path lookup on it fails whatever the keys; its number is read
// with get_stored_value.
float ZEB_DAG_LEAF::get_data(int, int, ...)
{
    ZEB_INTERNAL_ERROR("Invalid micro-tnode data request specified", ZEB_MICRO_TNODES_DAG_SOURCE);
}

void ZEB_DAG_LEAF::add_child(ZEB_DAG_NODE*) { ZEB_INTERNAL_ERROR("ERROR: Cannot insert a child to a leaf", ZEB_MICRO_TNODES_DAG_SOURCE); }

// ---- the DAG -------------------------------------------------------------------------

ZEB_MICRO_TNODES_DAG::ZEB_MICRO_TNODES_DAG(ZEB_MICRO_TNODES_DAG& first, ZEB_MICRO_TNODES_DAG& second, double factor)
{
    // An empty first graph gives an empty result whatever the second holds. Once the first has a
    // root, the second must have one too.
    if (first.get_root() == nullptr) return;
    if (second.get_root() == nullptr) ZEB_INTERNAL_ERROR("dag_1.get_root() != NULL", ZEB_MICRO_TNODES_DAG_SOURCE);
    std::vector<ZEB_DAG_NODE*> stack0{first.get_root()};
    std::vector<ZEB_DAG_NODE*> stack1{second.get_root()};
    // Maps each finished node of the first graph to its new counterpart. It keeps shared nodes
    // shared in the result and tells the walk which children are still to be done.
    std::unordered_map<const ZEB_DAG_NODE*, ZEB_DAG_NODE*> made(61);
    // Until the root is recorded, the new nodes belong to the map alone.
    struct CLEANUP {
        std::unordered_map<const ZEB_DAG_NODE*, ZEB_DAG_NODE*>& made;
        ZEB_DAG_NODE*& root;
        // The DAG's own destructor does not run when its constructor is left by an exception, so
        // this guard frees the partial result. Its root member refers to m_root, which is set only
        // at the very end.
        ~CLEANUP()
        {
            if (root != nullptr) return;
            for (auto& [old, node] : made) delete node;
        }
    } cleanup{made, m_root};

    // Both stacks grow and shrink together, so their tops are the two nodes at the same key path.
    // A node stays on the stack until its children are made.
    while (!stack0.empty()) {
        ZEB_DAG_NODE* curr0 = stack0.back();
        ZEB_DAG_NODE* curr1 = stack1.back();
        if (curr0 == nullptr) ZEB_INTERNAL_ERROR("curr0 != NULL", ZEB_MICRO_TNODES_DAG_SOURCE);
        if (curr1 == nullptr) ZEB_INTERNAL_ERROR("curr1 != NULL", ZEB_MICRO_TNODES_DAG_SOURCE);
        if (curr0->key() != curr1->key()) ZEB_INTERNAL_ERROR("curr0->key() == curr1->key()", ZEB_MICRO_TNODES_DAG_SOURCE);
        if (curr0->is_leaf() != curr1->is_leaf()) ZEB_INTERNAL_ERROR("curr0->is_leaf() == curr1->is_leaf()", ZEB_MICRO_TNODES_DAG_SOURCE);

        if (curr0->is_leaf()) {
            // A factor of 1 gives the first graph's value and 0 the second's. With 0.25 and leaves
            // of 2 and 4, the result is 0.5 + 3 = 3.5. The sum is formed in double and narrowed
            // once.
            const double value = factor * curr0->get_stored_value() + (1.0 - factor) * curr1->get_stored_value();
            made.emplace(curr0, new ZEB_DAG_LEAF(curr0->key(), static_cast<float>(value)));
            stack0.pop_back();
            stack1.pop_back();
            continue;
        }
        const auto* internal0 = static_cast<ZEB_DAG_INTERNAL_NODE*>(curr0);
        const auto* internal1 = static_cast<ZEB_DAG_INTERNAL_NODE*>(curr1);
        bool pushed = false;
        // Descends into one unfinished child at a time and comes back to this node afterwards.
        // Children are matched by key, and each one in the first graph must exist in the second;
        // extra ones in the second are not looked at.
        for (const auto& [key, child0] : internal0->children()) {
            ZEB_DAG_NODE* child1 = internal1->children().find(key);
            if (child1 == nullptr) ZEB_INTERNAL_ERROR("child1 != internal_node1->get_children().end()", ZEB_MICRO_TNODES_DAG_SOURCE);
            if (made.count(child0) == 0) {
                stack0.push_back(child0);
                stack1.push_back(child1);
                pushed = true;
                break;
            }
        }
        if (pushed) continue;
        // Reached only when the scan found no unfinished child, so made.at() below finds them all.
        auto* node = new ZEB_DAG_INTERNAL_NODE(curr0->key());
        made.emplace(curr0, node);
        for (const auto& [key, child0] : internal0->children()) node->add_child(made.at(child0));
        stack0.pop_back();
        stack1.pop_back();
    }
    // From here on the DAG owns the nodes, and the cleanup guard leaves them alone.
    m_root = made.at(first.get_root());
}

ZEB_MICRO_TNODES_DAG::~ZEB_MICRO_TNODES_DAG()
{
    if (m_root != nullptr) delete_all_children(m_root);
}

// Deletes the given root as well, despite the name. The set is complete before the first delete,
// because collecting it reads child tables that are gone afterwards.
void ZEB_MICRO_TNODES_DAG::delete_all_children(ZEB_DAG_NODE* root)
{
    for (ZEB_DAG_NODE* node : reachable_from(root)) delete node;
    if (root == m_root) m_root = nullptr;
}

// The path includes the root's key, so paths of one graph share their first element. After [r, a,
// b], the path [r, a, c] reuses r and a, while [r, a, b] again or [r, a, b, d] is refused.
bool ZEB_MICRO_TNODES_DAG::add_node(PATH path, float value)
{
    if (path.empty()) return false;
    const std::size_t n = path.size();
    // The first path added fixes the root key. A path of one key makes the root itself a leaf,
    // after which longer paths are refused.
    if (m_root == nullptr) {
        if (n == 1) {
            m_root = new ZEB_DAG_LEAF(path[0], value);
            return true;
        }
        m_root = new ZEB_DAG_INTERNAL_NODE(path[0]);
    } else if (m_root->key() != path[0] || n == 1) {
        return false;
    }
    // A value never gets children: a path through a leaf is refused before
    // anything is added (nodes made on the way are internal ones).
    ZEB_DAG_NODE* node = m_root;
    // Stops before the last key, which is left for the new leaf: a path of 4 keys visits indexes 1
    // and 2.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (node->is_leaf()) return false;
        node = child_or_new(node, path[i]);
    }
    // If an internal node was made on the way, the last one is new and childless, so a refusal
    // here means that nothing was added.
    if (node->is_leaf() || node->get_child(path[n - 1]) != nullptr) return false;
    auto leaf = std::make_unique<ZEB_DAG_LEAF>(path[n - 1], value);
    node->add_child(leaf.get());
    leaf.release();
    return true;
}

// Answers whether hanging the source's children under the target would close a loop. The caller
// has already matched both first keys with the root, so the walks start at index 1.
bool ZEB_MICRO_TNODES_DAG::cycle_check(PATH source, PATH target) const
{
    // The source path is the target path or leads into it.
    if (source.size() <= target.size() && std::equal(source.begin(), source.end(), target.begin())) return true;
    // The same through shared nodes: the deepest node that exists on the
    // target path can be reached from the source node.
    ZEB_DAG_NODE* source_node = m_root;
    for (std::size_t i = 1; i < source.size() && source_node != nullptr; ++i)
        source_node = source_node->get_child(source[i]);
    // A source that does not exist cannot close a loop; add_node finds the same gap and refuses
    // the request itself.
    if (source_node == nullptr) return false;
    ZEB_DAG_NODE* deepest = m_root;
    for (std::size_t i = 1; i < target.size(); ++i) {
        ZEB_DAG_NODE* next = deepest->get_child(target[i]);
        if (next == nullptr) break;
        deepest = next;
    }
    // The source counts as reachable from itself, and it has to. With source [r] and target [r,
    // x], x would be made under r, and r's children, now including x, would be hung under x
    // itself.
    return reachable_from(source_node).count(deepest) != 0;
}

// Hangs the source's children under the target node, making the missing part of the target path.
// The children are shared, not copied, so a later addition beneath one of them shows on both
// paths. All checks come before the first change, and a refusal returns false.
bool ZEB_MICRO_TNODES_DAG::add_node(PATH source, PATH target)
{
    if (m_root == nullptr || source.empty() || target.empty()) return false;
    if (m_root->key() != source[0] || m_root->key() != target[0]) return false;
    if (cycle_check(source, target)) return false;
    ZEB_DAG_NODE* source_node = m_root;
    for (std::size_t i = 1; i < source.size(); ++i) {
        source_node = source_node->get_child(source[i]);
        if (source_node == nullptr) return false;
    }
    // Refused before anything changes: a target path through a value, or a
    // target that has a child of the same name as one of the source's.
    ZEB_DAG_NODE* existing = m_root;
    // Follows the target path as far as it exists. Only a target that exists in full can have
    // clashing children; if the path breaks off, existing becomes null and the nodes still to be
    // made have none.
    for (std::size_t i = 1; existing != nullptr; ++i) {
        if (existing->is_leaf()) return false;
        if (i == target.size()) {
            for (const auto& [key, child] : source_node->get_children())
                if (existing->get_child(key) != nullptr) return false;
            break;
        }
        existing = existing->get_child(target[i]);
    }
    ZEB_DAG_NODE* target_node = m_root;
    for (std::size_t i = 1; i < target.size(); ++i) target_node = child_or_new(target_node, target[i]);
    // Iterates over the copy from get_children(), so adding to the target cannot disturb the loop.
    for (const auto& [key, child] : source_node->get_children()) target_node->add_child(child);
    return true;
}

// Verifies what the other walks take for granted: keys in range, no null children, table keys
// equal to node keys, and no cycle. An empty graph passes.
bool ZEB_MICRO_TNODES_DAG::is_well_formed() const
{
    if (m_root == nullptr) return true;
    // Depth-first with colours: a node met again while it is still open
    // lies on a cycle.
    enum COLOUR { OPEN, DONE };
    std::unordered_map<const ZEB_DAG_NODE*, COLOUR> colour;
    std::vector<std::pair<const ZEB_DAG_NODE*, bool>> stack{{m_root, false}};
    while (!stack.empty()) {
        const auto [node, leaving] = stack.back();
        stack.pop_back();
        if (leaving) {
            colour[node] = DONE;
            continue;
        }
        // A finished node met again is merely shared, as c under both a and b. In a -> b -> a, the
        // second a is still open because its leaving entry lies deeper in the stack, so the check
        // fails.
        auto seen = colour.find(node);
        if (seen != colour.end()) {
            if (seen->second == OPEN) return false;
            continue;
        }
        if (node->key() < 0 || node->key() >= ZEB_MICRO_TNODES_VALUE_COUNT) return false;
        colour[node] = OPEN;
        // Pushed before the children, so that it is popped only after all of them are done.
        stack.emplace_back(node, true);
        if (node->is_leaf()) continue;
        for (const auto& [key, child] : static_cast<const ZEB_DAG_INTERNAL_NODE*>(node)->children()) {
            if (child == nullptr || child->key() != key) return false;
            stack.emplace_back(child, false);
        }
    }
    return true;
}

// ---- archives ------------------------------------------------------------------------

bool zeb_is_valid_dag_name(const std::string& name)
{
    // Keeps the name to a single path component, since it becomes part of a file name. Two dots in
    // a row are refused anywhere, so "a..b" fails too.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

void write_dag_to_yem(ZEB_MICRO_TNODES_DAG* dag, std::string name)
{
    ZEB_ASSERT(dag != nullptr, ZEB_MICRO_TNODES_DAG_SOURCE);
    if (!zeb_is_valid_dag_name(name)) ZEB_INTERNAL_ERROR("Invalid micro-tnode DAG name '" + name + "'", ZEB_MICRO_TNODES_DAG_SOURCE);
    std::string error;
    if (!zeb_write_dag_archive(dag, name, error))
        ZEB_INTERNAL_ERROR("Problem encountered writing the specified ZEB_MICRO_TNODES_DAG to disk using yem", ZEB_MICRO_TNODES_DAG_SOURCE);
}

// An invalid name is an internal error, but a failed write is returned to the caller, who decides
// what to do; write_dag_to_yem turns it into an error.
bool zeb_write_dag_archive(ZEB_MICRO_TNODES_DAG* dag, const std::string& name, std::string& error)
{
    ZEB_ASSERT(dag != nullptr, ZEB_MICRO_TNODES_DAG_SOURCE);
    if (!zeb_is_valid_dag_name(name)) ZEB_INTERNAL_ERROR("Invalid micro-tnode DAG name '" + name + "'", ZEB_MICRO_TNODES_DAG_SOURCE);
    // The archive name is prefixed and lowercased: "Abc" is written as "vlg_abc".
    const YEM_ARCHIVE archive(lower("vlg_" + name));
    const bool plain = cfg_is_on("disable_lzma_compression", false);
    return yem_write_ptr(archive, "", YEM_ZEB_SEG_BASE::extension(), dag, plain ? 9 : 7,
                         plain ? CLW_COMPRESSION_NONE : CLW_COMPRESSION_LZMA, &error);
}

// Takes the path without its extension. Null means that the read failed or the graph is malformed;
// otherwise the caller must delete the result.
ZEB_MICRO_TNODES_DAG* zeb_read_dag_archive(const std::string& path)
{
    const YEM_ARCHIVE archive(path);
    ZEB_MICRO_TNODES_DAG* dag = nullptr;
    if (!yem_read_ptr(archive, "", YEM_ZEB_SEG_BASE::extension(), dag)) return nullptr;
    // Must come before any other use of the graph, because printing and blending do not guard
    // against cycles. Deleting a cyclic graph still ends, as the collecting walk visits a node
    // once.
    if (dag != nullptr && !dag->is_well_formed()) {
        zeb_debug_printf("ZEB_MICRO_TNODES_DAG: %s holds a cycle or misplaced nodes", path.c_str());
        delete dag;
        return nullptr;
    }
    return dag;
}

namespace {

// The archive file (without extension) of NAME in FAMILY's device database.
std::string dag_archive_path(const std::string& name, DEV_FAMILY_ENUM family)
{
    // Only the folder of the database path is kept, and its base is replaced by the lowercased
    // name.
    const std::string database = DEV_FAMILY_MANAGER().get_vlg_fullpath_of(family);
    FIO_PATH path(database);
    path.base(lower(name));
    std::string full = path.fullpath();
    // The archives the build makes from the device database's text live in
    // the build's own copy of the family folder.
    const std::string extension = "." + YEM_ZEB_SEG_BASE::extension();
    // The device database wins when both places hold the archive. If neither does, the path there
    // is returned, so that an error message names the usual location.
    if (!std::filesystem::exists(full + extension)) {
        const std::filesystem::path built = std::filesystem::path(ZEB_BUILT_DEVICE_DATABASE_DIR) /
                                            std::filesystem::path(database).parent_path().filename() / lower(name);
        if (std::filesystem::exists(built.string() + extension)) full = built.string();
    }
    return full;
}

} // namespace

// The lenient lookup: an invalid name, an unreadable archive and a graph without a root all give
// null. A non-null result therefore has a root, and it belongs to the caller.
ZEB_MICRO_TNODES_DAG* zeb_find_dag_in_database(const std::string& name, DEV_FAMILY_ENUM family)
{
    if (!zeb_is_valid_dag_name(name)) return nullptr;
    ZEB_MICRO_TNODES_DAG* dag = zeb_read_dag_archive(dag_archive_path(name, family));
    if (dag != nullptr && dag->get_root() == nullptr) {
        delete dag;
        dag = nullptr;
    }
    return dag;
}

// The strict form of zeb_find_dag_in_database: it does not return null, and a failure names the
// path that was tried.
ZEB_MICRO_TNODES_DAG* read_dag_from_yem(std::string name, DEV_FAMILY_ENUM family)
{
    if (!zeb_is_valid_dag_name(name)) ZEB_INTERNAL_ERROR("Invalid micro-tnode DAG name '" + name + "'", ZEB_MICRO_TNODES_DAG_SOURCE);
    ZEB_MICRO_TNODES_DAG* dag = zeb_find_dag_in_database(name, family);
    if (dag == nullptr)
        ZEB_INTERNAL_ERROR("Problem encountered while reading the specified ZEB_MICRO_TNODES_DAG from disk [" +
                               dag_archive_path(name, family) + "]",
                           ZEB_MICRO_TNODES_DAG_SOURCE);
    return dag;
}

// Matches exact degrees only, without rounding or interpolation: 85 has an enum, while 84 is an
// internal error.
ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_temperature(int degrees)
{
    switch (degrees) {
    case -55: return ZEB_MICRO_TNODES_MINUS_55;
    case -40: return ZEB_MICRO_TNODES_MINUS_40;
    case 0: return ZEB_MICRO_TNODES_0;
    case 85: return ZEB_MICRO_TNODES_85;
    case 100: return ZEB_MICRO_TNODES_100;
    case 110: return ZEB_MICRO_TNODES_110;
    case 125: return ZEB_MICRO_TNODES_125;
    default: break;
    }
    ZEB_INTERNAL_ERROR("No enum available for the specified temperature " + std::to_string(degrees) + " ", ZEB_MICRO_TNODES_DAG_SOURCE);
}
