// The DEM body's connection queries: a connection's record is filled from
// the netlist cache, the client's callbacks and the device, then the delay
// components claim it in a fixed order and the register, pin and min/max
// fix-ups follow.
#include "vrl/dax/dax_dem_body.h"

#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_lookahead.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* DAX_DEM_QUERIES_SOURCE = "vrl/dax/dax_dem_body";
// Marks "no rotated input" wherever a pin number is expected. It must be replaced by the logical
// pin, or tested for, before a pin is compared or used as an index into the port name table.
constexpr int DAX_DEM_QUERIES_NO_ROTATION = 27938;

// D when KEEP, else +0 in every field; computed without a branch.
DAX_DEM_DELAY dax_dem_query_kept_if(const DAX_DEM_DELAY& d, bool keep)
{
    // Unsigned wrap-around makes the mask: keep gives 0 - 1 = 0xFFFFFFFF, which leaves each
    // float's bits alone, and no keep gives 0, which clears them to +0.0.
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(keep);
    const auto kept = [mask](float f) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) & mask); };
    return {kept(d.min_rise), kept(d.min_fall), kept(d.max_rise), kept(d.max_fall)};
}

// Callers pass the query itself as the first argument and its result as the second. That works in
// whatever order the arguments are evaluated, because d is bound by reference and read here, after
// the query has filled it. An unanswered query leaves *out as it was.
bool dax_dem_query_average(bool answered, const DAX_DEM_DELAY& d, float* out)
{
    if (answered) *out = d.average();
    return answered;
}

// A terminal record's delay and current input change together: a small set
// of spin locks, picked by the record's address, keeps two queries of one
// terminal from tearing them while queries of other terminals rarely meet.
std::atomic_flag s_dax_dem_record_locks[64];

// Holds one of the 64 flags for its own lifetime. Two unrelated records can share a flag and the
// flag is not recursive, so a thread that already holds one of these must not take a second: it
// could wait for itself.
class DAX_DEM_RECORD_LOCK {
public:
    // Dropping the low six address bits gives records in one 64-byte block the same flag.
    // Addresses 0x1000 and 0x1020 both give 64 % 64 = 0, while 0x1040 gives 65 % 64 = 1.
    explicit DAX_DEM_RECORD_LOCK(const void* record)
        : m_flag(s_dax_dem_record_locks[(reinterpret_cast<std::uintptr_t>(record) >> 6) % 64])
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) m_flag.wait(true, std::memory_order_relaxed);
    }
    ~DAX_DEM_RECORD_LOCK()
    {
        // The release store publishes the delay and input written under the lock to the next
        // holder. It has to come before the notify, or a woken waiter could find the flag still
        // set and go back to sleep.
        m_flag.clear(std::memory_order_release);
        // Waking one waiter is enough, since one alone can take the flag and it notifies the next
        // when it lets go.
        m_flag.notify_one();
    }
    // A copy would clear the flag a second time, possibly while another thread holds it.
    DAX_DEM_RECORD_LOCK(const DAX_DEM_RECORD_LOCK&) = delete;
    DAX_DEM_RECORD_LOCK& operator=(const DAX_DEM_RECORD_LOCK&) = delete;

private:
    std::atomic_flag& m_flag;
};

// A missing atom is allowed and prints as a placeholder, but an atom without an instance name is
// an internal error.
std::string dax_dem_query_atom_name(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return "<none>";
    const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
    if (iname == nullptr) DAX_INTERNAL_ERROR("iname != nullptr", DAX_DEM_QUERIES_SOURCE);
    return iname->get_short_hpath();
}

// A missing atom's -1 is also the value that switches the debug atom filters off, so code that
// compares the two has to rule out -1 first, as fill_connection does.
int dax_dem_query_atom_id(const KRB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_id() : -1; }

const KRB_ATOM_NODE* dax_dem_query_src_atom(const DAX_DEM_CONNECTION_DATA& d)
{
    return d.src_oterm != nullptr ? d.src_oterm->get_node() : nullptr;
}

const KRB_ATOM_NODE* dax_dem_query_dst_atom(const DAX_DEM_CONNECTION_DATA& d)
{
    return d.dst_iterm != nullptr ? d.dst_iterm->get_node() : nullptr;
}

std::string dax_dem_query_type_name(int type)
{
    return KIP_TRANSLATOR::get_debug_string_name(static_cast<KRB_ATOM_TYPE>(type));
}

} // namespace

// Looks a connection up in the netlist cache, where both a disabled cache and an unknown number
// are internal errors. The text in missing is the condition reported for the second, so that the
// error names the caller's own check.
DAX_DEM_ITERM_DATA* DAX_DEM_BODY::cached_iterm_data(int iconn, const char* missing) const
{
    if (!m_netlist_cache_enabled) DAX_INTERNAL_ERROR("m_netlist_cache_enabled == true", DAX_DEM_QUERIES_SOURCE);
    const DAX_DEM_ITERM_DATA* data = get_iterm_data(iconn);
    if (data == nullptr) DAX_INTERNAL_ERROR(missing, DAX_DEM_QUERIES_SOURCE);
    // The constness is cast away because callers write to the record: get_ic_delay stores the
    // delay and current input there, and get_rotated_ic_delay changes them in place.
    return const_cast<DAX_DEM_ITERM_DATA*>(data);
}

bool DAX_DEM_BODY::get_avg_ic_delay_for_iconn(float* out, int iconn, CONNECTION_CALLBACKS* callbacks)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_ic_delay_for_iconn(&d, iconn, callbacks), d, out);
}

// No terminal is needed here: with a number of zero or more, get_ic_delay finds the record by that
// number and takes the destination terminal from it.
bool DAX_DEM_BODY::get_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, CONNECTION_CALLBACKS* callbacks)
{
    return get_ic_delay(out, nullptr, callbacks, iconn);
}

