#pragma once
// The owner of the pins of one device. A client makes an oracle for the
// device it works on, makes its pins through it, reads them through PAK_PIN
// and hands every pin back before it destroys the oracle; the oracle also
// answers the device questions the pins need. The oracle counts its live
// pins: destroying it while pins remain is an internal error.
#include "vlg_dev/dev_enums.h"
#include "vrl/pak/pak_export.h"

#include <atomic>
#include <cstdint>
#include <string>

class DEV_BASIC_INFO;
class DEV_DEVICE;
class DEV_PAD;
class DEV_PAD_INFO;
class DEV_PKG_INFO;
class KRB_ATOM_NODE;
class PAK_PIN;
class PAK_WAPL_TEST_MANAGER;

class PAK_EXPORT PAK_ORACLE {
public:
    // The configuration-bit flow flag comes from the switch "enable_bcm_aiot",
    // by default whether the device's family uses that flow (trait 222).
    explicit PAK_ORACLE(DEV_DEVICE* device);
    // On the current device.
    PAK_ORACLE();
    // Deletes the test manager; then, when pins remain, reports them on the
    // debug output and posts the internal error (never throws).
    ~PAK_ORACLE();
    PAK_ORACLE(const PAK_ORACLE&) = delete;
    PAK_ORACLE& operator=(const PAK_ORACLE&) = delete;

    DEV_DEVICE* get_device() const { return m_device; }
    // Pins made before see the new device; the flow flag stays. A test
    // manager belongs to the device it was made for and to that device's
    // configuration-bit bundle: when the device changes it is made anew for
    // the new one.
    void set_device(DEV_DEVICE* device);
    void set_device_from_cust();

    const DEV_BASIC_INFO* get_basic_info() const;
    const DEV_PKG_INFO* get_package_info() const;
    const DEV_PAD_INFO* get_pad_info() const;
    DEV_FAMILY_ENUM get_family_enum() const;
    DEV_PART_ENUM get_part_enum() const;
    // What the part catalog says of the part.
    DEV_DEVICE_ENUM get_part_device() const;
    std::string get_part_pkg() const;
    // Package pins of the part (not live pin objects).
    int get_pin_count() const;
    DEV_SPEED_ENUM get_speed_grade() const;
    DEV_TEMPERATURE_ENUM get_temperature_grade() const;

    const DEV_PAD* get_pad_by_pad_id(unsigned int pad_id) const;
    const DEV_PAD* get_pad_by_global_id(unsigned int global_id) const;
    // The first side boolean (1 top, 2 bottom, 3 left, 4 right) the pad
    // defines as true; -1 when none (or no such pad).
    DEV_PAD_BOOL_DATA_ENUM get_pad_location(unsigned int pad_id) const;
    bool is_dq_pad(unsigned int pad_id) const;
    bool is_dqs_pad(unsigned int pad_id) const;

    // The top-level configuration-bit instance at a location of the current
    // device, or at the atom's location; -1 when none is there.
    int get_top_bcm_id(unsigned int location_index) const;
    int get_top_bcm_id(const KRB_ATOM_NODE* atom) const;

    bool is_bcm_based_flow() const { return m_bcm_based_flow; }

    // ---- the pin factory (pak_pin_factory.cpp) ------------------------------
    // Every pin goes back to destroy_pak_pin before the oracle is destroyed.
    // A pin of an I/O atom reads the netlist: from the configuration-bit
    // model when the atom's I/O block takes that flow and the atom is an
    // input-only pin or this oracle runs that flow, else through the atom
    // utilities. Without an atom the pin is a free-standing (virtual) pin
    // with nothing set. The pin belongs to `owner`.
    PAK_PIN* create_pak_pin(PAK_ORACLE* owner, KRB_ATOM_NODE* atom);
    PAK_PIN* create_pak_pin(KRB_ATOM_NODE* atom);
    // A virtual pin holding a frozen copy of the settings of `source` (a pin
    // of any kind); null is an internal error.
    PAK_PIN* create_pak_pin(PAK_ORACLE* owner, const PAK_PIN* source);
    PAK_PIN* create_pak_pin(const PAK_PIN* source);
    // As create_pak_pin, a pin of the legal-default kind: it answers with a
    // legal default where its own setting is missing.
    PAK_PIN* create_valid_pak_pin(PAK_ORACLE* owner, KRB_ATOM_NODE* atom);
    PAK_PIN* create_valid_pak_pin(KRB_ATOM_NODE* atom);
    // Destroys a pin (null: nothing).
    void destroy_pak_pin(const PAK_PIN* pin);
    // Pins of this oracle not destroyed yet.
    std::uint32_t get_live_pin_count() const { return m_pin_count.load(); }

    // Makes the configuration-bit test manager when the oracle runs the
    // configuration-bit flow and has none (a second call keeps it); without
    // the flow there is none.
    void init_wapl_test_util();
    // Deletes the test manager, if any (a caller that replaces the current
    // device lets it go first, while its device still exists).
    void free_wapl_test_util();
    // Null until init_wapl_test_util made one.
    PAK_WAPL_TEST_MANAGER* get_wapl_test_manager() const { return m_wapl_test_manager; }
    // Forward the pin to the configuration-bit test manager, which must
    // exist.
    void update_test_wapl_chip(const PAK_PIN* pin);
    void reset_test_wapl_chip(const PAK_PIN* pin);

private:
    friend class PAK_PIN;

    void init_flow_flag();
    void add_pin() { ++m_pin_count; }
    void remove_pin() { --m_pin_count; }

    DEV_DEVICE* m_device;
    std::atomic<std::uint32_t> m_pin_count{0};
    bool m_bcm_based_flow = false;
    PAK_WAPL_TEST_MANAGER* m_wapl_test_manager = nullptr;
};
