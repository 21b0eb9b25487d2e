/*
 * Expands a device description into the tables of a placement. A gid is a position in the block
 * table, so the order of the passes fixes the numbering: grid blocks column by column, then bank
 * blocks, what those hold, and late blocks. Implementations must be complete before any block is
 * made, and the tile lists must exist before banks look up their members. add_block serves the
 * grid, bank and late passes, with counters from its caller that hand out third coordinates.
 * Faults found on the way are thrown with the description's file and a line.
 */
#include "vlg_molp/molp_place_info_builder.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_huge_pages.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>
#include <map>

namespace {

bool column_listed(const MOLP_DESC_COLUMN& column, int x, int nx)
{
    for (int at : column.at) {
        // A negative position counts from the right edge: with nx 50, -1 is column 49.
        if ((at >= 0 ? at : nx + at) == x) return true;
    }
    return false;
}

} // namespace

const MOLP_DESC_COLUMN* MOLP_PLACE_INFO_BUILDER::column_of(const MOLP_DESCRIPTION& d, int x)
{
    // A position listed outright wins over a repeating rule, and that wins over the rest entry;
    // within each kind the first entry in the description wins. Null means that the column stays
    // empty.
    for (const auto& column : d.columns) {
        if (column_listed(column, x, d.nx)) return &column;
    }
    for (const auto& column : d.columns) {
        // The test for every comes first because it guards the division. With first 5 and every 10
        // this takes columns 5, 15, 25 and so on, and none to the left of 5.
        if (column.every > 0 && x >= column.first && (x - column.first) % column.every == 0) return &column;
    }
    for (const auto& column : d.columns) {
        if (column.rest) return &column;
    }
    return nullptr;
}

void MOLP_PLACE_INFO_BUILDER::build()
{
    m_info.m_nx = m_desc.nx;
    m_info.m_ny = m_desc.ny;
    m_info.m_tile_width = m_desc.tile_width;
    m_info.m_tile_height = m_desc.tile_height;
    // Rounded up, so that a partial tile at the edge counts: nx 50 with tiles 8 wide gives 57 / 8
    // = 7.
    m_info.m_power_tiles_x = (m_desc.nx + m_desc.tile_width - 1) / m_desc.tile_width;
    m_info.m_power_tiles_y = (m_desc.ny + m_desc.tile_height - 1) / m_desc.tile_height;
    m_info.m_element_names = m_desc.element_names;
    build_implementations();
    build_blocks();
    // Must be set before the first tile lists are built, since they use it to tell grid blocks
    // from bank blocks.
    m_info.m_num_grid_blocks = m_info.m_blocks.size();
    // The end of the table as the limit means that no block counts as late yet. The bank pass
    // reads these lists to find its members.
    build_tile_lists(m_info.m_blocks.size());
    build_io_banks();
    // Everything between the grid blocks and this point belongs to banks. The value is kept for
    // the rebuild below, which must again leave those blocks out of the origin lists.
    m_late_begin = m_info.m_blocks.size();
    build_late_blocks();
    // Bank blocks that are also top-level blocks join their tile's list.
    if (!m_info.m_top_level_banks.empty()) build_tile_lists(m_late_begin);
    build_regions_and_floorplan();
}

