#include "periph/pex/pex_logical.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_insert_op.h"
#include "periph_jov/jov_translator.h"
#include "periph_zud/zud_design.h"
#include "vlg_dev/dev_device.h"

#include <new>

namespace {

constexpr const char* PEX_LOGICAL_SOURCE = "periph/pex/pex_logical";
// The reference-clock input of a PLL that takes the input buffer's signal
// directly; such a pad needs no general-purpose I/O.
constexpr int PEX_LOGICAL_PLL_DIRECT_INPUT = 3156;

} // namespace

PEX_LOGICAL::PEX_LOGICAL()
{
    m_obuf_symbol = JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(647));
    m_ibuf_symbol = JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(646));
    m_pad_symbol = JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(649));
    m_type_symbol = ZUD_SYMBOL::use("TYPE");
    m_io_cluster_symbol = ZUD_SYMBOL::use("IO_CLUSTER");
    m_gpio_symbol = ZUD_SYMBOL::use("GPIO");
}

PEX_LOGICAL::~PEX_LOGICAL() = default;

const std::string& PEX_LOGICAL::module_name() const
{
    static const std::string* name = new std::string("PEX_LOGICAL");
    return *name;
}

bool PEX_LOGICAL::is_required()
{
    if (m_atom_netlist != nullptr)
        for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (atom->is_io_pad()) return true;
    return m_basic_info != nullptr && m_basic_info->get_element_by_enum(DEV_ELEMENT_IO) != nullptr;
}

bool PEX_LOGICAL::create_design()
{
    GEN_PROFILER profiler("PEX", "PEX_LOGICAL::create_design");
    if (m_zud_design == nullptr) PEX_INTERNAL_ERROR("m_zud_design != 0", PEX_LOGICAL_SOURCE);
    if (m_atom_netlist == nullptr) return true;
    std::vector<KRB_ATOM_NODE*> pads;
    for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (atom->is_io_pad()) pads.push_back(atom);
    for (KRB_ATOM_NODE* pad : pads) {
        const std::string pin = HEP_ATOM_IO::get_user_pin_name(pad);
        ZUD_CELL* cluster = create_cell(m_io_cluster_symbol, pin + "~CLUSTER");
        ZUD_CELL* pad_cell =
            create_cell(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(pad->get_default_dev_element())), pad);
        pad_cell->set_name(pin);
        cluster->add_child(pad_cell);
        KRB_ATOM_NODE* obuf = m_hep_atom_io != nullptr ? m_hep_atom_io->get_output_buffer(pad) : nullptr;
        if (obuf != nullptr) {
            ZUD_CELL* cell =
                create_cell(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(obuf->get_default_dev_element())), obuf);
            cluster->add_requirement(ZUD_REQUIREMENT(m_type_symbol, ZUD_VAL(m_obuf_symbol), 1, 0));
            cluster->add_child(cell);
        }
        bool feeds_pll = false;
        KRB_ATOM_NODE* ibuf = m_hep_atom_io != nullptr ? m_hep_atom_io->get_input_buffer(pad) : nullptr;
        if (ibuf != nullptr) {
            ZUD_CELL* cell =
                create_cell(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(ibuf->get_default_dev_element())), ibuf);
            cluster->add_requirement(ZUD_REQUIREMENT(m_type_symbol, ZUD_VAL(m_ibuf_symbol), 1, 0));
            cluster->add_child(cell);
            KRB_ATOM_OTERM* out = ibuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
            KRB_ATOM_ITERM* first = out != nullptr ? out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            feeds_pll = first != nullptr && first->get_node() != nullptr && first->get_node()->is_pll() &&
                        first->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(PEX_LOGICAL_PLL_DIRECT_INPUT));
        }
        if (!feeds_pll) cluster->add_requirement(ZUD_REQUIREMENT(m_gpio_symbol, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1, 0));
    }
    return true;
}

bool PEX_LOGICAL::netlist_read_assignments()
{
    GEN_PROFILER profiler("PEX", "PEX_LOGICAL::netlist_read_assignments");
    bool ok = true;
    if (!m_insert_done) {
        PEX_INSERT_OP op(static_cast<std::uint32_t>(m_family), m_atom_netlist, m_amu, true);
        ok = op.work();
    }
    m_insert_done = true;
    return ok;
}

JOV_MODULE* PEX::create_logical_module()
{
    return new (std::nothrow) PEX_LOGICAL();
}
