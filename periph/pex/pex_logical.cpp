/*
 * Describes I/O to the periphery placer from two sides: what each I/O element of the die offers
 * and what each pad of the netlist asks for. The constructor sets up the symbols through which the
 * sides meet: create_device puts resources on I/O-cluster locations, and create_design puts
 * requirements on I/O-cluster cells under the same symbols and values. The device side walks the
 * die's routing to see which buffers are in use; the design side walks the atoms. Changing a
 * symbol or value on one side means changing it on the other.
 */
#include "periph/pex/pex_logical.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_insert_op.h"
#include "periph/pex/pex_queries.h"
#include "periph_jov/jov_translator.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_dev/dev_device.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

constexpr const char* PEX_LOGICAL_SOURCE = "periph/pex/pex_logical";
// The reference-clock input of a PLL that takes the input buffer's signal
// directly; such a pad needs no general-purpose I/O.
constexpr int PEX_LOGICAL_PLL_DIRECT_INPUT = 3156;
constexpr MOLP_ELEMENT PEX_LOGICAL_IO_ELEMENT = 162;
// The constructor casts the same numbers, 646 and 647, to DEV_ELEMENT_ENUM, so the buffer kinds
// looked for on the die and the symbols put in their resources must be changed together.
constexpr MOLP_ELEMENT PEX_LOGICAL_IBUF_ELEMENT = 646;
constexpr MOLP_ELEMENT PEX_LOGICAL_OBUF_ELEMENT = 647;
// Top-level blocks whose I/O elements can serve as general-purpose I/O.
constexpr MOLP_ELEMENT PEX_LOGICAL_GPIO_PARENTS[] = {1393, 2976, 2978, 2979, 2983};
// Walk modes of the routing checks: 0 core routing only, 2 also a block.
constexpr int PEX_LOGICAL_CORE_ONLY = 0;

// Gives 0 for an id without a block. None of the element numbers compared in this file is 0, so
// such an id simply matches nothing.
MOLP_ELEMENT pex_logical_element_of(const MOLP_PLACE_INFO* place, MOLP_GID gid)
{
    const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
    return block != nullptr ? block->get_element_enum() : 0;
}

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
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // static objects are being destroyed at exit.
    static const std::string* name = new std::string("PEX_LOGICAL");
    return *name;
}

// One pad in the netlist is enough. The device is asked only when there is no netlist or it holds
// no pad, and then an I/O element in the basic device data decides.
bool PEX_LOGICAL::is_required()
{
    if (m_atom_netlist != nullptr)
        for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (atom->is_io_pad()) return true;
    return m_basic_info != nullptr && m_basic_info->get_element_by_enum(DEV_ELEMENT_IO) != nullptr;
}

