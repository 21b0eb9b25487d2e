// The I/O bank information dump: bank by bank, the single-ended I/O
// clusters with their pad numbers and either what they can hold or, after
// placement, the cells placed on them.
#include "kfm_fio/fio_atomic_file.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_gen6.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

namespace {

// Walks the banks in m_io_bank_locations order and writes a text report through an atomic file,
// opened first and committed last; failure at either end raises an internal error. A 3V or HSSI
// bank gets only its heading line. For other banks the SE_IO clusters below are collected, sorted
// by cluster_pad_number_less and listed, with with_cells choosing between placed cells and offered
// resources.
constexpr const char* PEX_GEN6_DUMP_SOURCE = "periph/pex/pex_gen6";

} // namespace

const DEV_PAD* PEX_GEN6::get_cluster_pad(const ZUD_LOCATION* cluster) const
{
    return get_pad_of_location(cluster);
}

// Serves as the ordering for std::stable_sort below, so it must stay a strict ordering: a location
// may never compare less than itself.
bool PEX_GEN6::cluster_pad_number_less(const ZUD_LOCATION* a, const ZUD_LOCATION* b) const
{
    return pad_location_less(a, b);
}

void PEX_GEN6::dump_io_bank_info(const std::string& file_name, bool with_cells)
{
    FIO_ATOMIC_FILE file(file_name);
    if (!file.open()) PEX_INTERNAL_ERROR("os", PEX_GEN6_DUMP_SOURCE);
    std::ostream& os = file.stream();
    const ZUD_SYMBOL se_io = SE_IO;
    for (const ZUD_LOCATION* bank : m_io_bank_locations) {
        if (bank->has_resource(IO_BANK_TYPE_3V)) {
            os << "IOBANK_" << bank->name() << " (3V)" << std::endl;
            continue;
        }
        if (bank->has_resource(IO_BANK_TYPE_HSSI)) {
            os << "IOBANK_" << bank->name() << " (HSSI)" << std::endl;
            continue;
        }
        os << "IOBANK_" << bank->name() << std::endl;
        std::vector<ZUD_LOCATION*> clusters;
        for (ZUD_LOCATION* c : io_cluster_descendants(bank))
            if (c->has_resource(se_io)) clusters.push_back(c);
        // Clusters that compare equal keep the order in which io_cluster_descendants returned
        // them.
        std::stable_sort(clusters.begin(), clusters.end(),
                         [this](const ZUD_LOCATION* a, const ZUD_LOCATION* b) { return cluster_pad_number_less(a, b); });
        for (const ZUD_LOCATION* c : clusters) {
            const DEV_PAD* pad = get_cluster_pad(c);
            // A cluster without a pad is still listed, with -1 in place of its number.
            const int number = pad != nullptr ? pad_int(pad, 32) : -1;
            // The width applies to the next output only, so 7 is written as seven spaces and the
            // digit, and the text after it is not padded.
            os << std::setw(8) << number;
            if (c->name().find("UNNAMED_IO_CLUSTER") != std::string::npos)
                os << " UNBONDED";
            else
                os << " PIN_" << c->name();
            os << std::endl;
            // The first item of the second line is right-aligned in 11
            // characters; a cluster with nothing to list writes no line.
            bool first = true;
            // The width counts the item's own leading space: " ibuf" has 5 characters and gets 6
            // blanks before it. Longer text is not cut.
            auto item = [&](const std::string& text) {
                if (first) os << std::setw(11);
                os << text;
                first = false;
            };
            if (with_cells) {
                for (const ZUD_CELL* cell : c->get_cells()) item(" " + cell->name());
                if (!c->get_cells().empty()) os << std::endl;
                continue;
            }
            const std::pair<ZUD_SYMBOL, const char*> items[] = {{IO_INPUT_BUFFER, " ibuf"},
                                                                {IO_OUTPUT_BUFFER, " obuf"},
                                                                {DUAL_PURPOSE_PROGRAMMING_PAD, " dual_purpose"},
                                                                {PROGRAMMING_PAD, " dedicated"}};
            for (const auto& [symbol, text] : items)
                if (c->has_resource(symbol)) item(text);
            if (!first) os << std::endl;
        }
    }
    if (!file.commit()) PEX_INTERNAL_ERROR("os", PEX_GEN6_DUMP_SOURCE);
}
