#include "vlg_biq/biq_node.h"

#include <mutex>
#include <shared_mutex>
#include <tuple>

namespace {

constexpr int FIRST_POINT_KIND = 600;

struct MODELS {
    std::shared_mutex mutex;
    std::map<std::tuple<std::string, int, int, int>, std::unique_ptr<BIQ_NODE>> roots;
};

MODELS& models()
{
    static MODELS m;
    return m;
}

} // namespace

BIQ_NODE* BIQ_NODE::add_child(BIQ_NODE_ENUM kind)
{
    std::unique_ptr<BIQ_NODE>& child = m_children[kind];
    if (child == nullptr) child = std::make_unique<BIQ_NODE>(kind);
    return child.get();
}

const BIQ_NODE* BIQ_NODE::get_node(std::initializer_list<BIQ_NODE_ENUM> path) const
{
    const BIQ_NODE* node = this;
    for (const BIQ_NODE_ENUM kind : path) {
        const auto found = node->m_children.find(kind);
        if (found == node->m_children.end()) return nullptr;
        node = found->second.get();
    }
    return node;
}

void BIQ_NODE::set_value(int buffer, int index, int point, int code, int value)
{
    m_values[{buffer, index, point, code}] = value;
}

int BIQ_NODE::get_value(int buffer, int index, int point, int code) const
{
    const auto found = m_values.find({buffer, index, point, code});
    return found != m_values.end() ? found->second : BIQ_ILLEGAL_VALUE;
}

int BIQ_NODE::get_biq_point_enum_for_index(int index)
{
    return index >= 0 && index <= 9 ? FIRST_POINT_KIND + index : 0;
}

void biq_install_model(const std::string& part, int model_kind, int corner, int speed, std::unique_ptr<BIQ_NODE> root)
{
    MODELS& m = models();
    std::unique_lock lock(m.mutex);
    if (root == nullptr) m.roots.erase({part, model_kind, corner, speed});
    else m.roots[{part, model_kind, corner, speed}] = std::move(root);
}

const BIQ_NODE* biq_find_model(const std::string& part, int model_kind, int corner, int speed)
{
    MODELS& m = models();
    std::shared_lock lock(m.mutex);
    const auto found = m.roots.find({part, model_kind, corner, speed});
    return found != m.roots.end() ? found->second.get() : nullptr;
}
