// The DEM body's delay breakdown: the records queries keep, the cookies that
// make runs comparable, and the tab-separated echo file.
#include "vrl/dax/dax_dem_body.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "vrl/dax/dax_debug.h"

namespace {

// The dump's call counter: the number in the file name.
int s_dax_dem_breakdown_calls = 0;

// A null atom and an atom without an instance name both give an empty string, so the last column
// of a row can be blank but is still written.
std::string dax_dem_breakdown_atom_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* iname = atom != nullptr ? atom->get_instance_name() : nullptr;
    return iname != nullptr ? iname->get_short_hpath() : std::string();
}

// The product is cut toward zero, not rounded as to_ps does, so 12.7 ps counts as 12 in the output
// cookie.
int dax_dem_breakdown_ps(float seconds) { return static_cast<int>(seconds * 1e12f); }

} // namespace

// The counter is shared by every body in the process, so after this call the next selected dump is
// number 0 again, whichever body makes it.
void DAX_DEM_BODY::reset_breakdown_counter_for_test() { s_dax_dem_breakdown_calls = 0; }

// Keeps one record per destination terminal: a later query for the same terminal replaces the
// earlier one, so the dump shows the last query and not a history. Records without a terminal all
// share the null key.
void DAX_DEM_BODY::store_breakdown_record(const DAX_DEM_CONNECTION_DATA& data)
{
    // The lock covers the map insert, so queries that finish at the same time can't disturb the
    // map.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_breakdown_records[data.dst_iterm] = data;
}

// Logs up to three cookies and returns the output cookie, or 0 when breakdown is off. Two runs
// with equal netlist and input cookies but different output cookies were asked the same questions
// and gave different delays.
std::uint64_t DAX_DEM_BODY::print_cookies() const
{
    // This cookie is a running product, so it depends on the order of the traversal as well as on
    // the ids. Id products 6 and then 4 give 1 * 6 + 17 = 23 and then 23 * 4 + 17 = 109.
    std::uint64_t netlist_cookie = 1;
    if (m_atom_netlist != nullptr) {
        for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            for (const KRB_ATOM_OTERM* oterm : atom->oterms())
                for (const KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                    // The ids are multiplied as unsigned 32-bit values, so a large product wraps
                    // in a defined way before it is widened.
                    const std::uint32_t product = static_cast<std::uint32_t>(fanout->get_node()->get_id()) *
                                                  static_cast<std::uint32_t>(atom->get_id());
                    netlist_cookie = netlist_cookie * product + 17;
                }
    }
    dax_debug_printf("DEM: KRB Netlist structure cookie: %llu (atom fanouts)",
                     static_cast<unsigned long long>(netlist_cookie));
    if (!m_breakdown_enabled) {
        dax_debug_printf("DEM: Cannot print input or output cookie because breakdown is disabled (delays are not "
                         "stored internally for debugging).  Use dax_dem_breakdown=on to see them");
        return 0;
    }
    std::uint64_t input_cookie = 1;
    std::uint64_t output_cookie = 1;
    // Each record adds a term of its own, so the sums don't depend on the order of the map, whose
    // keys are pointers and may sort differently from run to run.
    for (const auto& entry : m_breakdown_records) {
        const DAX_DEM_CONNECTION_DATA& d = entry.second;
        // Negative values wrap to large unsigned ones instead of overflowing. A vpr_iconn of -1
        // makes the first factor 0, which drops src_x from that record's term.
        auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
        input_cookie += ((((u(d.vpr_iconn) + 1) * u(d.src_x) + 11) * u(d.src_y) + 13) * u(d.dst_x) + 17) * u(d.dst_y) + 19;
        // Just the low 16 bits of the literal index count, the same part that the echo file prints
        // as src_index and dst_index.
        const std::uint64_t port = d.dst_iterm != nullptr ? d.dst_iterm->get_literal_index() & 0xFFFFu : 0;
        const std::uint64_t atom = d.dst_iterm != nullptr ? u(d.dst_iterm->get_node()->get_id()) : 0;
        const DAX_DEM_DELAY& t = d.breakdown[0];
        // Without a terminal the atom factor is 0, so the port, the rotated pin and min_rise drop
        // out and the other three edges alone shape the term.
        output_cookie += ((((port + 1) * u(dax_dem_breakdown_ps(t.min_rise)) * (u(d.rot_dst_pin) + 1) * atom + 11) *
                               u(dax_dem_breakdown_ps(t.min_fall)) +
                           13) *
                              u(dax_dem_breakdown_ps(t.max_rise)) +
                          17) *
                             u(dax_dem_breakdown_ps(t.max_fall)) +
                         19;
    }
    dax_debug_printf("DEM: Input cookie: %llu (iconns and atom locations)", static_cast<unsigned long long>(input_cookie));
    dax_debug_printf("DEM: Output cookie: %llu (delays)", static_cast<unsigned long long>(output_cookie));
    return output_cookie;
}

