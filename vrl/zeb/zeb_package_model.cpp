/*
 * Models the package trace of a pin as a ladder of equal R-L-C sections and writes it into a
 * netlist. The constructor settles the total R, L and C from the pin or from family defaults;
 * instantiate divides them by the section count, and stringify turns the same values into a key.
 */
#include "vrl/zeb/zeb_package_model.h"

#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl_werbo/werbo_netlist.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace {

const char* const ZEB_PACKAGE_MODEL_SOURCE = "vrl/zeb/zeb_package_model";
const double ZEB_PACKAGE_MODEL_LEAK_OHMS = 1e12;
const double NO_PACKAGE_OHMS = 1e-6;

} // namespace

ZEB_PACKAGE_MODEL::~ZEB_PACKAGE_MODEL() = default;

ZEB_RLC_PACKAGE_MODEL::ZEB_RLC_PACKAGE_MODEL(const PAK_PIN* pin, unsigned num_segments)
    : m_r(pin->get_package_r()), m_l(pin->get_package_l()), m_c(pin->get_package_c()), m_num_segments(num_segments)
{
    const double not_set = std::numeric_limits<double>::max();
    // One unset value discards all three, so measured and default values are not mixed.
    if (m_r != not_set && m_l != not_set && m_c != not_set) return;
    const int family = pin->get_family();
    // A lambda, so that the cell name is looked up for family 45 only.
    auto io_3v_buffer = [pin] {
        const std::string cell = pin->get_family_based_cell_name();
        return zeb_get_zeb_micro_tnodes_enum_by_string(cell.c_str()) == ZEB_MICRO_TNODES_IO_3VIO_BUFFER;
    };
    if (family == 15 || family == 47 || (family == 45 && io_3v_buffer())) {
        m_r = 0.3145;
        m_l = 1.36e-9;
        m_c = 6.3e-13;
    } else if (family == 45) {
        m_r = 1.52373;
        m_l = 5.9694e-9;
        m_c = 3.5069e-12;
    } else {
        ZEB_INTERNAL_ERROR("Unknown family", ZEB_PACKAGE_MODEL_SOURCE);
    }
}

std::string ZEB_RLC_PACKAGE_MODEL::stringify() const
{
    char key[160];
    // %e keeps six decimals, so packages that differ only beyond those share a key.
    std::snprintf(key, sizeof key, "3_%u_%e_%e_%e", static_cast<unsigned>(m_num_segments), m_r, m_l, m_c);
    return key;
}

void ZEB_RLC_PACKAGE_MODEL::instantiate(WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* a, WERBO_NODE* b,
                                        WERBO_NODE* reference) const
{
    netlist->print_debug("\n// BEGIN RLC PACKAGE MODEL");
    // Has to return before the divisions by n and before 2 * n - 1, which would wrap around for
    // zero.
    if (m_num_segments == 0) {
        netlist->create_resistor(a, b, NO_PACKAGE_OHMS, "", 0);
        netlist->print_debug("// END RLC PACKAGE MODEL");
        return;
    }
    const unsigned n = m_num_segments;
    const double r = m_r / n;
    const double l = m_l / n;
    const double c = m_c / n;
    // Even entries lie between the R and L of a section, odd ones join two sections. For n = 2 the
    // chain is a, R, x[0], L, x[1], R, x[2], L, b; for n = 1 only x[0] exists and the loop below
    // is skipped.
    std::vector<WERBO_NODE*> x(2 * n - 1);
    for (WERBO_NODE*& node : x) node = netlist->create_anonymous_node();
    netlist->create_resistor(a, x[0], r, "", 0);
    netlist->create_inductor(x[2 * n - 2], b, l, "", 0);
    netlist->create_capacitor(b, reference, c, "", 0);
    for (unsigned k = 1; k < n; ++k) {
        netlist->create_resistor(x[2 * k - 1], x[2 * k], r, "", 0);
        netlist->create_inductor(x[2 * k - 2], x[2 * k - 1], l, "", 0);
        netlist->create_capacitor(x[2 * k - 1], reference, c, "", 0);
        // Gives the joint a DC path to the reference while drawing almost no current.
        netlist->create_resistor(x[2 * k - 1], reference, ZEB_PACKAGE_MODEL_LEAK_OHMS, "", 0);
    }
    netlist->create_resistor(a, reference, ZEB_PACKAGE_MODEL_LEAK_OHMS, "", 0);
    netlist->print_debug("// END RLC PACKAGE MODEL");
}
