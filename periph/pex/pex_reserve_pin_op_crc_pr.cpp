// The two decisions the programming-pin pass needs before it walks the
// pads: whether a CRC_ERROR pin is reserved (and open-drain), and whether
// the partial-reconfiguration (PR) pins are, checked against the design's
// CRC and PR blocks.
#include "periph/pex/pex_reserve_pin_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <vector>

namespace {

constexpr const char* PEX_RPC_SOURCE = "periph/pex/pex_reserve_pin_op";
// The block's port numbers are plain ints because some are cast to DB_INPUT_PORT_TYPE and others
// to DB_OUTPUT_PORT_TYPE where they are used. CORECTL, DATA, CONTROL_A and CONTROL_B are inputs
// and the rest are outputs. The values that pex_rpc_port_name switches on must stay distinct
// across both groups.
constexpr int PEX_RPC_CRCERROR = 241;
constexpr int PEX_RPC_CORECTL = 926;
constexpr int PEX_RPC_DATA = 10;
constexpr int PEX_RPC_CONTROL_A = 3072;
constexpr int PEX_RPC_CONTROL_B = 7;
constexpr int PEX_RPC_DONE = 4579;
constexpr int PEX_RPC_ERROR = 4191;
constexpr int PEX_RPC_READY = 4189;
constexpr int PEX_RPC_EXTERNALREQUEST = 4190;

// Takes over msg in both cases: with a messenger it is passed on, without one it is deleted here.
// Callers can therefore build the message in the call itself, but must not touch it afterwards.
void pex_rpc_add(HEP_MSGR* msgr, MSG_POST* msg, const KRB_ATOM_NODE* atom)
{
    if (msgr != nullptr)
        msgr->add_msg(msg, atom);
    else
        delete msg;
}

// Gives the port text used in messages. CORECTL and EXTERNALREQUEST have no case because their
// messages are built without a port name; a new caller that passes another port needs a case here.
const char* pex_rpc_port_name(int port)
{
    switch (port) {
    case PEX_RPC_DONE: return "DONE";
    case PEX_RPC_ERROR: return "ERROR";
    case PEX_RPC_READY: return "READY";
    case PEX_RPC_CRCERROR: return "CRCERROR";
    case PEX_RPC_CONTROL_A: return "PRREQUEST";
    case PEX_RPC_CONTROL_B: return "CLK";
    case PEX_RPC_DATA: return "DATA";
    default: return "";
    }
}

// Ground here means a port that is in use, has no source and is not inverted. A missing or unused
// port answers false, so callers treat it as not grounded.
bool pex_rpc_tied_to_gnd(const KRB_ATOM_ITERM* iterm)
{
    return iterm != nullptr && iterm->is_used() && iterm->get_source() == nullptr && !iterm->is_inverted();
}

// The pins (and output buffers) that an output of a block drives.
std::vector<KRB_ATOM_NODE*> pex_rpc_driven_pins(const KRB_ATOM_OTERM* oterm)
{
    std::vector<KRB_ATOM_NODE*> pins;
    if (oterm == nullptr) return pins;
    // A pin counts only when reached through input type 20, and an output buffer only through type
    // 9; other fan-out is skipped. A node reached by two such inputs is listed twice, and null
    // nodes never enter the list.
    for (auto it = oterm->begin_iterm_fanout(); it != oterm->end_iterm_fanout(); ++it) {
        KRB_ATOM_ITERM* iterm = *it;
        KRB_ATOM_NODE* node = iterm != nullptr ? iterm->get_node() : nullptr;
        if (node == nullptr) continue;
        if ((node->is_pin() && iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(20))) ||
            (node->is_io_obuf() && iterm->is_used_as(static_cast<DB_INPUT_PORT_TYPE>(9))))
            pins.push_back(node);
    }
    return pins;
}

std::string pex_rpc_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    if (name == nullptr) PEX_INTERNAL_ERROR("NULL != zal_inst_name", PEX_RPC_SOURCE);
    return name->get_short_hpath(0);
}

} // namespace

