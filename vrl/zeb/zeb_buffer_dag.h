#pragma once
// What the buffer netlist builders read of a micro-tnode DAG: the node
// reached from another along a path of names, and the values of leaves.
// The builders see the DAG only through this view. The DAG archives of the
// device database come to them through ZEB_MICRO_TNODES_BUFFER_DAG (the
// reader used unless zeb_set_buffer_dag_reader gave another);
// ZEB_BUFFER_DAG_TABLE holds a DAG in memory for tests.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/zeb/zeb_export.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZEB_MICRO_TNODES_DAG;

class ZEB_EXPORT ZEB_BUFFER_DAG {
public:
    using NODE = const void*;
    using PATH = std::initializer_list<ZEB_MICRO_TNODES_ENUM>;

    virtual ~ZEB_BUFFER_DAG() = default;
    virtual NODE root() const = 0;
    // The child of NODE under KEY; null when there is none.
    virtual NODE child(NODE node, ZEB_MICRO_TNODES_ENUM key) const = 0;
    // The value of a leaf; false for an internal node.
    virtual bool leaf_value(NODE node, float& value) const = 0;
    // The micro-tnode DAG behind this view; null for one held otherwise.
    virtual ZEB_MICRO_TNODES_DAG* micro_tnodes_dag() const { return nullptr; }

    // The node reached from FROM along PATH; null when a name has no child.
    NODE along(NODE from, PATH path) const;
    NODE along(NODE from, const std::vector<ZEB_MICRO_TNODES_ENUM>& path) const;
    // The leaf value reached from FROM along PATH; a missing branch or a
    // path ending inside the DAG is the internal error "Invalid branch:
    // K1|K2|..." naming SOURCE.
    float get_data(NODE from, PATH path, const char* source) const;
    float get_data(NODE from, const std::vector<ZEB_MICRO_TNODES_ENUM>& path, const char* source) const;
};

// A DAG held as a tree in memory.
class ZEB_EXPORT ZEB_BUFFER_DAG_TABLE : public ZEB_BUFFER_DAG {
public:
    ZEB_BUFFER_DAG_TABLE();
    ~ZEB_BUFFER_DAG_TABLE() override;

    // The leaf VALUE at the end of PATH, making the nodes on the way; false
    // when a leaf already sits on the path or at its end, or PATH is empty.
    bool add(const std::vector<ZEB_MICRO_TNODES_ENUM>& path, float value);

    NODE root() const override;
    NODE child(NODE node, ZEB_MICRO_TNODES_ENUM key) const override;
    bool leaf_value(NODE node, float& value) const override;

private:
    struct ITEM {
        bool leaf = false;
        float value = 0.0f;
        std::map<ZEB_MICRO_TNODES_ENUM, std::unique_ptr<ITEM>> children;
    };
    std::unique_ptr<ITEM> m_root;
};

// A micro-tnode DAG read from the device database, seen as a buffer DAG;
// the view owns it.
class ZEB_EXPORT ZEB_MICRO_TNODES_BUFFER_DAG : public ZEB_BUFFER_DAG {
public:
    explicit ZEB_MICRO_TNODES_BUFFER_DAG(std::unique_ptr<ZEB_MICRO_TNODES_DAG> dag);
    ~ZEB_MICRO_TNODES_BUFFER_DAG() override;

    NODE root() const override;
    NODE child(NODE node, ZEB_MICRO_TNODES_ENUM key) const override;
    bool leaf_value(NODE node, float& value) const override;
    ZEB_MICRO_TNODES_DAG* micro_tnodes_dag() const override { return m_dag.get(); }

private:
    std::unique_ptr<ZEB_MICRO_TNODES_DAG> m_dag;
};

// Reads the DAG archive NAME of FAMILY from the device database; null when
// it is missing or damaged (the reader may raise an internal error naming
// the archive instead, as the device-database reader does).
using ZEB_BUFFER_DAG_READER = std::function<std::unique_ptr<ZEB_BUFFER_DAG>(const std::string& name,
                                                                           DEV_FAMILY_ENUM family)>;
// Sets the reader the builders load their DAGs with; an empty one restores
// the device-database reader (read_dag_from_yem). Tests give their own.
ZEB_EXPORT void zeb_set_buffer_dag_reader(ZEB_BUFFER_DAG_READER reader);
ZEB_EXPORT std::unique_ptr<ZEB_BUFFER_DAG> zeb_read_buffer_dag(const std::string& name, DEV_FAMILY_ENUM family);
