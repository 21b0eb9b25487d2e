/*
 * Gives read access to a shared RC network, with resistances adjusted for temperature and a JSON
 * dump, and treats a net without a network as having no records.
 */
#include "vrl_vune/vune_parasitic_net.h"

namespace {

const std::vector<VUNE_RC_RECORD>& vune_no_records()
{
    // The getters return references, so the empty case needs a vector that outlives the call.
    static const std::vector<VUNE_RC_RECORD> none;
    return none;
}

json::Array vune_records_json(const std::vector<VUNE_RC_RECORD>& records)
{
    json::Array array;
    for (const VUNE_RC_RECORD& record : records) {
        json::Array entry;
        entry.Insert(json::Number(record.node1));
        entry.Insert(json::Number(record.node2));
        entry.Insert(json::Number(record.value));
        array.Insert(entry);
    }
    return array;
}

} // namespace

const std::vector<VUNE_RC_RECORD>& VUNE_PARASITIC_NET::get_resistors() const
{
    return m_network ? m_network->resistors : vune_no_records();
}

const std::vector<VUNE_RC_RECORD>& VUNE_PARASITIC_NET::get_capacitors() const
{
    return m_network ? m_network->capacitors : vune_no_records();
}

double VUNE_PARASITIC_NET::get_resistance(const VUNE_RC_RECORD& resistor, double temperature) const
{
    if (!m_network) return resistor.value;
    // With a coefficient of 0.004 and a reference of 25 C, 100 ohms become 124 ohms at 85 C. The
    // record itself stays unchanged.
    return resistor.value *
           (1.0 + m_network->temperature_coefficient * (temperature - m_network->reference_temperature));
}

void VUNE_PARASITIC_NET::dump_json(json::Object& object) const
{
    object["num_nodes"] = json::Number(get_num_nodes());
    object["resistors"] = vune_records_json(get_resistors());
    object["capacitors"] = vune_records_json(get_capacitors());
}