void MOLP_PLACE_INFO_BUILDER::build_implementations()
{
    // First every implementation with its ports, then the links between
    // them, which need all of them to exist.
    for (const auto& desc_type : m_desc.block_types) {
        auto type = std::make_unique<MOLP_BLOCK_TYPE>(desc_type.element);
        for (const auto& desc_impl : desc_type.implementations) {
            auto impl = std::make_unique<MOLP_PHYS_IMPL>(desc_type.element, desc_impl.kind, desc_impl.name,
                                                         desc_impl.width, desc_impl.height);
            int offset = 0;
            for (const auto& port : desc_impl.ports) {
                // Only routed ports take up room in the offset. Widths 4 routed, 2 unrouted and 3
                // routed give offsets 0, -1 and 4, and a total of 7.
                const bool routed = port.route_element != 0;
                impl->m_ports.emplace_back(port.name, port.type, port.port_type, port.width, port.route_element,
                                           routed ? offset : -1);
                impl->m_ports.back().set_rpi(port.rpi);
                impl->m_ports.back().set_icd_names(port.icd);
                if (routed) offset += port.width;
            }
            impl->m_num_port_route_elements = offset;
            // The type keeps a plain pointer; the placement's implementation table owns the
            // object, and its address stays put when that table grows.
            type->m_implementations.push_back(impl.get());
            // A block stores its implementation as a 16-bit index, so 65535 is the last one that
            // fits. The check must come before the narrowing cast.
            if (m_info.m_implementations.size() > 0xFFFF)
                throw DEV_DESCRIPTION_ERROR(m_desc.file, 1, "the part has more than 65536 block implementations");
            m_impl_index.emplace(impl.get(), static_cast<std::uint16_t>(m_info.m_implementations.size()));
            m_info.m_implementations.push_back(std::move(impl));
        }
        m_info.m_block_type_by_element[desc_type.element] = type.get();
        m_info.m_block_type_list.push_back(type.get());
        m_info.m_block_types.push_back(std::move(type));
    }
    // t and i can index both sides because the first pass added types and implementations in
    // description order.
    for (std::size_t t = 0; t < m_desc.block_types.size(); ++t) {
        const auto& desc_type = m_desc.block_types[t];
        for (std::size_t i = 0; i < desc_type.implementations.size(); ++i) {
            MOLP_PHYS_IMPL* impl =
                const_cast<MOLP_PHYS_IMPL*>(m_info.m_block_types[t]->m_implementations[i]);
            // The pointer leads into the description, which must outlive the builder. The list
            // runs parallel to m_children, and add_block reads both with the same index.
            m_child_descs.emplace(impl, &desc_type.implementations[i].children);
            for (const auto& child : desc_type.implementations[i].children) {
                const MOLP_BLOCK_TYPE* child_type = m_info.get_block_type(child.element);
                impl->m_children.push_back({child.element, child_type->find_implementation(child.implementation),
                                            child.count});
            }
        }
    }
    // Runs only after every link is set, since it goes down through the children and may reach any
    // implementation before its turn.
    for (auto& impl : m_info.m_implementations) finish_implementation(impl.get());
}

// Level and sub-location list, children first. The description reader has
// already refused containment cycles.
void MOLP_PLACE_INFO_BUILDER::finish_implementation(MOLP_PHYS_IMPL* impl)
{
    // A filled list marks an implementation as done, so one that several containers share is not
    // filled twice.
    if (!impl->m_sub_locations.empty()) return;
    if (impl->m_children.empty()) {
        impl->m_level = 0;
        // A block without children is its own single sub-location.
        impl->m_sub_locations.push_back(impl->m_element);
    } else {
        int level = 0;
        for (const auto& child : impl->m_children) {
            MOLP_PHYS_IMPL* sub = const_cast<MOLP_PHYS_IMPL*>(child.implementation);
            finish_implementation(sub);
            level = std::max(level, sub->m_level + 1);
            // The child's list is repeated once per copy: a child with locations A, B and a count
            // of 2 adds A, B, A, B.
            for (int n = 0; n < child.count; ++n) {
                impl->m_sub_locations.insert(impl->m_sub_locations.end(), sub->m_sub_locations.begin(),
                                             sub->m_sub_locations.end());
            }
        }
        impl->m_level = level;
    }
}

void MOLP_PLACE_INFO_BUILDER::build_blocks()
{
    const int nx = m_desc.nx;
    const int ny = m_desc.ny;
    // Indexed as x * ny + y, like the tile lists; -1 marks a tile that no block covers yet.
    std::vector<int> owner(static_cast<std::size_t>(nx) * ny, -1); // column x that covers a tile
    reserve_blocks();
    for (int x = 0; x < nx; ++x) {
        const MOLP_DESC_COLUMN* column = column_of(m_desc, x);
        if (column == nullptr) continue;
        const MOLP_PHYS_IMPL* impl = m_info.get_block_type(column->block)->find_implementation(column->implementation);
        // Checked before the tiles are marked, because a block reaching past the right edge would
        // index beyond the owner list.
        if (x + impl->get_width() > nx) {
            throw DEV_DESCRIPTION_ERROR(m_desc.file, column->line,
                                         "a block " + std::to_string(impl->get_width()) + " tiles wide at column " +
                                             std::to_string(x) + " does not fit a grid " + std::to_string(nx) +
                                             " tiles wide");
        }
        // Only whole blocks are placed. With ny 10 and height 4 the origins are 0 and 4, and rows
        // 8 and 9 get nothing from this column.
        for (int y = 0; y + impl->get_height() <= ny; y += impl->get_height()) {
            for (int dx = 0; dx < impl->get_width(); ++dx) {
                for (int dy = 0; dy < impl->get_height(); ++dy) {
                    int& covered = owner[static_cast<std::size_t>(x + dx) * ny + y + dy];
                    // A wide block claims tiles of later columns. If column 3 holds a block 2
                    // wide, column 4 must stay empty, or the fault names columns 3 and 4.
                    if (covered >= 0) {
                        throw DEV_DESCRIPTION_ERROR(m_desc.file, column->line,
                                                     "blocks of columns " + std::to_string(covered) + " and " +
                                                         std::to_string(x) + " overlap at (" + std::to_string(x + dx) +
                                                         ", " + std::to_string(y + dy) + ")");
                    }
                    covered = x;
                }
            }
            // Fresh for each origin but shared by all blocks stacked there, so three blocks
            // without sub-blocks get third coordinates 0, 1 and 2.
            std::vector<int> level_counters(MOLP_MAX_LEVEL, 0);
            for (int k = 0; k < column->per_tile; ++k) {
                // The fifth argument says whether the block is alone at its origin, which decides
                // if a container gets a third coordinate.
                add_block(impl, x, y, true, column->per_tile == 1, MOLP_ILLEGAL_GID,
                          level_counters);
            }
        }
    }
}

