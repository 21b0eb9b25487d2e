/*
 * Sets up a block's timing netlist, fills it with arcs from templates and renders it as text for
 * files. The modules object is borrowed through a raw pointer and must stay alive while the
 * netlist uses it; with a null one, ids are illegal, names empty and the port count 0. The number
 * of corner records decides how many corners a template arc gets, so it has to be settled, by
 * construction or renewal, before those arcs are added. Renewal sets the old arcs aside, and the
 * next fill from templates reuses their storage.
 */
#include "vlg_virsk/virsk_timing_netlist.h"

#include "kfm_fio/fio_atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

VIRSK_TIMING_NETLIST::VIRSK_TIMING_NETLIST(std::string name, std::string ip_type_name,
                                           const VIRSK_TIMING_MODULES_INTERFACE* modules, std::size_t num_corners)
    : m_name(std::move(name)), m_ip_type_name(std::move(ip_type_name)), m_modules(modules),
      m_corner_records(num_corners)
{
}

VIRSK_PORT_ID VIRSK_TIMING_NETLIST::get_virsk_port_id(const std::string& path) const
{
    return m_modules != nullptr ? m_modules->get_virsk_port_id(path) : VIRSK_ILLEGAL_PORT_ID;
}

std::string VIRSK_TIMING_NETLIST::get_port_name(VIRSK_PORT_ID id) const
{
    return m_modules != nullptr ? m_modules->get_virsk_port_name(id) : std::string();
}

void VIRSK_TIMING_NETLIST::renew(std::string name, std::string ip_type_name,
                                 const VIRSK_TIMING_MODULES_INTERFACE* modules, std::size_t num_corners)
{
    // The arcs must be moved out before the assignment below, which would discard them. If there
    // are none, the earlier spares are carried on, so renewing twice without filling does not lose
    // them.
    std::vector<VIRSK_TIMING_ARC> spare = m_arcs.empty() ? std::move(m_spare_arcs) : std::move(m_arcs);
    std::vector<VIRSK_CORNER_RECORD> records = std::move(m_corner_records);
    *this = VIRSK_TIMING_NETLIST(std::move(name), std::move(ip_type_name), modules, 0);
    // Assigning into the old vector resets every record while reusing its capacity, which is why
    // the temporary above is made with 0 corners.
    records.assign(num_corners, VIRSK_CORNER_RECORD());
    m_corner_records = std::move(records);
    m_spare_arcs = std::move(spare);
}

void VIRSK_TIMING_NETLIST::add_template_arcs(const std::vector<VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE>& templates,
                                             const std::vector<float>& scales)
{
    const std::size_t start = m_arcs.size();
    // The old arcs' vectors are written over rather than made again.
    if (start == 0) m_arcs.swap(m_spare_arcs);
    m_spare_arcs.clear();
    // Arcs already present stay in front. With 10 spare arcs and 4 templates, the first 4 are kept
    // for overwriting and the other 6 destroyed.
    m_arcs.resize(start + templates.size());
    const std::size_t corners = m_corner_records.size();
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE& t = templates[i];
        VIRSK_TIMING_ARC& arc = m_arcs[start + i];
        arc.m_src = t.src;
        arc.m_dst = t.dst;
        arc.m_timing_type = t.timing_type;
        // A recycled arc still holds its former contents, so its modes, and the detailed data of
        // each corner below, have to be cleared.
        arc.m_modes.clear();
        arc.m_corners.resize(corners);
        for (std::size_t c = 0; c < corners; ++c) {
            VIRSK_ARC_CORNER& corner = arc.m_corners[c];
            std::copy(t.delays.begin(), t.delays.end(), corner.m_delays);
            // Corners beyond the end of the scales keep the template's delays. Illegal delays are
            // not scaled, because they are recognised by exact comparison and a product would pass
            // for a real delay. A delay of 100 ps with scale 0.8 becomes 80 ps.
            if (c < scales.size() && scales[c] != 1.0f)
                for (float& delay : corner.m_delays)
                    if (delay != VIRSK_ARC_CORNER::ILLEGAL) delay *= scales[c];
            corner.m_detailed.clear();
        }
        // Once settings have been concluded, conclude_settings rebuilds the arcs from the compiled
        // copy, so an arc missing there would vanish at the next batch.
        if (m_has_compiled_arcs) m_compiled_arcs.push_back(arc);
    }
}