// Writes one numbered echo file if breakdown is on, the type is selected and the file number
// matches. The cookies are logged before the type is looked at, so a call that writes no file
// still leaves them in the log.
void DAX_DEM_BODY::dump_delay_breakdown_echo_file(int type)
{
    dax_debug_printf("dump_delay_breakdown_echo_file called with m_breakdown_enabled=%d, file=%d, type=%d",
                     m_breakdown_enabled ? 1 : 0, m_breakdown_file, type);
    if (!m_breakdown_enabled) return;
    print_cookies();
    // The range test comes first so that a type outside 0 to 2 never indexes the array.
    const bool selected = type >= 0 && type < 3 && m_breakdown_output[type];
    // Output 1 acts as a switch for every type: when it is set, even a type outside the range is
    // dumped.
    if (!m_breakdown_output[1] && !selected) return;
    // Calls that were filtered out above don't use up a number, but calls dropped by the file
    // filter below do. With m_breakdown_file at 2 the third selected call is the one written; -1
    // writes them all.
    const int n = s_dax_dem_breakdown_calls++;
    if (m_breakdown_file != -1 && m_breakdown_file != n) return;
    char name[64];
    std::snprintf(name, sizeof(name), "dax_dem_delay_breakdown_%d.echo", n);
    dax_debug_printf("Writing %s", name);
    DAX_DEM_ECHO_FILE file(name);
    if (file.get() == nullptr) return;
    write_breakdown_file(file.get());
    file.commit();
}

// The header and the rows are written by separate calls, so a column added to one must be added at
// the same place in the other.
void DAX_DEM_BODY::write_breakdown_file(std::FILE* out) const
{
    std::fprintf(out, "iconn\tble_net\tble_net_pin");
    std::fprintf(out, "\tsrc_atom\tsrc_type\tsrc_pin\tsrc_index\tsrc_atom_x\tsrc_atom_y\tsrc_atom_z\tsrc_x\tsrc_y");
    std::fprintf(out, "\tdst_atom\tdst_type\tdst_pin\tdst_index\tdst_atom_x\tdst_atom_y\tdst_atom_z\tdst_x\tdst_y");
    std::fprintf(out, "\tj4h4_dst_pin\trot_dst_pin\tcriticality\tcrf_derate");
    for (int k = 0; k < DAX_DEM_NUM_BREAKDOWN; ++k) std::fprintf(out, "\t%s", get_breakdown_name(k));
    std::fprintf(out, "\tdst_name\n");
    for (const auto& entry : m_breakdown_records) {
        const DAX_DEM_CONNECTION_DATA& d = entry.second;
        // The terminal data may be null; the port names then come from the last entry of each name
        // table, indexed by its DB_MAX value.
        const DAX_DEM_ITERM_DATA* td = d.iterm_data;
        std::fprintf(out, "%d\t%d\t%d", d.vpr_iconn, d.ble_net, d.ble_net_pin);
        const KRB_ATOM_NODE* src_atom = d.src_oterm != nullptr ? d.src_oterm->get_node() : nullptr;
        std::fprintf(out, "\t%d\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d", src_atom != nullptr ? src_atom->get_id() : -1,
                     KIP_TRANSLATOR::get_debug_string_name(static_cast<KRB_ATOM_TYPE>(d.src_type)).c_str(),
                     DB_OUTPUT_PORT_TYPE_STRING[td != nullptr ? static_cast<int>(td->output_usage) : static_cast<int>(DB_MAX_OUTPUT_PORT_TYPE)],
                     d.src_oterm != nullptr ? static_cast<int>(d.src_oterm->get_literal_index() & 0xFFFFu) : -1,
                     d.src_atom_x, d.src_atom_y, d.src_atom_z, d.src_x, d.src_y);
        const KRB_ATOM_NODE* dst_atom = d.dst_iterm != nullptr ? d.dst_iterm->get_node() : nullptr;
        std::fprintf(out, "\t%d\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d", dst_atom != nullptr ? dst_atom->get_id() : -1,
                     KIP_TRANSLATOR::get_debug_string_name(static_cast<KRB_ATOM_TYPE>(d.dst_type)).c_str(),
                     DB_INPUT_PORT_TYPE_STRING[td != nullptr ? static_cast<int>(td->input_usage) : static_cast<int>(DB_MAX_INPUT_PORT_TYPE)],
                     d.dst_iterm != nullptr ? static_cast<int>(d.dst_iterm->get_literal_index() & 0xFFFFu) : -1,
                     d.dst_atom_x, d.dst_atom_y, d.dst_atom_z, d.dst_x, d.dst_y);
        // The rotated pin may hold the DB_MAX value, which is printed as "none"; the pin before it
        // is looked up without such a test and must be a valid index.
        std::fprintf(out, "\t%s\t%s", DB_INPUT_PORT_TYPE_STRING[d.j4h4_dst_pin],
                     d.rot_dst_pin == DB_MAX_INPUT_PORT_TYPE ? "none" : DB_INPUT_PORT_TYPE_STRING[d.rot_dst_pin]);
        std::fprintf(out, "\t%f\t%f", d.criticality, d.crf_derate);
        // A slot counts as unset by its min_rise alone and prints "-", which keeps the later
        // columns in line with the header. A set slot prints min rise, min fall, max rise and max
        // fall in picoseconds, so 1.5e-10 shows as 150.
        for (const DAX_DEM_DELAY& c : d.breakdown) {
            if (c.min_rise == DAX_DEM_DELAY_UNSET) std::fprintf(out, "\t-");
            else
                std::fprintf(out, "\t%.0f,%.0f,%.0f,%.0f", c.min_rise * 1e12, c.min_fall * 1e12, c.max_rise * 1e12,
                             c.max_fall * 1e12);
        }
        std::fprintf(out, "\t%s\n", dax_dem_breakdown_atom_name(dst_atom).c_str());
    }
}