// Settles the CRC decision in stages: settings and device data first, then emulation, the pad
// check and the open-drain choice, and last the block found in the netlist. It also changes state:
// it may set the clock divisor or clear the CRC setting on the chip, set open drain on a connected
// pin, and it stores the PR block for check_pr_pins. Errors are gathered in success, so later
// checks still run after an earlier one fails.
bool PEX_RESERVE_PIN_OP::check_crc_block(HEP_MSGR* msgr, bool* create_crcerr_reserved_pin, bool* is_crcerr_opendrain)
{
    if (create_crcerr_reserved_pin == nullptr) PEX_INTERNAL_ERROR("NULL != create_crcerr_reserved_pin", PEX_RPC_SOURCE);
    if (is_crcerr_opendrain == nullptr) PEX_INTERNAL_ERROR("NULL != is_crcerr_opendrain", PEX_RPC_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic = device->get_basic_info();
    const int family = chip->get_base_family_enum();

    bool success = true;
    bool crc_wanted = chip->is_crc_error();
    int divisor = chip->get_crc_clock_divisor();
    bool emulation = false;
    const bool emulates = basic->is_valid_bool_enum(55) && basic->get_bool_data(55);
    // Later entries win: the divisor is 1 unless value 44 is valid, and value 46 overrides both.
    // If 44 holds 2 and 46 holds 4, the default is 4.
    int default_divisor = 1;
    if (basic->is_valid_int_enum(44)) default_divisor = basic->get_int_data(44);
    if (basic->is_valid_int_enum(46)) default_divisor = basic->get_int_data(46);
    // A divisor of -1 stands for "not set". The default is written back to the chip as well, so
    // that later readers of the chip and the divisor check below see the same number.
    if (divisor == -1) {
        divisor = default_divisor;
        chip->set_crc_clock_divisor(divisor);
    }
    const bool has_crc_pad = device_has_pad_feature(DEV_PAD_BOOL_CRC_ERROR);
    // On an emulating device the request ends here either way: with a CRC pad it becomes
    // emulation, without one it is an error that names the companion family. Clearing crc_wanted
    // keeps the "no CRC in device" error below from being posted as well, while emulation alone is
    // enough to have a pin reserved at the end.
    if (crc_wanted && emulates) {
        if (!has_crc_pad) {
            const std::vector<DEV_FAMILY_ENUM> companions =
                DEV_FAMILY_MANAGER().get_tech_migration_families_of(static_cast<DEV_FAMILY_ENUM>(family));
            if (companions.empty() || companions.front() == DEV_FAMILY_INVALID)
                PEX_INTERNAL_ERROR("companion_device_family != DEV_FAMILY_INVALID", PEX_RPC_SOURCE);
            pex_debug_printf("*ERROR* Turn on CRC error pin emulation without migration device supporting CRC error\n");
            const char* own = kolv_get_user_string(static_cast<DEV_FAMILY_ENUM>(family));
            const char* other = kolv_get_user_string(companions.front());
            MSG_E* msg = pex_make_error(12545, std::string(own != nullptr ? own : ""),
                                        std::string(other != nullptr ? other : ""));
            // The severity has to be set before pex_rpc_add, which may delete the message.
            msg->set_severity_level(1);
            pex_rpc_add(msgr, msg, nullptr);
            success = false;
        } else {
            emulation = true;
        }
        crc_wanted = false;
    }
    if (!has_crc_pad && crc_wanted) {
        // With this setting on, the request is dropped instead of failing, and it is cleared on
        // the chip too so that the chip and the local flag agree. Otherwise crc_wanted stays true
        // and the block checks below still run.
        if (cfg_is_on("vosk_no_grovant_castweld_ii_crc_error_msg", false)) {
            pex_debug_printf("VOSK_RESERVE_PIN_OP_IMPL: disable CRC error\n");
            crc_wanted = false;
            chip->clear_crc_error();
        } else {
            success = false;
            pex_debug_printf("PEX_RESERVE_PIN_OP: *ERROR* User wants an CRC, but no CRC in device\n");
            pex_rpc_add(msgr, pex_msg_crc_enabled_but_no_crc_in_device(), nullptr);
        }
    }
    bool open_drain = false;
    // Open drain needs device flag 100. For a family covered by variable 1024 the chip's own
    // setting then decides; for other families the device flag alone does.
    if (basic->is_valid_bool_enum(100)) {
        open_drain = basic->get_bool_data(100);
        if (open_drain && wob_variable_includes_family(1024, family)) open_drain = chip->is_crc_error_open_drain();
    }
    if (const DEV_MIGRATION_INFO* migration = device->get_migration_info()) {
        const std::vector<DEV_PART_ENUM> parts = migration->get_migratable_parts();
        // For families 35 and 36 the migration target can force open drain on, whatever was worked
        // out above. Only the first migratable part is consulted, and it counts when its family is
        // known and not covered by variable 1024.
        if (!parts.empty() && (family == 35 || family == 36)) {
            const DEV_FAMILY_ENUM first = DEV_PART_MANAGER().get_family_of(parts.front());
            if (first != DEV_FAMILY_INVALID && !wob_variable_includes_family(1024, static_cast<int>(first)))
                open_drain = true;
        }
    }
    const bool allow_without_wob =
        cfg_is_on("fiomgr_allow_crcblock_without_wob", basic->is_valid_bool_enum(140) && basic->get_bool_data(140));

    KRB_ATOM_NETLIST* netlist = m_env->get_netlist();
    if (netlist == nullptr) PEX_INTERNAL_ERROR("my_netlist != NULL", PEX_RPC_SOURCE);
    // The same walk finds the reconfiguration block for check_pr_pins, as
    // long as the netlist does not change in between.
    KRB_ATOM_NODE* crc_block = nullptr;
    KRB_ATOM_NODE* pr_block = nullptr;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        // If there are several blocks of a kind, the last one in the walk is kept. find_pr_block
        // follows the same rule, so a stored result and a fresh walk agree.
        if (krb_is_crc_block(atom)) crc_block = atom;
        if (krb_is_pr_block(atom)) pr_block = atom;
    }
    // The netlist pointer and its change count tell check_pr_pins whether the stored block still
    // holds. A null block is stored too and means that the walk found none. If setting open drain
    // below raises the count, the only cost is another walk.
    m_pr_block_seen = {netlist, netlist->get_change_count(), pr_block};

    // Tells whether the design already connects CRCERROR to a single pin. A pin is reserved when
    // emulation is on, or when CRC is wanted and this is still false, which covers a missing
    // block, a missing output and an output without pins.
    bool pin_found = false;
    if (crc_block != nullptr) {
        if (!crc_wanted) {
            if (!allow_without_wob) {
                pex_debug_printf("*ERROR* CRC Block configuartion inconsistent\n");
                pex_rpc_add(msgr, pex_msg_crc_in_design_but_not_enabled_in_ui(), crc_block);
            }
        } else if (const KRB_ATOM_OTERM* out =
                       crc_block->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PEX_RPC_CRCERROR))) {
            const std::vector<KRB_ATOM_NODE*> pins = pex_rpc_driven_pins(out);
            // CRCERROR may drive one pin at most. Two pins post message 12548 with the count 2 and
            // fail the check; one pin takes the open-drain choice; none leaves pin_found false, so
            // a pin gets reserved.
            if (pins.size() > 1) {
                success = false;
                pex_rpc_add(msgr,
                            pex_make_error(12548, static_cast<int>(pins.size()),
                                           std::string(pex_rpc_port_name(PEX_RPC_CRCERROR)),
                                           pex_rpc_short_name(crc_block)),
                            crc_block);
            } else if (pins.size() == 1) {
                if (pins.front() == nullptr) PEX_INTERNAL_ERROR("NULL != crcerror_pin", PEX_RPC_SOURCE);
                HEP_ATOM_IO::set_open_drain(pins.front(), open_drain);
                pin_found = true;
            }
        }
    } else if (!crc_wanted) {
        // With no block and no CRC wanted, a divisor set on the chip gives way to the device
        // default.
        chip->set_crc_clock_divisor(default_divisor);
    } else if (!HEP_UTIL::check_crc_clock_divisor(divisor, nullptr)) {
        success = false;
    }
    *create_crcerr_reserved_pin = emulation || (crc_wanted && !pin_found);
    *is_crcerr_opendrain = open_drain;
    return success;
}

