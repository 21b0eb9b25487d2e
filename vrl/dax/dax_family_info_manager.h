#pragma once
// Device-side facts about routing elements for one timing model: which
// device element a routing-element global id (gid) is, the device timing
// model node that describes a driver, its fan-out-independent edge rate, the
// ten points of its output waveform and the body-bias speed kind of a gid.
// Read-only after construction, so worker threads may query it together.
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl_vune/vune_waveform.h"

class DEV_BASIC_INFO;
class DEV_DEVICE;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class MOLP_DIE_INFO;
class DEV_DIE_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_ELEMENT;
class MOLP_ROUTE_INFO;
class ROZ_TIMING_MODEL;

class DAX_EXPORT DAX_FAMILY_INFO_MANAGER {
public:
    // Node kinds of the device timing model.
    static constexpr BIQ_NODE_ENUM BIQ_MT_LCELL_COMB = 96;
    static constexpr BIQ_NODE_ENUM BIQ_MT_LCELL_FF = 97;
    static constexpr BIQ_NODE_ENUM BIQ_VBB_HIGH_SPEED = 161;
    // Query code of the fan-out-independent edge rate.
    static constexpr int BIQ_EDGE_RATE = 531;

    DAX_FAMILY_INFO_MANAGER(DEV_FAMILY_ENUM family, const KRB_CHIP_DB_ENTRY* chip, const ROZ_TIMING_MODEL& model);

    DEV_FAMILY_ENUM get_family_enum() const { return m_family; }
    const BIQ_NODE* get_biq_root() const { return m_biq_root; }
    const MOLP_DIE_INFO* get_molp_die_info() const { return m_die_info; }
    const MOLP_ROUTE_INFO* get_molp_route_info() const { return m_route_info; }
    const MOLP_PLACE_INFO* get_molp_place_info() const { return m_place_info; }
    const DEV_BASIC_INFO* get_basic_info() const { return m_basic_info; }

    // The invalid element for gid -1.
    DEV_ELEMENT_ENUM get_dev_elem_for_gid(unsigned int gid) const;
    // The given element when the gid's description says it stands for any.
    DEV_ELEMENT_ENUM get_dev_elem_for_gid(unsigned int gid, DEV_ELEMENT_ENUM element) const;
    DEV_ELEMENT_ENUM get_dev_elem_for_atom(const KRB_ATOM_NODE* atom) const;
    BIQ_NODE_ENUM get_vbb_speed_of_gid(unsigned int gid, unsigned int sub_index) const;
    static BIQ_NODE_ENUM convert_tile_setting_to_biq_node_enum(KRB_PWR_TILE_SETTING_ENUM setting);
    BIQ_NODE_ENUM get_biq_node_enum_from_dev_element_enum(DEV_ELEMENT_ENUM element) const;
    int get_fanout_independent_edge_rate(unsigned int gid, VUNE_TRANSITION transition, DEV_ELEMENT_ENUM element) const;
    void get_waveform_points(unsigned int gid, int index, VUNE_TRANSITION transition, DEV_ELEMENT_ENUM element,
                             VUNE_WAVEFORM& waveform) const;

    // Reads "dax_disable_hslp_routing" again (tests).
    static void reload_switches();

private:
    const BIQ_NODE* get_biq_node_for_dev_elem(DEV_ELEMENT_ENUM element, DEV_ELEMENT_ENUM parent,
                                              VUNE_TRANSITION transition, BIQ_NODE_ENUM kind) const;
    BIQ_ENUM get_biq_enum_for_route_element(const MOLP_ROUTE_ELEMENT* route_element, DEV_ELEMENT_ENUM element) const;
    // 161 outside the MZ families or with body-bias routing off, else the
    // kind of the gid's tile setting.
    BIQ_NODE_ENUM vbb_kind(unsigned int gid, bool with_sub_index, unsigned int sub_index) const;

    DEV_FAMILY_ENUM m_family;
    const KRB_CHIP_DB_ENTRY* m_chip;
    const DEV_DEVICE* m_device = nullptr;
    const MOLP_DIE_INFO* m_die_info = nullptr;
    // The device's die, taken once: asking the device takes its lock.
    const DEV_DIE_INFO* m_dev_die_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    KRB_PWR_TILE_SETTING_ENUM m_default_tile_setting = KRB_PWR_TILE_SETTING_INVALID;
    const BIQ_NODE* m_biq_root = nullptr;
    const KRB_PWR_TILE_SETTING_INFO* m_tile_settings = nullptr;
};
