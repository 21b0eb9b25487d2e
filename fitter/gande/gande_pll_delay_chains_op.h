#pragma once
// The PLL delay-chain operation: applies the user's delay-chain assignments
// to the design's PLLs, selects the I/O PLLs whose feedback the fitter
// compensates, and compensates them in the routed timing netlist
// (gande_pll_delay_chains_op_compensation.cpp). The family's derived class
// supplies the delay models, the model of an atom, the LVDS ports of a
// counter and a per-device override.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_pll_configurable_delay_model.h"

#include "db_krb_atom/krb_atom_values.h"
#include "db_krb_atom/krb_port_type.h"
#include "h/vek_enum_type.h"
#include "h/vek_hash_lite.h"
#include "vrl_roz/roz_utility.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ROZ_NETLIST;

class GANDE_EXPORT GANDE_PLL_DELAY_CHAINS_OP {
public:
    enum PLL_OPTIMIZATION_MODE : int { PLL_OPTIMIZATION_BASIC = 0, PLL_OPTIMIZATION_MODE_1 = 1, PLL_OPTIMIZATION_MODE_2 = 2 };
    enum PLL_COMPENSATION_STATUS : int {
        PLL_COMPENSATION_DONE = 0,
        PLL_COMPENSATION_NO_CLOCK_PATH = 1, // no timing path from a PLL output
        PLL_COMPENSATION_NO_DATA_PATH = 2,  // no data path into the register the PLL clocks
    };

    explicit GANDE_PLL_DELAY_CHAINS_OP(GANDE_ENV* env);
    GANDE_PLL_DELAY_CHAINS_OP(const GANDE_PLL_DELAY_CHAINS_OP&) = default;
    GANDE_PLL_DELAY_CHAINS_OP& operator=(const GANDE_PLL_DELAY_CHAINS_OP&) = default;
    virtual ~GANDE_PLL_DELAY_CHAINS_OP();

    // Fills the models once, applies user assignments, selects the PLLs and,
    // in mode 0, compensates them. True unless an internal error stops it.
    bool work(PLL_OPTIMIZATION_MODE mode);

    const std::vector<GANDE_PLL_CONFIGURABLE_DELAY_MODEL>& get_delay_models() const { return m_delay_models; }
    const std::vector<KRB_ATOM_NODE*>& get_pll_list() const { return m_plls; }
    bool get_refclk_input_buffer_fix() const { return m_refclk_input_buffer_fix; }

protected:
    // One finalized model per PLL kind.
    virtual void fill_delay_models() = 0;
    // The output port (type, index) whose assignments an LVDS or counter
    // group also takes; false for none.
    virtual bool fill_in_lvds_port_type_and_index_for_c_counter(std::size_t index, DB_OUTPUT_PORT_TYPE* port_type,
                                                                std::uint16_t* port_index) const;
    // An index at or beyond the number of models means no model.
    virtual std::size_t get_delay_model_index(const KRB_ATOM_NODE* atom) const = 0;
    // The PLL's outputs of the type that drive something; only the one
    // marked by assignment 625 when one is.
    virtual std::vector<KRB_ATOM_OTERM*> get_required_outclk_oterms(const KRB_ATOM_NODE* pll_atom,
                                                                    DB_OUTPUT_PORT_TYPE port_type) const;
    // True when the family set the PLL's chains itself.
    virtual bool corner_case_override_done(KRB_ATOM_NODE* pll_atom,
                                           VEK_ENUM_TYPE<KRB_PLL_COMPENSATION_MODE_ENUM> compensation_mode,
                                           const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model) const;

    bool set_user_assigned_delay_chains(KRB_ATOM_NODE* atom, bool* optimize);
    bool set_all_to_zero(KRB_ATOM_NODE* atom) const;
    bool has_pll_delay_model_for_atom(const KRB_ATOM_NODE* atom) const;
    // Atom input terminal to the id of the timing node that stands for it.
    VEK_HASH_LITE<const KRB_ATOM_ITERM*, int> create_iterm_to_roz_node_id_hash(const ROZ_NETLIST* netlist) const;

    // ---- compensation (gande_pll_delay_chains_op_compensation.cpp) ---------
    bool perform_basic_optimization();
    PLL_COMPENSATION_STATUS perform_basic_optimization_on_kz_pll(KRB_ATOM_NODE* pll, ROZ_NETLIST* netlist);
    PLL_COMPENSATION_STATUS perform_basic_optimization_on_mz_pll(KRB_ATOM_NODE* pll, ROZ_NETLIST* netlist);
    // The desired amount after the KORVEL stability limit.
    int update_desired_feedback_delay(int desired, const ROZ_UTILITY& utility, const std::vector<ROZ_EDGE*>& pll_edges,
                                      KRB_ATOM_NODE* pll) const;
    // Whether the path searches remember their dead ends (on unless a
    // benchmark compares without).
    void set_trace_memo(bool on) { m_trace_memo = on; }

    GANDE_ENV* m_env;
    std::vector<GANDE_PLL_CONFIGURABLE_DELAY_MODEL> m_delay_models;
    std::vector<KRB_ATOM_NODE*> m_plls;
    bool m_refclk_input_buffer_fix = false;

private:
    const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model_of(const KRB_ATOM_NODE* atom) const;
    // The assignment's value on the port (31236: the atom itself).
    bool lookup_port_assignment(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type, std::uint16_t port_index,
                                int variable, int* delay_value) const;
    // The counter term of a KORVEL PLL (ps).
    int korvel_counter_term(const KRB_ATOM_NODE* pll) const;
    int board_delay(const KRB_ATOM_NODE* pll) const;
    // A path search as deep as "gande_pll_delay_chains_max_hops" allows.
    ROZ_UTILITY trace_utility() const;
    bool m_trace_memo = true;
};
