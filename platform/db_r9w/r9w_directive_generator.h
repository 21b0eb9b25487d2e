#pragma once
// The generator of atom-to-cell directives for one family, over a chip entry
// and the configuration-bit bundle. It works on the directives of the
// running compile (R9W_INTERFACE), which outlive it: mappings set through
// it stay when it is destroyed.
#include <memory>

class KRB_CHIP_DB_ENTRY;
class R9W_INTERFACE;
class WAPL_BUNDLE;

class R9W_DIRECTIVE_GENERATOR {
public:
    // A generator for the base family code, chip entry and bundle; the
    // compile's directives are made when there are none yet.
    static std::unique_ptr<R9W_DIRECTIVE_GENERATOR> create(int base_family, KRB_CHIP_DB_ENTRY* chip_entry,
                                                           WAPL_BUNDLE* bundle);
    virtual ~R9W_DIRECTIVE_GENERATOR() = default;
    R9W_DIRECTIVE_GENERATOR(const R9W_DIRECTIVE_GENERATOR&) = delete;
    R9W_DIRECTIVE_GENERATOR& operator=(const R9W_DIRECTIVE_GENERATOR&) = delete;

    int get_base_family() const { return m_base_family; }
    KRB_CHIP_DB_ENTRY* get_chip_entry() const { return m_chip_entry; }
    WAPL_BUNDLE* get_bundle() const { return m_bundle; }
    // The directives the generator reads and writes: atom mappings and
    // metadata of the compile.
    R9W_INTERFACE* get_r9w() const { return m_r9w; }

    // Writes the fit's directives: every terminal of a placed atom that has
    // no mapping yet and that the bundle's port maps place on block ports is
    // mapped to those ports (in port-map order). Atoms of netlists that may
    // not change keep their directives. Returns the number of terminals
    // mapped; none without a chip entry, netlist or port maps.
    int generate();

private:
    R9W_DIRECTIVE_GENERATOR(int base_family, KRB_CHIP_DB_ENTRY* chip_entry, WAPL_BUNDLE* bundle, R9W_INTERFACE* r9w)
        : m_base_family(base_family), m_chip_entry(chip_entry), m_bundle(bundle), m_r9w(r9w)
    {
    }

    int m_base_family;
    KRB_CHIP_DB_ENTRY* m_chip_entry;
    WAPL_BUNDLE* m_bundle;
    R9W_INTERFACE* m_r9w;
};
