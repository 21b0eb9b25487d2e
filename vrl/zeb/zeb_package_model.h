#pragma once
// The package trace between the die and the package pin of one I/O.
// ZEB_RLC_PACKAGE_MODEL, the only kind, is a chain of equal series R-L
// sections with a shunt capacitor after each: none (a near short), one
// lumped section or five.
#include "vrl/zeb/zeb_export.h"

#include <cstdint>
#include <string>

class PAK_PIN;
class WERBO_WAVSIM_NETLIST;
class WERBO_NODE;

class ZEB_EXPORT ZEB_PACKAGE_MODEL {
public:
    ZEB_PACKAGE_MODEL() = default;
    virtual ~ZEB_PACKAGE_MODEL();
    ZEB_PACKAGE_MODEL(const ZEB_PACKAGE_MODEL&) = delete;
    ZEB_PACKAGE_MODEL& operator=(const ZEB_PACKAGE_MODEL&) = delete;

    // Places the package between A and B against REFERENCE.
    virtual void instantiate(WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* a, WERBO_NODE* b,
                             WERBO_NODE* reference) const = 0;
    // The key string that identifies the package inside netlist keys.
    virtual std::string stringify() const = 0;
};

class ZEB_EXPORT ZEB_RLC_PACKAGE_MODEL : public ZEB_PACKAGE_MODEL {
public:
    // The pin's package R, L and C; when any of them is not set (the largest
    // double), the family's defaults for all three.
    ZEB_RLC_PACKAGE_MODEL(const PAK_PIN* pin, unsigned num_segments);

    void instantiate(WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* a, WERBO_NODE* b,
                     WERBO_NODE* reference) const override;
    // "3_<sections>_<R>_<L>_<C>", numbers in %e.
    std::string stringify() const override;

    double get_r() const { return m_r; }
    double get_l() const { return m_l; }
    double get_c() const { return m_c; }
    unsigned get_num_segments() const { return m_num_segments; }

private:
    double m_r;
    double m_l;
    double m_c;
    std::uint32_t m_num_segments;
};
