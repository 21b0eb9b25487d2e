/*
 * Turns slices of a RAM atom into LUTRAM atoms and duplicates registers that feed them. Slices
 * with the same group key share one LUTRAM, found again through the utility's hash entry. Each
 * slice is planned in full before any terminal is copied or moved, so a refusal needs no undoing.
 * The first slice of a group also names the LUTRAM, creates its buried outputs and inserts it;
 * later slices only add their own inputs and outputs and widen the data port.
 */
#include "fitter_vosk/vosk_utility_bodies.h"

#include "db_hep/hep_ram_util.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_values.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "koj_lof/lof_interface.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The end value of the port enum stands for "no buried output" in the usage arrays.
constexpr auto BURIED_NONE = DB_MAX_OUTPUT_PORT_TYPE;
constexpr auto BURIED_DATA_IN = static_cast<DB_OUTPUT_PORT_TYPE>(121);
constexpr auto PORT_B_ADDRESS = static_cast<DB_INPUT_PORT_TYPE>(110);
constexpr auto PORT_BYTE_ENABLE = static_cast<DB_INPUT_PORT_TYPE>(173);
constexpr auto LUTRAM_DATA_OUT = DB_PORT_OUT;
constexpr auto DOUT_PACKING_ATTRIBUTE = static_cast<LOF_UINT_DATA_ENUM>(128);

struct PLANNED_INPUT {
    KRB_ATOM_ITERM* iterm;
    DB_INPUT_PORT_TYPE type;
    unsigned literal;
};

bool is_data_output(const KRB_ATOM_OTERM* oterm)
{
    return oterm->is_used_as(DB_PORT_A_DATA_OUT) || oterm->is_used_as(DB_PORT_B_DATA_OUT);
}

// The LUTRAM's output register settings follow the RAM's when the rules
// keep its data output registered.
void set_lutram_modes(const GANDE_LUT_RAM_CONVERSION_UTIL& rules, KRB_ATOM_NODE* ram, KRB_ATOM_NODE* lutram)
{
    using R = GANDE_LUT_RAM_CONVERSION_UTIL;
    // The modes are read from the RAM's output port but written to port B of the LUTRAM.
    const int out = R::get_output_port(ram);
    if (!HEP_RAM_UTIL::ram_mode_is(ram, out, R::RAM_FLAG_OUTPUT_REGISTERED) ||
        !rules.is_lutram_dataout_registered_packable(ram))
        return;
    krb_set_ram_mode(lutram, R::RAM_FLAG_OUTPUT_REGISTERED, KRB_RAM_PORT_B, true);
    for (int flag : {R::RAM_FLAG_OUTPUT_CLEAR_FIRST, R::RAM_FLAG_OUTPUT_CLEAR_SECOND})
        if (HEP_RAM_UTIL::ram_mode_is(ram, out, flag)) krb_set_ram_mode(lutram, flag, KRB_RAM_PORT_B, true);
    // Either clock enable of the RAM's output register becomes the second one on the LUTRAM,
    // whereas the clear flags keep their position.
    if (HEP_RAM_UTIL::ram_mode_is(ram, out, R::RAM_FLAG_OUTPUT_CE_FIRST) ||
        HEP_RAM_UTIL::ram_mode_is(ram, out, R::RAM_FLAG_OUTPUT_CE_SECOND))
        krb_set_ram_mode(lutram, R::RAM_FLAG_OUTPUT_CE_SECOND, KRB_RAM_PORT_B, true);
}

} // namespace

std::string VOSK_LUT_RAM_CONVERSION_UTIL::group_hash_name(int group_key)
{
    return "LUTRAM_GROUP_" + std::to_string(group_key);
}

