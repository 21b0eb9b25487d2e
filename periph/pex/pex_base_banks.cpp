// The I/O module base: the VCCIO and VCCPD voltages a pad can live with,
// and the banks' VCCIO requirement cells that bank assignments and pads
// constrained into a bank build.
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_narv/narv_translator.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_section.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_wob.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "vlg_dev/dev_device.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* PEX_BANKS_SOURCE = "periph/pex/pex_base";

#define PEX_BANKS_CHECK(condition)                                                                                  \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_BANKS_SOURCE, __LINE__);                \
    } while (0)

// A voltage code, that is a position in voltage_symbols, and not volts or millivolts. The same
// goes for the code on the next line.
constexpr int PEX_BANKS_VCCPD_VOLTAGE = 30;
constexpr int PEX_BANKS_SKIPPED_VOLTAGE = 35;
constexpr int PEX_BANKS_DESC_BOOL_INPUT_USES_VCCPD = 10;
constexpr int PEX_BANKS_DESC_2D_INPUT_VCCIO = 15;
constexpr int PEX_BANKS_PORT_IBUF_OUT = 114;
bool s_pex_banks_vccpd_banner = false;

const DEV_IO_STANDARD_DESC* pex_banks_default_desc(DEV_IO_STANDARD_ENUM io_standard)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    PEX_BANKS_CHECK(NULL != device);
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    PEX_BANKS_CHECK(NULL != pad_info);
    return pad_info->get_default_desc_for_io_standard(io_standard);
}

} // namespace

std::vector<ZUD_SYMBOL> PEX_BASE::get_legal_vccpd_values() const
{
    pex_hack_banner(s_pex_banks_vccpd_banner, PEX_BANKS_SOURCE, __LINE__, 0, "Get legal VCCPD values from vlg");
    const int family = m_family;
    if (family != 15 && family != 25 && family != 45 && family != 47)
        MSG_INTERNAL_ERROR::report("Unsupported family", "PEX", PEX_BANKS_SOURCE, __LINE__);
    return {voltage_symbols[PEX_BANKS_VCCPD_VOLTAGE]};
}

// A descriptor may lack this boolean, so its validity is asked first and an absent one counts as
// false. The answer moves a standard's inputs from one supply rule to the other in both
// get_required_vccpd and get_legal_vccio_values.
bool PEX_BASE::io_standard_input_uses_vccpd(DEV_IO_STANDARD_ENUM io_standard) const
{
    const DEV_IO_STANDARD_DESC* iostd_desc = pex_banks_default_desc(io_standard);
    PEX_BANKS_CHECK(NULL != iostd_desc);
    return iostd_desc->is_valid_bool_enum(PEX_BANKS_DESC_BOOL_INPUT_USES_VCCPD) &&
           iostd_desc->get_bool_data(PEX_BANKS_DESC_BOOL_INPUT_USES_VCCPD);
}

// Follows the pad to its input buffer, then to output 0 of port type 114, and looks at the port
// type its first fanout enters. Three port types make the input depend on the bank's VCCIO; a
// break anywhere on that path gives false.
bool PEX_BASE::input_requires_matching_vccio(const KRB_ATOM_NODE* pad) const
{
    if (pad == nullptr || !pad->is_io_pad() || m_hep_atom_io == nullptr) return false;
    const KRB_ATOM_NODE* ibuf = m_hep_atom_io->get_input_buffer(pad);
    if (ibuf == nullptr) return false;
    const KRB_ATOM_OTERM* out = ibuf->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(PEX_BANKS_PORT_IBUF_OUT), 0);
    if (out == nullptr || !out->has_fanout()) return false;
    const int port = static_cast<int>(out->get_first_fanout()->get_port_type());
    return port == 385 || port == 386 || port == 5519;
}

ZUD_SYMBOL PEX_BASE::get_required_vccpd(const KRB_ATOM_NODE* pad) const
{
    const DEV_IO_STANDARD_ENUM s = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
    // A pad still without a standard (a flexible default standard) asks for
    // no voltage.
    if (s <= DEV_IO_STANDARD_NONE || s >= DEV_IO_STANDARD_MAX) return ZUD_SYMBOL::NULL_VALUE;
    // An output or bidirectional pad needs VCCPD whatever its standard, while an input needs it
    // only if its receiver runs from VCCPD. The range test above keeps s a valid index for
    // required_vccpd.
    if (pad->is_output() || pad->is_bidir() || (pad->is_input() && io_standard_input_uses_vccpd(s)))
        return required_vccpd[s];
    return ZUD_SYMBOL::NULL_VALUE;
}