KRB_ATOM_NODE* PEX_RESERVE_PIN_OP::find_pr_block(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) PEX_INTERNAL_ERROR("my_netlist != NULL", PEX_RPC_SOURCE);
    KRB_ATOM_NODE* block = nullptr;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL))
        if (krb_is_pr_block(atom)) block = atom;
    return block;
}

// Decides from the two PR settings first and looks at the PR block only if they leave the question
// open. When both settings are on it returns false without writing create_pr_reserved_pins, so the
// caller must not rely on the output then.
bool PEX_RESERVE_PIN_OP::check_pr_pins(HEP_MSGR* msgr, bool* create_pr_reserved_pins)
{
    if (create_pr_reserved_pins == nullptr) PEX_INTERNAL_ERROR("NULL != create_pr_reserved_pins", PEX_RPC_SOURCE);
    // Read for each compile, so that each design is judged by its own
    // settings.
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip();
    const bool bypass = cfg_is_on("fiomgr_bypass_prblock_port_connectivity_checking", false);
    const bool pr_pins = chip->is_pr_pins();
    const bool reserve_pr_pins = chip->is_reserve_pr_pins();
    bool success = true;
    if (pr_pins || reserve_pr_pins) {
        // All four PR pads must exist on the device. A missing one fails the result but does not
        // end the method, so further problems are still reported in the same run.
        if (!(device_has_pad_feature(DEV_PAD_BOOL_PR_REQUEST) && device_has_pad_feature(DEV_PAD_BOOL_PR_READY) &&
              device_has_pad_feature(DEV_PAD_BOOL_PR_ERROR) && device_has_pad_feature(DEV_PAD_BOOL_PR_DONE))) {
            success = false;
            pex_rpc_add(msgr, pex_msg_pr_pins_enabled_but_no_pr_pads_on_device(), nullptr);
        }
        // Reserving without enabling needs no look at the design: the pins are reserved whatever
        // block it holds.
        if (!pr_pins) {
            *create_pr_reserved_pins = true;
            return success;
        }
        if (reserve_pr_pins) {
            pex_rpc_add(msgr, pex_msg_reserve_pr_pins_enabled_with_enable_pr_pins(), nullptr);
            return false;
        }
    }
    const KRB_ATOM_NETLIST* netlist = m_env->get_netlist();
    // The stored block is used only for the same netlist at the same change count. Otherwise the
    // netlist is walked again, and a null netlist ends in the internal error of find_pr_block.
    const KRB_ATOM_NODE* block = netlist != nullptr && m_pr_block_seen.netlist == netlist &&
                                         m_pr_block_seen.changes == netlist->get_change_count()
                                     ? m_pr_block_seen.block
                                     : find_pr_block(netlist);
    if (block == nullptr) {
        if (pr_pins) pex_rpc_add(msgr, pex_msg_pr_pins_enabled_but_no_pr_block(), nullptr);
        *create_pr_reserved_pins = pr_pins;
        return success;
    }
    // A block whose request and clock inputs are both grounded is not asked for connected status
    // ports. The check stands left of && so that it runs, and posts its messages, even after an
    // earlier failure.
    if (!bypass && !pr_block_control_inputs_tied_to_gnd(block))
        success = check_pr_block_status_ports(msgr, block) && success;
    bool to_logic_allowed = false, tied_to_vcc = false;
    success = check_pr_block_corectl(msgr, block, &to_logic_allowed, &tied_to_vcc) && success;

    bool all_connected = false;
    if (success) {
        if (!pr_pins) {
            *create_pr_reserved_pins = false;
            return success;
        }
        if (to_logic_allowed) {
            pex_debug_printf("PEX_RESERVE_PIN_OP: Found INI to allow prblock corectl port connected                       "
                             "              to logic and pr pins are enabled. Reserved PR pins\n");
        } else if (tied_to_vcc) {
            pex_debug_printf("PEX_RESERVE_PIN_OP: prblock corectl port connected to VCC and                       "
                             "              pr pins are enabled. Reserved PR pins\n");
        } else {
            // Reaching this branch means corectl is grounded, since check_pr_block_corectl accepts
            // nothing else once the other two cases are ruled out. The counter must reach the data
            // width plus five: request, clock, error, ready and done. With 16 data bits that is
            // 21, which sets all_connected, so no pins are reserved. A count of 20 posts the
            // inconsistency message and fails; 0 is accepted and leaves the pins to be reserved.
            int counter = 0;
            for (int i = 0; i < get_pr_data_width(block); ++i)
                count_pr_input_pin(msgr, block, counter, PEX_RPC_DATA, i, false);
            count_pr_input_pin(msgr, block, counter, PEX_RPC_CONTROL_A, 0, false);
            count_pr_input_pin(msgr, block, counter, PEX_RPC_CONTROL_B, 0, true);
            bool outputs = count_pr_output_pin(msgr, block, counter, PEX_RPC_ERROR);
            // The call comes before "&& outputs" so that each port is counted even if an earlier
            // one failed; skipping one would spoil the total.
            outputs = count_pr_output_pin(msgr, block, counter, PEX_RPC_READY) && outputs;
            outputs = count_pr_output_pin(msgr, block, counter, PEX_RPC_DONE) && outputs;
            bool count_ok = true;
            if (counter > 0) {
                if (counter == get_pr_data_width(block) + 5) {
                    all_connected = true;
                } else {
                    pex_rpc_add(msgr, pex_msg_pr_block_dedicated_pin_connection_inconsistent(), block);
                    count_ok = false;
                }
            }
            success = success && outputs && count_ok;
        }
    }
    *create_pr_reserved_pins = pr_pins && !all_connected;
    return success;
}