// Missing die data, missing placement data or a die without I/O elements ends the work early with
// true: the device side is then just empty, not failed.
bool PEX_LOGICAL::create_device()
{
    GEN_PROFILER profiler("PEX", "PEX_LOGICAL::create_device");
    if (m_die_info == nullptr) return true;
    if (!m_die_info->is_data_loaded(MOLP_DIE_DATA_PLACE)) m_die_info->load(MOLP_DIE_DATA_PLACE, "");
    const MOLP_PLACE_INFO* place = m_die_info->get_place_info();
    if (place == nullptr) return true;
    const int count = place->get_num_element(PEX_LOGICAL_IO_ELEMENT);
    if (count < 1) return true;
    if (!m_die_info->is_data_loaded(MOLP_DIE_DATA_ROUTE)) m_die_info->load(MOLP_DIE_DATA_ROUTE, "");
    const MOLP_ROUTE_INFO* route = m_die_info->get_route_info();
    // Without routing data no buffer can be shown to reach the core.
    auto drives = [&](MOLP_GID gid, int mode) {
        if (route == nullptr) return false;
        PEX_MOLP_CORE_ROUTING routing(*route);
        return PEX::walk_fanout_to_core(routing, gid, mode);
    };
    auto driven = [&](MOLP_GID gid, int mode) {
        if (route == nullptr) return false;
        PEX_MOLP_CORE_ROUTING routing(*route);
        return PEX::walk_fanin_from_core(routing, gid, mode);
    };
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
    for (int i = 0; i < count; ++i) {
        const MOLP_GID gid = place->get_global_id(PEX_LOGICAL_IO_ELEMENT, i);
        // An element whose location can't be created is skipped whole, with its children and
        // resources.
        ZUD_LOCATION* io = create_location_with_gid(m_io_cluster_symbol, gid_to_string(gid), gid);
        if (io == nullptr) continue;

        const MOLP_GID top = hierarchy->get_top_level_parent(gid);
        const MOLP_ELEMENT top_element = top != MOLP_ILLEGAL_GID ? pex_logical_element_of(place, top) : 0;
        if (std::find(std::begin(PEX_LOGICAL_GPIO_PARENTS), std::end(PEX_LOGICAL_GPIO_PARENTS), top_element) !=
            std::end(PEX_LOGICAL_GPIO_PARENTS)) {
            // However many buffers qualify, the element gets one GPIO resource of amount 1, and
            // the flag stops further walks after the first hit. Only a connection through core
            // routing counts here.
            bool general = false;
            for (MOLP_GID b : hierarchy->get_child_blocks(gid, PEX_LOGICAL_IBUF_ELEMENT, false))
                if (!general && drives(b, PEX_LOGICAL_CORE_ONLY)) general = true;
            for (MOLP_GID b : hierarchy->get_child_blocks(gid, PEX_LOGICAL_OBUF_ELEMENT, false))
                if (!general && driven(b, PEX_LOGICAL_CORE_ONLY)) general = true;
            if (general)
                io->add_resource(ZUD_RESOURCE::create_constant(m_gpio_symbol, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1), true);
        }

        for (MOLP_GID child = hierarchy->get_first_child(gid); child != MOLP_ILLEGAL_GID;
             child = hierarchy->get_next_sibling(child)) {
            if (ZUD_LOCATION* location = create_location(child)) io->add_child(location);
            const MOLP_ELEMENT element = pex_logical_element_of(place, child);
            if (element != PEX_LOGICAL_IBUF_ELEMENT && element != PEX_LOGICAL_OBUF_ELEMENT) continue;
            const bool is_ibuf = element == PEX_LOGICAL_IBUF_ELEMENT;
            // Mode 2 is wider than the GPIO check above: an input buffer that reaches only a block
            // adds its TYPE resource but doesn't make the element general-purpose.
            const bool used = is_ibuf ? drives(child, 2) : driven(child, 2);
            if (used) {
                io->add_resource(ZUD_RESOURCE::create_simple(m_type_symbol,
                                                             ZUD_VAL(is_ibuf ? m_ibuf_symbol : m_obuf_symbol), 1, 1),
                                 true);
            } else if (pex_debug_switch()) {
                pex_debug_printf("GID %u is not driving anything", static_cast<unsigned>(child));
            }
        }
    }
    return true;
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
        // For a pin named clk the cluster is clk~CLUSTER and its pad cell is clk; the suffix keeps
        // the two names apart.
        ZUD_CELL* cluster = create_cell(m_io_cluster_symbol, pin + "~CLUSTER");
        ZUD_CELL* pad_cell =
            create_cell(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(pad->get_default_dev_element())), pad);
        pad_cell->set_name(pin);
        cluster->add_child(pad_cell);
        // Without m_hep_atom_io neither buffer is found, and the cluster is left with the pad and
        // the GPIO requirement.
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
            // Only the first fanout is looked at, and it must be a PLL using the signal on exactly
            // the direct input; a null on the way leaves feeds_pll false and so keeps the GPIO
            // requirement.
            KRB_ATOM_OTERM* out = ibuf->get_output_term_by_type(DB_BUFFER_OUT, 0);
            KRB_ATOM_ITERM* first = out != nullptr ? out->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            feeds_pll = first != nullptr && first->get_node() != nullptr && first->get_node()->is_pll() &&
                        first->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(PEX_LOGICAL_PLL_DIRECT_INPUT));
        }
        // A bidirectional pad that doesn't feed a PLL this way carries three requirements, TYPE
        // twice and GPIO once; an output-only pad carries two.
        if (!feeds_pll) cluster->add_requirement(ZUD_REQUIREMENT(m_gpio_symbol, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1, 0));
    }
    return true;
}

bool PEX_LOGICAL::netlist_read_assignments()
{
    GEN_PROFILER profiler("PEX", "PEX_LOGICAL::netlist_read_assignments");
    bool ok = true;
    // The insert operation runs at most once per module object; later calls return true without
    // running it.
    if (!m_insert_done) {
        PEX_INSERT_OP op(static_cast<std::uint32_t>(m_family), m_atom_netlist, m_amu, true);
        ok = op.work();
    }
    m_insert_done = true;
    return ok;
}

JOV_MODULE* PEX::create_logical_module()
{
    // Gives null rather than throwing if the object's memory can't be allocated, so callers have
    // to check.
    return new (std::nothrow) PEX_LOGICAL();
}