// Appends to out and never clears it, so the caller passes an empty vector. An empty result means
// that the pad puts no demand on its bank, not that no voltage is legal;
// create_pad_bank_requirements then skips the pad.
void PEX_BASE::get_legal_vccio_values(const KRB_ATOM_NODE* pad, std::vector<ZUD_SYMBOL>& out) const
{
    const DEV_IO_STANDARD_ENUM s = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
    if (s <= DEV_IO_STANDARD_NONE || s >= DEV_IO_STANDARD_MAX) return;
    const ZUD_SYMBOL v = required_vccio[s];
    auto push = [&out, v] {
        if (!v.is_null()) out.push_back(v);
    };
    if (pad->is_output() || pad->is_bidir()) {
        push();
        return;
    }
    // An input that runs from VCCPD puts a demand on VCCIO in two cases only: it uses parallel OCT
    // and the setting does not lift that rule, or its buffer feeds one of the matching ports. The
    // second case is still tried when the setting lifts the first.
    if (io_standard_input_uses_vccpd(s)) {
        const bool parallel = m_hep_atom_io != nullptr && HEP_ATOM_IO::is_parallel_oct(m_hep_atom_io->get_input_oct_impedance(pad));
        if (parallel && !cfg_is_on("pex_allow_any_vccio_for_input_oct", false))
            push();
        else if (input_requires_matching_vccio(pad))
            push();
        return;
    }
    const DEV_IO_STANDARD_DESC* desc = pex_banks_default_desc(s);
    if (desc == nullptr || !desc->is_valid_2d_int_enum(PEX_BANKS_DESC_2D_INPUT_VCCIO) ||
        HEP_ATOM_IO::is_nperst_reserved_as_config(pad))
        return;
    const DEV_INT_ROWS& vals = desc->get_2d_int_data(PEX_BANKS_DESC_2D_INPUT_VCCIO);
    PEX_BANKS_CHECK(!vals.empty());
    const std::vector<int>& row = vals.front();
    // Code 35 is dropped only from a row with more than one entry. For family 25 a row of {30, 35}
    // yields the symbol for 30 alone, while a row of {35} is kept, since an empty list would read
    // as no demand.
    const bool skip_35 = (m_family == 25 || m_family == 45) && row.size() > 1;
    for (int voltage : row) {
        if (skip_35 && voltage == PEX_BANKS_SKIPPED_VOLTAGE) continue;
        const char* text = kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(voltage));
        out.push_back(ZUD_SYMBOL::use(text != nullptr ? text : ""));
    }
}

// Turns the atom's bank assignment text into the bank's own name through the device location it
// translates to. When the result is false, name is untouched.
bool PEX_BASE::get_user_io_bank_name(const KRB_ATOM_NODE* atom, std::string& name) const
{
    std::string text;
    PEX_WOB::get_iobank_location_assignment_for_atom(atom, text, nullptr);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (text.empty() || device == nullptr) return false;
    NARV_LOCATION location;
    if (NARV_TRANSLATOR(*device).translate_location(text, location) != NARV_STATUS_OK ||
        location.element != DEV_ELEMENT_IO_BANK)
        return false;
    // For a bank location the X coordinate is used as the bank's index, so m_io_bank_locations has
    // to stay in that order.
    const int region_index = location.first.get_coordinate(DEV_LOCATION_X);
    PEX_BANKS_CHECK(region_index >= 0 && static_cast<size_t>(region_index) < m_io_bank_locations.size());
    name = m_io_bank_locations[region_index]->name();
    return true;
}

// Answers only if the pads inside the box lie in one bank. A box that reaches two banks gives
// null, as does a box without pads, because neither ties the pin to a single VCCIO. Pads without
// exact coordinates are ignored.
ZUD_LOCATION* PEX_BASE::get_io_bank_of_bbox(const ZUD_BBOX& bbox) const
{
    if (m_zud_device == nullptr) return nullptr;
    ZUD_LOCATION* found = nullptr;
    for (ZUD_LOCATION* pad : m_zud_device->get_locations(ZUD_SYMBOL::use("IO_PAD"))) {
        if (!pad->has_exact_coordinate() || !bbox.contains(pad->x(), pad->y())) continue;
        ZUD_LOCATION* io_bank = pad->ancestor(ZUD_SYMBOL::use("IO_BANK"));
        PEX_BANKS_CHECK(io_bank);
        if (found != nullptr && found != io_bank) return nullptr;
        found = io_bank;
    }
    return found;
}

