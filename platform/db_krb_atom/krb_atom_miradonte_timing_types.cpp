// Periphery and transceiver atoms of the MIRADONTE family whose timing the
// family's timing-netlist builder compensates or constrains: the I/O
// registers with their implementation modes, the transceiver PLLs, the I/O
// 12-lane block and the tile control. Port types by number.
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_type.h"

namespace {

constexpr std::uint32_t KRB_MTT_P = KRB_KIND_PERIPHERAL | KRB_KIND_WYSIWYG;
constexpr std::uint64_t KRB_MTT_CORE_BITS =
    ((std::uint64_t(1) << KRB_ATOM_BITS_NUM) - 1) &
    ~((std::uint64_t(1) << KRB_ATOM_BITS_INPUT_PIN) | (std::uint64_t(1) << KRB_ATOM_BITS_OUTPUT_PIN) |
      (std::uint64_t(1) << KRB_ATOM_BITS_BIDIR_PIN) | (std::uint64_t(1) << KRB_ATOM_BITS_OPEN_DRAIN) |
      (std::uint64_t(1) << KRB_ATOM_BITS_DDIO_INPUT) | (std::uint64_t(1) << KRB_ATOM_BITS_DDIO_OUTPUT) |
      (std::uint64_t(1) << KRB_ATOM_BITS_DDIO_BIDIR) | (std::uint64_t(1) << KRB_ATOM_BITS_VIRTUAL_IO));

DB_INPUT_PORT_TYPE krb_mtt_in(int type) { return static_cast<DB_INPUT_PORT_TYPE>(type); }
DB_OUTPUT_PORT_TYPE krb_mtt_out(int type) { return static_cast<DB_OUTPUT_PORT_TYPE>(type); }

} // namespace

void krb_add_miradonte_timing_types(std::vector<KRB_ATOM_TYPE_INFO>& t)
{
    using I = std::vector<DB_INPUT_PORT_TYPE>;
    using O = std::vector<DB_OUTPUT_PORT_TYPE>;
    // I/O registers: data 7, clock 3051 (the family's register, 431, is one
    // in its register modes 396-398).
    const I io_reg{krb_mtt_in(7), krb_mtt_in(3051)};
    t.push_back({static_cast<KRB_ATOM_TYPE>(436), "MIRADONTE_IO_REG_IN", "MIRADONTE", KRB_ATOM_BASIC_TYPE_FF, 436,
                 KRB_KIND_FF | KRB_MTT_P, 436, io_reg, {DB_REG_OUT}, KRB_MTT_CORE_BITS});
    t.push_back({static_cast<KRB_ATOM_TYPE>(437), "MIRADONTE_IO_REG_OUT", "MIRADONTE", KRB_ATOM_BASIC_TYPE_FF, 437,
                 KRB_KIND_FF | KRB_MTT_P, 437, io_reg, {DB_REG_OUT}, KRB_MTT_CORE_BITS});
    // Transceiver PLLs: reference clock 3156; clock outputs of each kind.
    t.push_back({static_cast<KRB_ATOM_TYPE>(831), "MIRADONTE_CMU_FPLL", "MIRADONTE", KRB_ATOM_BASIC_TYPE_PLL, 831,
                 KRB_KIND_PLL | KRB_KIND_HSSI | KRB_MTT_P, 831, I{krb_mtt_in(3156)},
                 O{krb_mtt_out(4541), krb_mtt_out(16222), krb_mtt_out(16223)}, KRB_MTT_CORE_BITS});
    t.push_back({static_cast<KRB_ATOM_TYPE>(892), "MIRADONTE_HSSI_PMA_CDR_PLL", "MIRADONTE", KRB_ATOM_BASIC_TYPE_PLL,
                 892, KRB_KIND_PLL | KRB_KIND_HSSI | KRB_MTT_P, 892, I{krb_mtt_in(3156), krb_mtt_in(3034)},
                 O{krb_mtt_out(4260), krb_mtt_out(4259), krb_mtt_out(17758)}, KRB_MTT_CORE_BITS});
    t.push_back({static_cast<KRB_ATOM_TYPE>(895), "MIRADONTE_HSSI_PMA_LC_PLL", "MIRADONTE", KRB_ATOM_BASIC_TYPE_PLL,
                 895, KRB_KIND_PLL | KRB_KIND_HSSI | KRB_MTT_P, 895, I{krb_mtt_in(3156), krb_mtt_in(3034)},
                 O{krb_mtt_out(17791), krb_mtt_out(16225), krb_mtt_out(16226), krb_mtt_out(17790)},
                 KRB_MTT_CORE_BITS});
    // The I/O 12-lane block: twelve outputs of port type 3; and the tile
    // control with its lane clocks (in 10664, out 12696), PLL feedback
    // (10672) and VCO clock (10680) inputs.
    t.push_back({static_cast<KRB_ATOM_TYPE>(911), "MIRADONTE_IO_12_LANE", "MIRADONTE",
                 KRB_ATOM_BASIC_TYPE_IO_12_LANE, 911, KRB_KIND_IO_12_LANE | KRB_MTT_P, 911,
                 I{DB_DATA_IN, DB_CLK}, O{krb_mtt_out(3)}, KRB_MTT_CORE_BITS});
    t.push_back({static_cast<KRB_ATOM_TYPE>(920), "MIRADONTE_TILE_CTRL", "MIRADONTE", 660, 920,
                 KRB_KIND_TILE_CTRL | KRB_MTT_P, 920,
                 I{krb_mtt_in(10664), krb_mtt_in(10672), krb_mtt_in(10680)}, O{krb_mtt_out(12696)},
                 KRB_MTT_CORE_BITS});
    // Transceiver blocks whose clock edges the builder breaks after the
    // build: reference-clock select muxes (reference clocks in 3034),
    // the PCS-PMA interface (half-rate clock out 25992), the reference
    // clock divider and the receiver deserialiser.
    const I hssi_in{krb_mtt_in(3034)};
    const auto hssi = [&](int type, const char* name, O outputs) {
        t.push_back({static_cast<KRB_ATOM_TYPE>(type), name, "MIRADONTE", type, type, KRB_KIND_HSSI | KRB_MTT_P, type,
                     hssi_in, std::move(outputs), KRB_MTT_CORE_BITS});
    };
    hssi(832, "MIRADONTE_CMU_FPLL_REFCLK_SELECT", O{krb_mtt_out(4541)});
    hssi(879, "MIRADONTE_HSSI_PCS_PMA_INTERFACE", O{krb_mtt_out(25992)});
    hssi(893, "MIRADONTE_HSSI_PMA_CDR_REFCLK_SELECT_MUX", O{krb_mtt_out(17798)});
    hssi(896, "MIRADONTE_HSSI_PMA_LC_REFCLK_SELECT_MUX", O{krb_mtt_out(17798)});
    hssi(903, "MIRADONTE_HSSI_REFCLK_DIVIDER", O{krb_mtt_out(17847), krb_mtt_out(17786), krb_mtt_out(17846)});
    hssi(905, "MIRADONTE_HSSI_PMA_RX_DESER", O{krb_mtt_out(17807)});
    // The memory LAB's LUTRAM: port A address 109 and clock 35 in, port B
    // data 42 out.
    t.push_back({static_cast<KRB_ATOM_TYPE>(432), "MIRADONTE_MLAB_LUTRAM", "MIRADONTE", 12, 432,
                 KRB_KIND_LUTRAM | KRB_KIND_WYSIWYG, 432, I{krb_mtt_in(109), krb_mtt_in(35)}, O{krb_mtt_out(42)},
                 KRB_MTT_CORE_BITS});
}
