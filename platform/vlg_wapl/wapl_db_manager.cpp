/*
 * Holds the process's one manager and, inside it, the chips by layer. Chips are owned by a map
 * that changes only under the manager's write lock. Each change is also published to a table of
 * atomic pointers, from which look-ups of ordinary layers read without a lock. Layers beyond the
 * table are found through the map under a shared lock.
 */
#include "vlg_wapl/wapl_db_manager.h"

#include <atomic>

namespace {

std::mutex s_wapl_db_manager_mutex;
std::unique_ptr<WAPL_DB_MANAGER> s_instance;
// The current manager, for readers on many threads at once (written under
// the mutex).
std::atomic<WAPL_DB_MANAGER*> s_current{nullptr};

} // namespace

WAPL_DB_MANAGER* WAPL_DB_MANAGER::create_instance(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_wapl_db_manager_mutex);
    s_instance = std::make_unique<WAPL_DB_MANAGER>(name);
    s_current.store(s_instance.get(), std::memory_order_release);
    return s_instance.get();
}

WAPL_DB_MANAGER* WAPL_DB_MANAGER::get_instance() { return s_current.load(std::memory_order_acquire); }

WAPL_DB_MANAGER* WAPL_DB_MANAGER::get_or_create_instance()
{
    std::lock_guard<std::mutex> lock(s_wapl_db_manager_mutex);
    if (!s_instance) s_instance = std::make_unique<WAPL_DB_MANAGER>("default");
    s_current.store(s_instance.get(), std::memory_order_release);
    return s_instance.get();
}

void WAPL_DB_MANAGER::destroy_instance()
{
    std::lock_guard<std::mutex> lock(s_wapl_db_manager_mutex);
    // The pointer is withdrawn before the manager is freed, so that a later get_instance returns
    // null and not a dying object.
    s_current.store(nullptr, std::memory_order_release);
    s_instance.reset();
}

WAPL_CHIP* WAPL_DB_MANAGER::create_chip(const WAPL_DEVICE* device)
{
    std::lock_guard<std::shared_mutex> lock(m_mutex);
    // Gaps are filled first: with layers 0, 1 and 3 in use the new chip gets 2.
    int layer = 0;
    while (m_chips.count(layer) != 0) ++layer;
    auto chip = std::make_unique<WAPL_CHIP>(device, layer, false);
    WAPL_CHIP* result = chip.get();
    m_chips[layer] = std::move(chip);
    publish(layer, result);
    return result;
}

void WAPL_DB_MANAGER::publish(int layer, WAPL_CHIP* chip)
{
    // The table covers layers 0 to 32767 (256 * 128); get_chip has the same limit and goes to the
    // map for the rest.
    if (layer < 0 || layer >= LAYER_BLOCK * LAYER_BLOCKS) return;
    const int block = layer / LAYER_BLOCK;
    if (!m_layers[block]) {
        if (chip == nullptr) return;
        // The trailing parentheses zero the slots, so a layer without a chip reads as null. The
        // block is published only after that.
        m_layers[block].reset(new std::atomic<WAPL_CHIP*>[LAYER_BLOCK]());
        m_published[block].store(m_layers[block].get(), std::memory_order_release);
    }
    // Layer 300 lands in block 1, slot 44. The release store pairs with the acquire load in
    // get_chip, so a reader that sees the pointer also sees the finished chip.
    m_layers[block][layer % LAYER_BLOCK].store(chip, std::memory_order_release);
}

WAPL_CHIP* WAPL_DB_MANAGER::get_chip(int layer) const
{
    if (layer >= 0 && layer < LAYER_BLOCK * LAYER_BLOCKS) {
        const std::atomic<WAPL_CHIP*>* block = m_published[layer / LAYER_BLOCK].load(std::memory_order_acquire);
        return block != nullptr ? block[layer % LAYER_BLOCK].load(std::memory_order_acquire) : nullptr;
    }
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const auto found = m_chips.find(layer);
    return found != m_chips.end() ? found->second.get() : nullptr;
}

int WAPL_DB_MANAGER::get_num_chips() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return static_cast<int>(m_chips.size());
}

void WAPL_DB_MANAGER::delete_chips_for_layer_and_above(int layer)
{
    std::lock_guard<std::shared_mutex> lock(m_mutex);
    // Slots are cleared before the erase frees the chips. Pointers handed out earlier dangle
    // afterwards, so their users must be done by now.
    for (auto it = m_chips.lower_bound(layer); it != m_chips.end(); ++it) publish(it->first, nullptr);
    m_chips.erase(m_chips.lower_bound(layer), m_chips.end());
}
