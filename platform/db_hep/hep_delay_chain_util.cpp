/*
 * Turns the current device's delay-chain table into checked rows and answers questions about chain
 * kinds from them. The rows are read on demand and kept until the device generation changes;
 * lookups by kind search them in table order. A HEP_DELAY_CHAIN_UTIL copies its user and automatic
 * kinds when it is built, while its other table queries look at the current rows, so one built
 * before a device change keeps its old lists. The cascade utility does not use the table: it
 * converts between one setting and its element settings with the numbers given to initialize,
 * which has to run first.
 */
#include "db_hep/hep_delay_chain_util.h"

#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

namespace {

bool atom_bool(const KRB_ATOM_NODE* atom, LOF_BOOL_DATA_ENUM e)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    bool value = false;
    // True needs both a successful read and a true value; a null atom, no interface or an
    // attribute that cannot be read all count as false.
    return atom != nullptr && lof != nullptr && lof->get_bool_data(atom, e, &value) && value;
}

std::vector<HEP_DELAY_CHAIN_ROW> read_rows()
{
    std::vector<HEP_DELAY_CHAIN_ROW> rows;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_BASIC_INFO* info = device != nullptr ? device->get_basic_info() : nullptr;
    // The enum is checked before the data is fetched, so a device without this table yields an
    // empty list.
    if (info == nullptr || !info->is_valid_2d_int_enum(DEV_BASIC_INFO_2D_INT_DELAY_CHAINS)) return rows;
    for (const std::vector<int>& r : info->get_2d_int_data(DEV_BASIC_INFO_2D_INT_DELAY_CHAINS)) {
        // The tests and copies below index r[0] to r[7], so a row of another length is skipped
        // before any of them runs.
        if (r.size() != 8) continue;
        // Kinds are attribute numbers; settings fit a delay-chain register.
        if (r[0] < 0 || r[0] >= static_cast<int>(LOF_UINT_DATA_COUNT) || r[1] < 0 || r[1] > 65535 || r[2] < 0 ||
            r[2] > r[1] || r[3] < -1 || r[3] >= static_cast<int>(LOF_UINT_DATA_COUNT) || r[6] < -1 ||
            r[7] < -1 || r[7] >= static_cast<int>(LOF_BOOL_DATA_COUNT))
            continue;
        HEP_DELAY_CHAIN_ROW row;
        row.kind = static_cast<LOF_UINT_DATA_ENUM>(r[0]);
        row.max_setting = static_cast<unsigned>(r[1]);
        row.default_setting = static_cast<unsigned>(r[2]);
        // A table value of -1 means no paired kind and becomes the invalid enum value; the range
        // test above has already ruled out anything lower.
        row.paired_kind = r[3] < 0 ? LOF_UINT_DATA_INVALID : static_cast<LOF_UINT_DATA_ENUM>(r[3]);
        row.flags = r[4];
        row.dev_bool = r[5];
        row.wob_variable = r[6];
        row.user_set_bool = r[7];
        rows.push_back(row);
    }
    return rows;
}

} // namespace

const std::vector<HEP_DELAY_CHAIN_ROW>& hep_delay_chain_rows()
{
    // Read again whenever another device became current.
    static unsigned long long generation = ~0ull;
    static std::vector<HEP_DELAY_CHAIN_ROW> rows;
    const unsigned long long now = YUST_UTILITY::get_device_generation();
    // The start value ~0 makes the first call read the table. Assigning the new rows replaces the
    // old elements, so a row pointer from hep_find_delay_chain_row must not be kept across a
    // device change.
    if (now != generation) {
        rows = read_rows();
        generation = now;
    }
    return rows;
}

const HEP_DELAY_CHAIN_ROW* hep_find_delay_chain_row(LOF_UINT_DATA_ENUM kind)
{
    // If the table repeats a kind, the first row wins.
    for (const HEP_DELAY_CHAIN_ROW& row : hep_delay_chain_rows())
        if (row.kind == kind) return &row;
    return nullptr;
}

HEP_DELAY_CHAIN_UTIL* HEP_DELAY_CHAIN_UTIL::create_util(MEM_SEGMENT*, DEV_FAMILY_ENUM family)
{
    return new HEP_DELAY_CHAIN_UTIL(family);
}

HEP_DELAY_CHAIN_UTIL::HEP_DELAY_CHAIN_UTIL(DEV_FAMILY_ENUM family) : m_family(family)
{
    // The flags are bits, so a row with flags 3 (USER and AUTO) goes into both lists. The family
    // is only stored; it does not filter the rows.
    for (const HEP_DELAY_CHAIN_ROW& row : hep_delay_chain_rows()) {
        if ((row.flags & HEP_DELAY_CHAIN_ROW::USER) != 0) m_user.push_back(row.kind);
        if ((row.flags & HEP_DELAY_CHAIN_ROW::AUTO) != 0) m_auto.push_back(row.kind);
    }
}

// The pointer refers to this object's own vector and is valid only while the object lives. For an
// empty list it may be null, so callers must go by the count.
void HEP_DELAY_CHAIN_UTIL::get_user_delay_chain_types(const LOF_UINT_DATA_ENUM** kinds, int* count) const
{
    *kinds = m_user.data();
    *count = static_cast<int>(m_user.size());
}