// The placer form leaves out what a placer query does not settle: the rotated pin, physical ports,
// cluster answer, criticality and derate. The connection may lack its record, source or
// destination, so each is tested before it is read.
void DAX_DEM_BODY::print_connection(const DAX_DEM_CONNECTION_DATA& d, const char* query, bool placer) const
{
    const KRB_ATOM_NODE* src = dax_dem_query_src_atom(d);
    const KRB_ATOM_NODE* dst = dax_dem_query_dst_atom(d);
    dax_debug_printf("%s: src atom=%d @(%d,%d,%d) -> dst atom=%d @(%d,%d,%d)", query, dax_dem_query_atom_id(src),
                     d.src_atom_x, d.src_atom_y, d.src_atom_z, dax_dem_query_atom_id(dst), d.dst_atom_x, d.dst_atom_y,
                     d.dst_atom_z);
    dax_debug_printf("            : src atom: %s", dax_dem_query_atom_name(src).c_str());
    dax_debug_printf("            : dst atom: %s", dax_dem_query_atom_name(dst).c_str());
    dax_debug_printf("            : src pin (%d,%d) -> dst pin (%d,%d), delta=%d", d.src_x, d.src_y, d.dst_x, d.dst_y,
                     d.dx + d.dy);
    const int output_usage = d.iterm_data != nullptr ? static_cast<int>(d.iterm_data->output_usage) : static_cast<int>(DB_MAX_OUTPUT_PORT_TYPE);
    const int input_usage = d.iterm_data != nullptr ? static_cast<int>(d.iterm_data->input_usage) : static_cast<int>(DB_MAX_INPUT_PORT_TYPE);
    if (placer) {
        dax_debug_printf("            : src %s:%s -> dst %s:%s no rot'n for placer",
                         dax_dem_query_type_name(d.src_type).c_str(), DB_OUTPUT_PORT_TYPE_STRING[output_usage],
                         dax_dem_query_type_name(d.dst_type).c_str(), DB_INPUT_PORT_TYPE_STRING[input_usage]);
        dax_debug_printf("            : global:%d, num_pipe:%d", d.global_level, d.num_pipe);
    } else {
        dax_debug_printf("            : src %s:%s -> dst %s:%s j4h4:%s rot:%s", dax_dem_query_type_name(d.src_type).c_str(),
                         DB_OUTPUT_PORT_TYPE_STRING[output_usage], dax_dem_query_type_name(d.dst_type).c_str(),
                         DB_INPUT_PORT_TYPE_STRING[input_usage], DB_INPUT_PORT_TYPE_STRING[d.j4h4_dst_pin],
                         d.rot_dst_pin == DAX_DEM_QUERIES_NO_ROTATION ? "none" : DB_INPUT_PORT_TYPE_STRING[d.rot_dst_pin]);
        dax_debug_printf("            : global:%d, dedicated:%d, num_pipe:%d", d.global_level, d.dedicated ? 1 : 0,
                         d.num_pipe);
        const int physical_output = d.iterm_data != nullptr ? d.iterm_data->physical_output : static_cast<int>(DB_MAX_OUTPUT_PORT_TYPE);
        const int physical_input = d.iterm_data != nullptr ? d.iterm_data->physical_input : static_cast<int>(DB_MAX_INPUT_PORT_TYPE);
        dax_debug_printf("            : phys port:%s -> %s", DB_OUTPUT_PORT_TYPE_STRING[physical_output],
                         DB_INPUT_PORT_TYPE_STRING[physical_input]);
        // The cluster answer has three states, and the undecided one is shown as -1 to keep it
        // apart from a plain 0.
        dax_debug_printf("            : assume_same_cluster:%d, crit:%f, crf_derate:%f",
                         d.assume_same_cluster == DAX_DEM_UNDECIDED ? -1 : d.assume_same_cluster, d.criticality,
                         d.crf_derate);
        dax_debug_printf("            : vpr_iconn:%d", d.vpr_iconn);
    }
    if (d.dst_iterm != nullptr) {
        // The netlist's own driver of the destination is compared with the driver the record
        // holds. A difference is worth a line in the output, because the delay is worked out from
        // the record's driver.
        const KRB_ATOM_OTERM* own = d.dst_iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (own != d.src_oterm)
            dax_debug_printf("            : Using oterm from atom %d, instead of UTPL atom %d", dax_dem_query_atom_id(src),
                             own != nullptr ? dax_dem_query_atom_id(own->get_node()) : -1);
    }
}

void DAX_DEM_BODY::print_breakdown_lines(const DAX_DEM_CONNECTION_DATA& d, const DAX_DEM_DELAY& out) const
{
    // Slot 0 holds the total, which is printed last from out, so the components start at slot 1.
    for (int i = 1; i < DAX_DEM_NUM_BREAKDOWN; ++i) {
        const DAX_DEM_DELAY& b = d.breakdown[i];
        // An unset min_rise alone marks a slot that no component filled. A slot set to zero is
        // still printed, which shows that a component claimed the connection without adding delay.
        if (b.min_rise == DAX_DEM_DELAY_UNSET) continue;
        // Delays are kept in seconds and printed in picoseconds: 2e-10 comes out as 200.
        dax_debug_printf("   %4.0f %4.0f %4.0f %4.0f %s", b.min_rise * 1e12, b.min_fall * 1e12, b.max_rise * 1e12,
                         b.max_fall * 1e12, get_breakdown_name(i));
    }
    dax_debug_printf(" = %4.0f %4.0f %4.0f %4.0f total delay", out.min_rise * 1e12, out.min_fall * 1e12,
                     out.max_rise * 1e12, out.max_fall * 1e12);
}