// The blocks of an implementation with all it holds, counted up to LIMIT.
std::size_t MOLP_PLACE_INFO_BUILDER::count_blocks(const MOLP_PHYS_IMPL* impl, std::size_t limit,
                                                  std::map<const MOLP_PHYS_IMPL*, std::size_t>& counted) const
{
    // The stored counts are already capped, so one map must be used with one limit only.
    if (const auto found = counted.find(impl); found != counted.end()) return found->second;
    // Starts at 1 for the block itself. With 10 children that each hold 2 sub-blocks the total is
    // 1 + 10 * 3 = 31.
    std::size_t total = 1;
    for (const auto& child : impl->get_children()) {
        const std::size_t each = count_blocks(child.implementation, limit, counted);
        total += each * static_cast<std::size_t>(std::max(child.count, 0));
        // Once the limit is reached the exact number no longer matters. Capping here keeps the
        // counts from growing level by level through deep nesting.
        if (each >= limit || total >= limit) {
            total = limit;
            break;
        }
    }
    counted.emplace(impl, total);
    return total;
}

// The block list is made once at its full size, up to 8 M blocks (a list
// larger than that grows as the blocks are added).
void MOLP_PLACE_INFO_BUILDER::reserve_blocks()
{
    constexpr std::size_t LIMIT = std::size_t(1) << 23;
    std::map<const MOLP_PHYS_IMPL*, std::size_t> counted;
    // Starts with one entry for each bank block itself.
    std::size_t total = m_desc.io_banks.size();
    for (int x = 0; x < m_desc.nx && total < LIMIT; ++x) {
        const MOLP_DESC_COLUMN* column = column_of(m_desc, x);
        if (column == nullptr) continue;
        const MOLP_BLOCK_TYPE* type = m_info.get_block_type(column->block);
        const MOLP_PHYS_IMPL* impl = type != nullptr ? type->find_implementation(column->implementation) : nullptr;
        // Gives up without a fault: reserving only saves regrowth, and the blocks are made the
        // same way without it. The height test also guards the division below.
        if (impl == nullptr || impl->get_height() <= 0) return;
        // Rounds down like the row loop in build_blocks: ny 10 and height 4 give 2 rows.
        const std::size_t rows = static_cast<std::size_t>(std::max(m_desc.ny, 0) / impl->get_height());
        total += std::min(LIMIT, rows * static_cast<std::size_t>(std::max(column->per_tile, 0)) *
                                     count_blocks(impl, LIMIT, counted));
    }
    for (const MOLP_DESC_LATE_BLOCK& late : m_desc.late_blocks) {
        if (total >= LIMIT) break;
        const MOLP_BLOCK_TYPE* type = m_info.get_block_type(late.block);
        const MOLP_PHYS_IMPL* impl = type != nullptr ? type->find_implementation(late.implementation) : nullptr;
        if (impl != nullptr) total += count_blocks(impl, LIMIT, counted);
    }
    // A total that reached the limit is capped and no longer a true count, so nothing is reserved
    // from it.
    if (total >= LIMIT) return;
    m_info.m_blocks.reserve(total);
    // Has to follow the reserve, which makes the storage, and come before the blocks are written
    // into it.
    molp_advise_huge_pages(m_info.m_blocks.data(), total * sizeof(MOLP_PLACE_BLOCK));
}

