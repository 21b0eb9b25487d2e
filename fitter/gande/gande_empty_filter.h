#pragma once
// Keep filters of the empty flow (what must stay in the atom netlist while
// the preserved, locked atoms are hidden from place and route).
//
// GANDE_EMPTY_FILTER keeps every atom except a location-locked atom with a
// cached post-fit location whose partition preserves placement and routing
// (and its tiles, where tiles matter), is neither imported nor invalid in
// any way, and is not run by quickmend. An atom of no partition is kept.
//
// GANDE_WUD_EMPTY_FILTER keeps every atom except the exactly locked atoms of
// post-fit partitions, decided once when it is made.
#include "fitter/gande/gande_export.h"

#include "db_jex/jex_empty_filter.h"
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"

#include <cstdint>

class GANDE_ENV;
class KSH_BOUNDARY_PORT_MANAGER;
struct GANDE_WUD_PARTITION_INFO;

using GANDE_EMPTY_GID_MAP = VEK_HASH_LITE<std::uint32_t, std::uint32_t>;

class GANDE_EXPORT GANDE_EMPTY_FILTER : public JEX_EMPTY_FILTER {
public:
    // PARTITION_INFO holds NUM_PARTITIONS records, indexed by partition id.
    GANDE_EMPTY_FILTER(const GANDE_EMPTY_GID_MAP* gid_map, const GANDE_WUD_PARTITION_INFO* partition_info,
                       int num_partitions);
    bool accept(const KRB_ATOM_NODE* node) const override;

private:
    const GANDE_WUD_PARTITION_INFO* m_partition_info = nullptr;
    int m_num_partitions = 0;
    const GANDE_EMPTY_GID_MAP* m_gid_map = nullptr;
    KSH_BOUNDARY_PORT_MANAGER* m_bp_manager = nullptr;
    GANDE_ENV* m_env = nullptr;
    bool m_tile_flag = false;
};

class GANDE_EXPORT GANDE_WUD_EMPTY_FILTER : public JEX_EMPTY_FILTER {
public:
    explicit GANDE_WUD_EMPTY_FILTER(GANDE_ENV* env);
    bool accept(const KRB_ATOM_NODE* node) const override;

private:
    GANDE_ENV* m_env = nullptr;
    VEK_HASH_SET_LITE<const KRB_ATOM_NODE*> m_kept;
};
