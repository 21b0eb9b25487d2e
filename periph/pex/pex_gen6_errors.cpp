// What the generation-6 module tells the placer about its cells: names and
// type words in I/O terms, and, for a cell that found no location, the I/O
// message that explains why (not enough pins of a kind, voltage or
// standard, VCCIO shared across banks, nPERST pins, partial-reconfiguration
// pins against reserved ones).
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_gen6.h"
#include "periph/pex/pex_msg.h"
#include "periph_jov/jov_translator.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"

#include <set>
#include <utility>
#include <vector>

namespace {

// Turns placer cells, type symbols and failed constraints into wording for the user. The central
// step is user_error, which looks at the failed requirement and the type of the cell, tries the
// explanations in a fixed order and stores the chosen one in the ZUD_MSG_OVERRIDE. It takes its
// words from user_name, user_type and io_cluster_kind_text, and hands pad cells to
// report_pr_pin_conflict. The explanation for banks also reads bank_cells, so it reflects the bank
// records as they stand when the failure is reported.
constexpr const char* PEX_GEN6_ERRORS_SOURCE = "periph/pex/pex_gen6";

} // namespace

#define PEX_GEN6_ERRORS_ASSERT(condition) PEX_ASSERT(condition, PEX_GEN6_ERRORS_SOURCE)

std::string PEX_GEN6::user_ip_name(ZUD_CELL* cell)
{
    return JOV_MODULE::user_ip_name(cell);
}

// A cluster is named after its positive pad, so a pad called clk gives "pin clk" with the prefix
// and "clk" without. A null cell, another cell type or a cluster without such a pad falls back to
// the JOV_MODULE name.
std::string PEX_GEN6::user_name(const ZUD_CELL* cell, bool with_prefix)
{
    if (cell != nullptr && cell->type() == IO_CLUSTER) {
        if (const ZUD_CELL* pad = get_positive_pad_cell(cell))
            return (with_prefix ? std::string("pin ") : std::string()) + pad->name();
    }
    return JOV_MODULE::user_name(cell, with_prefix);
}

// Looks in the fixed word table first and then tries the type as a clusterable device element. The
// result and the text are separate: SE_IO fills in text yet returns false, while an unknown type
// returns false and leaves text as the caller set it.
bool PEX_GEN6::user_type(ZUD_SYMBOL type, std::string& text)
{
    static const std::pair<const char*, const char*> k_words[] = {
        {"IO_CLUSTER", "pin"},
        {"SE_IO", "single-ended"},
        {"NEGATIVE_PAD", "negative pad"},
        {"NEGATIVE_OBUF", "negative i/o output buffer"},
        {"POSITIVE_OBUF", "positive i/o output buffer"},
        {"OCT_RZQ_PAD", "RZQ pin"},
        {"DIFF_IO_IN", "differential input"},
        {"DIFF_IO_OUT", "differential output"},
        {"VCCIO", "Vccio"},
        {"VREF", "Vref"},
        {"PSEUDO_DIFF_IO_OUT", "pseudo-differential output"},
    };
    for (const auto& [name, words] : k_words) {
        if (type != ZUD_SYMBOL::use(name)) continue;
        text = words;
        // A single-ended cluster is described, but the framework's own word stands.
        return type != SE_IO;
    }
    DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
    // Both conditions are needed before asking for a string, because from here on a missing string
    // is an internal error and not an ordinary "no word" result.
    if (JOV_TRANSLATOR::get(type, element) && is_clusterable_element(static_cast<unsigned>(element))) {
        std::string temp_name;
        if (!get_user_string(element, temp_name))
            PEX_INTERNAL_ERROR("get_user_string(elem, temp_name)", PEX_GEN6_ERRORS_SOURCE);
        text = temp_name;
        return true;
    }
    return false;
}

