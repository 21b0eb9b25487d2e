#pragma once
// The logical I/O module: a light I/O model for the periphery placer. Its
// design side is one I/O-cluster cell per pad of the design with the
// buffer types the pad needs and whether it needs a general-purpose I/O;
// reading assignments runs the I/O insert operation once, in its logical
// mode.
#include "periph/pex/pex_export.h"
#include "periph_jov/jov_module.h"
#include "periph_zud/zud_symbol.h"

#include <string>

class PEX_EXPORT PEX_LOGICAL : public JOV_MODULE {
public:
    PEX_LOGICAL();
    ~PEX_LOGICAL() override;

    const std::string& module_name() const override;
    bool is_required() override;
    bool create_device() override;
    bool create_design() override;
    bool netlist_read_assignments() override;

private:
    bool m_insert_done = false;
    ZUD_SYMBOL m_type_symbol;
    ZUD_SYMBOL m_io_cluster_symbol;
    ZUD_SYMBOL m_gpio_symbol;
    ZUD_SYMBOL m_pad_symbol;
    ZUD_SYMBOL m_obuf_symbol;
    ZUD_SYMBOL m_ibuf_symbol;
};

namespace PEX {
// A new logical I/O module; the caller owns it.
PEX_EXPORT JOV_MODULE* create_logical_module();
} // namespace PEX
