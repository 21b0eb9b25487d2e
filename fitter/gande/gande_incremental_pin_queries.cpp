/*
 * Answers questions about pins, PLL connections and programming functions from data that other
 * databases hold, keeping no results between calls. The programming query walks a fixed table: a
 * row ties a chip setting to one or more pad marks, a predicate decides whether the row is in
 * force, and the first mark found on the pad settles the answer. The other queries are independent
 * of that table and of each other; they read an atom's connections or its recorded I/O data. Null
 * arguments raise an internal error ahead of the first dereference.
 */
#include "fitter/gande/gande_incremental_pin_queries.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_debug.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_pad.h"

#include <initializer_list>
#include <string_view>

namespace {

constexpr const char* GANDE_INCREMENTAL_PIN_QUERIES_SOURCE = "gande_incremental_utility_impl";
// The reserved-mode settings use 5 for a free pin, so any other value, 0 included, counts as
// reserved.
constexpr int NOT_RESERVED = 5;
constexpr int PLL_INPUT_PORT = 243;
constexpr int PLL_CLOCK_OUTPUT = 37;
constexpr const char* USABLE = "usable";

// SET, CLEAR and NON_ZERO compare the setting with 0, while RESERVED and SDO compare it with
// NOT_RESERVED. SDO can also hold through the chip's programming mode.
enum class WHEN { SET, CLEAR, RESERVED, NON_ZERO, SDO };

struct MARK {
    int pad_item;
    const char* text;
};

struct ROW {
    const char* setting;
    WHEN when;
    // The list only refers to its array, which lives as long as the ROW it was written in. A copy
    // of a ROW that outlives the original would be left with a dangling list.
    std::initializer_list<MARK> marks;
    int needs_trait = 0; // 24: trait 24 or 25; 25: trait 25; 0: none
};

bool applies(const KRB_CHIP_DB_ENTRY* chip, const ROW& row)
{
    const int value = chip->get_setting(row.setting);
    switch (row.when) {
    case WHEN::SET: return value != 0;
    case WHEN::CLEAR: return value == 0;
    case WHEN::RESERVED: return value != NOT_RESERVED;
    case WHEN::NON_ZERO: return value != 0;
    // With the setting at 5 the row is still in force in programming mode 6; at 2, for example,
    // the mode is not even asked for.
    case WHEN::SDO: return value != NOT_RESERVED || chip->get_programming_mode() == 6;
    }
    return false;
}

} // namespace