void HEP_DELAY_CHAIN_UTIL::get_auto_delay_chain_types(const LOF_UINT_DATA_ENUM** kinds, int* count) const
{
    *kinds = m_auto.data();
    *count = static_cast<int>(m_auto.size());
}

bool HEP_DELAY_CHAIN_UTIL::is_excluded_from_auto(LOF_UINT_DATA_ENUM kind) const
{
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(kind);
    // A kind without a row is not excluded; only an explicit NO_AUTO flag does that.
    return row != nullptr && (row->flags & HEP_DELAY_CHAIN_ROW::NO_AUTO) != 0;
}

LOF_UINT_DATA_ENUM HEP_DELAY_CHAIN_UTIL::get_paired_delay_chain_type(LOF_UINT_DATA_ENUM kind) const
{
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(kind);
    return row != nullptr ? row->paired_kind : LOF_UINT_DATA_INVALID;
}

unsigned HEP_DELAY_CHAIN_UTIL::get_default_setting(const KRB_ATOM_NODE*, LOF_UINT_DATA_ENUM kind, const DEV_PAD*, int,
                                                   int, bool) const
{
    const HEP_DELAY_CHAIN_ROW* row = hep_find_delay_chain_row(kind);
    // A kind without a row gives 0, which looks the same as a row whose default is 0.
    return row != nullptr ? row->default_setting : 0;
}

const HEP_TIMING_MODEL* HEP_DELAY_CHAIN_UTIL::get_timing_corners() const
{
    // Static storage keeps the returned pointer valid after the call. The order matches the enum
    // values, so a corner's value is also its index here.
    static const HEP_TIMING_MODEL corners[HEP_MAX_TIMING_CORNERS] = {HEP_TIMING_MODEL_SLOW, HEP_TIMING_MODEL_SLOW_COLD,
                                                                     HEP_TIMING_MODEL_FAST};
    return corners;
}

const char* HEP_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(HEP_TIMING_MODEL corner)
{
    switch (corner) {
    case HEP_TIMING_MODEL_SLOW: return "Slow";
    case HEP_TIMING_MODEL_SLOW_COLD: return "Slow Cold";
    case HEP_TIMING_MODEL_FAST: return "Fast";
    default: return "Unknown";
    }
}

bool HEP_DELAY_CHAIN_UTIL::is_dq(const KRB_ATOM_NODE* atom) const { return atom_bool(atom, LOF_BOOL_IO_DQ); }
bool HEP_DELAY_CHAIN_UTIL::is_dqs(const KRB_ATOM_NODE* atom) const { return atom_bool(atom, LOF_BOOL_IO_DQS); }
bool HEP_DELAY_CHAIN_UTIL::is_dqsn(const KRB_ATOM_NODE* atom) const { return atom_bool(atom, LOF_BOOL_IO_DQSN); }

LOF_UINT_DATA_ENUM HEP_DELAY_CHAIN_UTIL::get_dqs_delay_chain_type() const
{
    return hep_find_delay_chain_row(LOF_UINT_DQS_LOCAL_CLOCK_DELAY) != nullptr ? LOF_UINT_DQS_LOCAL_CLOCK_DELAY
                                                                                : LOF_UINT_DATA_INVALID;
}

void HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL::initialize(const std::vector<LOF_UINT_DATA_ENUM>& kinds,
                                                      const std::vector<int>& steps, bool)
{
    m_kinds = kinds;
    m_fine_ps = steps.empty() ? 0 : steps[0];
    // The ratio is kept at 1 or more because get_setting divides by it.
    m_ratio = steps.size() > 1 && steps[1] > 1 ? steps[1] : 1;
}

unsigned HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL::get_user_setting(const std::vector<unsigned>& elements, bool, bool,
                                                                bool) const
{
    // Missing elements count as 0 and those after the second are ignored. With a ratio of 8,
    // elements {3, 2} give 2 * 8 + 3 = 19.
    const unsigned fine = elements.empty() ? 0 : elements[0];
    const unsigned coarse = elements.size() > 1 ? elements[1] : 0;
    return coarse * static_cast<unsigned>(m_ratio) + fine;
}

std::vector<unsigned> HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL::get_setting(unsigned setting, bool, bool, bool) const
{
    std::vector<unsigned> out(m_kinds.size(), 0);
    if (out.empty()) return out;
    // A single element takes the whole setting, since there is no coarse chain to carry the rest.
    if (out.size() == 1) {
        out[0] = setting;
        return out;
    }
    // This reverses get_user_setting: with a ratio of 8, setting 19 gives 19 % 8 = 3 fine and 19 /
    // 8 = 2 coarse. Elements after the second stay 0.
    out[0] = setting % static_cast<unsigned>(m_ratio);
    out[1] = setting / static_cast<unsigned>(m_ratio);
    return out;
}

std::pair<unsigned, int> HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL::get_setting_delay_pair(unsigned setting, bool, bool,
                                                                                     bool) const
{
    // The product is formed in 64 bits and then capped at the largest int: 3,000,000 steps of
    // 1,000 ps would be 3,000,000,000, so 2,147,483,647 is returned.
    const long long ps = static_cast<long long>(setting) * m_fine_ps;
    return {setting, ps > 2147483647LL ? 2147483647 : static_cast<int>(ps)};
}