// Differential kinds are read from the cluster's requirements, single-ended ones from the buffers
// found below it. The order of the tests decides the wording: a cluster that requires both
// DIFF_IO_IN and DIFF_IO_OUT is called a differential input.
std::string PEX_GEN6::io_cluster_kind_text(const ZUD_CELL* cluster) const
{
    if (cluster->has_requirement(DIFF_IO_IN, ZUD_VAL()))
        return cluster->has_requirement(PSEUDO_DIFF_IO_OUT, ZUD_VAL())
                   ? "differential input with pseudo-differential output"
                   : "differential input";
    if (cluster->has_requirement(DIFF_IO_OUT, ZUD_VAL())) return "differential output";
    std::vector<ZUD_CELL*> inputs;
    std::vector<ZUD_CELL*> outputs;
    cluster->get_descendants(inputs, IO_INPUT_BUFFER);
    cluster->get_descendants(outputs, IO_OUTPUT_BUFFER);
    // Must come before the two single tests, since a cluster with both buffer kinds would
    // otherwise be reported as an input only.
    if (!inputs.empty() && !outputs.empty()) return "single-ended bidirectional";
    if (!inputs.empty()) return "single-ended input";
    if (!outputs.empty()) return "single-ended output";
    // A cluster with no buffers is an internal error unless this setting, off by default, permits
    // it.
    if (cfg_is_on("pex_allow_io_cluster_with_no_pad", false)) return "weird IO";
    PEX_INTERNAL_ERROR("unknown IO", PEX_GEN6_ERRORS_SOURCE);
    return {};
}

// Returns true only when exactly one of the two pins is reserved and the other one feeds a
// partial-reconfiguration block through an input buffer. On false the override is left untouched,
// so the caller can go on to other explanations.
bool PEX_GEN6::report_pr_pin_conflict(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    get_all_atoms_in_hierarchy(failure.cell(), atoms);
    PEX_GEN6_ERRORS_ASSERT(atoms.size() > 0);
    KRB_ATOM_NODE* own = atoms.front();
    KRB_ATOM_NODE* other = nullptr;
    // Each candidate that holds a cell with atoms overwrites the previous find, so the atom
    // compared below comes from the last such cell. If none is found, other stays null and no
    // conflict is reported.
    for (const ZUD_LOC_AND_EXTENT& loc_extent : failure.candidates()) {
        PEX_GEN6_ERRORS_ASSERT(!loc_extent.location()->allows_partial_extents());
        for (const ZUD_CELL* placed : loc_extent.location()->get_cells()) {
            std::vector<KRB_ATOM_NODE*> placed_atoms;
            get_all_atoms_in_hierarchy(placed, placed_atoms);
            if (!placed_atoms.empty()) other = placed_atoms.front();
        }
    }
    if (own == nullptr || other == nullptr) return false;
    // An atom without the attribute is not reserved.
    const bool own_reserved = HEP_ATOM_IO::get_io_reserved_pin_type(own) != 0;
    const bool other_reserved = HEP_ATOM_IO::get_io_reserved_pin_type(other) != 0;
    // Two reserved pins or two user pins give no conflict of this kind. Past this point
    // own_reserved alone tells which atom is which.
    if (own_reserved == other_reserved) return false;
    KRB_ATOM_NODE* reserved = own_reserved ? own : other;
    KRB_ATOM_NODE* user = own_reserved ? other : own;

    const HEP_ATOM_UTIL::FILTER any;
    // The path is followed in two steps, from the user pin to the atom it drives and from that
    // buffer to the block. The first atom must be an input buffer, or the second search is not
    // made.
    KRB_ATOM_NODE* buffer = HEP_ATOM_UTIL::get_atom_via_atom_oterm(user, static_cast<DB_OUTPUT_PORT_TYPE>(116), 0, any,
                                                                  KRB_TRAVERSE::HIERARCHICAL);
    if (buffer == nullptr || !buffer->is_io_ibuf()) return false;
    const HEP_ATOM_UTIL::FILTER prblock = [](const KRB_ATOM_NODE* atom) { return krb_is_pr_block(atom); };
    if (HEP_ATOM_UTIL::get_atom_via_oterm_iterm(buffer, static_cast<DB_INPUT_PORT_TYPE>(10), prblock,
                                                KRB_TRAVERSE::HIERARCHICAL) == nullptr)
        return false;
    override_message.set_flag(true);
    override_message.set_message(
        pex_msg_pr_user_pin_conflicts_with_reserved_pin(user->get_string_hpath(), reserved->get_string_hpath()));
    return true;
}