// Turns the voltage of each bank section into a requirement with a single value. A bad section
// makes the result false but the loop goes on, so one pass can report several banks. Having no
// namespace to read counts as success.
bool PEX_BASE::read_bank_vccio_assignments()
{
    bool result = true;
    const ZAL_NAMESPACE* root = m_cmp != nullptr ? m_cmp->get_cap_inst() : nullptr;
    if (root == nullptr) return true;
    constexpr int SECTION_IO_BANK = 23;
    constexpr int VARIABLE_BANK_VCCIO = 658;
    for (const std::unique_ptr<ZAL_SECTION>& section : root->sections()) {
        if (section->get_type() != SECTION_IO_BANK) continue;
        const ZAL_ASSIGNMENT* assignment = section->find_assignment(VARIABLE_BANK_VCCIO);
        if (assignment == nullptr) continue;
        const std::string& voltage = assignment->get_value_str();
        // The value is the user's text: one that names no voltage of the
        // device fails the pass with a message naming the bank and the text.
        const int code = KOLV_TRANSLATOR::get_instance()->exists_dev_voltage_enum_by_string(voltage.c_str())
                             ? KOLV_TRANSLATOR::get_instance()->get_dev_voltage_enum_by_string(voltage.c_str())
                             : -1;
        std::vector<ZUD_SYMBOL> vccio_vals;
        if (code >= 0 && code < DEV_VOLTAGE_MAX && !voltage_symbols[code].is_null()) vccio_vals.push_back(voltage_symbols[code]);
        if (vccio_vals.empty()) {
            HEP_MSGR msgr(0);
            msgr.add(pex_make_error(11930, section->get_name(), voltage));
            msgr.post();
            result = false;
            continue;
        }
        // The call is made even when result is already false, as &= does not short-circuit. The
        // null pad goes with the true flag, and report_bank_conflict relies on that pairing.
        result &= add_bank_requirement(section->get_name(), nullptr, ZUD_SYMBOL::use("VCCIO"), vccio_vals,
                                       section->get_name(), true);
    }
    return result;
}

// For each pad, finds the bank the pin is bound to, lists the VCCIO values it can live with and
// narrows the bank's cell to them. It shares bank_cells with read_bank_vccio_assignments, so a pin
// at odds with a bank assignment surfaces in whichever pass comes second.
bool PEX_BASE::create_pad_bank_requirements()
{
    bool result = true;
    MARKU_LOCATION_CONSTRAINTS* location_constraints =
        m_location_constraints != nullptr ? m_location_constraints
                                          : (MARKU_ENV::get() != nullptr ? MARKU_ENV::get()->location_constraints() : nullptr);
    PEX_BANKS_CHECK(location_constraints != NULL);
    walk_atoms(m_atom_netlist, [&](KRB_ATOM_NODE* atom) {
        // The lambda returns nothing that could end the walk, so after the first conflict it skips
        // the remaining atoms one by one. Pads therefore report one conflict per pass.
        if (!result || !atom->is_io_pad()) return;
        if ((m_hep_atom_io != nullptr && m_hep_atom_io->is_auto_voltage_pin(atom)) ||
            HEP_ATOM_IO::is_nperst_reserved_as_config(atom))
            return;
        ZUD_REGION_CONSTRAINT region;
        location_constraints->get_atom_region_constraint(atom, region);
        if (region.location() == nullptr && region.bboxes().empty()) return;
        std::string bank_name;
        ZUD_LOCATION* bank = nullptr;
        // A region location goes first, and only without one is the first box used. If neither
        // yields a bank, the pin's bank assignment is the last source of a name.
        if (region.location() != nullptr)
            bank = region.location()->ancestor(ZUD_SYMBOL::use("IO_BANK"));
        else
            bank = get_io_bank_of_bbox(region.bboxes().front());
        if (bank != nullptr)
            bank_name = bank->name();
        else
            get_user_io_bank_name(atom, bank_name);
        if (bank_name.empty()) return;
        std::vector<ZUD_SYMBOL> values;
        get_legal_vccio_values(atom, values);
        if (values.empty()) return;
        result &= add_bank_requirement(bank_name, atom, ZUD_SYMBOL::use("VCCIO"), values, atom->get_string_hpath(), false);
    });
    return result;
}

