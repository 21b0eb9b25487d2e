/*
 * Stores directives in ordered maps keyed by terminal or atom, and carries them to and from a
 * line-based text form. The overloads for terminals and logical ports first build an R9W_TERM_KEY,
 * so different views of one terminal reach the same entry. R9W_INTERFACE adds the single instance
 * of the process and its storage: save writes the text of to_text as an archive segment, and
 * restore feeds that segment to from_text. Atom clusters live beside the maps and are not part of
 * the saved text.
 */
#include "db_r9w/r9w_directives.h"

#include "db_yem/yem_archive.h"
#include "kfm_gen/gen_project.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_internal_error.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

namespace {

const R9W_DIRECTIVES::SYMBOLS& no_symbols()
{
    // The getters return references, so the empty answer has to be an object that outlives the
    // call.
    static const R9W_DIRECTIVES::SYMBOLS none;
    return none;
}

// Symbols are written as "NAMESPACE::name".
BLIX read_symbol(const std::string& full)
{
    // Splits at the first separator: "A::b::c" is the name "b::c" in namespace "A". Text without a
    // separator gives the null symbol, which from_text takes as a malformed line.
    size_t sep = full.find("::");
    if (sep == std::string::npos) return BLIX::NULL_VALUE;
    return BLIX::use(BLIX::use_namespace(full.substr(0, sep)), full.substr(sep + 2));
}

} // namespace

R9W_TERM_KEY R9W_TERM_KEY::of(const KRB_ATOM_ITERM* term)
{
    // A terminal without a node gets atom id -1, the same id a default key has.
    return {term->get_node() ? term->get_node()->get_id() : -1, false, term->get_port_type(),
            term->get_literal_index()};
}

R9W_TERM_KEY R9W_TERM_KEY::of(const KRB_ATOM_OTERM* term)
{
    return {term->get_node() ? term->get_node()->get_id() : -1, true, term->get_port_type(),
            term->get_literal_index()};
}

R9W_TERM_KEY R9W_TERM_KEY::of(const KRB_ATOM_LOGICAL_PORT& port)
{
    const BLIX name_space = port.port.is_null() ? BLIX::NULL_VALUE : port.port.get_namespace();
    std::optional<int> type;
    // The symbol's namespace selects the direction and its name the port type, so the same name
    // may stand for an input type in one namespace and an output type in the other.
    if (name_space == BLIX(8)) type = krb_input_port_type_by_symbol_name(port.port.cname());
    if (name_space == BLIX(9)) type = krb_output_port_type_by_symbol_name(port.port.cname());
    // The type is still unset for a null symbol, for another namespace and for a name the lookup
    // doesn't know. The report has to leave the function by an exception, because the return below
    // reads the type unconditionally.
    if (!type) {
        const std::string name = port.port.is_null() ? std::string("(null)") : port.port.get_full_name();
        MSG_INTERNAL_ERROR::report("Logical port " + name + " names no port type", "R9W", "platform/db_r9w/r9w_directives",
                                   __LINE__);
    }
    return {static_cast<int>(port.atom_id), name_space == BLIX(9), *type, port.literal_index};
}

void R9W_DIRECTIVES::set_atom_mapping(const R9W_TERM_KEY& term, BLIX port, bool append)
{
    // The first mapping of a terminal creates its list here. With A stored, adding B gives A, B
    // when appending and just B otherwise; repeated symbols are kept.
    SYMBOLS& list = m_mappings[term];
    if (!append) list.clear();
    list.push_back(port);
}

void R9W_DIRECTIVES::set_atom_mapping(const KRB_ATOM_ITERM* term, BLIX port, bool append)
{
    set_atom_mapping(R9W_TERM_KEY::of(term), port, append);
}

void R9W_DIRECTIVES::set_atom_mapping(const KRB_ATOM_OTERM* term, BLIX port, bool append)
{
    set_atom_mapping(R9W_TERM_KEY::of(term), port, append);
}

const R9W_DIRECTIVES::SYMBOLS& R9W_DIRECTIVES::get_atom_mapping(const R9W_TERM_KEY& term) const
{
    // Uses find rather than the index operator, so that asking about an unmapped terminal doesn't
    // create an empty entry that would count as a mapping.
    auto it = m_mappings.find(term);
    return it == m_mappings.end() ? no_symbols() : it->second;
}

