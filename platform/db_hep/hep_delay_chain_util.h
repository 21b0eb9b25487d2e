#pragma once
// The I/O delay chains of a device family, as the current device's
// delay-chain table describes them (basic-info 2-D integer DELAY_CHAINS, one
// row per kind: kind, largest setting, default, paired fine kind, flags,
// enabling basic-info boolean, assignment variable, user-set atom boolean).
// A kind the table lacks has no setting range (largest 0), no pair and no
// assignment variable.
#include "koj_lof/lof_enums.h"
#include "vlg_dev/dev_enums.h"

#include <cstdint>
#include <utility>
#include <vector>

class DEV_PAD;
class KRB_ATOM_NODE;
class MEM_SEGMENT;

// One row of the table.
struct HEP_DELAY_CHAIN_ROW {
    LOF_UINT_DATA_ENUM kind = LOF_UINT_DATA_INVALID;
    unsigned max_setting = 0;
    unsigned default_setting = 0;
    LOF_UINT_DATA_ENUM paired_kind = LOF_UINT_DATA_INVALID;
    int flags = 0;
    int dev_bool = -1;
    int wob_variable = -1;
    int user_set_bool = -1;
    enum : int { USER = 1, AUTO = 2, NO_AUTO = 4 };
};

// The rows of the current device's table (empty without a device or table);
// rows with out-of-range numbers are left out.
const std::vector<HEP_DELAY_CHAIN_ROW>& hep_delay_chain_rows();
// The row of a kind; null when the table lacks it.
const HEP_DELAY_CHAIN_ROW* hep_find_delay_chain_row(LOF_UINT_DATA_ENUM kind);

// The timing corners the delay-chain optimisation measures: two slow
// corners (0, 1) and the fast corner (2).
enum HEP_TIMING_MODEL : int {
    HEP_TIMING_MODEL_SLOW = 0,
    HEP_TIMING_MODEL_SLOW_COLD = 1,
    HEP_TIMING_MODEL_FAST = 2,
};
inline constexpr int HEP_MAX_TIMING_CORNERS = 3;

class HEP_DELAY_CHAIN_UTIL {
public:
    // A new utility for the family, owned by the caller; the segment changes
    // nothing.
    static HEP_DELAY_CHAIN_UTIL* create_util(MEM_SEGMENT* segment, DEV_FAMILY_ENUM family);
    virtual ~HEP_DELAY_CHAIN_UTIL() = default;
    HEP_DELAY_CHAIN_UTIL(const HEP_DELAY_CHAIN_UTIL&) = delete;
    HEP_DELAY_CHAIN_UTIL& operator=(const HEP_DELAY_CHAIN_UTIL&) = delete;

    DEV_FAMILY_ENUM get_family() const { return m_family; }
    // The kinds users may assign, and those automatic selection may set,
    // in table order; each with its count.
    void get_user_delay_chain_types(const LOF_UINT_DATA_ENUM** kinds, int* count) const;
    void get_auto_delay_chain_types(const LOF_UINT_DATA_ENUM** kinds, int* count) const;
    // A kind the table keeps from automatic setting.
    bool is_excluded_from_auto(LOF_UINT_DATA_ENUM kind) const;
    // The fine kind paired with a coarse one; LOF_UINT_DATA_INVALID for none.
    LOF_UINT_DATA_ENUM get_paired_delay_chain_type(LOF_UINT_DATA_ENUM kind) const;
    // The default setting of a kind on an atom: the table's default (the pad,
    // its orientation and the other arguments do not change it here).
    unsigned get_default_setting(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, const DEV_PAD* pad, int a, int b,
                                 bool horizontal) const;
    // DQ/DQS roles of a pin, as the pin's atom booleans record them.
    bool is_dq(const KRB_ATOM_NODE* atom) const;
    bool is_dqs(const KRB_ATOM_NODE* atom) const;
    bool is_dqsn(const KRB_ATOM_NODE* atom) const;
    // The family's DQS local-clock chain (kind 17) when the table has it.
    LOF_UINT_DATA_ENUM get_dqs_delay_chain_type() const;
    // The corners a family's chains are timed in: every family here has the
    // three corners of HEP_TIMING_MODEL, in that order.
    int get_num_timing_corners() const { return HEP_MAX_TIMING_CORNERS; }
    const HEP_TIMING_MODEL* get_timing_corners() const;
    // "Slow", "Slow Cold", "Fast"; "Unknown" for another value.
    static const char* get_timing_mondel_type_string(HEP_TIMING_MODEL corner);
    // The model kind of the device timing model that times a corner: 0 the
    // slow model, 1 the fast one.
    static int get_dat_timing_model(HEP_TIMING_MODEL corner) { return corner == HEP_TIMING_MODEL_FAST ? 1 : 0; }

private:
    explicit HEP_DELAY_CHAIN_UTIL(DEV_FAMILY_ENUM family);
    DEV_FAMILY_ENUM m_family;
    std::vector<LOF_UINT_DATA_ENUM> m_user;
    std::vector<LOF_UINT_DATA_ENUM> m_auto;
};

// The cascaded pad-to-register chain: one setting spread over element
// chains of decreasing step. Element 0 has the fine step, element i > 0 a
// step of `steps[i]` fine steps; a setting s is s / steps[1] coarse steps
// and s % steps[1] fine steps (two elements).
class HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL {
public:
    explicit HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL(DEV_FAMILY_ENUM family) : m_family(family) {}
    virtual ~HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL() = default;
    HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL(const HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL&) = delete;
    HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL& operator=(const HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL&) = delete;

    DEV_FAMILY_ENUM get_family() const { return m_family; }

    // The element kinds and steps (steps[0] the fine delay in ps, steps[1]
    // the coarse step in fine steps; a step below 1 counts as 1).
    void initialize(const std::vector<LOF_UINT_DATA_ENUM>& kinds, const std::vector<int>& steps, bool flag);
    const std::vector<LOF_UINT_DATA_ENUM>& get_descriptor() const { return m_kinds; }
    // Element settings to one setting and back.
    unsigned get_user_setting(const std::vector<unsigned>& elements, bool horizontal, bool a, bool b) const;
    std::vector<unsigned> get_setting(unsigned setting, bool horizontal, bool a, bool b) const;
    // The setting with its delay in ps.
    std::pair<unsigned, int> get_setting_delay_pair(unsigned setting, bool horizontal, bool a, bool b) const;

private:
    DEV_FAMILY_ENUM m_family;
    std::vector<LOF_UINT_DATA_ENUM> m_kinds;
    int m_fine_ps = 0;
    int m_ratio = 1;
};
