#pragma once
// Micro-tnode DAGs: per-device timing constants of I/O cells, keyed by paths
// of micro-tnode names (I/O cell, standard, drive strength, corner, ...).
// Internal nodes have at most one child per name; leaves hold one float.
// Several parents may share one subtree: a link gives a node the children of
// another node without copying them. The DAG owns every node reachable from
// its root and frees each exactly once. Built by one thread (add_node), then
// read by any number of threads.
#include "db_yem/yem_segment.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/zeb/zeb_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Hashes a micro-tnode name as the integer it is.
struct ZEB_MICRO_TNODES_HASH {
    std::size_t operator()(ZEB_MICRO_TNODES_ENUM key) const { return static_cast<std::size_t>(key); }
};

class ZEB_DAG_NODE;

// The children of an internal node: one open-addressed table of (name,
// node) slots, so that finding a child costs one hash lookup in one block.
// At most half the slots are used. Slots move only when the table grows;
// reserve first when pointers to slots must stay put.
class ZEB_EXPORT ZEB_DAG_CHILD_TABLE {
public:
    struct SLOT {
        ZEB_MICRO_TNODES_ENUM key = ZEB_MICRO_TNODES_INVALID; // invalid: an empty slot
        ZEB_DAG_NODE* node = nullptr;
    };
    class ITERATOR {
    public:
        ITERATOR(const SLOT* at, const SLOT* end) : m_at(at), m_end(end) { skip(); }
        const SLOT& operator*() const { return *m_at; }
        ITERATOR& operator++()
        {
            ++m_at;
            skip();
            return *this;
        }
        bool operator!=(const ITERATOR& other) const { return m_at != other.m_at; }

    private:
        void skip()
        {
            while (m_at != m_end && m_at->key == ZEB_MICRO_TNODES_INVALID) ++m_at;
        }
        const SLOT* m_at;
        const SLOT* m_end;
    };

    ZEB_DAG_CHILD_TABLE() = default;
    ZEB_DAG_CHILD_TABLE(const ZEB_DAG_CHILD_TABLE& other);
    ZEB_DAG_CHILD_TABLE& operator=(const ZEB_DAG_CHILD_TABLE& other);

    ZEB_DAG_NODE* find(ZEB_MICRO_TNODES_ENUM key) const
    {
        if (m_size == 0) return nullptr;
        for (std::size_t i = hash(key);; i = (i + 1) & m_mask) {
            const SLOT& slot = m_slots[i];
            if (slot.key == key) return slot.node;
            if (slot.key == ZEB_MICRO_TNODES_INVALID) return nullptr;
        }
    }
    bool contains(ZEB_MICRO_TNODES_ENUM key) const;
    // The slot for KEY, made with a null node; null when KEY is there (or
    // is the invalid name).
    ZEB_DAG_NODE** insert(ZEB_MICRO_TNODES_ENUM key);
    void reserve(std::size_t count);
    void clear();
    std::size_t size() const { return m_size; }
    ITERATOR begin() const { return ITERATOR(m_slots.get(), m_slots.get() + capacity()); }
    ITERATOR end() const { return ITERATOR(m_slots.get() + capacity(), m_slots.get() + capacity()); }

private:
    std::size_t capacity() const { return m_slots != nullptr ? m_mask + 1 : 0; }
    std::size_t hash(ZEB_MICRO_TNODES_ENUM key) const
    {
        return static_cast<std::uint32_t>(key) & m_mask;
    }
    void grow_to(std::size_t capacity);

    std::unique_ptr<SLOT[]> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

class ZEB_EXPORT ZEB_DAG_NODE : public YEM_VIRTUAL_OBJECT {
public:
    using CHILDREN = std::unordered_map<ZEB_MICRO_TNODES_ENUM, ZEB_DAG_NODE*, ZEB_MICRO_TNODES_HASH>;

    ~ZEB_DAG_NODE() override;
    void serialize(YEM_SEGMENT&) override {}
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // The walking operations take COUNT keys (ZEB_MICRO_TNODES_ENUM values)
    // after the count and follow them from this node. The first key is
    // declared int: the variable arguments start after it, and va_start
    // needs a parameter of a type that passes through them unchanged.
    ZEB_DAG_NODE* move_to_node(ZEB_MICRO_TNODES_ENUM key) { return move_to_node(1, key); }
    // The node reached; a key without a child is the internal error
    // "Invalid branch: K1|K2|...".
    virtual ZEB_DAG_NODE* move_to_node(int count, int first, ...) = 0;
    // The node reached, or null.
    virtual ZEB_DAG_NODE* move_to_node_without_assert(int count, int first, ...) = 0;
    // The subtree on standard output, two blanks per level.
    virtual void debug_print(int indent) const = 0;
    float get_data(ZEB_MICRO_TNODES_ENUM key) { return get_data(1, key); }
    // The value of the leaf reached; anything else is the internal error
    // "Invalid branch: ...".
    virtual float get_data(int count, int first, ...) = 0;
    // Whether every key finds a child (and, for leaf_exists, ends on a leaf).
    virtual bool data_exists(int count, ...) = 0;
    virtual bool leaf_exists(int count, ...) = 0;
    virtual float get_stored_value() const = 0;
    virtual CHILDREN get_children() const = 0;
    virtual ZEB_DAG_NODE* get_child(ZEB_MICRO_TNODES_ENUM key) const = 0;
    virtual ZEB_MICRO_TNODES_ENUM key() const = 0;
    virtual void add_child(ZEB_DAG_NODE* child) = 0;
    virtual bool is_leaf() const = 0;

