/*
 * Keeps two separate stores: a map from atom id to region id, and a vector of region records whose
 * index is the region id. Adding a record returns the id that callers then store for their atoms.
 * Records are only appended, so an id stays valid until clear empties both stores.
 */
#include "db_krb/krb_dfp_result.h"

void KRB_DFP_RESULT::add_atom_zrg_id(int atom_id, int zrg_id)
{
    // Every negative id erases, so a lookup never returns a negative value other than -1.
    if (zrg_id < 0)
        m_atom_zrg_ids.erase(atom_id);
    else
        m_atom_zrg_ids[atom_id] = zrg_id;
}

int KRB_DFP_RESULT::get_atom_zrg_id(int atom_id) const
{
    auto it = m_atom_zrg_ids.find(atom_id);
    return it == m_atom_zrg_ids.end() ? -1 : it->second;
}

int KRB_DFP_RESULT::add_dfp_result_xr(const KRB_DFP_RESULT_XR& result)
{
    // Growing the vector may move the records, so pointers from get_dfp_result_xr must not be kept
    // across an add.
    m_regions.push_back(result);
    return static_cast<int>(m_regions.size()) - 1;
}

std::unique_ptr<KRB_DFP_RESULT_XR> KRB_DFP_RESULT::alloc_dfp_result_xr(const std::string& name,
                                                                      const std::string& parent,
                                                                      const std::string& origin, int width, int height,
                                                                      int region_id, bool fixed_size, bool reserved)
{
    // Starts as not placed; m_region_id is independent of the index the record gets when added.
    auto result = std::make_unique<KRB_DFP_RESULT_XR>(name, parent, origin, width, height, false);
    result->m_region_id = region_id;
    result->m_fixed_size = fixed_size;
    result->m_reserved = reserved;
    return result;
}

int KRB_DFP_RESULT::add_dfp_result_xr(std::unique_ptr<KRB_DFP_RESULT_XR> result)
{
    // The record is copied into the vector and the passed object is freed on return; null adds
    // nothing.
    return result != nullptr ? add_dfp_result_xr(*result) : -1;
}

const KRB_DFP_RESULT_XR* KRB_DFP_RESULT::get_dfp_result_xr(int zrg_id) const
{
    if (zrg_id < 0 || zrg_id >= static_cast<int>(m_regions.size())) return nullptr;
    return &m_regions[static_cast<size_t>(zrg_id)];
}

KRB_DFP_RESULT_XR* KRB_DFP_RESULT::get_dfp_result_xr(int zrg_id)
{
    return const_cast<KRB_DFP_RESULT_XR*>(static_cast<const KRB_DFP_RESULT*>(this)->get_dfp_result_xr(zrg_id));
}

void KRB_DFP_RESULT::clear()
{
    m_atom_zrg_ids.clear();
    m_regions.clear();
}
