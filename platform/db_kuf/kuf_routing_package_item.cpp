/*
 * Stores a routing package's forest as one flat list of rows and rebuilds it from that list.
 * Writing only walks the caller's package; reading makes a new package and forest, which the item
 * frees unless take() hands them over. Both directions must stream the same fields in the same
 * order.
 */
#include "db_kuf/kuf_yem_item.h"

#include "db_krb_mgr/krb_routing_model_transfer_package.h"

#include <memory>
#include <vector>

namespace {

using FOREST = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK;

// Trees in root order, each in pre-order: (parent's position + 1, 0 for a
// root; the node's data).
void write_forest(YEM_SEGMENT& s, const FOREST* forest)
{
    std::vector<std::pair<std::uint32_t, std::int32_t>> rows;
    if (forest != nullptr) {
        // An explicit stack, so a deep tree costs no call depth. Roots and children are pushed in
        // reverse, which makes the first sibling come off first. Roots 10 (children 11, with 12
        // below it, and 13) and 20 give the rows (0,10) (1,11) (2,12) (1,13) (0,20).
        std::vector<std::pair<int, std::uint32_t>> pending; // (node, parent position + 1)
        std::vector<int> roots;
        for (int r = forest->first_root(); r != FOREST::NONE; r = forest->next_sibling(r)) roots.push_back(r);
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, 0);
        while (!pending.empty()) {
            auto [node, parent] = pending.back();
            pending.pop_back();
            rows.emplace_back(parent, forest->data(node));
            // Taken after the row is added, so it is already the position + 1 that the children
            // store.
            const auto position = static_cast<std::uint32_t>(rows.size());
            std::vector<int> children;
            for (int c = forest->first_child(node); c != FOREST::NONE; c = forest->next_sibling(c)) children.push_back(c);
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, position);
        }
    }
    // A null forest is stored as no rows and so reads back as an empty forest, not as null.
    s.open_collection(static_cast<std::uint32_t>(rows.size()));
    for (auto& [parent, data] : rows) {
        s.stream(parent);
        s.stream(data);
    }
    s.close_collection();
}

FOREST* read_forest(YEM_SEGMENT& s)
{
    auto forest = std::make_unique<FOREST>();
    std::vector<int> ids;
    const std::uint32_t count = s.open_collection(0);
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t parent = 0;
        std::int32_t data = 0;
        s.stream(parent);
        s.stream(data);
        // A parent equal to ids.size() is the node just read; anything larger would index past the
        // end of ids.
        if (parent > ids.size()) throw YEM_DATABASE_EXCEPTION("Damaged routing package: a node below one not yet read");
        ids.push_back(parent == 0 ? forest->append_root(data) : forest->append_child(ids[parent - 1], data));
    }
    s.close_collection();
    return forest.release();
}

} // namespace

void kuf_delete_routing_package(KRB_ROUTING_MODEL_TRANSFER_PACKAGE* package)
{
    // An item that was never read into still counts as owning, with a null object, and its
    // destructor comes here.
    if (package == nullptr) return;
    delete package->m_crf_network;
    delete package;
}

template <>
YEM_THUNK_INFO KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>::s_thunk(
    "KRB_ROUTING_MODEL_TRANSFER_PACKAGE", "KUF",
    []() -> YEM_VIRTUAL_OBJECT* { return new KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>(); }, yem_class_probe<KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>>);

template <>
KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>::~KUF_YEM_ITEM()
{
    if (m_owned) kuf_delete_routing_package(m_object);
}

template <>
void KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>::serialize(YEM_SEGMENT& segment)
{
    if (!segment.is_reading()) {
        write_forest(segment, m_object->m_crf_network);
        return;
    }
    m_object = new KRB_ROUTING_MODEL_TRANSFER_PACKAGE();
    // Set before the forest is read, so that if read_forest throws, the item's destructor still
    // frees the package.
    m_owned = true;
    m_object->m_crf_network = read_forest(segment);
}