// Adds a block and, depth first, its sub-blocks; returns its gid.
MOLP_GID MOLP_PLACE_INFO_BUILDER::add_block(const MOLP_PHYS_IMPL* impl, int x, int y, bool top, bool alone,
                                            MOLP_GID parent, std::vector<int>& level_counters)
{
    // Taken before the push, when the size of the table is the index the new block will get.
    const MOLP_GID gid = static_cast<MOLP_GID>(m_info.m_blocks.size());
    MOLP_PLACE_BLOCK block;
    block.m_info = &m_info;
    // Throws for an implementation that build_implementations did not register.
    block.m_impl = m_impl_index.at(impl);
    block.m_parent = parent;
    block.m_element = impl->get_element_enum();
    block.m_x = static_cast<std::int16_t>(x);
    block.m_y = static_cast<std::int16_t>(y);
    block.m_level = static_cast<std::int16_t>(impl->get_level());
    // Leaves number the sub-locations of a tile; a top-level container alone
    // at its origin has no third coordinate.
    if (impl->get_level() > 0 && top && alone) block.m_z = -1;
    else block.m_z = static_cast<std::int16_t>(level_counters[static_cast<std::size_t>(impl->get_level())]++);
    // The parent goes in before its sub-blocks, so its gid is lower than theirs and its entry
    // exists when they are linked to it.
    m_info.m_blocks.push_back(block);
    // Gids only grow, so each element's list stays in block order without sorting.
    m_info.m_blocks_by_element[block.m_element].push_back(gid);

    // The last child added, across all child entries, so that children of different kinds form one
    // sibling chain.
    MOLP_GID previous = MOLP_ILLEGAL_GID;
    const std::vector<MOLP_DESC_CHILD>* descs = m_child_descs.at(impl);
    for (std::size_t c = 0; c < impl->get_children().size(); ++c) {
        const auto& child = impl->get_children()[c];
        if (const MOLP_DESC_CHILD& desc = (*descs)[c]; desc.z >= 0) {
            // A child may start at a given third coordinate, leaving the
            // ones before it free.
            int& next = level_counters[static_cast<std::size_t>(child.implementation->get_level())];
            // Counters are kept per level. With the counter at 3, a start of 5 leaves 3 and 4
            // free, while a start of 2 is refused because it has been passed already.
            if (next > desc.z) {
                throw DEV_DESCRIPTION_ERROR(m_desc.file, desc.line,
                                             "third coordinate " + std::to_string(desc.z) + " is taken at (" +
                                                 std::to_string(x) + ", " + std::to_string(y) + ")");
            }
            next = desc.z;
        }
        for (int n = 0; n < child.count; ++n) {
            // Sub-blocks are never passed as top, so even a container among them takes a number
            // from its level's counter.
            const MOLP_GID child_gid =
                add_block(child.implementation, x, y, false, false, gid, level_counters);
            // Links are written by index after the recursive call. That call appends to the table
            // and may move it, so a reference taken before it could dangle.
            if (previous == MOLP_ILLEGAL_GID) m_info.m_blocks[gid].m_first_child = child_gid;
            else m_info.m_blocks[previous].m_next_sibling = child_gid;
            previous = child_gid;
        }
    }
    return gid;
}

