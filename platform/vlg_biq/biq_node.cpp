/*
 * Keeps timing model trees in one process-wide store and answers lookups from it, loading a part's
 * file on demand. A lookup first tries under a shared lock, which is enough once the part has been
 * read; otherwise it takes the exclusive lock, loads the file and looks again. Installing or
 * dropping a model loads the file first as well, then changes the entry. The set of parts read
 * decides whether a file is opened, so a failed read is not repeated until the store is reset.
 */
#include "vlg_biq/biq_node.h"

#include "vlg_biq/biq_model_file.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_messages.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <tuple>

namespace {

constexpr int FIRST_POINT_KIND = 600;

struct MODELS {
    std::shared_mutex mutex;
    // Owns the trees behind the raw pointers biq_find_model returns. A tree listed under several
    // speed grades lives until its last entry goes.
    std::map<std::tuple<std::string, int, int, int>, std::shared_ptr<const BIQ_NODE>> roots;
    // Parts whose model file was read (or found missing or faulty).
    std::set<std::string> parts_read;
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
    // An empty path returns this node itself.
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

double BIQ_NODE::get_parameter(int parameter) const
{
    const BIQ_NODE* parameters = get_node({BIQ_PARAMETER_CATEGORY});
    const int value = parameters != nullptr ? parameters->get_value(parameter) : BIQ_ILLEGAL_VALUE;
    // A stored 920000 gives 0.92. A missing category node and a missing code both end here as the
    // illegal value.
    return value == BIQ_ILLEGAL_VALUE ? -1.0 : value * 1e-6;
}

int BIQ_NODE::get_biq_point_enum_for_index(int index)
{
    // Index 3 gives 603 and 9 gives 609; -1 and 10 give 0.
    return index >= 0 && index <= 9 ? FIRST_POINT_KIND + index : 0;
}

namespace {

// Reads the part's model file once; a missing file gives no models, a faulty
// one is the user's error and gives none either. The caller holds the lock.
void read_part_file(MODELS& m, const std::string& part)
{
    // The part is marked before the file is opened, so a missing or faulty file is not tried, or
    // reported, again.
    if (!m.parts_read.insert(part).second) return;
    const std::string path = biq_model_file_path(part);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    try {
        // The whole file is read before the first record is stored, so a fault in its last model
        // leaves none of them in the store.
        for (BIQ_MODEL_RECORD& record : biq_read_model_file(DEV_JSON_DOCUMENT::read_file(path))) {
            if (record.part != part) continue;
            m.roots.try_emplace({part, record.model_kind, record.corner, record.speed}, std::move(record.root));
        }
    } catch (const DEV_DESCRIPTION_ERROR& fault) {
        dev_post_description_error(fault.file(), fault.line(), fault.reason());
    }
}

} // namespace

void biq_install_model(const std::string& part, int model_kind, int corner, int speed, std::unique_ptr<BIQ_NODE> root)
{
    MODELS& m = models();
    std::unique_lock lock(m.mutex);
    // If the file were read only later, a model dropped here would come back with it.
    read_part_file(m, part);
    if (root == nullptr) m.roots.erase({part, model_kind, corner, speed});
    else m.roots[{part, model_kind, corner, speed}] = std::move(root);
}

const BIQ_NODE* biq_find_model(const std::string& part, int model_kind, int corner, int speed)
{
    MODELS& m = models();
    {
        std::shared_lock lock(m.mutex);
        if (m.parts_read.count(part) != 0) {
            const auto found = m.roots.find({part, model_kind, corner, speed});
            return found != m.roots.end() ? found->second.get() : nullptr;
        }
    }
    std::unique_lock lock(m.mutex);
    // Another thread may have loaded the part between the two locks; read_part_file then returns
    // at once.
    read_part_file(m, part);
    const auto found = m.roots.find({part, model_kind, corner, speed});
    return found != m.roots.end() ? found->second.get() : nullptr;
}

void biq_reset_for_test()
{
    MODELS& m = models();
    std::unique_lock lock(m.mutex);
    // Destroys the trees the store alone owns, so pointers obtained earlier from biq_find_model
    // must not be used afterwards.
    m.roots.clear();
    m.parts_read.clear();
}
