// Helpers shared by the wire-LUT passes, and the error value of the
// preserved-partition check.
#include "fitter/gande/gande_tov_wirelut_common.h"
#include "fitter/gande/gande_tov_wirelut.h"

#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_e_errc.h"
#include "kfm_msg/msg_kinds.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {


// CRC-32 with the common reflected polynomial.
constexpr std::uint32_t wirelut_crc32(const char* text, std::size_t length)
{
    // The register starts at all ones and is inverted at the end, so an empty text gives 0.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<unsigned char>(text[i]);
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

constexpr std::size_t wirelut_text_length(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Built at compile time with static lifetime, because from_msg hands out its address and states
// keep that pointer.
constexpr GANDE_ERRC_TYPE_INFO WIRELUT_MSG_E_ERRC_TYPE = {MSG_E_ERRC::TYPE_NAME, wirelut_text_length(MSG_E_ERRC::TYPE_NAME),
                                                  wirelut_crc32(MSG_E_ERRC::TYPE_NAME,
                                                           wirelut_text_length(MSG_E_ERRC::TYPE_NAME))};

} // namespace

// Identity is tried first. Otherwise length and checksum must match before the characters are
// compared, so strncmp runs only on names of equal length.
bool GANDE_ERRC_TYPE_INFO::operator==(const GANDE_ERRC_TYPE_INFO& other) const
{
    if (this == &other) return true;
    return length == other.length && crc == other.crc && std::strncmp(name, other.name, length) == 0;
}

// The returned state owns msg from here on: its destructor, destroy or a later move assignment
// deletes it. A null message is an internal error, not an empty state.
GANDE_ERRC_STATE GANDE_ERRC_STATE::from_msg(MSG_E* msg)
{
    if (msg == nullptr) GANDE_INTERNAL_ERROR("m_msg_e", WIRELUT_INSERTION_SOURCE);
    GANDE_ERRC_STATE state;
    state.m_type_info = &WIRELUT_MSG_E_ERRC_TYPE;
    state.m_msg = msg;
    return state;
}

// Emptying the source leaves one owner, so the message is deleted once.
GANDE_ERRC_STATE::GANDE_ERRC_STATE(GANDE_ERRC_STATE&& other) noexcept
    : m_type_info(other.m_type_info), m_msg(other.m_msg)
{
    other.m_type_info = nullptr;
    other.m_msg = nullptr;
}

GANDE_ERRC_STATE& GANDE_ERRC_STATE::operator=(GANDE_ERRC_STATE&& other) noexcept
{
    // Without this test, a self-assignment would delete the message and then keep the dangling
    // pointer.
    if (this != &other) {
        delete m_msg;
        m_type_info = other.m_type_info;
        m_msg = other.m_msg;
        other.m_type_info = nullptr;
        other.m_msg = nullptr;
    }
    return *this;
}

GANDE_ERRC_STATE::~GANDE_ERRC_STATE() { delete m_msg; }

std::string GANDE_ERRC_STATE::get_text() const
{
    if (m_msg == nullptr) GANDE_INTERNAL_ERROR("Trying to access empty ERRC_STATE!", WIRELUT_INSERTION_SOURCE);
    return m_msg->make_record().text;
}

// Posting needs a non-empty state and does not give up the message, which stays owned until
// destroy or the destructor.
void GANDE_ERRC_STATE::post()
{
    if (m_msg == nullptr) GANDE_INTERNAL_ERROR("Given ERRC_STATE is empty!", WIRELUT_INSERTION_SOURCE);
    if (m_type_info == nullptr) GANDE_INTERNAL_ERROR("err.m_type_info != nullptr", WIRELUT_INSERTION_SOURCE);
    if (*m_type_info == WIRELUT_MSG_E_ERRC_TYPE) {
        m_msg->set_report(nullptr);
        m_msg->post();
        return;
    }
    // Only MSG_E_ERRC errors are made here; any other kind would be posted as
    // a new error carrying its text.
    MSG_E copy;
    copy.post();
}

// Clearing the pointers makes a second destroy, or the destructor afterwards, delete null, which
// does nothing.
void GANDE_ERRC_STATE::destroy()
{
    delete m_msg;
    m_msg = nullptr;
    m_type_info = nullptr;
}

// A null netlist gives an empty list, so callers can loop over the result without a check.
std::vector<KRB_ATOM_BOUNDARY_PORT*> wirelut_boundary_ports(const KRB_ATOM_NETLIST* netlist)
{
    std::vector<KRB_ATOM_BOUNDARY_PORT*> ports;
    if (netlist == nullptr) return ports;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        if (!atom->is_port()) continue;
        KRB_ATOM_BOUNDARY_PORT* port = atom->cast_to_boundary_port();
        if (port == nullptr) GANDE_INTERNAL_ERROR("boundary_port", WIRELUT_INSERTION_SOURCE);
        ports.push_back(port);
    }
    return ports;
}