// Converts slice number second of the RAM, creating the group's LUTRAM or joining the existing
// one. On success the LUTRAM's id goes to first, if given; on refusal first is left untouched.
bool VOSK_LUT_RAM_CONVERSION_UTIL::create_new_lutram_atom_from_ram_slice(KRB_ATOM_NODE* ram_atom, int* first,
                                                                         int second, int group_key)
{
    GANDE_LUT_RAM_UTILITY* util = GANDE_LUT_RAM_UTILITY::get_utility();
    if (util == nullptr || ram_atom == nullptr || !ram_atom->is_ram() || second < 0) return false;
    const std::string hash_name = group_hash_name(group_key);
    KRB_ATOM_NODE* lutram = util->get_hash_entry(hash_name);
    const bool fresh = lutram == nullptr;
    if (fresh) {
        lutram = new KRB_ATOM_NODE(KRB_ATOM_LUTRAM_ENUM);
        set_lutram_modes(*this, ram_atom, lutram);
    }
    auto give_up = [&]() {
        // A fresh LUTRAM is not yet in the netlist or the hash, so it is deleted here. An existing
        // one holds other slices and must survive.
        if (fresh) delete lutram;
        return false;
    };
    const unsigned bit = static_cast<unsigned>(second);

    // Plan everything first: a refused terminal leaves the netlist as it was.
    std::vector<PLANNED_INPUT> inputs;
    std::vector<DB_OUTPUT_PORT_TYPE> buried;
    for (KRB_ATOM_ITERM* iterm : ram_atom->iterms()) {
        DB_INPUT_PORT_TYPE types[MAX_PORT_USAGE];
        DB_OUTPUT_PORT_TYPE buried_types[MAX_PORT_USAGE];
        int count = 0;
        // The conversion rules decide which LUTRAM ports this input feeds; one input may serve
        // several, and a single refusal ends the whole slice.
        if (!get_lutram_iterm_port_usage(ram_atom, iterm, lutram, types, buried_types, &count)) return give_up();
        for (int j = 0; j < count; ++j) {
            const DB_INPUT_PORT_TYPE type = types[j];
            const bool by_bit = type == DB_PORT_A_ADDRESS || type == PORT_B_ADDRESS || type == PORT_BYTE_ENABLE;
            // Data goes to the slice's own bit, addresses and byte enables keep their index, and
            // the rest use 0. For slice 5, data lands on index 5 while address bit 3 stays at 3.
            const unsigned literal = type == DB_PORT_A_DATA_IN ? bit : by_bit ? iterm->get_literal_index() : 0;
            // Inputs the LUTRAM already has are shared by the slices of its group.
            if (lutram->get_input_term_by_type(type, literal) != nullptr) {
                // Data is not shared: an occupied data bit means the slice number is already taken
                // in this group.
                if (type == DB_PORT_A_DATA_IN) return give_up();
                continue;
            }
            // Two RAM inputs may ask for the same LUTRAM port, and the first one planned keeps it.
            const bool planned = std::any_of(inputs.begin(), inputs.end(), [&](const PLANNED_INPUT& p) {
                return p.type == type && p.literal == literal;
            });
            if (!planned) inputs.push_back({iterm, type, literal});
            if (j < count && buried_types[j] != BURIED_NONE &&
                std::find(buried.begin(), buried.end(), buried_types[j]) == buried.end())
                buried.push_back(buried_types[j]);
        }
    }
    std::vector<KRB_ATOM_OTERM*> outputs;
    for (KRB_ATOM_OTERM* oterm : ram_atom->oterms()) {
        if (!is_data_output(oterm)) continue;
        // An output must have a name, and its target bit must still be free on the LUTRAM.
        if (oterm->get_instance_name() == nullptr ||
            lutram->get_output_term_by_type(LUTRAM_DATA_OUT, bit + oterm->get_literal_index()) != nullptr)
            return give_up();
        outputs.push_back(oterm);
    }
    const KRB_ATOM_OTERM* ram_oterm = ram_atom->get_preferred_oterm();
    ZAL_INSTANCE_NAME* ram_name = ram_oterm != nullptr ? ram_oterm->get_instance_name() : nullptr;
    // The LUTRAM is named as a sibling of the RAM's preferred output, so that name and its parent
    // must both exist. This is the last refusal; the changes start below.
    if (ram_name == nullptr || ram_name->get_parent() == nullptr) return give_up();

    if (fresh) {
        // Named after the slice that starts it; its buried register outputs
        // bear the name, so that it never reads as the RAM it replaces.
        ZAL_INSTANCE_NAME* name = ram_name->get_parent()->create_child(ram_name->get_name() + "~lutram");
        lutram->set_instance_name(name);
        // A fresh LUTRAM gets at least one buried output, even when no input asks for one.
        if (buried.empty()) buried.push_back(BURIED_DATA_IN);
        // Sorting makes the naming independent of the order of the RAM's inputs.
        std::sort(buried.begin(), buried.end());
        // The first buried output bears the name itself, the others a
        // numbered form of it: no two outputs of the netlist share a name.
        for (std::size_t i = 0; i < buried.size(); ++i) {
            KRB_ATOM_OTERM* oterm = nullptr;
            ZAL_INSTANCE_NAME* output_name =
                i == 0 ? name : ram_name->get_parent()->create_child(ram_name->get_name() + "~lutram~" + std::to_string(i));
            util->create_new_oterm(nullptr, &oterm, lutram, buried[i], output_name);
        }
        // Address widths are taken from the RAM once, when the group starts; the data width grows
        // with the slices.
        for (int which : {KRB_RAM_WIDTH_PORT_A_ADDRESS, KRB_RAM_WIDTH_PORT_B_ADDRESS})
            krb_set_ram_width(lutram, static_cast<KRB_RAM_WIDTH_ENUM>(which),
                              krb_get_ram_width(ram_atom, static_cast<KRB_RAM_WIDTH_ENUM>(which)));
        if (LOF_INTERFACE* lof = lof_current_interface()) {
            std::uint32_t packing = 0;
            if (lof->get_uint_data(ram_atom, DOUT_PACKING_ATTRIBUTE, &packing))
                lof->set_uint_data(lutram, DOUT_PACKING_ATTRIBUTE, packing);
        }
        // Inserted under the hash name, which is how the group's next slice finds this LUTRAM.
        util->insert_atom(ram_atom, lutram, hash_name.c_str(), true, false);
    }
    for (const PLANNED_INPUT& p : inputs)
        util->copy_iterm(p.iterm, lutram, static_cast<unsigned short>(p.literal), p.type);
    for (KRB_ATOM_OTERM* oterm : outputs) {
        KRB_ATOM_OTERM* moved = lutram->create_output_term(LUTRAM_DATA_OUT);
        // Outputs are moved rather than copied, each to the slice number plus its own index: slice
        // 5 with index 0 gives bit 5.
        util->move_oterm(oterm, moved, lutram, static_cast<unsigned short>(bit + oterm->get_literal_index()),
                         LUTRAM_DATA_OUT, false);
    }
    // Slice 5 needs a width of at least 6. Taking the maximum keeps a wider value when slices
    // arrive out of order.
    krb_set_ram_width(lutram, KRB_RAM_WIDTH_PORT_A_DATA,
                      std::max<int>(krb_get_ram_width(lutram, KRB_RAM_WIDTH_PORT_A_DATA), static_cast<int>(bit) + 1));
    if (first != nullptr) *first = lutram->get_id();
    if (GANDE_ENV* env = get_env()) env->indicate_that_atom_netlist_is_modified(lutram->get_id(), false);
    return true;
}