// Gathers what is known about one connection, later sources over earlier ones: the terminal record
// first, then the answers of the callbacks, then the netlist's own placement for atoms that still
// have none. A callback that returns false leaves its field as it was.
void DAX_DEM_BODY::fill_connection(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_ITERM_DATA* td, CONNECTION_CALLBACKS* callbacks,
                                   KRB_ATOM_ITERM* iterm) const
{
    d->iterm_data = td;
    // The record's terminal wins over the one passed in, which is a fallback for a record without
    // one.
    d->dst_iterm = td->dst_iterm != nullptr ? td->dst_iterm : iterm;
    d->src_oterm = td->src_oterm;
    d->vpr_iconn = td->iconn;
    d->src_type = td->src_kind;
    d->dst_type = td->dst_kind;
    d->j4h4_dst_pin = td->input_usage;
    // A LUT input is timed as the physical input it is routed to; a
    // terminal the utility cannot place keeps its logical port.
    if (m_j4h4_timing_util && m_options.use_j4h4_to_map_inputs && d->dst_type == KRB_ATOM_LCELL_COMB_ENUM) {
        // The index is an offset from the first data port, so an index of 2 gives DB_DATA_A + 2.
        // This relies on the data ports being numbered in sequence.
        const int index = m_j4h4_timing_util->get_lut_input_index(dax_dem_query_dst_atom(*d), d->dst_iterm);
        if (index >= 0) d->j4h4_dst_pin = DB_DATA_A + index;
    }
    d->callbacks = callbacks;

    KRB_ATOM_ITERM* t = d->dst_iterm;
    const int c = d->vpr_iconn;
    // The callbacks write 16-bit values into locals, which are copied to the record's wider fields
    // once the callback says it answered. Anything written by a callback that then returns false
    // is dropped.
    std::int16_t p[4] = {-1, -1, -1, -1};
    if (callbacks->get_pin_locations(&p[0], &p[1], &p[2], &p[3], t, c)) {
        d->src_x = p[0];
        d->src_y = p[1];
        d->dst_x = p[2];
        d->dst_y = p[3];
    }
    std::int16_t a[6] = {-1, -1, -1, -1, -1, -1};
    if (callbacks->get_atom_locations(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], t, c)) {
        d->src_atom_x = a[0];
        d->src_atom_y = a[1];
        d->src_atom_z = a[2];
        d->dst_atom_x = a[3];
        d->dst_atom_y = a[4];
        d->dst_atom_z = a[5];
    }
    int num_pipe = 0;
    if (callbacks->get_num_pipe(&num_pipe, t, c)) d->num_pipe = num_pipe;
    bool dedicated = true;
    if (callbacks->is_dedicated(&dedicated, t, c)) d->dedicated = dedicated;
    bool same_cluster = false;
    // The bool becomes 1 or 0, and a callback that gives no answer leaves the field alone. The
    // difference matters later: the sneak test asks for "not 1" and the block-pair average for "is
    // 0".
    if (callbacks->assume_same_cluster(&same_cluster, t, c)) d->assume_same_cluster = same_cluster ? 1 : 0;
    int src_code = 0;
    int dst_code = 0;
    if (callbacks->get_connection_pair(&src_code, &dst_code, t, c)) {
        d->src_buffer_code = src_code;
        d->dst_buffer_code = dst_code;
    }
    int rotated = DAX_DEM_QUERIES_NO_ROTATION;
    // This has to follow the LUT mapping above, so that an unrotated connection ends with both
    // pins equal. finish_connection then sees no difference and applies no pin change.
    d->rot_dst_pin = d->j4h4_dst_pin;
    if (callbacks->get_rotated_input(&rotated, t, c))
        d->rot_dst_pin = rotated == DAX_DEM_QUERIES_NO_ROTATION ? d->j4h4_dst_pin : rotated;
    float criticality = -1.0f;
    if (callbacks->get_criticality(&criticality, t, c)) d->criticality = criticality;
    float derate = 1.0f;
    if (callbacks->get_crf_derate(&derate, t, c)) d->crf_derate = derate;
    int ble_net = -1;
    int ble_net_pin = -1;
    if (callbacks->get_ble_net(&ble_net, &ble_net_pin, t, c)) {
        d->ble_net = ble_net;
        d->ble_net_pin = ble_net_pin;
    }

    const KRB_ATOM_NODE* src_atom = dax_dem_query_src_atom(*d);
    const KRB_ATOM_NODE* dst_atom = dax_dem_query_dst_atom(*d);
    // A debug connection number of -2 selects every connection, and -1 switches a filter off. The
    // filters are joined by "or", so a match on the source atom alone is enough, but the BLE net
    // filter needs both the net and its pin to be set and to match.
    d->debug = m_debug_iconn == -2 ||
               (m_debug_src_atom_id != -1 && m_debug_src_atom_id == dax_dem_query_atom_id(src_atom)) ||
               (m_debug_dst_atom_id != -1 && m_debug_dst_atom_id == dax_dem_query_atom_id(dst_atom)) ||
               (m_debug_iconn != -1 && d->vpr_iconn == m_debug_iconn) ||
               (m_debug_ble_net != -1 && m_debug_ble_net_pin != -1 && d->ble_net == m_debug_ble_net &&
                d->ble_net_pin == m_debug_ble_net_pin);

    // Atoms the client did not place stand where the netlist put them.
    auto locate = [&](const KRB_ATOM_NODE* atom, std::int32_t* x, std::int32_t* y, std::int32_t* z) {
        // One known coordinate is enough to keep the client's answer; the netlist's place is used
        // when both x and y are still -1. Without an atom or die data the place stays unknown.
        if (*x != -1 || *y != -1 || atom == nullptr || m_molp_die_info == nullptr) return;
        const std::uint32_t index = atom->get_location_index();
        // An index with all bits set means that the netlist holds no location for the atom.
        if (index == 0xFFFFFFFFu) return;
        // One index serves two numberings, so the die data has to tell a route element from a
        // place block before the index is looked up.
        if (m_molp_die_info->is_route_element_id(index)) {
            const MOLP_ROUTE_ELEMENT* re = m_molp_route_info->get_route_element(index);
            if (re == nullptr) return;
            *x = re->get_x();
            *y = re->get_y();
            *z = re->get_z();
        } else if (m_molp_place_info != nullptr) {
            // The top bit is not part of the block number: 0x80000005 asks for block 5.
            const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(index & 0x7FFFFFFFu);
            if (block == nullptr) return;
            *x = static_cast<std::int16_t>(block->get_x());
            *y = static_cast<std::int16_t>(block->get_y());
            *z = static_cast<std::int16_t>(block->get_z());
        }
    };
    // The fallback runs after the location callback, since it relies on -1 to tell which atoms the
    // client left unplaced.
    locate(src_atom, &d->src_atom_x, &d->src_atom_y, &d->src_atom_z);
    locate(dst_atom, &d->dst_atom_x, &d->dst_atom_y, &d->dst_atom_z);
}

