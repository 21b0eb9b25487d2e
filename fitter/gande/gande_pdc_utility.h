#pragma once
// Power-driven-compile data of the current compile, for the placer library:
// the mode the project asks for (option 763), and per output terminal its
// clock domain, clock fmax requirement, toggle rate and static probability,
// from the power-analysis singleton and the signal-activity table it hands
// over. The table is owned here; the singleton is released with the data.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_utilities.h"

class CMP_FACADE;
class MAVRO_SA_DATA;
class ROV_UTILITY;

class GANDE_EXPORT GANDE_PDC_UTILITY : public BOXAL_PDC_UTILITY {
public:
    enum PDC_MODE : int { PDC_OFF = 0, PDC_NORMAL = 1, PDC_EXTRA_EFFORT = 2 };

    // Over the current hub's compile; without one: internal error
    // "cmp_facade != 0".
    GANDE_PDC_UTILITY();
    ~GANDE_PDC_UTILITY() override;
    // Copies would free the one table twice.
    GANDE_PDC_UTILITY(const GANDE_PDC_UTILITY&) = delete;
    GANDE_PDC_UTILITY& operator=(const GANDE_PDC_UTILITY&) = delete;

    void destroy_data() override;
    // Normal mode with "gande_use_cdc" only: the clock domains, unless the
    // data still reflects the netlist.
    void load_clock_domain_data() override;
    // Extra-effort mode only: clock domains and signal activities; the
    // report of activity files read comes with the first load only.
    void load_signal_activity_data() override;
    // 0.0 for a null terminal or with "gande_use_cdc" off.
    float get_clock_fmax_requirement(KRB_ATOM_OTERM* oterm) const override;
    float get_toggle_rate(KRB_ATOM_OTERM* oterm) const override;
    float get_static_probability(KRB_ATOM_OTERM* oterm) const override;
    int get_clock_domain_id(KRB_ATOM_OTERM* oterm) const override;
    bool pdc_is_on() const override { return m_pdc_mode != PDC_OFF; }
    void indicate_atom_netlist_is_modified() override { m_sa_data_valid = false; }
    bool sa_data_reflects_atom_netlist_exactly() const override { return m_sa_data_valid; }
    bool normal_pdc_is_on() const override { return m_pdc_mode == PDC_NORMAL; }
    bool extra_effort_pdc_is_on() const override { return m_pdc_mode == PDC_EXTRA_EFFORT; }
    void set_should_do_mac_port_swapping(bool on) override { m_should_do_mac_port_swapping = on; }
    bool get_should_do_mac_port_swapping() const override { return m_should_do_mac_port_swapping; }

    CMP_FACADE* get_cmp() const { return m_cmp; }
    int get_pdc_mode() const { return m_pdc_mode; }

private:
    void request_timing_facade() const;
    const struct MAVRO_SIGNAL_DATA& signal_data_of(const KRB_ATOM_OTERM* oterm) const;
    void free_sa_data();

    CMP_FACADE* m_cmp;
    // Mutable: the fmax query asks the singleton anew, as the data model
    // keeps the pointer it was handed last.
    mutable ROV_UTILITY* m_rov_util = nullptr;
    MAVRO_SA_DATA* m_sa_data = nullptr;
    bool m_sa_data_valid = false;
    int m_pdc_mode = PDC_OFF;
    bool m_should_do_mac_port_swapping = true;
};