void VIRSK_TIMING_NETLIST::set_corner_record(std::size_t corner, const VIRSK_CORNER_RECORD& record)
{
    // A corner past the count given at construction or renewal is ignored; the table does not
    // grow.
    if (corner < m_corner_records.size()) m_corner_records[corner] = record;
}

namespace {

void virsk_tn_write_delay(std::ostream& out, float value)
{
    if (value == VIRSK_ARC_CORNER::ILLEGAL) {
        out << " -";
        return;
    }
    char text[32];
    // Delays are held in seconds and printed in picoseconds, so 1.25e-11 appears as 12.500.
    std::snprintf(text, sizeof text, " %.3f", static_cast<double>(value) * 1e12);
    out << text;
}

} // namespace

std::string VIRSK_TIMING_NETLIST::netlist_text() const
{
    std::ostringstream out;
    out << "netlist " << m_name << "\nip_type " << m_ip_type_name << "\ncorners " << m_corner_records.size() << "\n";
    // Port ids run from 0 without gaps, so counting up to the number of ports visits each one in
    // id order.
    const std::size_t ports = m_modules != nullptr ? m_modules->get_num_ports() : 0;
    for (std::size_t i = 0; i < ports; ++i)
        out << "port " << i << " " << m_modules->get_virsk_port_name(static_cast<VIRSK_PORT_ID>(i)) << "\n";
    for (const VIRSK_TIMING_ARC& arc : m_arcs) {
        out << "arc " << arc.m_src << " -> " << arc.m_dst << " type " << arc.m_timing_type << "\n";
        for (std::size_t c = 0; c < arc.m_corners.size(); ++c) {
            out << "  corner " << c << " ps";
            for (float d : arc.m_corners[c].m_delays) virsk_tn_write_delay(out, d);
            out << "\n";
            if (arc.m_corners[c].m_detailed.exists()) arc.m_corners[c].m_detailed.dump(out);
        }
    }
    for (const std::vector<std::string>& entry : m_debug_info) {
        out << "debug";
        for (const std::string& text : entry) out << " " << text;
        out << "\n";
    }
    return out.str();
}

std::string VIRSK_TIMING_NETLIST::info_text() const
{
    std::ostringstream out;
    out << "netlist " << m_name << "\nip_type " << m_ip_type_name << "\nports "
        << (m_modules != nullptr ? m_modules->get_num_ports() : 0) << "\narcs " << m_arcs.size() << "\ncorners "
        << m_corner_records.size() << "\n";
    return out.str();
}

bool VIRSK_TIMING_NETLIST::write_netlist(const std::string& file_name, std::string* error) const
{
    // The whole argument is made safe, separators included, so "out/top.txt" is written as
    // "out_top.txt" and cannot select a directory.
    return fio_write_file_atomically(virsk_safe_file_name(file_name), netlist_text(), error);
}

bool VIRSK_TIMING_NETLIST::write_info_file(const std::string& file_name, std::string* error) const
{
    return fio_write_file_atomically(virsk_safe_file_name(file_name), info_text(), error);
}

std::string virsk_safe_file_name(const std::string& name)
{
    std::string safe = name;
    // Replacement goes byte by byte, so a two-byte UTF-8 character becomes two underscores.
    // Different names can end up equal: "a/b" and "a_b" both give "a_b".
    for (char& c : safe) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (!keep) c = '_';
    }
    // These three pass the loop unchanged but cannot name a file: one is empty, the others mean
    // the current and the parent directory.
    if (safe.empty() || safe == "." || safe == "..") safe = "_";
    return safe;
}