bool PEX_RESERVE_PIN_OP::check_pr_block_status_ports(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block)
{
    if (pr_block == nullptr) PEX_INTERNAL_ERROR("NULL != pr_block", PEX_RPC_SOURCE);
    bool result = true;
    // The loop goes on after a missing port, so one run names all the unconnected status ports.
    for (int port : {PEX_RPC_DONE, PEX_RPC_ERROR, PEX_RPC_READY}) {
        const KRB_ATOM_OTERM* out = pr_block->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port));
        if (out == nullptr || !krb_is_connected(out)) {
            result = false;
            pex_rpc_add(msgr, pex_msg_pr_block_required_ports_unconnected(pex_rpc_port_name(port)), pr_block);
        }
    }
    return result;
}

bool PEX_RESERVE_PIN_OP::pr_block_control_inputs_tied_to_gnd(const KRB_ATOM_NODE* pr_block)
{
    return pex_rpc_tied_to_gnd(pr_block->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_RPC_CONTROL_A), 0)) &&
           pex_rpc_tied_to_gnd(pr_block->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_RPC_CONTROL_B), 0));
}

// Sorts the corectl source into three cases, tested in this order: a source that node_is_comb_gnd
// accepts, a grounded port, and any other logic. Through the two outputs check_pr_pins learns
// whether it can skip counting pins. The first output reports the setting alone, not that corectl
// really is connected to logic.
bool PEX_RESERVE_PIN_OP::check_pr_block_corectl(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block,
                                                bool* corectl_to_logic_allowed, bool* corectl_tied_to_vcc)
{
    if (pr_block == nullptr) PEX_INTERNAL_ERROR("pr_block != NULL", PEX_RPC_SOURCE);
    *corectl_to_logic_allowed = cfg_is_on("fiomgr_allow_corectl_connect_to_logic", false);
    *corectl_tied_to_vcc = false;
    const bool demote = cfg_is_on("pmb_demote_error_msg_to_warning", false);
    const bool pr_pins = m_env->get_chip()->is_pr_pins();
    const KRB_ATOM_ITERM* corectl = pr_block->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_RPC_CORECTL), 0);
    if (corectl == nullptr || !corectl->is_used())
        PEX_INTERNAL_ERROR("Unconnected prblock wysiwyg corectl port", PEX_RPC_SOURCE);
    const KRB_ATOM_OTERM* source = corectl->get_source();
    if (source != nullptr && HEP_LCELL_UTIL::node_is_comb_gnd(source->get_node())) {
        pex_debug_printf("PEX_RESERVE_PIN_OP: Found COMB GND connected to corectl\n");
        *corectl_tied_to_vcc = true;
        if (pr_pins) {
            // The demote setting only picks which message is posted; the method returns true with
            // either.
            if (demote)
                pex_rpc_add(msgr, pex_msg_pr_pins_enabled_but_corectl_connected_to_vcc(), pr_block);
            else
                pex_rpc_add(msgr, pex_msg_pr_pins_enabled_but_corectl_port_connected_to_vcc(), pr_block);
        }
        return true;
    }
    if (pex_rpc_tied_to_gnd(corectl)) {
        if (!pr_pins) pex_rpc_add(msgr, pex_msg_pr_pins_disabled_but_corectl_port_connected_to_gnd(), pr_block);
        return true;
    }
    // Logic on corectl passes only with the setting on and EXTERNALREQUEST connected; either one
    // missing posts its own message and fails.
    if (!*corectl_to_logic_allowed) {
        pex_rpc_add(msgr, pex_msg_pr_block_corectl_port_connected_to_logic(), pr_block);
        return false;
    }
    const KRB_ATOM_OTERM* request =
        pr_block->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PEX_RPC_EXTERNALREQUEST));
    if (request != nullptr && krb_is_connected(request)) return true;
    pex_rpc_add(msgr, pex_msg_pr_block_corectl_connected_to_logic_but_externalrequest_is_unconnected(), pr_block);
    return false;
}

