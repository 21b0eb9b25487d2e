#pragma once
// The device timing model: a tree of nodes, each of a kind (BIQ_NODE_ENUM
// number), reached from the root by a path of kinds, holding integer values
// by query (a code, or a buffer kind, an index, a point kind and a code).
// Models are kept per part, timing-model kind, corner and speed grade: read
// from the part's model file in the device data folder (biq_model_file.h)
// the first time a model of the part is asked for, or installed by a
// caller. Models are read-only and may be read from any thread; a model
// stays valid until it is replaced or dropped.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

using BIQ_NODE_ENUM = int;
using BIQ_ENUM = int;
constexpr BIQ_ENUM BIQ_NONE = 0;
// The value of a query the node does not answer.
constexpr int BIQ_ILLEGAL_VALUE = -2147483647;
// The node below a model's root that holds the model's scale parameters.
constexpr BIQ_NODE_ENUM BIQ_PARAMETER_CATEGORY = 673;

class BIQ_NODE {
public:
    explicit BIQ_NODE(BIQ_NODE_ENUM kind) : m_kind(kind) {}

    BIQ_NODE_ENUM get_kind() const { return m_kind; }
    // The child of a kind, made when missing.
    BIQ_NODE* add_child(BIQ_NODE_ENUM kind);
    // The node at a path of kinds below this one; null when there is none.
    const BIQ_NODE* get_node(std::initializer_list<BIQ_NODE_ENUM> path) const;

    void set_value(int code, int value) { set_value(0, 0, 0, code, value); }
    void set_value(int buffer, int index, int point, int code, int value);
    int get_value(int code) const { return get_value(0, 0, 0, code); }
    int get_value(int buffer, int index, int point, int code) const;

    // A scale parameter of the model whose root this is: the value of code
    // `parameter` of the node BIQ_PARAMETER_CATEGORY, which the data holds in
    // millionths; -1 (negative: absent) when the model lacks it.
    double get_parameter(int parameter) const;

    // The point kind of PWL waveform point 0 .. 9; 0 for another index.
    static int get_biq_point_enum_for_index(int index);

private:
    BIQ_NODE_ENUM m_kind;
    std::map<BIQ_NODE_ENUM, std::unique_ptr<BIQ_NODE>> m_children;
    std::map<std::array<int, 4>, int> m_values;
};

// Installs (replacing) or drops (null) the model of a part, model kind,
// corner and speed grade; the part's file is read first.
void biq_install_model(const std::string& part, int model_kind, int corner, int speed, std::unique_ptr<BIQ_NODE> root);
// Null when the part has no such model.
const BIQ_NODE* biq_find_model(const std::string& part, int model_kind, int corner, int speed);
// Forgets every model; the files are read again when next asked. For tests
// only.
void biq_reset_for_test();