    // get_child without the virtual call, for the walks: the kind is kept
    // in the node itself.
    ZEB_DAG_NODE* find_child(ZEB_MICRO_TNODES_ENUM key) const;
    // The value of a leaf, without the virtual call; only for leaves.
    float leaf_value() const;
    bool leaf() const { return m_leaf; }

protected:
    explicit ZEB_DAG_NODE(bool leaf) : m_leaf(leaf) {}
    ZEB_DAG_NODE(const ZEB_DAG_NODE&) = default;
    ZEB_DAG_NODE& operator=(const ZEB_DAG_NODE&) = default;

private:
    bool m_leaf;
};

class ZEB_EXPORT ZEB_DAG_INTERNAL_NODE : public ZEB_DAG_NODE {
public:
    ZEB_DAG_INTERNAL_NODE() : ZEB_DAG_NODE(false) {}
    explicit ZEB_DAG_INTERNAL_NODE(ZEB_MICRO_TNODES_ENUM key) : ZEB_DAG_NODE(false), m_key(key) {}
    // Copies share the children: nodes do not own their children.
    ZEB_DAG_INTERNAL_NODE(const ZEB_DAG_INTERNAL_NODE&) = default;
    ZEB_DAG_INTERNAL_NODE& operator=(const ZEB_DAG_INTERNAL_NODE&) = default;
    ~ZEB_DAG_INTERNAL_NODE() override;

    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    using ZEB_DAG_NODE::get_data;
    using ZEB_DAG_NODE::move_to_node;
    ZEB_DAG_NODE* move_to_node(int count, int first, ...) override;
    ZEB_DAG_NODE* move_to_node_without_assert(int count, int first, ...) override;
    void debug_print(int indent) const override;
    float get_data(int count, int first, ...) override;
    bool data_exists(int count, ...) override;
    bool leaf_exists(int count, ...) override;
    float get_stored_value() const override;
    CHILDREN get_children() const override;
    ZEB_DAG_NODE* get_child(ZEB_MICRO_TNODES_ENUM key) const override { return m_child.find(key); }
    ZEB_MICRO_TNODES_ENUM key() const override { return m_key; }
    // A child under a key this node already has is an internal error.
    void add_child(ZEB_DAG_NODE* child) override;
    bool is_leaf() const override { return false; }

    // The children without a copy.
    const ZEB_DAG_CHILD_TABLE& children() const { return m_child; }

private:
    ZEB_MICRO_TNODES_ENUM m_key = ZEB_MICRO_TNODES_INVALID;
    ZEB_DAG_CHILD_TABLE m_child;
};

class ZEB_EXPORT ZEB_DAG_LEAF : public ZEB_DAG_NODE {
public:
    ZEB_DAG_LEAF() : ZEB_DAG_NODE(true) {}
    ZEB_DAG_LEAF(ZEB_MICRO_TNODES_ENUM key, float data) : ZEB_DAG_NODE(true), m_key(key), m_data(data) {}
    ZEB_DAG_LEAF(const ZEB_DAG_LEAF&) = default;
    ZEB_DAG_LEAF& operator=(const ZEB_DAG_LEAF&) = default;
    ~ZEB_DAG_LEAF() override;

    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    using ZEB_DAG_NODE::get_data;
    using ZEB_DAG_NODE::move_to_node;
    float get_data() const { return m_data; }
    ZEB_DAG_NODE* move_to_node(int, int, ...) override { return nullptr; }
    ZEB_DAG_NODE* move_to_node_without_assert(int, int, ...) override { return nullptr; }
    void debug_print(int indent) const override;
    // Asking a leaf for data by path is an internal error.
    float get_data(int count, int first, ...) override;
    bool data_exists(int, ...) override { return true; }
    bool leaf_exists(int, ...) override { return true; }
    float get_stored_value() const override { return m_data; }
    CHILDREN get_children() const override { return {}; }
    ZEB_DAG_NODE* get_child(ZEB_MICRO_TNODES_ENUM) const override { return nullptr; }
    ZEB_MICRO_TNODES_ENUM key() const override { return m_key; }
    // An internal error: leaves have no children.
    void add_child(ZEB_DAG_NODE* child) override;
    bool is_leaf() const override { return true; }

private:
    ZEB_MICRO_TNODES_ENUM m_key = ZEB_MICRO_TNODES_INVALID;
    float m_data = 0.0f;
};

inline ZEB_DAG_NODE* ZEB_DAG_NODE::find_child(ZEB_MICRO_TNODES_ENUM key) const
{
    return m_leaf ? nullptr : static_cast<const ZEB_DAG_INTERNAL_NODE*>(this)->children().find(key);
}

inline float ZEB_DAG_NODE::leaf_value() const { return static_cast<const ZEB_DAG_LEAF*>(this)->get_data(); }

// Orders node pointers by address.
struct ZEB_DAG_NODE_LESS {
    bool operator()(const ZEB_DAG_NODE* a, const ZEB_DAG_NODE* b) const { return a < b; }
};

class ZEB_EXPORT ZEB_MICRO_TNODES_DAG : public YEM_VIRTUAL_OBJECT {
public:
    using PATH = std::vector<ZEB_MICRO_TNODES_ENUM>;