const R9W_DIRECTIVES::SYMBOLS& R9W_DIRECTIVES::get_atom_mapping(const KRB_ATOM_ITERM* term) const
{
    return get_atom_mapping(R9W_TERM_KEY::of(term));
}

const R9W_DIRECTIVES::SYMBOLS& R9W_DIRECTIVES::get_atom_mapping(const KRB_ATOM_OTERM* term) const
{
    return get_atom_mapping(R9W_TERM_KEY::of(term));
}

void R9W_DIRECTIVES::set_atom_mapping(const KRB_ATOM_LOGICAL_PORT& term, BLIX port, bool append)
{
    set_atom_mapping(R9W_TERM_KEY::of(term), port, append);
}

const R9W_DIRECTIVES::SYMBOLS& R9W_DIRECTIVES::get_atom_mapping(const KRB_ATOM_LOGICAL_PORT& term) const
{
    return get_atom_mapping(R9W_TERM_KEY::of(term));
}

void R9W_DIRECTIVES::delete_atom_mapping(int atom_id)
{
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns. Metadata
    // of the atom and of its terminals stays.
    for (auto it = m_mappings.begin(); it != m_mappings.end();)
        it = it->first.atom_id == atom_id ? m_mappings.erase(it) : std::next(it);
}

void R9W_DIRECTIVES::set_atom_metadata(int atom_id, BLIX key, BLIX value)
{
    // A null value removes the entry instead of storing it, so a stored value is never null and a
    // null answer from the getter means "not set".
    if (value.is_null())
        m_metadata.erase({atom_id, key.value()});
    else
        m_metadata[{atom_id, key.value()}] = value;
}

BLIX R9W_DIRECTIVES::get_atom_metadata(int atom_id, BLIX key) const
{
    auto it = m_metadata.find({atom_id, key.value()});
    return it == m_metadata.end() ? BLIX::NULL_VALUE : it->second;
}

std::vector<std::pair<BLIX, BLIX>> R9W_DIRECTIVES::get_atom_metadata(int atom_id) const
{
    std::vector<std::pair<BLIX, BLIX>> pairs;
    // The map sorts by atom id first, so an atom's entries are neighbours and the scan can stop at
    // the next atom. With entries (4,20), (5,3), (5,11) and (6,1), atom 5 starts at (5,3) and
    // yields keys 3 and 11.
    for (auto it = m_metadata.lower_bound({atom_id, BLIX::VALUE()}); it != m_metadata.end() && it->first.first == atom_id;
         ++it)
        pairs.emplace_back(BLIX(it->first.second), it->second);
    return pairs;
}

void R9W_DIRECTIVES::delete_atom_metadata(int atom_id, BLIX key)
{
    if (!key.is_null()) {
        m_metadata.erase({atom_id, key.value()});
        return;
    }
    for (auto it = m_metadata.begin(); it != m_metadata.end();)
        it = it->first.first == atom_id ? m_metadata.erase(it) : std::next(it);
}

void R9W_DIRECTIVES::clear()
{
    m_mappings.clear();
    m_metadata.clear();
    m_port_metadata.clear();
}

void R9W_DIRECTIVES::set_port_metadata(const R9W_TERM_KEY& term, BLIX key, BLIX value)
{
    m_port_metadata[{term, key.value()}] = value;
}
void R9W_DIRECTIVES::set_port_metadata(const KRB_ATOM_ITERM* term, BLIX key, BLIX value)
{
    set_port_metadata(R9W_TERM_KEY::of(term), key, value);
}
void R9W_DIRECTIVES::set_port_metadata(const KRB_ATOM_OTERM* term, BLIX key, BLIX value)
{
    set_port_metadata(R9W_TERM_KEY::of(term), key, value);
}

BLIX R9W_DIRECTIVES::get_port_metadata(const R9W_TERM_KEY& term, BLIX key) const
{
    auto it = m_port_metadata.find({term, key.value()});
    return it == m_port_metadata.end() ? BLIX(BLIX::NULL_VALUE) : it->second;
}
BLIX R9W_DIRECTIVES::get_port_metadata(const KRB_ATOM_LOGICAL_PORT& term, BLIX key) const
{
    return get_port_metadata(R9W_TERM_KEY::of(term), key);
}

