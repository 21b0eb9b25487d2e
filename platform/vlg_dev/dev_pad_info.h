#pragma once
// The pad table of a device: its pads, the I/O standard descriptors they
// use, its I/O banks, its I/O rules and its own typed data
// (DEV_PAD_INFO_*_DATA_ENUM items: integer 0 the bank count, vector of
// strings 0 the bank names by bank id, two-dimensional integer tables).
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One I/O bank: its id (the value of the pads' DEV_PAD_INT_IO_BANK_ID), its
// name and the VCCIO levels it can be powered with.
class DEV_IO_BANK {
public:
    DEV_IO_BANK(int id, std::string name, std::vector<DEV_VOLTAGE_ENUM> vccio)
        : m_id(id), m_name(std::move(name)), m_vccio(std::move(vccio))
    {
    }
    int get_id() const { return m_id; }
    const std::string& get_name() const { return m_name; }
    const std::vector<DEV_VOLTAGE_ENUM>& get_supported_vccio() const { return m_vccio; }
    bool supports_vccio(DEV_VOLTAGE_ENUM voltage) const;

private:
    int m_id;
    std::string m_name;
    std::vector<DEV_VOLTAGE_ENUM> m_vccio;
};

// One I/O rule of the device: its kind and typed data (string 0 identifier,
// string 1 description, integers 1 to 3 category, severity and area).
class DEV_IO_RULE : public DEV_DATA {
public:
    explicit DEV_IO_RULE(DEV_IO_RULE_ENUM rule) : m_rule(rule) {}
    DEV_IO_RULE_ENUM get_io_rule_enum() const { return m_rule; }

private:
    DEV_IO_RULE_ENUM m_rule;
};

class DEV_DIE_INFO;

class DEV_PAD_INFO : public DEV_DATA {
public:
    DEV_PAD_INFO();
    ~DEV_PAD_INFO();
    DEV_PAD_INFO(const DEV_PAD_INFO&) = delete;
    DEV_PAD_INFO& operator=(const DEV_PAD_INFO&) = delete;

    unsigned int get_number_of_pads() const { return static_cast<unsigned int>(m_pads.size()); }
    // Null for an id out of range.
    const DEV_PAD* get_pad(unsigned int pad_id) const;
    // The pad whose I/O element has that global id (integer 0); null when none.
    const DEV_PAD* get_pad_by_global_id(unsigned int gid) const;
    // The global id of the pad leaf (element IO_PAD) of a pad's I/O block;
    // DEV_ILLEGAL_GLOBAL_ID before the ids are bound or for a pad without one.
    unsigned int get_pad_leaf_global_id(unsigned int pad_id) const;
    // DEV_ILLEGAL_PAD_ID when no pad has that global id.
    unsigned int get_pad_id_by_global_id(unsigned int gid) const;
    // The pad of that name (string 0); null when none.
    const DEV_PAD* get_pad_by_name(const std::string& name) const;

    // Every descriptor of the table, in description order.
    const std::vector<const DEV_IO_STANDARD_DESC*>& get_io_standard_descs() const { return m_desc_view; }
    // The standard's default descriptor; null when the device has none.
    const DEV_IO_STANDARD_DESC* get_default_desc_for_io_standard(DEV_IO_STANDARD_ENUM standard) const;
    // The descriptor of that name; null when none.
    const DEV_IO_STANDARD_DESC* get_io_standard_desc_by_name(const std::string& name) const;

    int get_number_of_io_banks() const { return static_cast<int>(m_banks.size()); }
    // Null for an id out of range.
    const DEV_IO_BANK* get_io_bank(int bank_id) const;
    const DEV_IO_BANK* get_io_bank_by_name(const std::string& name) const;

    const std::vector<const DEV_IO_RULE*>& get_io_rules() const { return m_rule_view; }

    // Builder side. Descriptors and pads get the next id; finish() builds
    // the lookups and must run after the last addition.
    DEV_IO_STANDARD_DESC* add_io_standard_desc(const std::string& name, DEV_IO_STANDARD_ENUM standard);
    DEV_PAD* add_pad();
    // A pad to complete while building; null for an id out of range.
    DEV_PAD* edit_pad(unsigned int pad_id) { return pad_id < m_pads.size() ? m_pads[pad_id].get() : nullptr; }
    DEV_IO_BANK* add_io_bank(const std::string& name, std::vector<DEV_VOLTAGE_ENUM> vccio);
    DEV_IO_RULE* add_io_rule(DEV_IO_RULE_ENUM rule);
    void finish();
    // Gives every pad without a global id the one of its I/O block (the
    // element IO at the pad's x, y and sub-location) in the die, and lets
    // the I/O block's pad leaf (element IO_PAD, matched by its rank among
    // the leaves of the tile) and its input and output buffers (elements
    // IO_INBUF and IO_OUTBUF, by the same rank) find the pad too. The die's placement data
    // must be loaded.
    void bind_global_ids(const DEV_DIE_INFO& die);

private:
    std::vector<std::unique_ptr<DEV_PAD>> m_pads;
    std::vector<std::unique_ptr<DEV_IO_STANDARD_DESC>> m_descs;
    std::vector<const DEV_IO_STANDARD_DESC*> m_desc_view;
    std::vector<std::unique_ptr<DEV_IO_BANK>> m_banks;
    std::vector<std::unique_ptr<DEV_IO_RULE>> m_rules;
    std::vector<const DEV_IO_RULE*> m_rule_view;
    std::unordered_map<unsigned int, unsigned int> m_pad_by_gid;
    std::unordered_map<unsigned int, unsigned int> m_pad_by_leaf_gid;
    std::unordered_map<unsigned int, unsigned int> m_leaf_gid_by_pad;
    std::unordered_map<std::string, unsigned int> m_pad_by_name;
    std::vector<const DEV_IO_STANDARD_DESC*> m_default_desc; // by standard
};