// Works out the delay of a routed or partly known connection. A result is claimed by the first
// component that can give one, and the steps behind it are skipped. If nothing claims it, the
// lookahead estimate or the block-pair average fills in, so the query returns true for every
// connection that raises no internal error.
bool DAX_DEM_BODY::get_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS* callbacks, int iconn)
{
    *out = DAX_DEM_DELAY{};
    // Used when there is no cache. It is local to this call, so what is stored in it at the end is
    // gone on return.
    DAX_DEM_ITERM_DATA temporary;
    DAX_DEM_ITERM_DATA* td = nullptr;
    if (iconn >= 0) {
        // A number takes precedence over the terminal, which is then not used for the lookup and
        // may be null.
        td = cached_iterm_data(iconn, "data.iterm_data != nullptr");
    } else if (m_netlist_cache_enabled) {
        td = &iterm_record(iterm);
    } else {
        fill_iterm_data(&temporary, iterm);
        td = &temporary;
    }

    DAX_DEM_CONNECTION_DATA d;
    // The caller's callbacks come first, then the client's registered ones, then the defaults, so
    // that fill_connection has a set to ask.
    CONNECTION_CALLBACKS* used = callbacks != nullptr          ? callbacks
                                 : m_client_callbacks != nullptr ? m_client_callbacks
                                                                 : m_default_callbacks.get();
    fill_connection(&d, td, used, iterm);
    complete_pins(&d);
    // Without pin locations dx and dy keep their initial values, so the code below tests
    // have_locations before it relies on them.
    if (d.have_locations) {
        d.dx = std::abs(d.src_x - d.dst_x);
        d.dy = std::abs(d.src_y - d.dst_y);
    }
    // A location off the grid is no legal site (the client's mistake must not
    // stop the query).
    d.src_legal_site = d.src_located && on_grid(d.src_atom_x, d.src_atom_y) &&
                       is_physically_legal(d.src_type, d.src_atom_x, d.src_atom_y, d.ram_alt_site, d.other_alt_site);
    d.dst_legal_site = d.dst_located && on_grid(d.dst_atom_x, d.dst_atom_y) &&
                       is_physically_legal(d.dst_type, d.dst_atom_x, d.dst_atom_y, d.ram_alt_site, d.other_alt_site);
    d.both_legal_sites = d.src_legal_site && d.dst_legal_site;
    d.breakdown_on = m_breakdown_enabled || d.debug;
    // The slots are cleared before the first component runs, so that a slot left unset afterwards
    // means the component took no part.
    if (d.breakdown_on) d.clear_breakdown();
    d.global_level = d.dst_iterm != nullptr ? static_cast<int>(d.dst_iterm->get_global()) : 0;
    if (d.debug) print_connection(d, "get_ic_delay", false);

    bool claimed = false;
    if (ROZ_MANAGER::get() != nullptr) {
        bool found = false;
        bool partial = false;
        get_pre_routed_delay(&d, out, &found, &partial);
        // A partial route is not a claim: the components below still run, and the estimate at the
        // end is added to whatever out already holds.
        claimed = found && !partial;
        // The two flags are equal when nothing was found or when the route found is partial.
        // Signoff mode then keeps out as it stands instead of completing it with an estimate, and
        // turns the breakdown off, so no breakdown record is stored for this query.
        if (m_options.signoff_extraction_mode && (found == partial)) {
            d.clear_breakdown();
            d.breakdown_on = false;
            claimed = true;
            if (d.debug) dax_debug_printf("Signoff extraction mode : %d", 1);
        }
    }
    if (d.debug) {
        // The fan-out is counted for the debug line alone, which is why it sits inside the test.
        const int fanout = d.src_oterm != nullptr ? d.src_oterm->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) : 0;
        const bool types_ok = (d.src_type == 323 || d.src_type == 306) && d.dst_type == 59;
        dax_debug_printf("DEM: locs:%d, num_fanout:%d, srcalut:%d, dstalut:%d, typesok:%d",
                         d.src_x == d.dst_x && d.src_y == d.dst_y ? 1 : 0, fanout, d.src_atom_z / m_bles_per_alut,
                         d.dst_atom_z / m_bles_per_alut, types_ok ? 1 : 0);
    }
    if (!claimed) {
        claimed = apply_dedicated_adjustment(out, &d);
        // Levels 0 and 3 do not go through the global network model, and the placer queries make
        // the same exception.
        if (!claimed && d.global_level != 0 && d.global_level != 3) claimed = get_global_network_delay(&d, out);
    }
    // Pins (4,7) and (5,7) have dx = 1 and dy = 0, so they qualify unless the cluster answer is 1;
    // (4,7) and (4,8) do not, because dy = 1. Without locations the answer has to be an explicit
    // 1, as an undecided one proves nothing about the distance.
    const bool sneak = d.have_locations ? d.dy == 0 && (d.dx == 0 || (d.dx == 1 && d.assume_same_cluster != 1))
                                        : d.assume_same_cluster == 1;
    if (d.debug) dax_debug_printf("can sneak: %d", sneak ? 1 : 0);
    if (!claimed && sneak) claimed = get_sneak_path_delay(&d, out);
    if (!claimed) {
        // Past this point there are only estimates, which signoff mode does not accept, so an
        // unclaimed connection stops here.
        if (m_options.signoff_extraction_mode)
            DAX_INTERNAL_ERROR("Missing routing delay in signoff extraction mode!", DAX_DEM_QUERIES_SOURCE);
        // Stays false both without locations and when the lookahead has no value, so that the two
        // cases share the fallback below.
        bool estimated = false;
        if (d.have_locations) {
            DAX_DEM_DELAY t;
            estimated = get_lookahead_component(&d, &t);
            if (estimated) {
                *out += t;
                // The pipeline step is given the lookahead part by itself as well as the running
                // total, because out may already hold a partial route's delay.
                if (d.num_pipe > 0) apply_pipeline(&d, out, t);
            }
        }
        if (!estimated) {
            // The last argument is true for an explicit answer of 0 alone, so an undecided cluster
            // answer is passed on as false.
            const DAX_DEM_DELAY avg = get_block_pair_delay(d.src_type, d.dst_type, d.assume_same_cluster == 0);
            *out += avg;
            if (d.breakdown_on) d.breakdown[11] = avg;
        }
    }
    // The fix-ups run for claimed and estimated delays alike, and before slot 0 is written, so
    // that the total includes them.
    finish_connection(&d, out);
    if (d.breakdown_on) {
        d.breakdown[0] = *out;
        store_breakdown_record(d);
        if (d.debug) print_breakdown_lines(d, *out);
    }
    // The test is on the argument and not on the callbacks in use. A query with the caller's own
    // callbacks is a what-if, and its result must not replace the stored delay that
    // get_rotated_ic_delay later works from.
    if (callbacks == nullptr) {
        DAX_DEM_RECORD_LOCK lock(td);
        td->delay = *out;
        // The stored delay is valid for this input, so the two are written under one lock. A later
        // rotation uses the pair as its starting point.
        td->current_input = d.rot_dst_pin;
    }
    return true;
}

// Applies the register, edge cell and pin corrections and then makes the minimums consistent. The
// min/max step has to stay last, since the corrections before it both add and subtract delay and
// can push a minimum above its maximum.
void DAX_DEM_BODY::finish_connection(DAX_DEM_CONNECTION_DATA* d, DAX_DEM_DELAY* out) const
{
    if (!d->placer_query) {
        if (d->src_type == 59) apply_src_register_adjustment(d, out);
        if (d->dst_located) apply_dst_register_adjustment(d, out);
        if (d->dst_type == 13 && d->j4h4_dst_pin == 71) {
            const DAX_DEM_DELAY leim = get_worst_edge_cell_delay(113, 0);
            *out += leim;
            if (d->breakdown_on) d->breakdown[23] = leim;
        }
    }
    // The marker becomes the real pin before the comparison below; otherwise an unrotated
    // connection would be treated as a change to a pin that does not exist.
    if (d->rot_dst_pin == DAX_DEM_QUERIES_NO_ROTATION) d->rot_dst_pin = d->j4h4_dst_pin;
    if (!d->placer_query) {
        if (d->dedicated && d->dst_type == 59 && d->rot_dst_pin == DB_DATA_IN) {
            // This delay is taken off the total, and the breakdown stores it negated, so that the
            // printed components still add up to the total.
            const DAX_DEM_DELAY wirelut = get_worst_edge_cell_delay(5, 1);
            *out -= wirelut;
            if (d->breakdown_on)
                d->breakdown[26] = {-wirelut.min_rise, -wirelut.min_fall, -wirelut.max_rise, -wirelut.max_fall};
        }
        // The delay so far is for the logical pin, so the difference between the two pins is what
        // remains to be applied.
        if (d->rot_dst_pin != d->j4h4_dst_pin) apply_pin_change(out, d->dst_type, d->j4h4_dst_pin, d->rot_dst_pin, d);
    }
    // The delay is kept from before the clamp, because the breakdown needs the amount the clamp
    // removes.
    const DAX_DEM_DELAY before = *out;
    // The minimum is pulled down and the maximum is left alone. With a minimum rise of 120 ps and
    // a maximum of 100 ps, the minimum becomes 100 ps and slot 27 records -20 ps.
    if (out->max_rise < out->min_rise) out->min_rise = out->max_rise;
    if (out->max_fall < out->min_fall) out->min_fall = out->max_fall;
    if (d->breakdown_on)
        d->breakdown[27] = {before.max_rise < before.min_rise ? before.max_rise - before.min_rise : 0.0f,
                            before.max_fall < before.min_fall ? before.max_fall - before.min_fall : 0.0f, 0.0f, 0.0f};
}

