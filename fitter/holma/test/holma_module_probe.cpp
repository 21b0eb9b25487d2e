// Runs the fitter's life cycle on an example design and prints how it ended:
// "fitter ran" or "Internal Error: <text>" (exit status 3). Tests run it
// with a library folder of their own to see what a missing module does.
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_mgr/krb_design_description.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "fitter/holma/holma_main.h"
#include "kfm_msg/msg_internal_error.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: holma_module_probe DESIGN PART\n");
        return 2;
    }
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(argv[1]));
    CMP_FACADE* cmp = design ? zof_create_fake_fitter_environment_for_design(*design, argv[2]) : nullptr;
    if (cmp == nullptr) return 2;
    int status = 0;
    try {
        holma_initialize_fitter(cmp);
        holma_retime();
        std::printf("fitter ran\n");
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::printf("Internal Error: %s\n", e.condition().c_str());
        status = 3;
    }
    holma_shutdown_fitter();
    zof_destroy_fake_fitter_environment();
    return status;
}
