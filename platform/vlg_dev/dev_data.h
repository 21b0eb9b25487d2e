/*
 * Holds the values of one record in eight maps, one per value kind, each keyed by item number. The
 * maps know nothing of each other, so the same number may be defined in several kinds at once.
 * Builder code fills a record through the setters; readers then test an item, fetch it or list the
 * defined ones, all on top of the same sorted-vector map.
 */
#pragma once
// Typed data items of a device record (a pad, an I/O standard descriptor, a
// package pin, ...). Items are addressed by the record kind's data
// enumerations (DEV_PAD_BOOL_DATA_ENUM, ...); an item the record does not
// define is not valid, and its getter answers the neutral value: false, -1,
// 0.0, the empty string or the empty list. Callers test validity first
// wherever an absent item means something.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// A small map from item number to value, kept sorted by number.
template <typename T>
class DEV_DATA_MAP {
public:
    // The result points into the vector, so it holds only until the next insertion or removal.
    // Null means the item is not defined.
    const T* find(int item) const
    {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), item,
                                   [](const std::pair<int, T>& p, int key) { return p.first < key; });
        // lower_bound yields the first entry not below item, which may be a larger one: with items
        // 2 and 5, a search for 3 lands on 5 and has to answer null.
        return it != m_items.end() && it->first == item ? &it->second : nullptr;
    }
    void set(int item, T value)
    {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), item,
                                   [](const std::pair<int, T>& p, int key) { return p.first < key; });
        // An existing item is overwritten, which keeps the numbers unique. Otherwise the insertion
        // point keeps the order: among 2 and 5, item 3 goes in before 5. The binary searches
        // depend on that order.
        if (it != m_items.end() && it->first == item)
            it->second = std::move(value);
        else
            m_items.insert(it, {item, std::move(value)});
    }
    // Returns whether the item was there. Later entries shift down, so pointers from earlier find
    // calls no longer hold.
    bool erase(int item)
    {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), item,
                                   [](const std::pair<int, T>& p, int key) { return p.first < key; });
        if (it == m_items.end() || it->first != item) return false;
        m_items.erase(it);
        return true;
    }
    std::vector<int> items() const
    {
        std::vector<int> out;
        out.reserve(m_items.size());
        for (const auto& p : m_items) out.push_back(p.first);
        return out;
    }
    size_t size() const { return m_items.size(); }

private:
    // Sorted by item number, without duplicates. The pairs also give the bool map real bool
    // objects whose address find can return, which a std::vector of bool could not offer.
    std::vector<std::pair<int, T>> m_items;
};

using DEV_INT_ROWS = std::vector<std::vector<int>>;
using DEV_STRING_ROWS = std::vector<std::vector<std::string>>;

class DEV_DATA {
public:
    bool is_valid_bool_enum(int item) const { return m_bool.find(item) != nullptr; }
    bool is_valid_int_enum(int item) const { return m_int.find(item) != nullptr; }
    bool is_valid_double_enum(int item) const { return m_double.find(item) != nullptr; }
    bool is_valid_string_enum(int item) const { return m_string.find(item) != nullptr; }
    bool is_valid_vec_int_enum(int item) const { return m_vec_int.find(item) != nullptr; }
    bool is_valid_vec_string_enum(int item) const { return m_vec_string.find(item) != nullptr; }
    bool is_valid_2d_int_enum(int item) const { return m_2d_int.find(item) != nullptr; }
    bool is_valid_2d_string_enum(int item) const { return m_2d_string.find(item) != nullptr; }

    bool get_bool_data(int item) const;
    int get_int_data(int item) const;
    double get_double_data(int item) const;
    // Count on this reference only while the record lives and no string item is added, changed or
    // removed; copy the text to keep it longer. The list and row getters work the same way.
    const std::string& get_string_data(int item) const;
    const std::vector<int>& get_vec_int_data(int item) const;
    const std::vector<std::string>& get_vec_string_data(int item) const;
    const DEV_INT_ROWS& get_2d_int_data(int item) const;
    const DEV_STRING_ROWS& get_2d_string_data(int item) const;

    // The defined items of each kind, ascending.
    std::vector<int> get_valid_bool_enums() const { return m_bool.items(); }
    std::vector<int> get_valid_int_enums() const { return m_int.items(); }
    std::vector<int> get_valid_double_enums() const { return m_double.items(); }
    std::vector<int> get_valid_string_enums() const { return m_string.items(); }
    std::vector<int> get_valid_vec_int_enums() const { return m_vec_int.items(); }
    std::vector<int> get_valid_vec_string_enums() const { return m_vec_string.items(); }
    std::vector<int> get_valid_2d_int_enums() const { return m_2d_int.items(); }
    std::vector<int> get_valid_2d_string_enums() const { return m_2d_string.items(); }

    // Builder side: define (or redefine) an item.
    void set_bool_data(int item, bool value) { m_bool.set(item, value); }
    void set_int_data(int item, int value) { m_int.set(item, value); }
    void set_double_data(int item, double value) { m_double.set(item, value); }
    void set_string_data(int item, std::string value) { m_string.set(item, std::move(value)); }
    void set_vec_int_data(int item, std::vector<int> value) { m_vec_int.set(item, std::move(value)); }
    void set_vec_string_data(int item, std::vector<std::string> value) { m_vec_string.set(item, std::move(value)); }
    void set_2d_int_data(int item, DEV_INT_ROWS value) { m_2d_int.set(item, std::move(value)); }
    void set_2d_string_data(int item, DEV_STRING_ROWS value) { m_2d_string.set(item, std::move(value)); }
    // True when the item was defined. Afterwards its getter answers the neutral value again.
    bool remove_string_data(int item) { return m_string.erase(item); }
    bool remove_int_data(int item) { return m_int.erase(item); }
    bool remove_bool_data(int item) { return m_bool.erase(item); }

private:
    DEV_DATA_MAP<bool> m_bool;
    DEV_DATA_MAP<int> m_int;
    DEV_DATA_MAP<double> m_double;
    DEV_DATA_MAP<std::string> m_string;
    DEV_DATA_MAP<std::vector<int>> m_vec_int;
    DEV_DATA_MAP<std::vector<std::string>> m_vec_string;
    DEV_DATA_MAP<DEV_INT_ROWS> m_2d_int;
    DEV_DATA_MAP<DEV_STRING_ROWS> m_2d_string;
};
