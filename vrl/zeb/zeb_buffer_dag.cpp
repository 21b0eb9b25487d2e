/*
 * Walks a buffer DAG along paths of micro-tnode names and reads the leaf values at their ends. The
 * path methods rest on two primitives, child and leaf_value, which the in-memory tree and the
 * device-database view each supply. A NODE is an untyped pointer that the DAG casts back to its
 * own node type, so a node may be passed only to the DAG it came from. The reader that loads DAGs
 * is process-wide and guarded by a mutex.
 */
#include "vrl/zeb/zeb_buffer_dag.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"

#include <mutex>

namespace {

// A null start or a missing child ends the walk with null, so callers need to test only the
// result. An empty path gives FROM itself.
template <typename KEYS>
ZEB_BUFFER_DAG::NODE walk(const ZEB_BUFFER_DAG& dag, ZEB_BUFFER_DAG::NODE from, const KEYS& path)
{
    ZEB_BUFFER_DAG::NODE node = from;
    for (ZEB_MICRO_TNODES_ENUM key : path) {
        if (node == nullptr) return nullptr;
        node = dag.child(node, key);
    }
    return node;
}

template <typename KEYS>
float data_at(const ZEB_BUFFER_DAG& dag, ZEB_BUFFER_DAG::NODE from, const KEYS& path, const char* source)
{
    float value = 0.0f;
    ZEB_BUFFER_DAG::NODE node = walk(dag, from, path);
    if (node != nullptr && dag.leaf_value(node, value)) return value;
    // The text rebuilds the whole path asked for, not the point where it broke: K1 followed by the
    // invalid micro-tnode reads "Invalid branch: K1|INVALID".
    std::string text = "Invalid branch: ";
    bool first = true;
    for (ZEB_MICRO_TNODES_ENUM key : path) {
        if (!first) text += "|";
        first = false;
        text += key == ZEB_MICRO_TNODES_INVALID ? "INVALID" : zeb_get_debug_string(key);
    }
    ZEB_INTERNAL_ERROR(text.c_str(), source);
    return 0.0f;
}

std::mutex& reader_mutex()
{
    static std::mutex mutex;
    return mutex;
}

ZEB_BUFFER_DAG_READER& reader()
{
    static ZEB_BUFFER_DAG_READER r;
    return r;
}

} // namespace

ZEB_BUFFER_DAG::NODE ZEB_BUFFER_DAG::along(NODE from, PATH path) const { return walk(*this, from, path); }
ZEB_BUFFER_DAG::NODE ZEB_BUFFER_DAG::along(NODE from, const std::vector<ZEB_MICRO_TNODES_ENUM>& path) const
{
    return walk(*this, from, path);
}
float ZEB_BUFFER_DAG::get_data(NODE from, PATH path, const char* source) const
{
    return data_at(*this, from, path, source);
}
float ZEB_BUFFER_DAG::get_data(NODE from, const std::vector<ZEB_MICRO_TNODES_ENUM>& path, const char* source) const
{
    return data_at(*this, from, path, source);
}

ZEB_BUFFER_DAG_TABLE::ZEB_BUFFER_DAG_TABLE() : m_root(std::make_unique<ITEM>()) {}
ZEB_BUFFER_DAG_TABLE::~ZEB_BUFFER_DAG_TABLE() = default;

// A refused path leaves the tree as it was: once one node is made, those below it are new too, so
// no refusal can follow. With K1|K2 stored, K1|K2|K3 is refused because K2 is a leaf, and K1
// because it already exists.
bool ZEB_BUFFER_DAG_TABLE::add(const std::vector<ZEB_MICRO_TNODES_ENUM>& path, float value)
{
    if (path.empty()) return false;
    ITEM* item = m_root.get();
    for (size_t i = 0; i < path.size(); ++i) {
        if (item->leaf) return false;
        std::unique_ptr<ITEM>& next = item->children[path[i]];
        const bool made = next == nullptr;
        if (made) next = std::make_unique<ITEM>();
        if (i + 1 == path.size()) {
            if (!made) return false;
            next->leaf = true;
            next->value = value;
        }
        item = next.get();
    }
    return true;
}

ZEB_BUFFER_DAG::NODE ZEB_BUFFER_DAG_TABLE::root() const { return m_root.get(); }

ZEB_BUFFER_DAG::NODE ZEB_BUFFER_DAG_TABLE::child(NODE node, ZEB_MICRO_TNODES_ENUM key) const
{
    const auto* item = static_cast<const ITEM*>(node);
    if (item == nullptr) return nullptr;
    auto found = item->children.find(key);
    return found == item->children.end() ? nullptr : found->second.get();
}

bool ZEB_BUFFER_DAG_TABLE::leaf_value(NODE node, float& value) const
{
    const auto* item = static_cast<const ITEM*>(node);
    if (item == nullptr || !item->leaf) return false;
    value = item->value;
    return true;
}

ZEB_MICRO_TNODES_BUFFER_DAG::ZEB_MICRO_TNODES_BUFFER_DAG(std::unique_ptr<ZEB_MICRO_TNODES_DAG> dag)
    : m_dag(std::move(dag))
{
}

// Defined here, where ZEB_MICRO_TNODES_DAG is a complete type; the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
ZEB_MICRO_TNODES_BUFFER_DAG::~ZEB_MICRO_TNODES_BUFFER_DAG() = default;

ZEB_BUFFER_DAG::NODE ZEB_MICRO_TNODES_BUFFER_DAG::root() const { return m_dag == nullptr ? nullptr : m_dag->get_root(); }

ZEB_BUFFER_DAG::NODE ZEB_MICRO_TNODES_BUFFER_DAG::child(NODE node, ZEB_MICRO_TNODES_ENUM key) const
{
    const auto* at = static_cast<const ZEB_DAG_NODE*>(node);
    return at == nullptr ? nullptr : at->find_child(key);
}

bool ZEB_MICRO_TNODES_BUFFER_DAG::leaf_value(NODE node, float& value) const
{
    const auto* at = static_cast<const ZEB_DAG_NODE*>(node);
    if (at == nullptr || !at->leaf()) return false;
    value = at->leaf_value();
    return true;
}

void zeb_set_buffer_dag_reader(ZEB_BUFFER_DAG_READER r)
{
    std::lock_guard<std::mutex> lock(reader_mutex());
    reader() = std::move(r);
}

std::unique_ptr<ZEB_BUFFER_DAG> zeb_read_buffer_dag(const std::string& name, DEV_FAMILY_ENUM family)
{
    // The reader is copied under the lock and called outside it, so a slow load does not block
    // other callers and a reader may itself set another one.
    ZEB_BUFFER_DAG_READER r;
    {
        std::lock_guard<std::mutex> lock(reader_mutex());
        r = reader();
    }
    if (r) return r(name, family);
    return std::make_unique<ZEB_MICRO_TNODES_BUFFER_DAG>(std::unique_ptr<ZEB_MICRO_TNODES_DAG>(read_dag_from_yem(name, family)));
}