// Called once a place is known to be off the grid, to find out which coordinate is at fault. The
// atoms are tested before the pins, and the first bad value is the one reported.
void DAX_DEM_BODY::report_placer_place_off_grid(int src_x, int src_y, int src_atom_x, int src_atom_y, int dst_x,
                                                int dst_y, int dst_atom_x, int dst_atom_y) const
{
    // One row per coordinate, so that the message and the failed condition name the value that
    // broke the rule.
    struct DAX_DEM_PLACER_CHECK {
        int value;
        int limit;
        const char* name;
        const char* axis;
        const char* condition;
    };
    const DAX_DEM_PLACER_CHECK checks[] = {
        {src_atom_x, m_nx, "src_atom_x", "nx", "src_atom_x >= 0 && src_atom_x < m_nx"},
        {src_atom_y, m_ny, "src_atom_y", "ny", "src_atom_y >= 0 && src_atom_y < m_ny"},
        {dst_atom_x, m_nx, "dst_atom_x", "nx", "dst_atom_x >= 0 && dst_atom_x < m_nx"},
        {dst_atom_y, m_ny, "dst_atom_y", "ny", "dst_atom_y >= 0 && dst_atom_y < m_ny"},
        {src_x, m_nx, "src_x", "nx", "src_x >= 0 && src_x < m_nx"},
        {src_y, m_ny, "src_y", "ny", "src_y >= 0 && src_y < m_ny"},
        {dst_x, m_nx, "dst_x", "nx", "dst_x >= 0 && dst_x < m_nx"},
        {dst_y, m_ny, "dst_y", "ny", "dst_y >= 0 && dst_y < m_ny"},
    };
    for (const DAX_DEM_PLACER_CHECK& c : checks) {
        // The limit itself is already outside: with 50 columns, x = 49 passes and x = 50 is
        // reported.
        if (c.value >= 0 && c.value < c.limit) continue;
        dax_debug_printf("DEM: %s=%d which is out of 0-%s range (0-%d). Don't call get_ic_delay_for_placer with an "
                         "out-of-range location.",
                         c.name, c.value, c.axis, c.limit);
        DAX_INTERNAL_ERROR(c.condition, DAX_DEM_QUERIES_SOURCE);
    }
}

// The short way for placer queries, which reads the prepared tables and builds no connection
// record. It returns false, with *out untouched, when something it needs is missing, and the
// caller then takes the steps. Coordinates are used as indexes without a check, so the caller must
// have tested them against the grid.
bool DAX_DEM_BODY::get_plain_placer_delay(DAX_DEM_DELAY* out, const PLACER_CLASS& c, int src_x, int src_y, int dst_x,
                                          int dst_y) const
{
    const DAX_DEM_LOOKAHEAD_BODY* lookahead = m_lookahead_body;
    // Both places lie on the grid: the tables made at set-up are read
    // directly.
    if (lookahead == nullptr || m_placer_lookahead_rule == PLACER_LOOKAHEAD_STEPS || m_xy_maps.empty()) return false;
    const bool korvel = m_placer_lookahead_rule == PLACER_LOOKAHEAD_LOCAL;
    // The lookahead delay: Korvel's local map first (a record found there
    // takes no crossing costs), then the placer's delta map.
    const DAX_DEM_DELAY* l = korvel ? lookahead->get_local_delay(src_x, src_y, dst_x, dst_y) : nullptr;
    // True when the local map gave no usable record: none at all, or one whose max_rise is not
    // below the limit. The negated comparison also turns a NaN away. When it is false, the local
    // record is the base delay and the column costs further down are skipped.
    const bool crossing_ok = l == nullptr || !(l->max_rise < 0.1f);
    if (crossing_ok && m_enable_delta_lookahead) {
        l = lookahead->get_placer_delta_delay(src_x, src_y, dst_x, dst_y, 1);
        // The steps report a failed lookup.
        if (l == nullptr || !(l->max_rise <= 0.1f)) return false;
    } else if (crossing_ok) {
        // Without the delta lookahead, the distance delay (a delay
        // function goes by the steps).
        if (m_options.delay_function != nullptr) return false;
        // The table is indexed by the distance in x plus the distance in y: from (3,4) to (7,2)
        // that is 4 + 2 = 6.
        const std::size_t distance = static_cast<std::size_t>(std::abs(dst_x - src_x) + std::abs(dst_y - src_y));
        // A distance past the end of the table or an entry that was not filled goes to the steps.
        if (distance >= m_distance_delays.size() || !(m_distance_delays[distance].max_rise < DAX_DEM_DELAY_UNSET))
            return false;
        l = &m_distance_delays[distance];
    }
    const std::size_t from = tile(src_x, src_y);
    const std::size_t to = tile(dst_x, dst_y);
    DAX_DEM_DELAY delay;
    delay += *l;
    // Both places are legal sites of a placer query: the buffers of the
    // pins' tiles.
    DAX_DEM_DELAY buffers;
    // The table holds two grids one after the other, destinations first and sources after them. On
    // a grid of 10 by 8, tile 12 is read at 92 as a source and at 12 as a destination.
    buffers += m_xy_maps[static_cast<std::size_t>(m_nx) * m_ny + from];
    buffers += m_xy_maps[to];
    if (c.dst_kind == 272 || c.dst_kind == 435) buffers += m_cached_delays[32];
    // The buffers are summed by themselves before they join the delay. Float addition depends on
    // grouping, so merging the two sums could change the last bits of the result.
    delay += buffers;
    // Without a floorplan there are no spine regions and no columns.
    if (m_molp_floorplan_info == nullptr || m_io_gaps_before.empty()) {
        *out = delay;
        return true;
    }
    // The costs that apply or not are added as themselves or as zeros, so
    // that where the places fall takes no branch: the sum is never -0 (it
    // starts from +0), so adding a zero leaves it as it is.
    if (m_options.use_spine_crossing_penalty) {
        const int r1 = m_spine_regions[from];
        // A source tile outside the spine regions (-1) needs the geometric test. Otherwise two
        // differing region numbers count as a crossing, including a destination at -1.
        const bool crosses = r1 == -1 ? crosses_spine_regions(src_x, src_y, dst_x, dst_y) : r1 != m_spine_regions[to];
        // A crossing costs a flat 200 ps, however many regions lie between the two places.
        delay += dax_dem_query_kept_if(DAX_DEM_DELAY{2e-10f, 2e-10f, 2e-10f, 2e-10f}, crosses);
    }
    if (crossing_ok) {
        // The left column and the distance, without a branch (the sign is
        // -1 when the destination lies left); then the columns strictly
        // between the two, from the tables of those left of each x (none
        // between neighbours).
        const int d = dst_x - src_x;
        // The shift copies the sign bit to the whole word. From x = 9 to x = 4, d is -5 and sign
        // is -1, so lo = 9 - 5 = 4 and dx = (-5 ^ -1) + 1 = 5; when d is not negative, sign is 0
        // and both formulas leave the values alone.
        const int sign = d >> 31;
        const int lo = src_x + (d & sign);
        const int dx = (d ^ sign) - sign;
        // With lo = 4 and dx = 5, hi is 9 and after_lo is 5, so the difference covers columns 5 to
        // 8. The lower bound of 1 makes hi equal after_lo when dx is 0, giving a count of zero. In
        // the last column hi reaches the grid width, so the tables need one entry more than there
        // are columns.
        const auto hi = static_cast<std::size_t>(lo + std::max(dx, 1));
        const auto after_lo = static_cast<std::size_t>(lo) + 1;
        const int n = m_io_gaps_before[hi] - m_io_gaps_before[after_lo];
        if (n > 0) { // a count of columns: never below zero
            // The cost is per column crossed, and the rate is looked up by the whole distance.
            // Three columns charge it three times.
            const DAX_DEM_DELAY& cost = gap_crossing_cost(dx, korvel);
            const float f = static_cast<float>(n);
            delay += DAX_DEM_DELAY{cost.min_rise * f, cost.min_fall * f, cost.max_rise * f, cost.max_fall * f};
        }
        // Unequal counts mean that at least one such column lies between the places. Unlike the
        // gap cost, this one is charged once, whatever their number.
        const bool address_registers = m_address_registers_before[hi] != m_address_registers_before[after_lo];
        delay += dax_dem_query_kept_if(address_register_cost(dx), address_registers);
    }
    *out = delay;
    return true;
}

