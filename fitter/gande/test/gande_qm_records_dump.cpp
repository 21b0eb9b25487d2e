// A base compile of the counter whose quickmend utility stores its
// connection records in the folder given as the argument ("<folder>/db"):
// one connection delayed by 300 ps (40 ps for hold), with delay budgets
// 1.5 and 9.0. Prints the clock period. The script
// gande_qm_records_test.py reads the stored records.
#include "fitter/gande/test/gande_qm_timing_fixture.h"

#include "kfm_gen/gen_project.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::filesystem::create_directories(std::filesystem::path(argv[1]) / "db");
    gen_set_project_dir(argv[1]);
    int period = 0;
    {
        QM_TIMING_HUB base(HUB_SETUP(), false);
        KRB_ATOM_ITERM* data = base.iterm("cnt[1]", DB_DATA_IN);
        period = base.time_one_connection(data, 300, 40);
        base.utility->save_connection_delay_budgets(data, 1.5f, 9.0f);
        base.utility->save_extra_fitter_timing_info();
    }
    gen_set_project_dir("");
    std::cout << "period " << period << "\n";
    return period > 0 ? 0 : 1;
}