// The order of the tests matters, because most branches return as soon as they have set the flag
// or a message. A failure that fits no branch leaves override_message unchanged.
void PEX_GEN6::user_error(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message)
{
    if (failure.kind() != 0 || failure.requirement() == nullptr || failure.cell() == nullptr) return;
    const ZUD_SYMBOL requirement = failure.requirement()->name();
    const ZUD_VAL value = failure.requirement()->value();
    ZUD_CELL* cell = failure.cell();
    auto is_one_of = [requirement](std::initializer_list<ZUD_SYMBOL> names) {
        for (ZUD_SYMBOL n : names)
            if (requirement == n) return true;
        return false;
    };

    if (cell->type() == IO_CLUSTER) {
        const ZUD_CELL* cluster = cell->ancestor(IO_CLUSTER);
        const bool io = is_one_of({DIFF_IO_IN, DIFF_IO_OUT, PSEUDO_DIFF_IO_OUT, SE_IO});
        bool match = false;
        // With this reason the I/O kind requirements only set the flag, and a missing negative pad
        // has its own message. With other reasons the same requirements count as a match and lead
        // to the message that names the kind of pin.
        if (failure.reason() == 1) {
            if (io) {
                override_message.set_flag(true);
                return;
            }
            if (requirement == NEGATIVE_PAD) {
                override_message.set_message(pex_msg_io_no_negative());
                return;
            }
            match = is_one_of({BONDED_IO_PAD, NEGATIVE_PAD, GPIO});
        } else {
            match = io || is_one_of({BONDED_IO_PAD, NEGATIVE_PAD, GPIO});
        }
        // A TYPE requirement counts only if its value is the type of some cell below the cluster.
        // For example, a value of IO_INPUT_BUFFER matches when the cluster contains an input
        // buffer. Without a match, control moves on to the tests below.
        if (match || requirement == TYPE) {
            std::vector<ZUD_CELL*> below;
            cluster->get_descendants(below);
            for (const ZUD_CELL* c : below)
                if (ZUD_VAL(c->type()) == value) match = true;
            if (match) {
                // The pin the placement could not place is named.
                MSG_E* error = pex_msg_io_none(io_cluster_kind_text(cluster));
                const ZUD_CELL* pad = get_positive_pad_cell(cluster);
                // The pad or its atom may be missing; the message is then issued without a
                // location.
                if (const KRB_ATOM_NODE* atom = pad != nullptr ? get_atom_from_zud_cell(pad) : nullptr)
                    krb_add_msg_location(error, atom, false);
                override_message.set_message(error);
                return;
            }
        }
        if (requirement == PROGRAMMING_PAD) {
            override_message.set_message(pex_msg_io_none("programming"));
            return;
        }
        if (requirement == JTAG_PAD) {
            override_message.set_message(pex_msg_io_none("jtag"));
            return;
        }
        if (requirement == IO_FUNCTION) {
            bool all_3v = true;
            for (const ZUD_LOC_AND_EXTENT& loc_extent : failure.candidates()) {
                PEX_GEN6_ERRORS_ASSERT(!loc_extent.location()->allows_partial_extents());
                // A single candidate without PLOVA_3VIO is enough to withhold the message. No
                // return is needed after it, as the tests further down look for other
                // requirements.
                if (!loc_extent.location()->has_resource(PLOVA_3VIO)) all_3v = false;
            }
            if (all_3v) override_message.set_message(pex_make_error(19261, user_name(cell, false)));
        }
    } else if (is_one_of({NEGATIVE_PAD, NEGATIVE_OBUF, POSITIVE_OBUF, DIFF_IO_IN, DIFF_IO_OUT})) {
        override_message.set_flag(true);
        return;
    } else if (cell->type() != IO_PAD) {
        DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
        if (JOV_TRANSLATOR::get(requirement, element) && static_cast<int>(element) == 677) {
            // The symbol's own text is the starting value because user_type may return without
            // changing it.
            std::string text = ZUD_VAL(requirement).to_string();
            user_type(requirement, text);
            override_message.set_message(pex_make_error(179007, text));
            return;
        }
    } else if (report_pr_pin_conflict(failure, override_message)) {
        return;
    }

    // Supply and standard messages. A bank's VCCIO fails against another
    // bank of its group only when that bank was asked for other voltages;
    // otherwise the group's pads are what is short, and the generic
    // voltage message below says so.
    if (requirement == VCCIO && cell->type() == IO_BANK) {
        std::set<const ZUD_LOCATION*> seen;
        std::vector<std::pair<std::string, const ZUD_REQUIREMENT*>> set_banks;
        std::vector<std::string> unset_banks;
        bool other_voltage = false;
        // One shared value is enough to agree. If the other bank lists 1.8 and 3.0 and the failed
        // requirement accepts 3.0, the result is false; only when none of its values is accepted
        // do the two disagree.
        auto disagrees = [&](const ZUD_REQUIREMENT* r) {
            for (const ZUD_VAL& v : r->values())
                if (failure.requirement()->accepts(v)) return false;
            return true;
        };
        for (const ZUD_LOC_AND_EXTENT& loc_extent : failure.candidates()) {
            const ZUD_LOCATION* loc = loc_extent.location();
            PEX_GEN6_ERRORS_ASSERT(!loc->allows_partial_extents());
            const ZUD_LOCATION* group = loc->parent(VCCIO_GROUP);
            if (group == nullptr) continue;
            std::vector<ZUD_LOCATION*> banks;
            group->get_children(banks, IO_BANK);
            for (const ZUD_LOCATION* bank : banks) {
                // Several candidates can belong to the same group, so each bank is recorded once,
                // on first sight.
                if (!seen.insert(bank).second) continue;
                auto record = bank_cells.find(bank);
                // A bank without a record or without a cell has no requirements to compare. It
                // cannot cause a conflict but is listed as UNSET.
                if (record == bank_cells.end() || record->second.cell == nullptr) {
                    unset_banks.push_back(bank->name());
                    continue;
                }
                std::vector<const ZUD_REQUIREMENT*> vccio;
                record->second.cell->get_requirements(vccio, VCCIO);
                for (const ZUD_REQUIREMENT* r : vccio) {
                    set_banks.emplace_back(bank->name(), r);
                    // The failing cell's own settings are listed for the reader but never counted
                    // as a disagreement with itself.
                    if (record->second.cell != cell && disagrees(r)) other_voltage = true;
                }
            }
            // The lists keep growing from one candidate to the next. If the first group agrees and
            // the second does not, the message names the second candidate's location and lists the
            // banks of both groups.
            if (!other_voltage) continue;
            MSG_E* conflict = pex_msg_vccio_conflict_across_banks(loc->name(), value.to_string());
            for (const auto& [bank, r] : set_banks) conflict->add_msg(pex_msg_vccio_bank_setting(bank, r->value().to_string()));
            for (const std::string& bank : unset_banks) conflict->add_msg(pex_msg_vccio_bank_setting(bank, "UNSET"));
            override_message.set_message(conflict);
            return;
        }
    }
    // Reached by clusters, pads and banks alike once no earlier branch has returned, so the more
    // specific explanations take precedence.
    if (is_one_of({VCCIO, VREF, VREF_MODE, VCCPD})) {
        override_message.set_message(pex_msg_incompatible_io_voltage(ZUD_VAL(requirement).to_string(), value.to_string()));
    } else if (requirement == IOSTD) {
        const std::string text = get_io_standard_user_name(value.as_symbol());
        // A standard without a user-visible name leaves the override as it was, so no message with
        // an empty name is produced.
        if (!text.empty()) override_message.set_message(pex_msg_incompatible_io_standard(text));
    }
}