// The placer's entry point: it checks the arguments, then tries the table path and falls back on
// the steps. Both paths rely on the checks made here, since they index the grid and class tables
// directly.
bool DAX_DEM_BODY::get_ic_delay_for_placer(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int iconn, int src_x, int src_y,
                                           int src_atom_x, int src_atom_y, int src_atom_z, int dst_x, int dst_y,
                                           int dst_atom_x, int dst_atom_y, int dst_atom_z, int num_pipe, bool debug)
{
    // Every place the placer hands in must lie on the grid: pins and atoms.
    if (!(on_grid(src_atom_x, src_atom_y) && on_grid(dst_atom_x, dst_atom_y) && on_grid(src_x, src_y) &&
          on_grid(dst_x, dst_y)))
        report_placer_place_off_grid(src_x, src_y, src_atom_x, src_atom_y, dst_x, dst_y, dst_atom_x, dst_atom_y);
    if (!m_netlist_cache_enabled) DAX_INTERNAL_ERROR("m_netlist_cache_enabled == true", DAX_DEM_QUERIES_SOURCE);
    // The number is checked against the class table, because it is used as an index here and again
    // in get_placer_delay_by_steps.
    if (iconn < 0 || static_cast<std::size_t>(iconn) >= m_placer_class_of.size())
        DAX_INTERNAL_ERROR("data.iterm_data != nullptr", DAX_DEM_QUERIES_SOURCE);
    const std::uint16_t number = m_placer_class_of[static_cast<std::size_t>(iconn)];
    // A connection may have no class; the null pointer then rules out the table path and makes the
    // steps read the full record.
    const PLACER_CLASS* c = number != DAX_DEM_NO_PLACER_CLASS ? &m_placer_classes[number] : nullptr;
    // The terminal's own level wins, then the class's, and 0 is used when neither is known.
    const int class_global = iterm != nullptr ? static_cast<int>(iterm->get_global()) : c != nullptr ? c->global_level : 0;
    // Most queries join two places apart: the lookahead alone claims them.
    if (c != nullptr && c->lookahead_only && !debug && num_pipe <= 0 && (class_global == 0 || class_global == 3) &&
        !(src_y == dst_y && std::abs(src_x - dst_x) <= 1) &&
        get_plain_placer_delay(out, *c, src_x, src_y, dst_x, dst_y))
        return true;
    // What reaches this call is the rest: pins in one row at most one column apart, pipelined or
    // global connections, debug queries, classes that need more than the lookahead, and pairs for
    // which the tables had no value.
    return get_placer_delay_by_steps(out, iterm, iconn, src_x, src_y, src_atom_x, src_atom_y, src_atom_z, dst_x, dst_y,
                                     dst_atom_x, dst_atom_y, dst_atom_z, num_pipe, debug);
}