std::string gande_pin_needed_for_programming(const KRB_CHIP_DB_ENTRY* chip, const DEV_PAD* pad, bool part_trait_24,
                                             bool part_trait_25)
{
    if (chip == nullptr || pad == nullptr) GANDE_INTERNAL_ERROR("chip != NULL && pad != NULL", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    // Row order is part of the behaviour, because the search stops at the first mark that holds. A
    // pad with marks 83 and 84, while dev_clr and dev_oe are both set, is reported as DEV_CLRn.
    static const ROW rows[] = {
        {"dev_clr", WHEN::SET, {{83, "is programming pin DEV_CLRn"}}},
        {"dev_oe", WHEN::SET, {{84, "is programming pin DEV_OE"}}},
        {"user_start_up_clock", WHEN::SET, {{85, "is programming pin CLKUSR"}}},
        {"init_done", WHEN::SET, {{82, "is programming pin INIT_DONE"}}},
        {"crc_error", WHEN::SET, {{93, "is programming pin CRC Error"}}},
        {"nws_reserved_mode", WHEN::RESERVED, {{81, "is a nWS, nRS, nCS or CS programming pin"}}},
        {"rdynbusy_reserved_mode", WHEN::RESERVED, {{88, "is programming pin RDYnBSY"}}},
        {"data0_reserved_mode", WHEN::RESERVED, {{92, "is programming pin DATA[0]"}}},
        {"data1_reserved_mode", WHEN::RESERVED, {{132, "is programming pin DATA[1]"}}},
        {"data7to2_reserved_mode", WHEN::RESERVED, {{133, "is a DATA[7..2] programming pin"}}, 24},
        {"data7to1_reserved_mode", WHEN::RESERVED, {{90, "is a DATA[7..1] programming pin"}}},
        {"major_configuration_pins",
         WHEN::SET,
         {{98, "is a nCONFIG programming pin"},
          {99, "is a nSTATUS programming pin"},
          {106, "is a CONF_DONE programming pin"}}},
        {"nce", WHEN::SET, {{101, "is a nCE programming pin"}}},
        {"boot_sel", WHEN::SET, {{109, "is a BOOT_SEL programming pin"}}},
        {"jtag_pin_sharing", WHEN::SET, {{62, "is a JTAGEN programming pin"}}},
        {"jtag_pin_sharing",
         WHEN::CLEAR,
         {{59, "is a TDO programming pin"},
          {60, "is a TCK programming pin"},
          {58, "is a TDI programming pin"},
          {57, "is a TMS programming pin"}}},
        {"update_mode",
         WHEN::NON_ZERO,
         {{86, "is programming pin Local Update"}, {87, "is programming pin Local Update"}}},
        {"other_apf_reserved_mode", WHEN::RESERVED, {{135, "is programming pin for active parallel flash"}}, 25},
        {"flash_nce_reserved_mode", WHEN::RESERVED, {{134, "is programming pin FLASH_NCE"}}},
        {"dclk_reserved_mode", WHEN::RESERVED, {{96, "is programming pin DCLK"}}},
        {"nceo_reserved_mode", WHEN::RESERVED, {{102, "is programming pin nCEO"}}},
        {"sdo_reserved_mode",
         WHEN::SDO,
         {{95, "is SPI Flash SCE programming pin"}, {97, "is SPI Flash SDO programming pin"}}},
    };
    for (const ROW& row : rows) {
        if (!applies(chip, row)) continue;
        for (const MARK& mark : row.marks) {
            // The validity test has to come first, so that an item this pad does not have is
            // skipped and not read.
            if (!pad->is_valid_bool_enum(mark.pad_item) || !pad->get_bool_data(mark.pad_item)) continue;
            // A missing trait ends the search with "usable"; it does not move on to later rows.
            // With data7to2_reserved_mode at 0 and mark 133 on the pad, trait 25 alone gives the
            // DATA[7..2] text, and neither trait gives "usable".
            const bool has_trait = row.needs_trait == 24   ? (part_trait_24 || part_trait_25)
                                   : row.needs_trait == 25 ? part_trait_25
                                                           : true;
            return has_trait ? mark.text : USABLE;
        }
    }
    return USABLE;
}

bool gande_does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("source_oterm != 0", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    // Zero fan-outs and two or more both answer false, so the fan-out fetched next is the whole
    // load of the output.
    if (oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) != 1) return false;
    const KRB_ATOM_ITERM* fanout = oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
    return fanout != nullptr && static_cast<int>(fanout->get_any_usage_as()) == PLL_INPUT_PORT;
}

bool gande_is_atom_fed_by_pll(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        // An unconnected input has no source and is passed over. Being driven by a PLL is not
        // enough: the driving output must have usage 37, and the first such input ends the scan.
        if (source != nullptr && source->get_node()->is_pll() &&
            static_cast<int>(source->get_any_usage_as()) == PLL_CLOCK_OUTPUT)
            return true;
    }
    return false;
}

bool gande_is_differential_neg_pin(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != NULL", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    if (!atom->is_pin()) GANDE_INTERNAL_ERROR("atom_node->is_pin()", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    const LOF_INTERFACE* lof = lof_current_interface();
    bool positive = true;
    // A pin without the record is not taken for a negative one: the lookup must succeed and
    // deliver false. A missing LOF interface also answers false.
    return lof != nullptr && lof->get_bool_data(atom, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE, &positive) && !positive;
}

// Callers must filter with is_pin() first, since an atom of another kind is an internal error here
// and not a "no".
bool gande_is_hssi_pin(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != NULL", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    if (!atom->is_pin()) GANDE_INTERNAL_ERROR("atom_node->is_pin()", GANDE_INCREMENTAL_PIN_QUERIES_SOURCE);
    return HEP_ATOM_IO::is_hssi_only_io_standard(HEP_ATOM_IO::get_atom_io_std_using_lof(atom));
}
