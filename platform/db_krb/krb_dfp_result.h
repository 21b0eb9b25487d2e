#pragma once
// Floorplan results of a compile: the placement region (Corral region id)
// recorded for each atom id, and one record per placed region. A later
// compile reads them to preserve regions.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The placement of one region: name, parent region, origin text ("X12_Y3"),
// size, and whether the fitter placed it. A region exported from the user
// region list also carries its id there, whether its size was fixed (not
// sized automatically) and whether it was reserved.
class KRB_DFP_RESULT_XR {
public:
    KRB_DFP_RESULT_XR() = default;
    KRB_DFP_RESULT_XR(std::string name, std::string parent, std::string origin, int width, int height,
                      bool placed)
        : m_name(std::move(name)), m_parent(std::move(parent)), m_origin(std::move(origin)), m_width(width),
          m_height(height), m_placed(placed)
    {
    }

    const std::string& get_name() const { return m_name; }
    const std::string& get_parent() const { return m_parent; }
    const std::string& get_origin() const { return m_origin; }
    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    bool is_region_placed() const { return m_placed; }
    void set_region_placed(bool placed) { m_placed = placed; }
    int get_region_id() const { return m_region_id; }
    bool is_fixed_size() const { return m_fixed_size; }
    bool is_reserved() const { return m_reserved; }

private:
    std::string m_name;
    std::string m_parent;
    std::string m_origin;
    int m_width = 0;
    int m_height = 0;
    bool m_placed = false;
    int m_region_id = -1;
    bool m_fixed_size = false;
    bool m_reserved = false;

    friend class KRB_DFP_RESULT;
};

class KRB_DFP_RESULT {
public:
    // Records the region of an atom; -1 removes the record.
    void add_atom_zrg_id(int atom_id, int zrg_id);
    // The region recorded for the atom, -1 when none.
    int get_atom_zrg_id(int atom_id) const;

    // Region records are addressed by region id (their index).
    int add_dfp_result_xr(const KRB_DFP_RESULT_XR& result);
    // A record of a region of the user region list, to be added with the
    // overload below (which takes it over).
    static std::unique_ptr<KRB_DFP_RESULT_XR> alloc_dfp_result_xr(const std::string& name, const std::string& parent,
                                                                  const std::string& origin, int width, int height,
                                                                  int region_id, bool fixed_size, bool reserved);
    int add_dfp_result_xr(std::unique_ptr<KRB_DFP_RESULT_XR> result);
    const KRB_DFP_RESULT_XR* get_dfp_result_xr(int zrg_id) const;
    KRB_DFP_RESULT_XR* get_dfp_result_xr(int zrg_id);
    int get_num_dfp_result_xrs() const { return static_cast<int>(m_regions.size()); }

    // True when any atom or region was recorded.
    bool has_results() const { return !m_atom_zrg_ids.empty() || !m_regions.empty(); }
    void clear();

private:
    std::unordered_map<int, int> m_atom_zrg_ids;
    std::vector<KRB_DFP_RESULT_XR> m_regions;
};
