/*
 * Gives indexed access to a net's drivers and loads and sums its capacitors. Each indexed getter
 * first passes its index through one shared range check, which reports an internal error, and then
 * reads the vector that the index belongs to.
 */
#include "vlg_dspf/dspf_net.h"

#include "kfm_msg/msg_internal_error.h"

namespace {

const char* const DSPF_NET_SOURCE = "platform/vlg_dspf/dspf_net";

void dspf_check_index(int index, int size, int line)
{
    if (index < 0 || index >= size) MSG_INTERNAL_ERROR::report("index inside the net", "DSPF", DSPF_NET_SOURCE, line);
}

} // namespace

std::pair<int, short> DSPF_NET::get_driver_circuit_node_and_switch_model(int index) const
{
    dspf_check_index(index, get_num_drivers(), __LINE__);
    return m_drivers[static_cast<std::size_t>(index)];
}

std::pair<int, short> DSPF_NET::get_load_circuit_node_and_switch_model(int index) const
{
    dspf_check_index(index, get_num_matched_loads(), __LINE__);
    const LOAD& load = m_matched[static_cast<std::size_t>(index)];
    return {load.circuit_node, load.switch_model};
}

std::uint32_t DSPF_NET::get_load_gid(int index) const
{
    dspf_check_index(index, get_num_matched_loads(), __LINE__);
    return m_matched[static_cast<std::size_t>(index)].gid;
}

std::pair<int, int> DSPF_NET::get_load_sram_indices(int index) const
{
    dspf_check_index(index, get_num_matched_loads(), __LINE__);
    const LOAD& load = m_matched[static_cast<std::size_t>(index)];
    // A negative sram_first marks bits that are not known, so numbers are derived from the
    // position: load 0 gives 1 and 2, load 3 gives 7 and 8. A stored 0 is returned as it is.
    if (load.sram_first < 0) return {2 * index + 1, 2 * index + 2};
    return {load.sram_first, load.sram_second};
}

const DSPF_NET::LOAD& DSPF_NET::get_unmatched_load(int index) const
{
    dspf_check_index(index, get_num_unmatched_loads(), __LINE__);
    return m_unmatched[static_cast<std::size_t>(index)];
}

float DSPF_NET::get_total_cap() const
{
    // Summed in double so that rounding does not build up over many small values; no capacitors
    // give 0.
    double total = 0.0;
    for (const VUNE_RC_RECORD& c : get_capacitors()) total += c.value;
    return static_cast<float>(total);
}
