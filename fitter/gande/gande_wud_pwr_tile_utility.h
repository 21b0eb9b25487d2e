#pragma once
// The power tiles each partition of an incremental compile occupies after a
// fit: the tiles of its placed atoms (logic), of the routing that connects
// its atoms (routing) and of the implicit local interconnects in front of
// its atoms' inputs, each taking the chip's setting of the tile. The result
// is stored per partition with the boundary-port manager, and every logic and
// routing use is reported to the power-tile registry.
//
// One-shot: the incremental utility makes one on the stack, calls work once
// and lets it go.
#include "fitter/gande/gande_export.h"
#include "db_krb_re/krb_re_stitched_network.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class DEV_DEVICE;
class GANDE_ENV;
class JEX_PR_HSLP_UTILITY;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class KRB_PWR_TILE_SETTING_INFO;
class KSH_BOUNDARY_PORT_MANAGER;
class MOLP_DIE_INFO;

class GANDE_EXPORT GANDE_WUD_PWR_TILE_UTILITY {
public:
    explicit GANDE_WUD_PWR_TILE_UTILITY(GANDE_ENV* env);
    ~GANDE_WUD_PWR_TILE_UTILITY();
    GANDE_WUD_PWR_TILE_UTILITY(const GANDE_WUD_PWR_TILE_UTILITY&) = delete;
    GANDE_WUD_PWR_TILE_UTILITY& operator=(const GANDE_WUD_PWR_TILE_UTILITY&) = delete;

    // Computes and stores the tiles of every partition; true in every case.
    // Without a boundary-port manager only a banner (the first time in the
    // process) and true.
    bool work();

private:
    void alloc_tile_vec();
    void clear_existing_tile_usage();
    void determine_used_tiles_for_logic_resources();
    void determine_used_tiles_for_routing_resources();
    // Walks the routing below stitched node N for the partition PID; USED
    // tells whether an input of that partition lies below it.
    void recursively_determine_used_tiles_for_routing_resources(int n, std::uint32_t pid, bool* used);
    // LEIM_DRIVER: the routing element the input enters by.
    void determine_used_tiles_for_implicit_leims(const KRB_ATOM_ITERM* iterm, std::uint32_t pid, int leim_driver);
    KRB_PWR_TILE_SETTING_INFO* get_partition_pwr_tile_setting_info(std::uint32_t pid);
    void save_tile_usage();
    void free_tile_vec();
    // Marks tile T used by partition PID with the chip's setting; returns
    // the setting.
    int record_tile(int tile, std::uint32_t pid);

    GANDE_ENV* m_env = nullptr;
    KSH_BOUNDARY_PORT_MANAGER* m_bp_manager = nullptr;
    JEX_PR_HSLP_UTILITY* m_hslp = nullptr;
    const DEV_DEVICE* m_device = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    const KRB_PWR_TILE_SETTING_INFO* m_chip_tiles = nullptr;
    std::vector<std::unique_ptr<KRB_PWR_TILE_SETTING_INFO>> m_tile_vec;
    // The routing walk's view of the chip.
    const MOLP_DIE_INFO* m_die = nullptr;
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> m_network;
    std::map<std::uint32_t, KRB_ATOM_NODE*> m_atoms;
};
