#pragma once
// The process's configuration-bit database: the chips of the current design,
// one per layer. One manager exists at a time (create_instance replaces it).
#include "vlg_wapl/wapl_chip.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class WAPL_DEVICE;

class WAPL_DB_MANAGER {
public:
    // Makes a new manager under a name, replacing (and freeing) the current
    // one with its chips.
    static WAPL_DB_MANAGER* create_instance(const std::string& name);
    // Null when there is none.
    static WAPL_DB_MANAGER* get_instance();
    static WAPL_DB_MANAGER* get_or_create_instance();
    static void destroy_instance();

    explicit WAPL_DB_MANAGER(std::string name) : m_name(std::move(name)) {}

    const std::string& get_name() const { return m_name; }
    // A chip of the device on the lowest free layer.
    WAPL_CHIP* create_chip(const WAPL_DEVICE* device);
    // Null when the layer has no chip.
    WAPL_CHIP* get_chip(int layer) const;
    int get_num_chips() const;
    // Frees the chips of that layer and every higher one.
    void delete_chips_for_layer_and_above(int layer);

private:
    // Publishes the chip of a layer to get_chip (null to withdraw it);
    // called under the write lock.
    void publish(int layer, WAPL_CHIP* chip);

    std::string m_name;
    // Chips are looked up on many threads at once and made or freed rarely:
    // the map owns them under the lock, and readers find them without any
    // lock in a table of layers (blocks of LAYER_BLOCK slots, made once and
    // never moved), so that a look-up writes no shared cache line.
    mutable std::shared_mutex m_mutex;
    std::map<int, std::unique_ptr<WAPL_CHIP>> m_chips;
    static constexpr int LAYER_BLOCK = 256;
    static constexpr int LAYER_BLOCKS = 128;
    std::unique_ptr<std::atomic<WAPL_CHIP*>[]> m_layers[LAYER_BLOCKS];
    std::atomic<std::atomic<WAPL_CHIP*>*> m_published[LAYER_BLOCKS] = {};
};
