#pragma once
// Simulation managers: one per process corner, holding the corner's
// simulation results between runs. ZEB_MANAGER is the persistent interface,
// ZEB_MANAGER_BODY what every family's manager keeps (its own copy of the
// process model, family and device, the reverted pins, a reference count
// that the database manager uses, the IBIS flow flag). Managers are made by
// ZEB_FACTORY::allocate_manager_body and stored by the database manager.
#include "db_yem/yem_segment.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <cstdint>
#include <map>
#include <string>

class KRB_ATOM_NODE;
class PAK_ORACLE;
class PAK_PIN;
class ZEB_PROCESS_MODEL;
class ZEB_SIMULATION_CACHE;

class ZEB_EXPORT ZEB_MANAGER : public YEM_VIRTUAL_OBJECT {
public:
    ~ZEB_MANAGER() override;
    void serialize(YEM_SEGMENT&) override {}
    const YEM_THUNK_INFO* yem_thunk_info() const override;
    virtual bool can_cast_to_body() const { return false; }
};

class ZEB_EXPORT ZEB_MANAGER_BODY : public ZEB_MANAGER {
public:
    // The state a body is read into: no model yet, reference count 0.
    ZEB_MANAGER_BODY();
    // A body for a copy of MODEL, of the current family, for DEVICE (0: the
    // current device).
    ZEB_MANAGER_BODY(const ZEB_PROCESS_MODEL* model, bool ibis_flow, DEV_DEVICE_ENUM device);
    ~ZEB_MANAGER_BODY() override;
    ZEB_MANAGER_BODY(const ZEB_MANAGER_BODY&) = delete;
    ZEB_MANAGER_BODY& operator=(const ZEB_MANAGER_BODY&) = delete;

    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;
    bool can_cast_to_body() const override { return true; }

    std::uint8_t add_reference() { return ++m_reference_count; }
    std::uint8_t remove_reference() { return --m_reference_count; }
    void set_reference_count(std::uint8_t count) { m_reference_count = count; }
    std::uint8_t get_reference_count() const { return m_reference_count; }
    ZEB_MANAGER* as_manager() { return this; }

    ZEB_PROCESS_MODEL* get_process_model() const { return m_process_model; }
    // Copies the six corner values of MODEL into the body's own model.
    void update_process_model(const ZEB_PROCESS_MODEL* model);
    DEV_FAMILY_ENUM get_family() const { return m_family; }
    DEV_DEVICE_ENUM get_device() const { return m_device; }
    std::map<std::string, std::uint32_t>& get_reverted_pins() { return m_reverted_pins; }
    const std::map<std::string, std::uint32_t>& get_reverted_pins() const { return m_reverted_pins; }

    // The body's result cache (owned); null only for a body read without one.
    ZEB_SIMULATION_CACHE* get_simulation_cache() const { return m_simulation_cache; }

    void set_ibis_flow(bool ibis_flow) { m_ibis_flow = ibis_flow; }
    virtual bool is_ibis_flow() const { return m_ibis_flow; }

    // The body's family is the current effective family.
    bool is_valid() const;
    // Also: MODEL's process and temperature are the body's, and the device
    // revision check passes.
    bool is_valid(const ZEB_PROCESS_MODEL* model) const;
    virtual bool check_device_revision() const { return true; }

    // Posts the user messages collected during the run.
    virtual void post_messages() {}

    // The body's pin oracle (owned), made on the current device when first
    // asked for.
    PAK_ORACLE* get_oracle();
    // The device whose database manager serves the pin; 0 for the body's
    // own. Only the Korvel bodies send pins elsewhere.
    virtual DEV_DEVICE_ENUM get_device_for_pin(const PAK_PIN* pin) const;
    // The same for the pin the oracle makes of an I/O atom (0 for null).
    DEV_DEVICE_ENUM get_device_for_atom(const KRB_ATOM_NODE* atom);

protected:
    ZEB_PROCESS_MODEL* m_process_model = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
    std::map<std::string, std::uint32_t> m_reverted_pins;
    ZEB_SIMULATION_CACHE* m_simulation_cache = nullptr;
    bool m_ibis_flow = false;
    std::uint8_t m_reference_count = 0;
    bool m_verbose_debug = false;
    bool m_regtest_mode = false;
    PAK_ORACLE* m_oracle = nullptr;
};

// The family bodies add no members of their own; each streams its base.
#define ZEB_DECLARE_FAMILY_MANAGER_BODY(NAME)                                                                         \
    class ZEB_EXPORT NAME : public ZEB_MANAGER_BODY {                                                                 \
    public:                                                                                                            \
        NAME() = default;                                                                                              \
        NAME(const ZEB_PROCESS_MODEL* model, bool ibis_flow, DEV_DEVICE_ENUM device)                                   \
            : ZEB_MANAGER_BODY(model, ibis_flow, device)                                                               \
        {                                                                                                              \
        }                                                                                                              \
        ~NAME() override;                                                                                              \
        const YEM_THUNK_INFO* yem_thunk_info() const override;                                                        \
        DEV_DEVICE_ENUM get_device_for_pin(const PAK_PIN* pin) const override;                                        \
    };
ZEB_DECLARE_FAMILY_MANAGER_BODY(ZEB_KORVEL_MANAGER_BODY)
ZEB_DECLARE_FAMILY_MANAGER_BODY(ZEB_KORVEL_REVA_MANAGER_BODY)
ZEB_DECLARE_FAMILY_MANAGER_BODY(ZEB_MIRADONTE_MANAGER_BODY)
#undef ZEB_DECLARE_FAMILY_MANAGER_BODY
