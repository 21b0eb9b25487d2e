#pragma once
// The corners loaded into a timing netlist, in the order they were inserted,
// and the current one.
#include "vrl_roz/roz_timing_model.h"

#include <vector>

class ROZ_NETLIST;

class ROZ_CORNER_MANAGER {
public:
    // The internal corner of the model, inserting it when it is not loaded
    // yet. The first corner inserted becomes the current one.
    int insert_corner(const ROZ_TIMING_MODEL& model, ROZ_NETLIST* netlist);
    bool has_corner(const ROZ_TIMING_MODEL& model) const { return get_internal_corner(model) >= 0; }
    // -1 when the model is not loaded.
    int get_internal_corner(const ROZ_TIMING_MODEL& model) const;
    std::vector<ROZ_TIMING_MODEL> get_loaded_timing_models() const;
    // False (nothing changed) when the model is not loaded.
    bool change_corner(const ROZ_TIMING_MODEL& model);
    // Unloads the corner: it is no longer found (get_internal_corner -1) nor
    // listed until it is inserted again, which gives it back its internal
    // corner (its delays in the netlist's tables are then stale until
    // annotated again). A current corner that is erased hands over to the
    // first corner still loaded (none: -1). False when it is not loaded.
    bool erase_corner(const ROZ_TIMING_MODEL& model);
    // Null before the first corner is inserted.
    const ROZ_TIMING_MODEL* get_current_model() const;
    int get_current_internal_corner() const { return m_current; }

    void set_annotation_in_progress(bool on) { m_annotation_in_progress = on; }
    bool is_annotation_in_progress() const { return m_annotation_in_progress; }

private:
    std::vector<ROZ_TIMING_MODEL> m_models;
    std::vector<bool> m_erased; // by internal corner
    int m_current = -1;
    bool m_annotation_in_progress = false;
};