void R9W_DIRECTIVES::merge(const R9W_DIRECTIVES& other, const std::set<BLIX>* keys)
{
    // Lists are replaced whole, not joined: A, B here and C in the other leaves C. A key set that
    // is given but empty takes over nothing, unlike a null pointer, which takes over everything.
    if (!keys)
        for (const auto& [term, list] : other.m_mappings) m_mappings[term] = list;
    for (const auto& [k, value] : other.m_metadata)
        if (!keys || keys->count(BLIX(k.second))) m_metadata[k] = value;
    for (const auto& [k, value] : other.m_port_metadata)
        if (!keys || keys->count(BLIX(k.second))) m_port_metadata[k] = value;
}

std::vector<std::pair<R9W_TERM_KEY, BLIX>> R9W_DIRECTIVES::get_port_metadata_of_key(BLIX key) const
{
    std::vector<std::pair<R9W_TERM_KEY, BLIX>> found;
    // The key is the second part of the map's order, so its entries are scattered and the whole
    // map has to be searched; walking it in order gives the result its terminal order.
    for (const auto& [k, value] : m_port_metadata)
        if (k.second == key.value()) found.emplace_back(k.first, value);
    return found;
}

void R9W_DIRECTIVES::filter(const std::set<int>& atom_ids)
{
    // Entries are tested by atom id alone, so both directions of a listed atom survive, and an
    // empty set removes everything.
    for (auto it = m_mappings.begin(); it != m_mappings.end();)
        it = atom_ids.count(it->first.atom_id) ? std::next(it) : m_mappings.erase(it);
    for (auto it = m_metadata.begin(); it != m_metadata.end();)
        it = atom_ids.count(it->first.first) ? std::next(it) : m_metadata.erase(it);
    for (auto it = m_port_metadata.begin(); it != m_port_metadata.end();)
        it = atom_ids.count(it->first.first.atom_id) ? std::next(it) : m_port_metadata.erase(it);
}

std::string R9W_DIRECTIVES::to_text() const
{
    std::ostringstream out;
    // A terminal {7, input, type 2, index 0} mapped to X::a and X::b becomes "MAP 7 in 2 0 X::a
    // X::b". Names must hold no white space, since from_text splits the line on it. The ordered
    // maps make equal directives give equal text.
    for (const auto& [term, list] : m_mappings) {
        out << "MAP " << term.atom_id << " " << (term.output ? "out" : "in") << " " << term.port_type << " "
            << term.literal_index;
        for (BLIX s : list) out << " " << s.get_full_name();
        out << "\n";
    }
    for (const auto& [k, value] : m_metadata)
        out << "META " << k.first << " " << BLIX(k.second).get_full_name() << " " << value.get_full_name() << "\n";
    for (const auto& [k, value] : m_port_metadata)
        out << "PMETA " << k.first.atom_id << " " << (k.first.output ? "out" : "in") << " " << k.first.port_type << " "
            << k.first.literal_index << " " << BLIX(k.second).get_full_name() << " " << value.get_full_name() << "\n";
    return out.str();
}

bool R9W_DIRECTIVES::from_text(const std::string& text)
{
    // Parsing fills a separate object, so that any early return leaves the current directives as
    // they were.
    R9W_DIRECTIVES read;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "MAP") {
            R9W_TERM_KEY key;
            std::string dir;
            if (!(words >> key.atom_id >> dir >> key.port_type >> key.literal_index) || (dir != "in" && dir != "out"))
                return false;
            key.output = dir == "out";
            std::string sym;
            SYMBOLS list;
            // Takes the rest of the line; no symbols at all is accepted and gives an empty list.
            while (words >> sym) {
                BLIX s = read_symbol(sym);
                if (s.is_null()) return false;
                list.push_back(s);
            }
            // Assigns rather than appends, so the last of several lines for one terminal wins.
            read.m_mappings[key] = list;
        } else if (kind == "META") {
            int atom = 0;
            std::string key, value;
            if (!(words >> atom >> key >> value)) return false;
            BLIX k = read_symbol(key), v = read_symbol(value);
            if (k.is_null() || v.is_null()) return false;
            read.m_metadata[{atom, k.value()}] = v;
        } else if (kind == "PMETA") {
            R9W_TERM_KEY term;
            std::string dir, key, value;
            if (!(words >> term.atom_id >> dir >> term.port_type >> term.literal_index >> key >> value) ||
                (dir != "in" && dir != "out"))
                return false;
            term.output = dir == "out";
            BLIX k = read_symbol(key), v = read_symbol(value);
            if (k.is_null() || v.is_null()) return false;
            read.m_port_metadata[{term, k.value()}] = v;
        } else {
            return false;
        }
    }
    // Reached only when the whole text was read. The old entries are dropped, not merged with the
    // new ones.
    m_mappings = std::move(read.m_mappings);
    m_metadata = std::move(read.m_metadata);
    m_port_metadata = std::move(read.m_port_metadata);
    return true;
}

