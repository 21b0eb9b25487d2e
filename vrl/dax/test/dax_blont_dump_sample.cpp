// Writes the interconnect circuit of a small wire (three RC sections, a
// used load at the far end and an unused one in the middle) into the given
// folder, and beside it what a reader must find: "nodes N", "loads N",
// "input_node N". Python's json module then reads the circuit.
#include "vlg_dspf/dspf_net.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dax_blont_dump_sample FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    VUNE_ENGINE engine;
    if (!engine.alloc_and_load_data("KVS10", 0, 1, 0)) return 1;
    const short model = engine.get_switch_model_id("sw_kz_wm_v16");
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    network->num_nodes = 5;
    network->resistors = {{1, 2, 100.0f}, {2, 3, 100.0f}, {3, 4, 100.0f}};
    network->capacitors = {{2, 0, 2e-15f}, {0, 3, 2e-15f}, {4, 0, 2e-15f}};
    VUNE_CIRCUIT circuit(&engine);
    circuit.set_dspf_net(DSPF_NET(network, 0x80000001u));
    circuit.set_driver_circuit_node(1);
    circuit.set_driver_type(model);
    circuit.add_load(VUNE_LOAD(0x80000002u, 0, 4, model, VUNE_DRIVER_MODE_ON));
    circuit.add_load(VUNE_LOAD(0x80000003u, 1, 3, model, VUNE_DRIVER_MODE_OFF));
    DAX_RE_TREE_NODE node(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(271));
    dax_dump_blont_circuit_json(&node, circuit, nullptr);
    std::ofstream expected("expected.txt");
    expected << "nodes 5\nloads 2\ninput_node 1\n";
    return expected ? 0 : 1;
}
