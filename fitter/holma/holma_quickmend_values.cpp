// The fast-recompile library's value-class members that callers link from
// this library.
#include "comp_quickmend/quickmend_values.h"

#include <cstdint>
#include <algorithm>
#include <iterator>

std::uint32_t QUICKMEND_PLACER_HINT::gid() const { return m_gid; }
void QUICKMEND_PLACER_HINT::set_gid(std::uint32_t gid) { m_gid = gid; }
float QUICKMEND_PLACER_HINT::strength() const { return m_strength; }
void QUICKMEND_PLACER_HINT::set_strength(float strength) { m_strength = strength; }
BBOX_2D<int> QUICKMEND_PLACER_HINT::box() const { return m_box; }
void QUICKMEND_PLACER_HINT::set_box(const BBOX_2D<int>& box) { m_box = box; }
bool QUICKMEND_PLACER_HINT::from_pfit_netlist() const { return m_from_pfit_netlist; }
void QUICKMEND_PLACER_HINT::set_from_pfit_netlist(bool from_pfit_netlist) { m_from_pfit_netlist = from_pfit_netlist; }
float QUICKMEND_PLACER_HINT::hint_strength_high() { return 0.99f; }
// Exactly 1.0, so a locked hint compares strictly above the 0.99 of a high one.
float QUICKMEND_PLACER_HINT::hint_strength_locked() { return 1.0f; }

QUICKMEND_PLACER_HINT& QUICKMEND_PLACER_HINT::operator=(const QUICKMEND_PLACER_HINT& other)
{
    m_gid = other.m_gid;
    m_strength = other.m_strength;
    m_box = other.m_box;
    m_from_pfit_netlist = other.m_from_pfit_netlist;
    return *this;
}

// Each count is widened through a signed 64-bit type before it becomes unsigned, so the sign is
// extended: 5 stays 5, but -1 would be stored as 18446744073709551615. Nothing here rejects a
// negative count or compares the two.
QUICKMEND_ROUTING_PRESERVATION_STATS::QUICKMEND_ROUTING_PRESERVATION_STATS(int num_preserved, int num_total)
    : m_num_preserved(static_cast<std::uint64_t>(static_cast<std::int64_t>(num_preserved))),
      m_num_total(static_cast<std::uint64_t>(static_cast<std::int64_t>(num_total)))
{
}

std::uint64_t QUICKMEND_ROUTING_PRESERVATION_STATS::get_num_preserved_routing_elements() const
{
    return m_num_preserved;
}

std::uint64_t QUICKMEND_ROUTING_PRESERVATION_STATS::get_num_total_routing_elements() const
{
    return m_num_total;
}

QUICKMEND_ROUTING_PRESERVATION_STATS&
QUICKMEND_ROUTING_PRESERVATION_STATS::operator=(const QUICKMEND_ROUTING_PRESERVATION_STATS& other)
{
    m_num_preserved = other.m_num_preserved;
    m_num_total = other.m_num_total;
    return *this;
}

// The trait is used directly as an index into m_flags, without a range check, so it must be below
// QUICKMEND_NUM_TRAITS to stay in the trait part of the array.
bool QUICKMEND_DIRECTOR::get_recompile_trait(QUICKMEND_TRAIT_ENUM trait) const
{
    return m_flags[trait];
}

// Operations share m_flags with the traits and follow them: operation 0 sits at index
// QUICKMEND_NUM_TRAITS, operation 2 two places further. A change in the number of traits moves
// them all.
bool QUICKMEND_DIRECTOR::get_recompile_needs_optimization(QUICKMEND_OP_ENUM op) const
{
    return m_flags[QUICKMEND_NUM_TRAITS + op];
}

QUICKMEND_DIRECTOR& QUICKMEND_DIRECTOR::operator=(const QUICKMEND_DIRECTOR& other)
{
    std::copy(std::begin(other.m_flags), std::end(other.m_flags), std::begin(m_flags));
    return *this;
}

// Moving copies the flags, as they are held in the array itself, and leaves the source unchanged.
QUICKMEND_DIRECTOR& QUICKMEND_DIRECTOR::operator=(QUICKMEND_DIRECTOR&& other)
{
    std::copy(std::begin(other.m_flags), std::end(other.m_flags), std::begin(m_flags));
    return *this;
}

QUICKMEND_OP& QUICKMEND_OP::operator=(const QUICKMEND_OP& other)
{
    m_word = other.m_word;
    return *this;
}

// True when one of the three fixup flows applies; they are asked in this order and the first that
// holds ends the search.
bool QUICKMEND_OP::is_post_route_fixup_flow()
{
    return is_recompile_place_fixup_flow() || is_recompile_place_fixup_bsyn() || is_recompile_hold_fixup_flow();
}

QUICKMEND_CALLBACK::QUICKMEND_CALLBACK() = default;
QUICKMEND_ENV::QUICKMEND_ENV() = default;