// The grid's blocks and the late blocks from late_begin on; bank blocks and
// what they hold stay out.
void MOLP_PLACE_INFO_BUILDER::build_tile_lists(std::size_t late_begin)
{
    // Builds each flat list in three steps: count the entries per tile, sum the counts into
    // offsets, then fill. Both lists are made anew, so the method can run again after blocks were
    // added.
    const std::size_t tiles = static_cast<std::size_t>(m_desc.nx) * m_desc.ny;
    std::vector<std::uint32_t> origin_count(tiles, 0);
    std::vector<std::uint32_t> cover_count(tiles, 0);
    const auto listed = [&](const MOLP_PLACE_BLOCK& block) {
        // Finds the index from the address, so it must be given a block of the table and not a
        // copy.
        const std::size_t b = static_cast<std::size_t>(&block - m_info.m_blocks.data());
        return b < m_info.m_num_grid_blocks || b >= late_begin;
    };
    // A top-level bank block covers its tile, but is no site of placement:
    // it stays out of the lists of blocks by origin.
    const auto covers_only = [&](const MOLP_PLACE_BLOCK& block) {
        return m_info.m_top_level_banks.count(block.get_global_id()) != 0;
    };
    for (const MOLP_PLACE_BLOCK& block : m_info.m_blocks) {
        if (!listed(block) && !covers_only(block)) continue;
        // Sub-blocks are counted here as well, since they share their container's origin; the
        // cover count below takes top-level blocks only.
        if (listed(block)) ++origin_count[m_info.tile_index(block.m_x, block.m_y)];
        if (block.is_contained()) continue;
        for (int dx = 0; dx < block.get_physical_implementation()->get_width(); ++dx) {
            for (int dy = 0; dy < block.get_physical_implementation()->get_height(); ++dy) {
                ++cover_count[m_info.tile_index(block.m_x + dx, block.m_y + dy)];
            }
        }
    }
    auto offsets = [tiles](const std::vector<std::uint32_t>& counts) {
        std::vector<std::uint32_t> result(tiles + 1, 0);
        // Running sums: counts 2, 0, 3 give offsets 0, 2, 2, 5. The extra last entry closes the
        // final tile and gives the size of the list.
        for (std::size_t t = 0; t < tiles; ++t) result[t + 1] = result[t] + counts[t];
        return result;
    };
    m_info.m_origin_offsets = offsets(origin_count);
    m_info.m_cover_offsets = offsets(cover_count);
    m_info.m_origin_blocks.resize(m_info.m_origin_offsets.back());
    m_info.m_cover_blocks.resize(m_info.m_cover_offsets.back());
    // A write position for each tile, starting at its offset. The last offset is left out because
    // it is an end and belongs to no tile.
    std::vector<std::uint32_t> origin_fill(m_info.m_origin_offsets.begin(), m_info.m_origin_offsets.end() - 1);
    std::vector<std::uint32_t> cover_fill(m_info.m_cover_offsets.begin(), m_info.m_cover_offsets.end() - 1);
    // The conditions must match those of the counting loop exactly, or entries would run into the
    // next tile's slice. Going through the table in order leaves every slice in block order.
    for (const MOLP_PLACE_BLOCK& block : m_info.m_blocks) {
        if (!listed(block) && !covers_only(block)) continue;
        if (listed(block))
            m_info.m_origin_blocks[origin_fill[m_info.tile_index(block.m_x, block.m_y)]++] = block.get_global_id();
        if (block.is_contained()) continue;
        for (int dx = 0; dx < block.get_physical_implementation()->get_width(); ++dx) {
            for (int dy = 0; dy < block.get_physical_implementation()->get_height(); ++dy) {
                m_info.m_cover_blocks[cover_fill[m_info.tile_index(block.m_x + dx, block.m_y + dy)]++] = block.get_global_id();
            }
        }
    }
}

void MOLP_PLACE_INFO_BUILDER::build_regions_and_floorplan()
{
    for (const auto& regions : m_desc.clock_regions) {
        // A width or height of 0 stands for the whole grid in that direction.
        const int w = regions.width == 0 ? m_desc.nx : regions.width;
        const int h = regions.height == 0 ? m_desc.ny : regions.height;
        // Ids start again at 0 for each entry of the description and run up y before x.
        int id = 0;
        for (int x0 = 0; x0 < m_desc.nx; x0 += w) {
            for (int y0 = 0; y0 < m_desc.ny; y0 += h) {
                // The last column and row are inclusive and cut at the grid edge: nx 10 with width
                // 4 gives columns 0 to 3, 4 to 7 and 8 to 9.
                m_info.m_clock_regions.add_region(MOLP_CLOCK_REGION(regions.type, id++, x0, y0,
                                                                    std::min(x0 + w, m_desc.nx) - 1,
                                                                    std::min(y0 + h, m_desc.ny) - 1));
            }
        }
    }
    std::vector<int> io_gaps;
    std::vector<int> address_registers;
    for (int x = 0; x < m_desc.nx; ++x) {
        const MOLP_DESC_COLUMN* column = column_of(m_desc, x);
        if (column == nullptr) continue;
        if (column->floorplan == "io_gap") io_gaps.push_back(x);
        if (column->floorplan == "address_register") address_registers.push_back(x);
    }
    // Made last because it is handed the clock regions, which are complete only now.
    m_info.m_floorplan =
        std::make_unique<MOLP_FLOORPLAN_INFO>(&m_info.m_clock_regions, std::move(io_gaps), std::move(address_registers));
}