// Builds a connection record from the arguments and lets the components work on it. No callbacks
// are asked, as the placer supplies the trial places itself. The connection number must have been
// checked by the caller.
bool DAX_DEM_BODY::get_placer_delay_by_steps(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int iconn, int src_x,
                                             int src_y, int src_atom_x, int src_atom_y, int src_atom_z, int dst_x,
                                             int dst_y, int dst_atom_x, int dst_atom_y, int dst_atom_z, int num_pipe,
                                             bool debug)
{
    // Most queries need only the connection's class; the whole record is
    // read where a component or the debug output looks further (one place,
    // global networks).
    const std::uint16_t number = m_placer_class_of[static_cast<std::size_t>(iconn)];
    const PLACER_CLASS* c = number != DAX_DEM_NO_PLACER_CLASS ? &m_placer_classes[number] : nullptr;
    const int class_global = iterm != nullptr ? static_cast<int>(iterm->get_global()) : c != nullptr ? c->global_level : 0;
    // At one place, only a LUT and a register joined by the source's one
    // fan-out have a delay of their own: the driver is read for those alone.
    const auto one_place_pair = [](int src_kind, int dst_kind) {
        // The pair counts in both directions, LUT to register and register to LUT; the two get
        // different delays further down.
        return ((src_kind == 323 || src_kind == 306) && dst_kind == 59) ||
               ((dst_kind == 323 || dst_kind == 306) && src_kind == 59);
    };
    DAX_DEM_ITERM_DATA compact;
    DAX_DEM_ITERM_DATA* td = &compact;
    // The full record is needed without a class, for debug output, for a global network and for a
    // pair whose driver is examined. Otherwise the compact one on the stack saves the lookup.
    if (c == nullptr || debug ||
        (src_x == dst_x && src_y == dst_y && one_place_pair(c->src_kind, c->dst_kind)) ||
        (class_global != 0 && class_global != 3)) {
        td = cached_iterm_data(iconn, "data.iterm_data != nullptr");
    } else {
        compact.iconn = iconn;
        compact.dst_iterm = iterm;
        copy_placer_class(*c, compact);
    }

    DAX_DEM_CONNECTION_DATA d;
    d.iterm_data = td;
    // Here the caller's terminal wins over the record's, the reverse of fill_connection.
    d.dst_iterm = iterm != nullptr ? iterm : td->dst_iterm;
    d.src_oterm = td->src_oterm;
    d.src_type = td->src_kind;
    d.dst_type = td->dst_kind;
    d.vpr_iconn = td->iconn;
    d.j4h4_dst_pin = td->input_usage;
    // Both pins are the same because a placer query does not rotate inputs.
    d.rot_dst_pin = td->input_usage;
    d.src_buffer_code = d.dst_buffer_code = 0;
    d.ram_alt_site = d.other_alt_site = d.segment_as_lab = d.placer_query = true;
    d.src_x = src_x;
    d.src_y = src_y;
    d.dst_x = dst_x;
    d.dst_y = dst_y;
    d.src_atom_x = src_atom_x;
    d.src_atom_y = src_atom_y;
    d.src_atom_z = src_atom_z;
    d.dst_atom_x = dst_atom_x;
    d.dst_atom_y = dst_atom_y;
    d.dst_atom_z = dst_atom_z;
    d.num_pipe = num_pipe;
    d.dx = std::abs(src_x - dst_x);
    d.dy = std::abs(src_y - dst_y);
    d.debug = d.breakdown_on = debug;
    complete_pins(&d);
    d.global_level = iterm != nullptr ? static_cast<int>(iterm->get_global()) : td->global_level;
    if (d.debug) print_connection(d, "get_ic_delay_for_placer", true);
    // Cleared before the first slot is written, so that the listing shows this query's components
    // alone.
    if (d.breakdown_on) d.clear_breakdown();

    *out = DAX_DEM_DELAY{};
    // One place means the same tile and the same ALUT, where z is divided by the BLEs per ALUT:
    // with 2 per ALUT, z = 2 and z = 3 both give 1. A negative z has to be ruled out first,
    // because -1 / 2 is 0 in integer division and an unplaced atom would appear to sit in ALUT 0.
    bool done = false;
    // The fan-out count is read last: most queries are not at one place,
    // and most pairs of kinds there take no delay of their own.
    if (d.dx == 0 && d.dy == 0 && src_atom_z >= 0 && dst_atom_z >= 0 &&
        src_atom_z / m_bles_per_alut == dst_atom_z / m_bles_per_alut && one_place_pair(d.src_type, d.dst_type) &&
        d.src_oterm != nullptr && d.src_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) == 1) {
        if ((d.src_type == 323 || d.src_type == 306) && d.dst_type == 59) {
            // From a LUT to its register the connection adds nothing: out stays at zero, and the
            // slot is set to zero to show that the case applied.
            if (d.breakdown_on) d.breakdown[15] = DAX_DEM_DELAY{};
            done = true;
        } else if ((d.dst_type == 323 || d.dst_type == 306) && d.src_type == 59) {
            *out = get_worst_edge_cell_delay(12, 0);
            *out -= get_worst_edge_cell_delay(4, 1);
            // Nothing else has been added yet, so the slot can take the whole of out, which is the
            // difference of the two cell delays.
            if (d.breakdown_on) d.breakdown[13] = *out;
            done = true;
        }
    }
    if (!done) {
        const int output_usage = td->output_usage;
        if ((output_usage == 0 || output_usage == 252) && d.src_type == 306) {
            // The test compares the atoms' tiles and not the pins. Within one tile the delay stays
            // zero; between tiles it is one cached value, whatever the distance.
            if (src_atom_x != dst_atom_x || src_atom_y != dst_atom_y) *out = m_cached_delays[21];
        } else if (d.src_type == 334 && d.dst_type == 334 && (td->input_usage == 543 || td->input_usage == 244)) {
            // This pair takes no delay at any distance; the zero slot records that the case
            // applied.
            if (d.breakdown_on) d.breakdown[13] = DAX_DEM_DELAY{};
        } else {
            // The global model is asked only for levels it handles, and a level it does not claim
            // goes on to the lookahead like an ordinary connection.
            bool claimed = d.global_level != 0 && d.global_level != 3 && get_global_network_delay(&d, out);
            if (!claimed) {
                d.crf_derate = 1.0f;
                // Trial places are taken as legal sites without asking the device, as
                // get_plain_placer_delay also does, so both paths charge on the same assumption.
                d.src_legal_site = d.dst_legal_site = d.both_legal_sites = true;
                if (!get_lookahead_component(&d, out)) {
                    // Pairs the lookahead does not cover (its tables not
                    // built, a place off every wire) take the same model's
                    // block-pair average, as the router's queries do.
                    const DAX_DEM_DELAY avg = get_block_pair_delay(d.src_type, d.dst_type, d.dx != 0 || d.dy != 0);
                    *out += avg;
                    if (d.breakdown_on) d.breakdown[11] = avg;
                    // The counter is a tally that orders no other data, so relaxed ordering is
                    // enough even with several threads querying.
                    m_placer_lookahead_fallbacks.fetch_add(1, std::memory_order_relaxed);
                }
                if (d.num_pipe > 0) {
                    // The pipeline step reads the whole delay while it changes out, so it is given
                    // a copy.
                    const DAX_DEM_DELAY whole = *out;
                    apply_pipeline(&d, out, whole);
                }
            }
        }
    }
    // The total is written once the delay is final. Unlike get_ic_delay, the breakdown is printed
    // but not stored, since the places are only a trial.
    if (d.breakdown_on && d.debug) {
        d.breakdown[0] = *out;
        print_breakdown_lines(d, *out);
    }
    return true;
}

bool DAX_DEM_BODY::get_re_delay(DAX_DEM_DELAY* out, int hop_id, KRB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS* callbacks)
{
    if (m_debug)
        dax_debug_printf("DEM: get_re_delay: Get RE delay for iterm=%p, hop_id=%d", static_cast<void*>(iterm), hop_id);
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    ROZ_NETLIST* netlist = manager != nullptr ? manager->get_roz_netlist() : nullptr;
    // Without a routing netlist or its hops there is nothing to look up; out is left untouched.
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr) return false;
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const int prev = hops->get_parent(hop_id);
    int next = hops->get_re_hop_for_iterm(iterm);
    // When the hop is the terminal's own, it is the last on the path and has no successor.
    if (next == hop_id) {
        next = -1;
    } else if (next != -1) {
        // Parents lead from the terminal back to the source, so the walk starts at the terminal
        // and stops at the hop whose parent is hop_id. On the path 3, 7, 9 with the terminal at 9,
        // asking for hop 3 gives 7.
        while (hops->get_parent(next) != hop_id) {
            next = hops->get_parent(next);
            // Running out of parents means that hop_id does not lie on the path to this terminal.
            if (next == -1) DAX_INTERNAL_ERROR("parent_id != FOM::INVALID_ID", DAX_DEM_QUERIES_SOURCE);
        }
    }
    if (m_debug) dax_debug_printf("DEM: get_re_delay: Found prev hop_id=%d, this=%d, next=%d", prev, hop_id, next);
    return get_ic_delay(out, iterm, callbacks, -1);
}

