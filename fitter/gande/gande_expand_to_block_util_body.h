#pragma once
// The lookup behind GANDE_EXPAND_TO_BLOCK_UTIL (private to the expander's
// sources).
//
// A line entry (one row or one column) holds two 16-bit arrays: the block
// list (indices into the block table of the blocks met along the line, in
// order; null when there are none) and one location entry per cell. An
// entry below 0x8000 is a position in the line's block list; an entry with
// bit 15 set is a gap cell whose low 15 bits count the cells from it to the
// end of the gap, itself included. Lines with equal run-length fingerprints
// share their location entries; a line whose block list equals the previous
// line's (same orientation) shares that list.
#include "fitter/gande/gande_expand_to_block_util.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BOXAL_LOCKED_CONSTRAINT;
class MOLP_PLACE_BLOCK;
class MOLP_PLACE_INFO;

class GANDE_EXPAND_TO_BLOCK_UTIL_BODY : public BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL {
public:
    static constexpr std::uint16_t GAP_BIT = 0x8000;
    static constexpr int MAX_LOC_DELTA = 32767;
    static constexpr int MAX_BLOCK_DX = 65535;
    static constexpr int MAX_BLOCK_DY = 65535;
    static constexpr int MAX_BLOCKS = 32768;

    GANDE_EXPAND_TO_BLOCK_UTIL_BODY(const GANDE_ENV* env, DEV_ELEMENT_ENUM element);
    ~GANDE_EXPAND_TO_BLOCK_UTIL_BODY() override;

    bool expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const override;

    DEV_ELEMENT_ENUM get_element() const { return m_element; }
    GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS get_statistics() const;

private:
    struct BLOCK_INFO {
        std::uint32_t gid = 0;
        std::uint16_t dx = 0;
        std::uint16_t dy = 0;
    };
    struct LINE_ENTRY {
        const std::uint16_t* blocks = nullptr;
        const std::uint16_t* locs = nullptr;
    };
    struct CORNERS {
        int x0, y0, x1, y1;
    };
    class FINGERPRINT_MAP;

    // The block with that global id (bit 31 ignored); null when none.
    const MOLP_PLACE_BLOCK* find_block(std::uint32_t gid) const;
    // Corners of a block; a block that is not found is an internal error.
    CORNERS corners_of_gid(std::uint32_t gid) const;
    CORNERS corners_of_index(int index) const { return corners_of_gid(m_block_info[index].gid); }
    bool every_block_is_1x1() const;
    void build_lines(const std::vector<std::uint16_t>& grid, bool is_row);
    const std::uint16_t* build_loc_array(const std::vector<std::uint16_t>& fingerprint, bool is_row);
    void compute_interesting_distances();
    int interesting_position(const CORNERS& c, bool along_x) const;
    // Walks a row (IS_ROW) or column from FROM to TO, widening [*LO, *HI]
    // across it to each block met.
    void widen_across(bool is_row, int line, int from, int to, int* lo, int* hi) const;
    void check_internal_data() const;
    void write_echo_file() const;
    std::string element_text() const;

    // Block index at position POS of a row (y = LINE) or column (x = LINE),
    // or -1 for a gap cell with its gap count in *gap.
    int line_block_at(bool is_row, int line, int pos, int* gap) const;

    DEV_ELEMENT_ENUM m_element;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    int m_num_blocks = 0;
    std::vector<BLOCK_INFO> m_block_info;
    int m_nx = 0;
    int m_ny = 0;
    std::vector<LINE_ENTRY> m_row_info;
    std::vector<LINE_ENTRY> m_col_info;
    std::vector<std::unique_ptr<std::uint16_t[]>> m_all_loc_store;
    std::vector<std::unique_ptr<std::uint16_t[]>> m_block_list_store;
    bool m_all_blocks_are_1x1 = false;
    std::size_t m_max_fingerprint_size = 1;
    // Statistics (debug lines and benchmarks).
    std::size_t m_uncompressed_bytes = 0;
    int m_num_row_arrays = 0;
    int m_num_col_arrays = 0;
    std::size_t m_overhead_bytes = 0;
};
