/*
 * Grows a rectangle on the device grid so that it takes in whole the blocks of one element kind
 * that its borders cut. The constructor paints the blocks into a full grid, compresses that into
 * one entry per row and column, derives how far a walk may skip past each block, and then checks
 * the tables against each other; the order matters, as each step reads the one before. expand()
 * only reads the tables and walks the border lines. When no block is larger than 1x1 there is
 * nothing to cut, so no tables are built.
 */
#include "fitter/gande/gande_expand_to_block_util.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util_body.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_vek/vek_prime.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE = "fitter/gande/gande_expand_to_block_util";
constexpr const char* GANDE_EXPAND_TO_BLOCK_BODY_NAME = "GANDE_EXPAND_TO_BLOCK_UTIL_BODY";
// The unconstrained rectangle a grid-wide result becomes.
constexpr int GANDE_EXPAND_UNCONSTRAINED_MIN = -1;
constexpr int GANDE_EXPAND_UNCONSTRAINED_MAX = 32767;

#define EXPAND_CHECK(condition) GANDE_ASSERT(condition, GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE)

} // namespace

// ---------------------------------------------------------------------------
// The facade.

GANDE_EXPAND_TO_BLOCK_UTIL::GANDE_EXPAND_TO_BLOCK_UTIL(const GANDE_ENV* env, DEV_ELEMENT_ENUM element)
{
    m_body = new GANDE_EXPAND_TO_BLOCK_UTIL_BODY(env, element);
    if (m_body == nullptr) GANDE_INTERNAL_ERROR("m_body", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
}

GANDE_EXPAND_TO_BLOCK_UTIL::~GANDE_EXPAND_TO_BLOCK_UTIL()
{
    delete m_body;
}

bool GANDE_EXPAND_TO_BLOCK_UTIL::expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const
{
    return m_body->expand(in, out);
}

DEV_ELEMENT_ENUM GANDE_EXPAND_TO_BLOCK_UTIL::get_element() const
{
    return m_body->get_element();
}

GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS GANDE_EXPAND_TO_BLOCK_UTIL::get_statistics() const
{
    return m_body->get_statistics();
}

// ---------------------------------------------------------------------------
// Fingerprints of lines: run lengths gap, block, gap, ..., block, gap. Hash
// h ^= (h << 5) + (h >> 2) + value over the values; 61 buckets at first,
// grown by half when a quarter of the entries times 5 exceeds the buckets.

class GANDE_EXPAND_TO_BLOCK_UTIL_BODY::FINGERPRINT_MAP {
public:
    FINGERPRINT_MAP() : m_buckets(61) {}

    // The bucket only narrows the search; the full fingerprint is compared, so two lines with the
    // same hash are still told apart. Null means no such line was stored yet.
    const std::uint16_t* find(const std::vector<std::uint16_t>& fingerprint) const
    {
        for (int index : m_buckets[hash(fingerprint) % m_buckets.size()])
            if (m_entries[static_cast<std::size_t>(index)].first == fingerprint)
                return m_entries[static_cast<std::size_t>(index)].second;
        return nullptr;
    }

    // Does not look for duplicates, so build_lines() calls find() first. The array stays owned by
    // m_all_loc_store; the map only points to it.
    void insert(const std::vector<std::uint16_t>& fingerprint, const std::uint16_t* locs)
    {
        m_entries.emplace_back(fingerprint, locs);
        m_buckets[hash(fingerprint) % m_buckets.size()].push_back(static_cast<int>(m_entries.size() - 1));
        // Integer division makes the test move in steps: 51 entries give 12 * 5 = 60, which fits
        // 61 buckets, and the 52nd gives 13 * 5 = 65 and a rehash.
        const std::size_t wanted = (m_entries.size() / 4) * 5;
        if (wanted > m_buckets.size()) rehash(vek_hash_50_percent_increase_size(static_cast<unsigned>(wanted)));
    }

private:
    static std::uint32_t hash(const std::vector<std::uint16_t>& fingerprint)
    {
        std::uint32_t h = 0;
        for (std::uint16_t value : fingerprint) h ^= (h << 5) + (h >> 2) + value;
        return h;
    }

    void rehash(std::size_t count)
    {
        m_buckets.assign(std::max<std::size_t>(count, 1), {});
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_buckets[hash(m_entries[i].first) % m_buckets.size()].push_back(static_cast<int>(i));
    }

    std::vector<std::vector<int>> m_buckets;
    std::vector<std::pair<std::vector<std::uint16_t>, const std::uint16_t*>> m_entries;
};

// ---------------------------------------------------------------------------
// Construction.

GANDE_EXPAND_TO_BLOCK_UTIL_BODY::GANDE_EXPAND_TO_BLOCK_UTIL_BODY(const GANDE_ENV* env, DEV_ELEMENT_ENUM element)
    : m_element(element)
{
    const std::string kind = element_text();
    gande_debug_printf("%s: initializing for %s", GANDE_EXPAND_TO_BLOCK_BODY_NAME, kind.c_str());

    const GANDE_DEVICE* gande_device = env != nullptr ? env->get_device() : nullptr;
    if (gande_device == nullptr) GANDE_INTERNAL_ERROR("m_body", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    DEV_DIE_INFO* dev_die_info = device->get_die_info();
    if (dev_die_info != nullptr) dev_die_info->load_data(DEV_DIE_DATA_PLACE, "");
    const MOLP_DIE_INFO* die_info = dev_die_info != nullptr ? dev_die_info->get_molp_die_info() : nullptr;
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    m_place_info = die_info->get_place_info();
    if (m_place_info == nullptr) GANDE_INTERNAL_ERROR("m_place_info", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    m_nx = gande_device->get_nx();
    m_ny = gande_device->get_ny();

    const int count = m_place_info->get_num_element(m_element);
    // Block indices share 16-bit cells with GAP_BIT, so the count has to stay small enough for an
    // index not to look like a gap.
    if (count >= MAX_BLOCKS) GANDE_INTERNAL_ERROR("Pick a bigger type", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    m_max_fingerprint_size = 2 * static_cast<std::size_t>(count) + 1;
    const bool debug = GANDE_CONFIG::once("gande_expand_to_block_util_debug", false);

    // A kind with no blocks also takes this branch, since every_block_is_1x1() finds no
    // counterexample; the other branch therefore has at least one block.
    if (every_block_is_1x1()) {
        m_all_blocks_are_1x1 = true;
        gande_debug_printf("%s: all blocks are 1x1", GANDE_EXPAND_TO_BLOCK_BODY_NAME);
    } else {
        m_block_info.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) m_block_info[static_cast<std::size_t>(i)].gid = m_place_info->get_global_id(m_element, i);
        m_num_blocks = count;

        // The uncompressed grid, x-major: the block index of every cell.
        std::vector<std::uint16_t> grid(static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny), GAP_BIT);
        for (int i = 0; i < m_num_blocks; ++i) {
            const CORNERS c = corners_of_index(i);
            // Corners are inclusive and are clipped to the grid, so a block hanging over an edge
            // paints just its inside cells.
            for (int x = std::max(c.x0, 0); x <= c.x1 && x < m_nx; ++x) {
                for (int y = std::max(c.y0, 0); y <= c.y1 && y < m_ny; ++y) {
                    std::uint16_t& cell = grid[static_cast<std::size_t>(x) * m_ny + y];
                    if (cell == GAP_BIT) {
                        cell = static_cast<std::uint16_t>(i);
                        continue;
                    }
                    // Several blocks on one site share its cells.
                    const CORNERS old = corners_of_index(cell);
                    // The first block painted keeps the cell, and a later one may share it only
                    // with equal corners; a partial overlap could not be stored with one index per
                    // cell.
                    if (c.x0 != old.x0) GANDE_INTERNAL_ERROR("xmin == old_xmin", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
                    if (c.y0 != old.y0) GANDE_INTERNAL_ERROR("ymin == old_ymin", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
                    if (c.x1 != old.x1) GANDE_INTERNAL_ERROR("xmax == old_xmax", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
                    if (c.y1 != old.y1) GANDE_INTERNAL_ERROR("ymax == old_ymax", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
                }
            }
        }
        m_col_info.resize(static_cast<std::size_t>(m_nx));
        m_row_info.resize(static_cast<std::size_t>(m_ny));
        m_overhead_bytes = 16 * (static_cast<std::size_t>(m_nx) + static_cast<std::size_t>(m_ny));
        build_lines(grid, false);
        build_lines(grid, true);
        compute_interesting_distances();

        // Two bytes per cell plus eight per column: a 10 by 20 grid gives 2 * (200 + 40) = 480.
        m_uncompressed_bytes = 2 * (static_cast<std::size_t>(m_nx) * m_ny + 4 * static_cast<std::size_t>(m_nx));
        const GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS stats = get_statistics();
        gande_debug_printf("%s: Total uncompressed size was %d bytes.", GANDE_EXPAND_TO_BLOCK_BODY_NAME,
                           static_cast<int>(stats.uncompressed_bytes));
        gande_debug_printf("%s: There were %d rows and %d columns in the compressed grid.",
                           GANDE_EXPAND_TO_BLOCK_BODY_NAME, m_num_row_arrays, m_num_col_arrays);
        gande_debug_printf("%s: Compressed grid size was %d bytes, and overhead size was %d bytes.",
                           GANDE_EXPAND_TO_BLOCK_BODY_NAME, static_cast<int>(stats.compressed_bytes),
                           static_cast<int>(stats.overhead_bytes));
        gande_debug_printf("%s: Compression ratio was %f:1.", GANDE_EXPAND_TO_BLOCK_BODY_NAME,
                           static_cast<double>(stats.uncompressed_bytes) /
                               static_cast<double>(stats.compressed_bytes + stats.overhead_bytes));
    }
    // Written before the check, so that a picture of the tables can be looked at when a check
    // fails.
    if (debug) write_echo_file();
    gande_debug_printf("%s: Checking internal data for %s", GANDE_EXPAND_TO_BLOCK_BODY_NAME, kind.c_str());
    check_internal_data();
    gande_debug_printf("%s: Done initialization for %s", GANDE_EXPAND_TO_BLOCK_BODY_NAME, kind.c_str());
}

GANDE_EXPAND_TO_BLOCK_UTIL_BODY::~GANDE_EXPAND_TO_BLOCK_UTIL_BODY() = default;

std::string GANDE_EXPAND_TO_BLOCK_UTIL_BODY::element_text() const
{
    const char* text = kolv_get_debug_string(m_element);
    return text != nullptr ? std::string(text) : std::to_string(static_cast<int>(m_element));
}

const MOLP_PLACE_BLOCK* GANDE_EXPAND_TO_BLOCK_UTIL_BODY::find_block(std::uint32_t gid) const
{
    return m_place_info->get_place_block(molp_gid_index(gid));
}

// Corners are inclusive, hence the - 1: a block 2 wide and 3 high at (4,7) gives (4,7,5,9). A
// block without a physical implementation counts as 1x1, as it does in every_block_is_1x1().
GANDE_EXPAND_TO_BLOCK_UTIL_BODY::CORNERS GANDE_EXPAND_TO_BLOCK_UTIL_BODY::corners_of_gid(std::uint32_t gid) const
{
    const MOLP_PLACE_BLOCK* block = find_block(gid);
    if (block == nullptr) GANDE_INTERNAL_ERROR("block != 0", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
    const int width = impl != nullptr ? impl->get_width() : 1;
    const int height = impl != nullptr ? impl->get_height() : 1;
    return CORNERS{block->get_x(), block->get_y(), block->get_x() + width - 1, block->get_y() + height - 1};
}

bool GANDE_EXPAND_TO_BLOCK_UTIL_BODY::every_block_is_1x1() const
{
    for (int i = 0, n = m_place_info->get_num_element(m_element); i < n; ++i) {
        const MOLP_PLACE_BLOCK* block = find_block(m_place_info->get_global_id(m_element, i));
        if (block == nullptr) continue;
        const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
        if (impl != nullptr && (impl->get_width() != 1 || impl->get_height() != 1)) return false;
    }
    return true;
}

// Compresses each row or column into a shape and a block list. The shape is the run lengths, the
// list names the blocks in the order met: 10 cells with two free, three of block 5, two of block 8
// and three free give shape 2, 3, 0, 2, 3 and list 5, 8. Lines of one direction with equal shapes
// share one array even when their blocks differ.
void GANDE_EXPAND_TO_BLOCK_UTIL_BODY::build_lines(const std::vector<std::uint16_t>& grid, bool is_row)
{
    const int num_lines = is_row ? m_ny : m_nx;
    const int length = is_row ? m_nx : m_ny;
    std::vector<LINE_ENTRY>& lines = is_row ? m_row_info : m_col_info;
    FINGERPRINT_MAP fingerprints;
    std::vector<std::uint16_t> fingerprint, block_list, previous_list;
    const std::uint16_t* previous_stored = nullptr;

    for (int line = 0; line < num_lines; ++line) {
        fingerprint.clear();
        block_list.clear();
        int current = -1; // block of the open run; -1 for a gap run
        int run = 0;
        const auto close_run = [&](int value) {
            if (value > MAX_LOC_DELTA) GANDE_INTERNAL_ERROR("run_length <= MAX_LOC_DELTA", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
            fingerprint.push_back(static_cast<std::uint16_t>(value));
            // A line may meet every block of the kind (one column of DSP
            // blocks): 2 x blocks + 1 runs is then its full length.
            if (fingerprint.size() > m_max_fingerprint_size)
                GANDE_INTERNAL_ERROR("fingerprint_size <= MAX_FINGERPRINT_SIZE", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        };
        // The line opens as a gap run of length 0, so a block in the first cell still gets a
        // leading gap of 0 and the runs keep alternating.
        for (int k = 0; k < length; ++k) {
            const std::size_t cell = is_row ? static_cast<std::size_t>(k) * m_ny + line
                                            : static_cast<std::size_t>(line) * m_ny + k;
            const int value = grid[cell] == GAP_BIT ? -1 : grid[cell];
            if (value == current) {
                ++run;
            } else if (value < 0) {
                close_run(run); // the block run ends
                current = -1;
                run = 1;
            } else {
                close_run(run); // a gap run, or a block run followed by a gap of 0
                if (current >= 0) close_run(0);
                current = value;
                run = 1;
                block_list.push_back(static_cast<std::uint16_t>(value));
            }
        }
        close_run(run);
        // A line that ends in a block is closed with a gap of 0, so the number of runs is odd and
        // the even positions are gaps.
        if (current >= 0) close_run(0);

        LINE_ENTRY& entry = lines[static_cast<std::size_t>(line)];
        entry.locs = fingerprints.find(fingerprint);
        if (entry.locs == nullptr) {
            entry.locs = build_loc_array(fingerprint, is_row);
            fingerprints.insert(fingerprint, entry.locs);
        }
        // A line without blocks needs no list: its shape has gap entries only, so the null pointer
        // is not read.
        if (block_list.empty()) {
            entry.blocks = nullptr;
        } else if (previous_stored != nullptr && block_list == previous_list) {
            entry.blocks = previous_stored;
        } else {
            // Only the list of the line just before is compared, which catches blocks that span
            // neighbouring lines. A list that returns later is stored again.
            auto copy = std::make_unique<std::uint16_t[]>(block_list.size());
            std::copy(block_list.begin(), block_list.end(), copy.get());
            entry.blocks = copy.get();
            m_block_list_store.push_back(std::move(copy));
            m_overhead_bytes += 2 * block_list.size();
        }
        previous_list = block_list;
        previous_stored = entry.blocks;
    }
}

// Unpacks a shape into one value per cell, from the last run to the first. Even runs are gaps and
// hold GAP_BIT plus the cells left until the gap ends; odd runs are blocks and hold their position
// in the line's block list. Shape 2, 3, 0, 2, 3 becomes gaps 2, 1, then positions 0, 0, 0, 1, 1,
// then gaps 3, 2, 1.
const std::uint16_t* GANDE_EXPAND_TO_BLOCK_UTIL_BODY::build_loc_array(const std::vector<std::uint16_t>& fingerprint,
                                                                     bool is_row)
{
    const int length = is_row ? m_nx : m_ny;
    long total = 0;
    for (std::uint16_t run : fingerprint) total += run;
    // The fill below runs back from the end of the array, so the runs must add up to exactly the
    // line length, or it would pass the front or leave cells unfilled.
    if (total != length)
        GANDE_INTERNAL_ERROR("(is_row && total_gap_or_block_count==m_nx) || total_gap_or_block_count==m_ny",
                             GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    auto array = std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(length));
    int pos = length;
    for (std::size_t i = fingerprint.size(); i-- > 0;) {
        const int run = fingerprint[i];
        if (i % 2 == 0) {
            for (int j = 1; j <= run; ++j) array[static_cast<std::size_t>(--pos)] = static_cast<std::uint16_t>(GAP_BIT + j);
        } else {
            const auto position = static_cast<std::uint16_t>((i - 1) / 2);
            for (int j = 0; j < run; ++j) array[static_cast<std::size_t>(--pos)] = position;
        }
    }
    const std::uint16_t* result = array.get();
    m_all_loc_store.push_back(std::move(array));
    m_overhead_bytes += 8;
    ++(is_row ? m_num_row_arrays : m_num_col_arrays);
    return result;
}

// Returns the block index at a cell, or -1 with the distance to the end of the gap; *gap is left
// untouched for a block. line and pos are not range-checked, so callers keep them inside the grid.
int GANDE_EXPAND_TO_BLOCK_UTIL_BODY::line_block_at(bool is_row, int line, int pos, int* gap) const
{
    const LINE_ENTRY& entry = (is_row ? m_row_info : m_col_info)[static_cast<std::size_t>(line)];
    const std::uint16_t value = entry.locs[pos];
    if ((value & GAP_BIT) != 0) {
        *gap = value & ~GAP_BIT;
        return -1;
    }
    return entry.blocks[value];
}

// Past the block's far side along x (rows) or y (columns): the first
// position where a walk along its rows or columns may meet something other
// than gaps and blocks of its own extent across the walk.
int GANDE_EXPAND_TO_BLOCK_UTIL_BODY::interesting_position(const CORNERS& c, bool along_x) const
{
    const int cross_lo = along_x ? c.y0 : c.x0, cross_hi = along_x ? c.y1 : c.x1;
    const int limit = along_x ? m_nx : m_ny, cross_limit = along_x ? m_ny : m_nx;
    int pos = (along_x ? c.x1 : c.y1) + 1;
    // Take a block at x 2..3, y 0..3, an equal one at x 6..7 and one at x 10..11 covering only y
    // 0..1. Position 4 sees gaps and skips 2, the equal block at 6 is passed, 8 sees gaps of at
    // least 2, and 10 sees block and gap together. So 10 is returned, and dx becomes 10 - 3 = 7.
    while (pos < limit) {
        int found = -1, min_gap = INT_MAX;
        bool gap = false, two = false;
        for (int k = std::max(cross_lo, 0); k <= cross_hi && k < cross_limit; ++k) {
            int count = 0;
            const int block = line_block_at(along_x, k, pos, &count);
            if (block < 0) {
                gap = true;
                min_gap = std::min(min_gap, count);
            } else if (found < 0) {
                found = block;
            } else if (found != block) {
                two = true;
            }
        }
        if (two || (found >= 0 && gap)) return pos;
        if (found >= 0) {
            const CORNERS other = corners_of_index(found);
            // One block fills the whole cross range here, yet it may stick out past it; a walk has
            // to stop for it, as it would widen the result further.
            if ((along_x ? other.y0 : other.x0) != cross_lo || (along_x ? other.y1 : other.x1) != cross_hi) return pos;
            const BLOCK_INFO& info = m_block_info[static_cast<std::size_t>(found)];
            const int distance = along_x ? info.dx : info.dy;
            // Beyond an equal block its own distance can be reused: what it may skip, this block
            // may skip too. Zero means it is not computed yet, and the search moves on by one
            // cell.
            if (distance != 0) return (along_x ? other.x1 : other.y1) + distance;
            ++pos;
            continue;
        }
        if (min_gap > (along_x ? MAX_BLOCK_DX : MAX_BLOCK_DY))
            GANDE_INTERNAL_ERROR(along_x ? "min_gap <= MAX_BLOCK_DX" : "min_gap <= MAX_BLOCK_DY",
                                 GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        // All lines are free for min_gap cells, so the jump passes no block; where the gaps reach
        // the grid edge it lands on limit.
        pos += min_gap;
    }
    return limit;
}

// Goes from the highest index down, so a nonzero distance found by interesting_position() belongs
// to a higher index and is final. The line tables must be complete by now.
void GANDE_EXPAND_TO_BLOCK_UTIL_BODY::compute_interesting_distances()
{
    for (int i = m_num_blocks - 1; i >= 0; --i) {
        const CORNERS c = corners_of_index(i);
        const int dx = interesting_position(c, true) - c.x1;
        const int dy = interesting_position(c, false) - c.y1;
        // A block ending in the last column gets dx = nx - (nx - 1) = 1; one reaching past the
        // grid gets 0 or less and fails here.
        if (!(dx > 0)) GANDE_INTERNAL_ERROR("dx > 0", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        if (!(dy > 0)) GANDE_INTERNAL_ERROR("dy > 0", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        BLOCK_INFO& info = m_block_info[static_cast<std::size_t>(i)];
        // A distance cut to the limit only shortens a jump: the walk lands earlier, inside a
        // stretch it could have skipped, and looks again.
        info.dx = static_cast<std::uint16_t>(std::min(dx, MAX_BLOCK_DX));
        info.dy = static_cast<std::uint16_t>(std::min(dy, MAX_BLOCK_DY));
    }
}

// Cross-checks the tables that expand() relies on: rows and columns must name the same block for a
// cell, and gaps and distances must be positive and stay within the grid, which is what lets the
// walks end.
void GANDE_EXPAND_TO_BLOCK_UTIL_BODY::check_internal_data() const
{
    EXPAND_CHECK(m_all_blocks_are_1x1 == m_block_info.empty());
    if (m_all_blocks_are_1x1) {
        EXPAND_CHECK(m_num_blocks == 0);
        EXPAND_CHECK(m_row_info.empty());
        EXPAND_CHECK(m_col_info.empty());
        return;
    }
    EXPAND_CHECK(m_num_blocks > 0);
    EXPAND_CHECK(m_row_info.size() == static_cast<std::size_t>(m_ny));
    EXPAND_CHECK(m_col_info.size() == static_cast<std::size_t>(m_nx));
    for (int i = 0; i < m_num_blocks; ++i) {
        const BLOCK_INFO& info = m_block_info[static_cast<std::size_t>(i)];
        const CORNERS c = corners_of_index(i);
        EXPAND_CHECK(info.dx > 0);
        EXPAND_CHECK(info.dy > 0);
        EXPAND_CHECK(c.x1 + info.dx <= m_nx);
        EXPAND_CHECK(c.y1 + info.dy <= m_ny);
        for (int x = std::max(c.x0, 0); x <= c.x1 && x < m_nx; ++x) {
            for (int y = std::max(c.y0, 0); y <= c.y1 && y < m_ny; ++y) {
                int gap = 0;
                const int in_row = line_block_at(true, y, x, &gap);
                const int in_col = line_block_at(false, x, y, &gap);
                EXPAND_CHECK(in_row >= 0 && in_col >= 0);
                EXPAND_CHECK(in_row == in_col);
                EXPAND_CHECK(in_row < m_num_blocks);
                // Another index is expected on a shared site, where the first block painted owns
                // the cells.
                if (in_row != i) {
                    const CORNERS other = corners_of_index(in_row);
                    EXPAND_CHECK(other.x0 == c.x0 && other.y0 == c.y0 && other.x1 == c.x1 && other.y1 == c.y1);
                }
            }
        }
    }
    // This pass goes over the cells to catch what the one over the blocks cannot see: bad gap
    // counts, and cells that name a block which does not cover them.
    for (int x = 0; x < m_nx; ++x) {
        for (int y = 0; y < m_ny; ++y) {
            int row_gap = 0, col_gap = 0;
            const int in_row = line_block_at(true, y, x, &row_gap);
            const int in_col = line_block_at(false, x, y, &col_gap);
            EXPAND_CHECK((in_row < 0) == (in_col < 0));
            if (in_row < 0) {
                EXPAND_CHECK(row_gap > 0 && x + row_gap <= m_nx);
                EXPAND_CHECK(col_gap > 0 && y + col_gap <= m_ny);
                continue;
            }
            EXPAND_CHECK(in_row < m_num_blocks);
            const CORNERS c = corners_of_index(in_row);
            EXPAND_CHECK(c.x0 <= x && x <= c.x1 && c.y0 <= y && y <= c.y1);
        }
    }
}

GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS GANDE_EXPAND_TO_BLOCK_UTIL_BODY::get_statistics() const
{
    GANDE_EXPAND_TO_BLOCK_UTIL_STATISTICS stats;
    stats.all_blocks_are_1x1 = m_all_blocks_are_1x1;
    stats.num_blocks = m_num_blocks;
    stats.uncompressed_bytes = m_uncompressed_bytes;
    stats.num_row_arrays = m_num_row_arrays;
    stats.num_col_arrays = m_num_col_arrays;
    // Two bytes per cell, counting each distinct array once however many lines share it.
    stats.compressed_bytes = 2 * (static_cast<std::size_t>(m_nx) * m_num_row_arrays +
                                  static_cast<std::size_t>(m_ny) * m_num_col_arrays);
    stats.overhead_bytes = m_overhead_bytes;
    return stats;
}

// ---------------------------------------------------------------------------
// Expansion.

void GANDE_EXPAND_TO_BLOCK_UTIL_BODY::widen_across(bool is_row, int line, int from, int to, int* lo, int* hi) const
{
    // Walks one line, both ends included, and widens lo..hi by the blocks met. Jumping by dx or dy
    // misses nothing, as the blocks jumped over have the same extent across the line. On a row,
    // entering a block at x 2..3 with dx 7 in column 3 gives a step of 3 + 7 - 3 = 7, on to 10.
    for (int pos = from; pos <= to;) {
        int gap = 0;
        const int block = line_block_at(is_row, line, pos, &gap);
        int step = gap;
        if (block >= 0) {
            const CORNERS c = corners_of_index(block);
            *lo = std::min(*lo, is_row ? c.y0 : c.x0);
            *hi = std::max(*hi, is_row ? c.y1 : c.x1);
            const BLOCK_INFO& info = m_block_info[static_cast<std::size_t>(block)];
            step = (is_row ? c.x1 + info.dx : c.y1 + info.dy) - pos;
        }
        // A step of 0 would loop forever.
        if (!(step > 0)) GANDE_INTERNAL_ERROR(is_row ? "dx > 0" : "dy > 0", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        pos += step;
    }
}

// Clips the input to the grid, widens it and returns whether the result differs from the clipped
// input. For the rectangle (3,0,5,0) and a block at (2,0,3,3), column 3 pulls xmin to 2 and row 0
// pushes ymax to 3, giving (2,0,5,3). An exact input counts as changed, since the output is a
// region.
bool GANDE_EXPAND_TO_BLOCK_UTIL_BODY::expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const
{
    const bool heroic = GANDE_CONFIG::once("gande_expand_to_block_util_heroic_debug", false);
    const int in_xmin = in.get_xmin(), in_ymin = in.get_ymin(), in_xmax = in.get_xmax(), in_ymax = in.get_ymax();
    const bool exact = in.is_specified_exactly();

    const int initial_xmin = std::max(in_xmin, 0), initial_ymin = std::max(in_ymin, 0);
    const int initial_xmax = std::min(in_xmax, m_nx - 1), initial_ymax = std::min(in_ymax, m_ny - 1);
    int xmin = initial_xmin, ymin = initial_ymin, xmax = initial_xmax, ymax = initial_ymax;

    // A block that overlaps the rectangle and sticks out of it covers a cell on a border line, so
    // the inside needs no look. Both loops walk the clipped input, not the widened one, so their
    // order does not matter. The range tests skip border lines that lie off the grid.
    if (!m_all_blocks_are_1x1) {
        // The border columns widen x to the blocks they cut, the border rows y.
        for (int x : {initial_xmin, initial_xmax})
            if (x >= 0 && x < m_nx) widen_across(false, x, initial_ymin, initial_ymax, &xmin, &xmax);
        for (int y : {initial_ymin, initial_ymax})
            if (y >= 0 && y < m_ny) widen_across(true, y, initial_xmin, initial_xmax, &ymin, &ymax);
        if (!(xmin <= initial_xmin)) GANDE_INTERNAL_ERROR("xmin <= initial_xmin", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        if (!(ymin <= initial_ymin)) GANDE_INTERNAL_ERROR("ymin <= initial_ymin", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        if (!(initial_xmax <= xmax)) GANDE_INTERNAL_ERROR("initial_xmax <= xmax", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
        if (!(initial_ymax <= ymax)) GANDE_INTERNAL_ERROR("initial_ymax <= ymax", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    }

    const bool changed =
        exact || xmin != initial_xmin || ymin != initial_ymin || xmax != initial_xmax || ymax != initial_ymax;
    const std::string kind = heroic ? element_text() : std::string();
    // With one object for both and nothing changed, it keeps its original numbers, even those
    // outside the grid. A separate out is written below although the return value is false.
    if (&in == &out && !changed) {
        if (heroic)
            gande_debug_printf("expand_to_block %s preserved %s(%d,%d,%d,%d)", kind.c_str(), exact ? "exact" : "inexact",
                               in_xmin, in_ymin, in_xmax, in_ymax);
        return false;
    }
    // Comes after changed was set, so turning a grid-wide result into the unconstrained rectangle
    // does not alter the return value.
    if (xmin <= 0 && ymin <= 0 && xmax >= m_nx - 1 && ymax >= m_ny - 1) {
        xmin = ymin = GANDE_EXPAND_UNCONSTRAINED_MIN;
        xmax = ymax = GANDE_EXPAND_UNCONSTRAINED_MAX;
    }
    out = BOXAL_LOCKED_CONSTRAINT::make_region(0, xmin, ymin, xmax, ymax);
    if (heroic)
        gande_debug_printf("expand_to_block %s %s %s(%d,%d,%d,%d) -> (%d,%d,%d,%d)", kind.c_str(),
                           changed ? "changed" : "preserved", exact ? "exact" : "inexact", in_xmin, in_ymin, in_xmax,
                           in_ymax, xmin, ymin, xmax, ymax);
    return changed;
}

// ---------------------------------------------------------------------------
// The echo file: the blocks with their distances and a picture of the grid.

namespace {

void gande_expand_echo_printf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void gande_expand_echo_printf(std::string& text, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, which may exceed the buffer, so at most 255
    // characters are appended; a negative result is an error and appends nothing.
    if (n > 0) text.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

} // namespace

// A debugging aid: if the file cannot be opened it is skipped silently, and the commit only
// follows a successful write.
void GANDE_EXPAND_TO_BLOCK_UTIL_BODY::write_echo_file() const
{
    const std::string kind = element_text();
    FIO_ATOMIC_FILE file("gande_expand_to_block_util_" + kind + ".echo");
    if (!file.open()) return;
    std::string text;
    gande_expand_echo_printf(text, "nx=%lu, ny=%lu\n", static_cast<unsigned long>(m_nx),
                             static_cast<unsigned long>(m_ny));
    gande_expand_echo_printf(text, "%d %s blocks\n", m_num_blocks, kind.c_str());
    for (int i = 0; i < m_num_blocks; ++i) {
        const BLOCK_INFO& info = m_block_info[static_cast<std::size_t>(i)];
        if (find_block(info.gid) == nullptr) {
            gande_expand_echo_printf(text, "Block %4d is null pointer\n", i);
            continue;
        }
        const CORNERS c = corners_of_index(i);
        gande_expand_echo_printf(text, "Block %3d (%3d,%3d,%3d,%3d)   dx=%4d(->%4d)   dy=%4d(->%4d)\n", i, c.x0, c.y0,
                                 c.x1, c.y1, info.dx, c.x1 + info.dx, info.dy, c.y1 + info.dy);
    }
    if (m_all_blocks_are_1x1) {
        text += "All blocks are 1x1, so nothing more to show\n";
    } else {
        gande_expand_echo_printf(text, "   %4s  ", "");
        for (int x = 0; x < m_nx; ++x) gande_expand_echo_printf(text, " %8d", x);
        text += "\n";
        gande_expand_echo_printf(text, "   %4s +", "");
        for (int x = 0; x < m_nx; ++x) text += " ________";
        text += "\n";
        // Rows are printed from the highest y down, so y grows upwards in the picture.
        for (int y = m_ny - 1; y >= 0; --y) {
            gande_expand_echo_printf(text, " y=%4d |", y);
            for (int x = 0; x < m_nx; ++x) {
                int row_gap = 0, col_gap = 0;
                const int block = line_block_at(true, y, x, &row_gap);
                line_block_at(false, x, y, &col_gap);
                // Both forms are nine characters wide, as are the header columns. A gap cell shows
                // the free cells upwards before ^ and to the right before >, counting itself.
                if (block < 0) gande_expand_echo_printf(text, " %3d^%3d>", col_gap, row_gap);
                else gande_expand_echo_printf(text, " ****%4d", block);
            }
            text += "\n";
        }
    }
    if (file.write(text)) file.commit();
}