bool DAX_DEM_BODY::get_lookahead_delay(DAX_DEM_DELAY* out, int x1, int y1, int x2, int y2, bool long_wires,
                                       std::int16_t element, int direction)
{
    if (m_lookahead == nullptr) DAX_INTERNAL_ERROR("m_lookahead", DAX_DEM_QUERIES_SOURCE);
    *out = DAX_DEM_DELAY{};
    // Keys outside the lookahead's tables name no wire type.
    if (element < 0 || element > 3488 || direction < 0 || direction > 9) return false;
    const DAX_DEM_DELAY* r =
        element == 3488 ? m_lookahead->get_placer_delta_delay(x1, y1, x2, y2, 1)
                        : m_lookahead->get_delta_delay(static_cast<std::uint16_t>(element), direction,
                                                       long_wires ? 1 : 0, x1, y1, x2, y2);
    // A missing record and one over the limit both count as no answer, and out then stays at zero
    // from the reset above.
    if (r == nullptr || !(r->max_rise < 0.1f)) return false;
    *out = *r;
    return true;
}

bool DAX_DEM_BODY::get_lookahead_estimate(float* out2, int x1, int y1, int x2, int y2, bool long_wires,
                                          std::int16_t element, int direction)
{
    if (m_lookahead == nullptr) DAX_INTERNAL_ERROR("m_lookahead", DAX_DEM_QUERIES_SOURCE);
    out2[0] = out2[1] = 0.0f;
    // The placer's map has no cost cells, so it answers with zero costs. This comes before the
    // range test, so the direction is not checked for it.
    if (element == 3488) return true;
    if (element < 0 || element > 3488 || direction < 0 || direction > 9) return false;
    const DAX_DEM_DELTA_COST* cost = m_lookahead->get_delta_cost(static_cast<std::uint16_t>(element), direction,
                                                                 long_wires ? 1 : 0, x1, y1, x2, y2);
    // No cost cell for the arguments: no estimate.
    if (cost == nullptr) return false;
    out2[0] = cost->congestion;
    out2[1] = cost->longwire;
    // A negative congestion marks a cell without an estimate. The two values have been copied out
    // by then, so a caller has to look at the result before using them.
    return out2[0] >= 0.0f;
}

bool DAX_DEM_BODY::get_avg_element_delay(float* out, int element_id, int kind, int x1, int y1, int x2, int y2)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_element_delay(&d, element_id, kind, x1, y1, x2, y2), d, out);
}

// Writes eight floats, so out8 must have room for them; on failure none is written.
bool DAX_DEM_BODY::get_element_delays(float* out8, int element_id, int kind, int x1, int y1, int x2, int y2)
{
    DAX_DEM_DELAY d;
    if (!get_element_delay(&d, element_id, kind, x1, y1, x2, y2)) return false;
    // The minimum rise and fall pair is given twice, followed by the maximum pair twice, because
    // the element delay has no finer distinction to offer.
    const float values[8] = {d.min_rise, d.min_fall, d.min_rise, d.min_fall,
                             d.max_rise, d.max_fall, d.max_rise, d.max_fall};
    std::copy(values, values + 8, out8);
    return true;
}

bool DAX_DEM_BODY::get_avg_rotated_ic_delay_for_iconn(float* out, int iconn, int input_port)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_rotated_ic_delay_for_iconn(&d, iconn, input_port), d, out);
}

bool DAX_DEM_BODY::get_rotated_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, int input_port)
{
    return get_rotated_ic_delay(out, nullptr, input_port, iconn);
}

bool DAX_DEM_BODY::get_avg_rotated_ic_delay(float* out, KRB_ATOM_ITERM* iterm, int input_port)
{
    DAX_DEM_DELAY d;
    // The number -1 makes the lookup go by the terminal.
    return dax_dem_query_average(get_rotated_ic_delay(&d, iterm, input_port, -1), d, out);
}

// Moves a stored delay from its current input to another without working out the connection again.
// It therefore builds on what get_ic_delay saved in the record. A false result means that there
// was nothing to change, and out is left untouched.
bool DAX_DEM_BODY::get_rotated_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int q, int iconn)
{
    DAX_DEM_ITERM_DATA* td = nullptr;
    if (iconn >= 0) {
        td = cached_iterm_data(iconn, "iterm_data != nullptr");
    } else {
        td = m_iterm_data_cache.find(iterm);
        // A terminal that was never cached has no delay to start from, which makes it an internal
        // error and not a false result.
        if (td == nullptr) DAX_INTERNAL_ERROR("iterm_data_iter != m_iterm_data_cache.end()", DAX_DEM_QUERIES_SOURCE);
    }
    DAX_DEM_CONNECTION_DATA* r = nullptr;
    if (m_breakdown_enabled && !m_breakdown_records.empty()) {
        // The breakdown is optional: without a stored record r stays null, and the rotation
        // changes the delay alone.
        auto it = m_breakdown_records.find(td->dst_iterm);
        if (it != m_breakdown_records.end()) r = &it->second;
    }
    // The marker as input means "ask the client". No client, no answer or an answer of no rotation
    // ends the query.
    if (q == DAX_DEM_QUERIES_NO_ROTATION) {
        int answer = DAX_DEM_QUERIES_NO_ROTATION;
        if (m_client_callbacks == nullptr ||
            !m_client_callbacks->get_rotated_input(&answer, td->dst_iterm, td->iconn) ||
            answer == DAX_DEM_QUERIES_NO_ROTATION)
            return false;
        q = answer;
    }
    // Taken after the client callback, so that foreign code does not run under the lock, and held
    // to the end, so that the comparison, the change and the copy to out see one state.
    DAX_DEM_RECORD_LOCK lock(td);
    // This also makes a repeated request harmless: the second one finds the input already in
    // place, and the pin difference is not applied twice.
    if (q == td->current_input) return false;
    DAX_DEM_DELAY kept;
    if (r != nullptr) {
        // apply_pin_change is given this record and may write slot 24, so the earlier value is
        // saved and put back afterwards if it was set.
        kept = r->breakdown[24];
        if (r->debug)
            dax_debug_printf("DEM: Rotating iconn=%d from %s to %s.", r->vpr_iconn,
                             DB_INPUT_PORT_TYPE_STRING[td->current_input], DB_INPUT_PORT_TYPE_STRING[q]);
    }
    apply_pin_change(&td->delay, td->dst_kind, td->current_input, q, r);
    if (r != nullptr) {
        if (r->breakdown_on) {
            if (kept.min_rise != DAX_DEM_DELAY_UNSET) r->breakdown[24] = kept;
            // The total is refreshed from the changed delay, so that the stored breakdown agrees
            // with the record.
            r->breakdown[0] = td->delay;
        }
        r->rot_dst_pin = q;
        if (r->debug)
            dax_debug_printf("DEM: iconn:%d delay is now (%4.0f %4.0f %4.0f %4.0f)", r->vpr_iconn,
                             td->delay.min_rise * 1e12, td->delay.min_fall * 1e12, td->delay.max_rise * 1e12,
                             td->delay.max_fall * 1e12);
    }
    // Set after the change, which needs the old input as its starting point, and before the lock
    // is released, so that the delay and its input stay a matching pair.
    td->current_input = q;
    *out = td->delay;
    return true;
}