// Bank blocks come after the grid's blocks, so that the gids of the grid's
// blocks do not depend on them, and stay out of the tile lists: placement
// and routing see the blocks they hold as top-level blocks.
void MOLP_PLACE_INFO_BUILDER::build_io_banks()
{
    for (const MOLP_DESC_IO_BANK& bank : m_desc.io_banks) {
        const MOLP_PHYS_IMPL* impl = m_info.get_block_type(bank.block)->find_implementation(bank.implementation);
        std::vector<MOLP_GID> members;
        int level = 0;
        for (const MOLP_DESC_AREA& area : bank.areas) {
            // A negative x counts from the right edge, so -1 with nx 50 is column 49.
            const int x = area.x >= 0 ? area.x : m_desc.nx + area.x;
            for (int y = area.y_first; y <= area.y_last; ++y) {
                // The test must precede the tile index: a y outside the grid could otherwise give
                // the index of a tile in another column.
                if (!m_info.on_grid(x, y)) {
                    throw DEV_DESCRIPTION_ERROR(m_desc.file, bank.line,
                                                 "the bank area reaches (" + std::to_string(x) + ", " +
                                                     std::to_string(y) + "), outside the grid");
                }
                const std::size_t tile = m_info.tile_index(x, y);
                for (int z = area.z_first; z <= area.z_last; ++z) {
                    MOLP_GID found = MOLP_ILLEGAL_GID;
                    for (std::uint32_t i = m_info.m_origin_offsets[tile]; i < m_info.m_origin_offsets[tile + 1]; ++i) {
                        const MOLP_PLACE_BLOCK& block = m_info.m_blocks[m_info.m_origin_blocks[i]];
                        // Sub-blocks share the origin list and may have the same third coordinate,
                        // so they are passed over. A container alone at its origin has -1 and
                        // matches only if the area's range includes that.
                        if (!block.is_contained() && block.m_z == z) found = m_info.m_origin_blocks[i];
                    }
                    const std::string where =
                        "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
                    if (found == MOLP_ILLEGAL_GID)
                        throw DEV_DESCRIPTION_ERROR(m_desc.file, bank.line, "no top-level block at " + where);
                    // This also catches two areas of the same bank that overlap.
                    if (m_info.m_bank_of.count(found) != 0)
                        throw DEV_DESCRIPTION_ERROR(m_desc.file, bank.line, "the block at " + where + " is in two banks");
                    // The size of the table is the gid the bank block will get, since nothing is
                    // added until all its members are found.
                    m_info.m_bank_of.emplace(found, static_cast<MOLP_GID>(m_info.m_blocks.size()));
                    members.push_back(found);
                    level = std::max<int>(level, m_info.m_blocks[found].m_level + 1);
                }
            }
        }
        // Areas may come in any order, but get_next_sibling searches the members by bisection and
        // takes the next entry as the next in block order.
        std::sort(members.begin(), members.end());
        const MOLP_GID gid = static_cast<MOLP_GID>(m_info.m_blocks.size());
        MOLP_PLACE_BLOCK block;
        block.m_info = &m_info;
        block.m_impl = m_impl_index.at(impl);
        block.m_element = impl->get_element_enum();
        if (bank.has_at) {
            block.m_x = static_cast<std::int16_t>(bank.at_x);
            block.m_y = static_cast<std::int16_t>(bank.at_y);
        } else {
            // Without a position of its own the bank block takes that of its member with the
            // lowest gid, which needs at least one member.
            const MOLP_PLACE_BLOCK& first = m_info.m_blocks[members.front()];
            block.m_x = first.m_x;
            block.m_y = first.m_y;
        }
        block.m_z = -1;
        // The level comes from the members, one above the highest, and not from the
        // implementation's own level.
        block.m_level = static_cast<std::int16_t>(level);
        m_info.m_blocks.push_back(block);
        m_info.m_blocks_by_element[block.m_element].push_back(gid);
        // The entry is what makes is_bank_block true. The list is moved away here, so members must
        // not be read after this.
        m_info.m_bank_members.emplace(gid, std::move(members));
        if (bank.top_level) m_info.m_top_level_banks.insert(gid);
    }
    // What a bank block's implementation holds besides its I/O blocks (a
    // UIB's control and memory stacks) comes after every bank block, so
    // that the bank blocks' gids do not depend on it.
    std::vector<MOLP_GID> bank_gids;
    for (const auto& [gid, members] : m_info.m_bank_members) bank_gids.push_back(gid);
    for (const MOLP_GID bank : bank_gids) {
        const MOLP_PHYS_IMPL* impl = m_info.m_blocks[bank].get_physical_implementation();
        // Their third coordinates follow those of the tile's own blocks.
        std::vector<int> level_counters(MOLP_MAX_LEVEL, 0);
        const std::size_t tile = m_info.tile_index(m_info.m_blocks[bank].m_x, m_info.m_blocks[bank].m_y);
        for (std::uint32_t i = m_info.m_origin_offsets[tile]; i < m_info.m_origin_offsets[tile + 1]; ++i) {
            const MOLP_PLACE_BLOCK& held = m_info.m_blocks[m_info.m_origin_blocks[i]];
            int& next = level_counters[static_cast<std::size_t>(held.m_level)];
            // The tile's own blocks up to third coordinate 7 make the next one 8. A block with -1
            // gives 0 and so changes nothing.
            next = std::max(next, held.m_z + 1);
        }
        MOLP_GID previous = MOLP_ILLEGAL_GID;
        for (const auto& child : impl->get_children()) {
            for (int n = 0; n < child.count; ++n) {
                // The bank block is passed as the parent, so these blocks reach it through
                // m_parent and need no entry in m_bank_of.
                const MOLP_GID child_gid = add_block(child.implementation, m_info.m_blocks[bank].m_x,
                                                     m_info.m_blocks[bank].m_y, false, false, bank, level_counters);
                if (previous == MOLP_ILLEGAL_GID) m_info.m_blocks[bank].m_first_child = child_gid;
                else m_info.m_blocks[previous].m_next_sibling = child_gid;
                previous = child_gid;
            }
        }
    }
}