// Gives the LUTRAM a data register of its own, copied from the given one. Null comes back when an
// atom or the environment is absent, when the registered output is absent or unnamed, or when the
// design makes no copy.
KRB_ATOM_NODE* VOSK_LUT_RAM_CONVERSION_UTIL::duplicate_lutram_datain_register(KRB_ATOM_NODE* lutram_atom,
                                                                              KRB_ATOM_NODE* ff_atom)
{
    GANDE_ENV* env = get_env();
    if (env == nullptr || lutram_atom == nullptr || ff_atom == nullptr) return nullptr;
    GANDE_DESIGN* design = env->get_design();
    KRB_ATOM_OTERM* q = ff_atom->get_output_term_by_type(DB_REG_OUT);
    if (q == nullptr || q->get_instance_name() == nullptr) return nullptr;
    // The new name is derived from the register's output name, hence the test for one above.
    ZAL_INSTANCE_NAME* name = design->create_unique_synthesized_name(q->get_instance_name(), "LUTRAM_DIN", false);
    KRB_ATOM_NODE* copy = design->duplicate_oterm(ff_atom, DB_REG_OUT, name, true, false);
    if (copy == nullptr) return nullptr;
    // The copy joins the design before its output is connected in the path from the old register
    // to the LUTRAM.
    design->insert_atom(copy, true);
    design->connect_oterm_based_on_path(q, lutram_atom, copy->get_output_term_by_type(DB_REG_OUT));
    env->indicate_that_atom_netlist_is_modified(copy->get_id(), false);
    return copy;
}