// Takes the first grounded data bit as the width and does not look at the bits above it. With bits
// 0 to 15 driven and bit 16 grounded the answer is 16. Missing terminals are skipped, and 32 is
// returned when no bit is grounded or there is no block.
int PEX_RESERVE_PIN_OP::get_pr_data_width(const KRB_ATOM_NODE* pr_block)
{
    if (pr_block == nullptr) return 32;
    for (int i = 0; i < 32; ++i) {
        const KRB_ATOM_ITERM* data =
            pr_block->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_RPC_DATA), static_cast<unsigned>(i));
        if (data == nullptr) continue;
        if (pex_rpc_tied_to_gnd(data)) return i;
        const KRB_ATOM_OTERM* source = data->get_source();
        if (source != nullptr && HEP_LCELL_UTIL::node_is_comb_gnd(source->get_node())) return i;
    }
    return 32;
}

// One driven pin raises the counter. No pin posts a message but still returns true, leaving the
// gap to show in the caller's total. Several pins post two messages, do not count, and return
// false.
bool PEX_RESERVE_PIN_OP::count_pr_output_pin(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block, int& counter,
                                             int output_port)
{
    if (!pr_block->implements(static_cast<DB_OUTPUT_PORT_TYPE>(output_port)))
        PEX_INTERNAL_ERROR("pr_block->implements(pr_output_port)", PEX_RPC_SOURCE);
    bool result = true;
    const std::vector<KRB_ATOM_NODE*> pins =
        pex_rpc_driven_pins(pr_block->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(output_port), 0));
    if (pins.size() == 1) {
        if (pins.front() == nullptr) PEX_INTERNAL_ERROR("NULL != pr_pin", PEX_RPC_SOURCE);
        ++counter;
        return true;
    }
    if (pins.size() > 1) {
        result = false;
        pex_rpc_add(msgr,
                    pex_make_error(12556, static_cast<int>(pins.size()), std::string(pex_rpc_port_name(output_port)),
                                   pex_rpc_short_name(pr_block)),
                    pr_block);
    }
    pex_rpc_add(msgr, pex_msg_pr_block_required_port_not_connected_to_pr_pin(pex_rpc_port_name(output_port)),
                pr_block);
    return result;
}