    ZEB_MICRO_TNODES_DAG() = default;
    // A DAG of FIRST's shape whose leaves are factor * first + (1 - factor) *
    // second; nodes FIRST shares stay shared. Keys or leaf/internal kinds
    // that differ at a matching position, or a child FIRST has and SECOND
    // lacks, are internal errors; children only SECOND has are ignored.
    ZEB_MICRO_TNODES_DAG(ZEB_MICRO_TNODES_DAG& first, ZEB_MICRO_TNODES_DAG& second, double factor);
    ~ZEB_MICRO_TNODES_DAG() override;
    ZEB_MICRO_TNODES_DAG(const ZEB_MICRO_TNODES_DAG&) = delete;
    ZEB_MICRO_TNODES_DAG& operator=(const ZEB_MICRO_TNODES_DAG&) = delete;

    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // A leaf VALUE at the end of PATH, making the internal nodes on the way.
    // False, and nothing changes, when the path does not begin with the
    // root's key, when an entry exists at the path already, or for an empty
    // path. A path through an existing leaf is an internal error.
    bool add_node(PATH path, float value);
    // Gives the node at TARGET (made as needed) every child of the node at
    // SOURCE, shared. False, and nothing changes, without a root, when either
    // path does not begin with the root's key, when SOURCE does not exist, or
    // when the link would close a cycle: TARGET at or below SOURCE, along the
    // path or through shared nodes. A child key TARGET already has is an
    // internal error.
    bool add_node(PATH source, PATH target);
    ZEB_DAG_NODE* get_root() const { return m_root; }

    // Whether every node reachable from the root is reached only along
    // paths without cycles, and every child sits under its own key. An
    // archive that says otherwise is damaged.
    bool is_well_formed() const;

private:
    bool cycle_check(PATH source, PATH target) const;
    void delete_all_children(ZEB_DAG_NODE* root);

    ZEB_DAG_NODE* m_root = nullptr;
};

// Writes DAG as the archive "vlg_<name>" (lower case) in the working
// directory, LZMA-compressed unless the switch disable_lzma_compression is
// on. A name with a path separator or ".." and a failed write are internal
// errors.
ZEB_EXPORT void write_dag_to_yem(ZEB_MICRO_TNODES_DAG* dag, std::string name);
// The same, for a caller that reports the failure itself: false with the
// system's reason in ERROR ("Can't write vlg_x.yzeb: No space left on
// device") when the archive can't be written.
ZEB_EXPORT bool zeb_write_dag_archive(ZEB_MICRO_TNODES_DAG* dag, const std::string& name, std::string& error);
// Reads the archive NAME (lower case; callers give the "vlg_" prefix) from
// the device database directory of FAMILY. The DAG belongs to the caller. A
// name with a path separator or "..", a missing or damaged archive and a DAG
// without root are internal errors.
ZEB_EXPORT ZEB_MICRO_TNODES_DAG* read_dag_from_yem(std::string name, DEV_FAMILY_ENUM family);
// The same, null instead of an internal error when NAME is no valid name
// or the archive is missing, damaged or without root.
ZEB_EXPORT ZEB_MICRO_TNODES_DAG* zeb_find_dag_in_database(const std::string& name, DEV_FAMILY_ENUM family);
// Reads the archive at PATH (without its extension); null when it is
// missing, damaged or holds no well-formed DAG.
ZEB_EXPORT ZEB_MICRO_TNODES_DAG* zeb_read_dag_archive(const std::string& path);
// Whether NAME can name a DAG archive: not empty, no path separator, no "..".
ZEB_EXPORT bool zeb_is_valid_dag_name(const std::string& name);
// The temperature name of a junction temperature (-55, -40, 0, 85, 100, 110,
// 125); any other is an internal error.
ZEB_EXPORT ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_temperature(int degrees);