// Late blocks come after everything else and join the tile lists, so that
// placement and routing see them as top-level blocks of their tile.
void MOLP_PLACE_INFO_BUILDER::build_late_blocks()
{
    if (m_desc.late_blocks.empty()) return;
    // Every block from here on is late, which is how the rebuild at the end knows to list it.
    const std::size_t late_begin = m_info.m_blocks.size();
    // Per tile that gets late blocks, the next third coordinate of each
    // level: after every block already there, the ones a bank holds there
    // among them, then after the late blocks before.
    std::map<std::size_t, std::vector<int>> next_z;
    for (const MOLP_DESC_LATE_BLOCK& late : m_desc.late_blocks)
        next_z.try_emplace(m_info.tile_index(late.at_x, late.at_y), MOLP_MAX_LEVEL, 0);
    // Goes through the whole table and not the tile lists, because bank blocks and what they hold
    // are missing from those.
    for (const MOLP_PLACE_BLOCK& block : m_info.m_blocks) {
        const auto tile = next_z.find(m_info.tile_index(block.m_x, block.m_y));
        if (tile == next_z.end()) continue;
        int& next = tile->second[static_cast<std::size_t>(block.m_level)];
        next = std::max(next, block.m_z + 1);
    }
    // Late blocks go in by description order. Two at the same tile share one set of counters, so
    // the second continues where the first stopped.
    for (const MOLP_DESC_LATE_BLOCK& late : m_desc.late_blocks) {
        const MOLP_PHYS_IMPL* impl = m_info.get_block_type(late.block)->find_implementation(late.implementation);
        // The check below runs from here so that it covers the sub-blocks too. A counter of 32768
        // narrows to a negative 16-bit value, which is what the check looks for.
        const std::size_t first = m_info.m_blocks.size();
        // Passed as top but not alone, so even a container gets a third coordinate and stays
        // distinct from the blocks already at the tile.
        add_block(impl, late.at_x, late.at_y, true, false, MOLP_ILLEGAL_GID,
                  next_z.at(m_info.tile_index(late.at_x, late.at_y)));
        // Third coordinates are 16-bit: a tile stacked past that is a fault.
        for (std::size_t b = first; b < m_info.m_blocks.size(); ++b)
            if (m_info.m_blocks[b].m_z < 0)
                throw DEV_DESCRIPTION_ERROR(m_desc.file, late.line, "too many blocks at one tile");
    }
    // The earlier lists were made without these blocks, so both are built again.
    build_tile_lists(late_begin);
}