bool R9W_DIRECTIVES::debug_dump(const KRB_ATOM_NETLIST*, const std::string& path) const
{
    return fio_write_file_atomically(path, to_text(), nullptr);
}

namespace {
std::unique_ptr<R9W_INTERFACE>& instance()
{
    // Built on first use, which makes it independent of the order in which other static objects
    // are initialized.
    static std::unique_ptr<R9W_INTERFACE> r9w;
    return r9w;
}
} // namespace

// Null until an instance has been created, and again after destroy_instance.
R9W_INTERFACE* R9W_INTERFACE::get_instance() { return instance().get(); }

R9W_INTERFACE* R9W_INTERFACE::get_or_create_instance()
{
    if (!instance()) instance() = std::make_unique<R9W_INTERFACE>();
    return instance().get();
}

R9W_INTERFACE* R9W_INTERFACE::create_instance()
{
    // Frees an existing instance with its directives and clusters, so pointers handed out earlier
    // are no longer valid; get_or_create_instance keeps them.
    instance() = std::make_unique<R9W_INTERFACE>();
    return instance().get();
}

void R9W_INTERFACE::destroy_instance() { instance().reset(); }

namespace {
YEM_ARCHIVE saved_directives_archive(const std::string& name)
{
    // A name starting with '/' is used as it stands, others go through the project's file naming.
    // The test for an empty name keeps the first character from being read when there is none.
    return YEM_ARCHIVE(!name.empty() && name[0] == '/' ? name : gen_generate_yem_filename(name, ""));
}
} // namespace

std::string R9W_INTERFACE::get_saved_directives_path(const std::string& name)
{
    // The empty name and "r9w" must match what save and restore pass, or the path would be that of
    // another segment.
    return YEM_BASE_SEGMENT::filename(saved_directives_archive(name), "", "r9w");
}

bool R9W_INTERFACE::save(const std::string& name) const
{
    const std::string text = to_text();
    try {
        saved_directives_archive(name).write_segment("", "r9w", std::vector<unsigned char>(text.begin(), text.end()),
                                                     -1, CLW_COMPRESSION_NONE);
        return true;
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return false;
    }
}

bool R9W_INTERFACE::restore(const std::string& name, const KRB_ATOM_NETLIST*)
{
    try {
        const std::vector<unsigned char> bytes = saved_directives_archive(name).read_segment("", "r9w");
        // The segment is read completely before from_text runs, so neither a read failure nor a
        // malformed line changes the directives.
        return from_text(std::string(bytes.begin(), bytes.end()));
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return false;
    }
}

bool R9W_INTERFACE::delete_saved_directives(const std::string& name)
{
    // Also false when there was no file to delete.
    return std::remove(get_saved_directives_path(name).c_str()) == 0;
}

const char* const R9W_WIF_MODEL::s_model_type_string = "r9w";

unsigned R9W_INTERFACE::add_atom_cluster(const std::vector<int>& atom_ids)
{
    // The number is the position in the vector: the first cluster is 0, and numbering starts again
    // at 0 after clear_atom_clusters.
    m_clusters.push_back(atom_ids);
    return static_cast<unsigned>(m_clusters.size() - 1);
}

const std::vector<int>& R9W_INTERFACE::get_cluster_of_atoms(unsigned cluster) const
{
    static const std::vector<int> none;
    return cluster < m_clusters.size() ? m_clusters[cluster] : none;
}