// Keeps one requirement cell per bank and shrinks its values with each new demand. If the cell
// allows {A, B} and the newcomer {B, C}, {B} is left; a further demand for {A} fails and the cell
// stays at {B}. A bank name that matches no location posts an error and returns false.
bool PEX_BASE::add_bank_requirement(const std::string& bank_name, KRB_ATOM_NODE* pad, ZUD_SYMBOL requirement,
                                    const std::vector<ZUD_SYMBOL>& values, const std::string& source_text,
                                    bool from_bank_assignment)
{
    ZUD_LOCATION* bank = nullptr;
    for (ZUD_LOCATION* location : m_io_bank_locations)
        if (location != nullptr && location->name() == bank_name) {
            bank = location;
            break;
        }
    if (bank == nullptr) {
        HEP_MSGR msgr(0);
        msgr.add(pex_make_error(17943, bank_name));
        msgr.post();
        return false;
    }
    auto found = bank_cells.find(bank);
    if (found == bank_cells.end()) {
        ZUD_CELL* cell = create_cell(ZUD_SYMBOL::use("IO_BANK"), bank_name + "~VCCIO_REQ");
        cell->set_requirement_cell(true);
        std::vector<ZUD_VAL> vals(values.begin(), values.end());
        cell->add_requirement(ZUD_REQUIREMENT(requirement, vals, 1, 0));
        cell->set_region(ZUD_REGION_CONSTRAINT(bank, ZUD_SYMBOL::use(source_text), {}));
        bank_cells.emplace(bank, PEX_BANK_RECORD{cell, pad, source_text, from_bank_assignment});
        return true;
    }
    PEX_BANK_RECORD& record = found->second;
    ZUD_CELL* iobank_cell = record.cell;
    PEX_BANKS_CHECK(iobank_cell != NULL);
    std::vector<ZUD_VAL> kept;
    for (ZUD_SYMBOL value : values)
        if (iobank_cell->has_requirement(requirement, value)) kept.emplace_back(value);
    if (kept.empty()) {
        report_bank_conflict(&record, bank_name, pad, requirement, values, source_text, from_bank_assignment);
        return false;
    }
    // The old requirement must go before the narrowed one is added: two of the same kind would
    // break the single-requirement check in report_bank_conflict.
    iobank_cell->remove_requirement(requirement);
    iobank_cell->add_requirement(ZUD_REQUIREMENT(requirement, kept, 1, 0));
    // The record describes the latest accepted source, against which a later conflict is reported,
    // so the pad, the text and the flag must change together.
    record.pad = pad;
    record.source_text = source_text;
    record.from_bank_assignment = from_bank_assignment;
    return true;
}

// Posts one error with two parts, first what the bank is already held to, then what the newcomer
// asks for. It reads the old values from the cell, so it has to be called before the cell is
// changed.
void PEX_BASE::report_bank_conflict(const PEX_BANK_RECORD* bank_cell_info, const std::string& bank_name,
                                    KRB_ATOM_NODE* pad_atom, ZUD_SYMBOL requirement,
                                    const std::vector<ZUD_SYMBOL>& values, const std::string& source_text,
                                    bool from_bank_assignment)
{
    PEX_BANKS_CHECK(bank_cell_info != NULL);
    const std::string requirement_text = requirement.name();
    MSG_E* error = pex_make_error(11924, bank_name, requirement_text);
    std::vector<const ZUD_REQUIREMENT*> reqs;
    bank_cell_info->cell->get_requirements(reqs, requirement);
    PEX_BANKS_CHECK(reqs.size() == 1);
    const ZUD_REQUIREMENT* current = reqs.front();
    auto standard_text = [](const KRB_ATOM_NODE* atom) {
        const DEV_IO_STANDARD_ENUM s = HEP_ATOM_IO::get_atom_io_std_using_lof(atom);
        const char* text = kolv_get_user_string(s);
        return std::string(text != nullptr ? text : "");
    };
    // A bank assignment supplies one voltage and narrowing cannot add to it, so value() is enough.
    // A pad may have left several values, and each gets its own line.
    if (bank_cell_info->from_bank_assignment) {
        error->add_msg(pex_msg_io_bank_assignment_error(requirement_text, current->value().to_string(),
                                                            bank_cell_info->source_text));
    } else {
        const KRB_ATOM_NODE* atom = bank_cell_info->pad;
        PEX_BANKS_CHECK(atom != NULL);
        MSG_E* holder = pex_msg_user_io_assignment_error(bank_cell_info->source_text, standard_text(atom), bank_name);
        for (const ZUD_VAL& value : current->values())
            holder->add_msg(pex_msg_user_io_assignment_error_info(value.to_string(), requirement_text));
        error->add_msg(holder);
    }
    if (from_bank_assignment) {
        error->add_msg(pex_msg_io_bank_assignment_error(requirement_text, values.empty() ? "" : values.front().name(),
                                                            bank_name));
    } else {
        PEX_BANKS_CHECK(pad_atom != NULL);
        MSG_E* newcomer = pex_msg_user_io_assignment_error(source_text, standard_text(pad_atom), bank_name);
        for (ZUD_SYMBOL value : values)
            newcomer->add_msg(pex_msg_user_io_assignment_error_info(value.name(), requirement_text));
        error->add_msg(newcomer);
    }
    HEP_MSGR msgr(0);
    msgr.add(error);
    msgr.post();
}

#undef PEX_BANKS_CHECK