std::string wirelut_netlist_name(const KRB_ATOM_NETLIST* netlist)
{
    const ZAL_INSTANCE_NAME* name = netlist != nullptr ? netlist->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string("{ null }");
}

std::string wirelut_file_tag(const KRB_ATOM_NETLIST* netlist)
{
    std::string tag = wirelut_netlist_name(netlist);
    // Each character other than a letter, digit, '_' or '-' becomes '_': "u1[3]" gives "u1_3_",
    // and "{ null }" gives "__null__". The cast matters because isalnum is undefined for negative
    // char values.
    for (char& c : tag)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) c = '_';
    return tag;
}

std::string wirelut_short_name(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return "{ null }";
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : atom->get_string_hpath();
}

// The flag is set on each output terminal through the manager, while the bits go on the node
// itself. Bit 42 is set in both cases, before the early return.
void wirelut_mark_dont_touch(KRB_ATOM_NODE* wirelut, bool bit_55)
{
    LUZ_ATOM_MOD_MANAGER* luz = LUZ_ATOM_MOD_MANAGER::get(true);
    if (luz == nullptr) GANDE_INTERNAL_ERROR("luz", WIRELUT_INSERTION_SOURCE);
    gen_hack_warning(WIRELUT_INSERTION_SOURCE, __LINE__, "fitter", 0,
                     "Would be better if we could call something like luz->update_atom_mod_info(wirelut) in case "
                     "the rules for setting the LUZ_FLAG_GENERAL_DONT_TOUCH flag change");
    for (const KRB_ATOM_OTERM* oterm : wirelut->oterms()) luz->set_oterm_flag(oterm, 4);
    wirelut->set_bit(42);
    if (!bit_55) return;
    gen_hack_warning(WIRELUT_INSERTION_SOURCE, __LINE__, "fitter", 183165,
                     "Get rid of this when we've done a search and destroy on all places that use this magic bit.");
    wirelut->set_bit(55);
}

void wirelut_post_and_delete(MSG_POST* msg)
{
    msg->set_report(nullptr);
    msg->post();
    delete msg;
}

KRB_ATOM_ITERM* wirelut_first_iterm(const KRB_ATOM_NODE* atom)
{
    // The loop returns on its first pass; the null below is reached only when there are no input
    // terminals.
    for (KRB_ATOM_ITERM* t : atom->iterms()) return t;
    return nullptr;
}

KRB_ATOM_OTERM* wirelut_first_oterm(const KRB_ATOM_NODE* atom)
{
    for (KRB_ATOM_OTERM* t : atom->oterms()) return t;
    return nullptr;
}

std::string wirelut_format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts off longer text and still ends it with a null, so the buffer converts to a
    // string whatever the length of the names.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Only the pointer is kept, and the destructor closes the bin with it, so the name must outlive
// the object; a string literal does.
WIRELUT_PROFILE_BIN::WIRELUT_PROFILE_BIN(const char* name) : m_name(name)
{
    GEN_PROFILE_BINS::open_with_tag("GANDE", name, std::numeric_limits<std::int32_t>::max(), nullptr);
}

WIRELUT_PROFILE_BIN::~WIRELUT_PROFILE_BIN() { GEN_PROFILE_BINS::close(m_name); }
