// A parasitic-data file over any bytes: parsed, read against a small part's
// switch models, and a net made for every routing element of MDS20 whose
// kind it describes; faults are the reader's errors, never crashes.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl_vune/vune_engine.h"

// Carries each input from JSON text through wire data and nets to a circuit netlist. The engine
// and the route info are set up on the first call and kept for later ones, while the names, wire
// data, wrapper and circuit are made anew for each input. A description error at any step drops
// the rest of that input, and the call still returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static VUNE_ENGINE* engine = [] {
        auto* e = new VUNE_ENGINE();
        e->alloc_and_load_data("MDS20", 0, 7, 0);
        return e;
    }();
    static const MOLP_ROUTE_INFO* route = [] {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("MDS20");
        if (die != nullptr && !die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
        return die != nullptr ? die->get_route_info() : nullptr;
    }();
    // Without both the route info and a loaded engine, the input is passed over before it is
    // parsed.
    if (route == nullptr || !engine->is_loaded()) return 0;
    std::vector<std::string> names;
    // Position i holds the name of switch model i, so the list follows the engine's numbering.
    for (int i = 0; i < engine->get_num_switch_models(); ++i) names.push_back(engine->get_switch_model_name(static_cast<short>(i)));
    try {
        auto wires = std::make_shared<const DSPF_WIRE_DATA>(
            DSPF_WIRE_DATA::read(DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.dspf.json"), names));
        const DSPF_WRAPPER wrapper(route, wires, names, wires->corners.front().name);
        VUNE_CIRCUIT circuit(engine);
        for (const DSPF_WIRE_KIND& kind : wires->kinds) {
            for (std::uint32_t gid : route->gids(kind.element)) {
                const DSPF_NET net = wrapper.get_dspf_net(gid);
                // One circuit serves all the nets, so the reset comes before the next net, driver
                // node and driver type are set.
                circuit.reset();
                circuit.set_dspf_net(net);
                circuit.set_driver_circuit_node(net.get_driver_circuit_node_and_switch_model(0).first);
                circuit.set_driver_type(net.get_driver_circuit_node_and_switch_model(0).second);
                engine->build_circuit_netlist(circuit, VUNE_TRANSITION_RISING);
            }
        }
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