// Follows the input back to its source and counts it when that is a pin. Anything else is only
// reported, and since nothing is returned, the caller notices it through the total alone.
void PEX_RESERVE_PIN_OP::count_pr_input_pin(HEP_MSGR* msgr, const KRB_ATOM_NODE* pr_block, int& counter,
                                            int input_port, int literal_index, bool unconnected_allowed)
{
    if (!pr_block->implements(static_cast<DB_INPUT_PORT_TYPE>(input_port)))
        PEX_INTERNAL_ERROR("pr_block->implements(pr_input_port)", PEX_RPC_SOURCE);
    const KRB_ATOM_ITERM* iterm = pr_block->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(input_port),
                                                                   static_cast<unsigned>(literal_index));
    if (iterm != nullptr) {
        const KRB_ATOM_OTERM* source = iterm->get_source();
        if (source == nullptr) {
            // An undriven port that is allowed to be so counts as connected, so that the full
            // total can still be reached. The caller permits this for the clock only.
            if (unconnected_allowed) {
                ++counter;
                return;
            }
        } else if (KRB_ATOM_NODE* atom = source->get_node()) {
            // A pin read through an input buffer has the buffer as its source, so the step to the
            // pad is needed before the pin test. The lookup may give null, hence the check that
            // follows.
            if (atom->is_io_ibuf()) atom = HEP_ATOM_IO::get_pad_from_buffer(atom, true);
            if (atom != nullptr && atom->is_pin()) {
                ++counter;
                return;
            }
        }
    }
    pex_rpc_add(msgr, pex_msg_pr_block_required_port_not_connected_to_pr_pin(pex_rpc_port_name(input_port)), pr_block);
}
