// Writes the snapshot of a routed example design and, beside it, what a
// reader must find in it: "atoms N" and "nodes N" (routing-element network
// nodes) and "models N". Python's json module then reads the snapshot.
#include "vrl/dax/test/dax_snapshot_fixture.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dax_snapshot_sample FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    snapshot_test::ROUTED_DESIGN design("io_heavy.json", "MDS20");
    if (design.cmp == nullptr) return 1;
    std::size_t atoms = 0;
    for (const KRB_ATOM_NODE* atom : design.chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        (void)atom;
        ++atoms;
    }
    const std::size_t nodes = design.chip->get_crf_re_network()->num_nodes() +
                              design.chip->get_blc_re_network()->num_nodes() +
                              design.chip->get_fcd_re_network()->num_nodes();
    snapshot_test::TEMP_DIR::write(folder + "/snapshot.json", design.save());
    snapshot_test::TEMP_DIR::write(folder + "/expected.txt", "atoms " + std::to_string(atoms) + "\nnodes " +
                                                                 std::to_string(nodes) + "\nmodels " +
                                                                 std::to_string(design.models.size()) + "\n");
    return 0;
}
