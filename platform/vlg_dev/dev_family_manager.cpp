/*
 * Answers queries about device families from one process-wide table, filled from families.json the
 * first time it is needed. Queries go through TABLE::get() and either read an entry while its
 * mutex is held or work on a copy afterwards. Loading gathers the entries aside and copies them in
 * at the end, so a faulty description never leaves half a table. Forgetting only marks the table
 * as unloaded; the next access reads the file again.
 */
#include "vlg_dev/dev_family_manager.h"

#include "vlg_dev/dev_description_parser.h"
#include "vlg_dev/dev_description_reader.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_messages.h"
#include "vlg_dev/dev_part_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace {

using JSON = nlohmann::json;
using P = DEV_DESCRIPTION_PARSER;

struct FAMILY {
    bool described = false;
    DEV_FAMILY_ENUM base = DEV_FAMILY_INVALID;
    std::bitset<DEV_FAMILY_TRAIT_MAX> traits;
    std::vector<DEV_FAMILY_ENUM> migration;
    std::string typical_part;
    std::string database; // relative to the description folder
};

// Every access to m_loaded and m_families happens with m_mutex held. load() takes no lock itself,
// so only a method that already holds the mutex may call it.
class TABLE {
public:
    static TABLE& get()
    {
        static TABLE s_table;
        return s_table;
    }

    // Runs fn on the family's entry; a family outside the range gets an
    // empty one.
    template <typename F>
    auto with(DEV_FAMILY_ENUM f, F fn)
    {
        static const FAMILY s_none;
        // The mutex stays locked while fn runs and is not recursive, so fn must not call anything
        // that comes back to this table. The plain auto return type drops references, so a lambda
        // that returns the entry hands out a copy.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_loaded) load();
        return fn(f > DEV_FAMILY_INVALID && f < DEV_FAMILY_MAX ? m_families[f] : s_none);
    }
    FAMILY family(DEV_FAMILY_ENUM f)
    {
        return with(f, [](const FAMILY& entry) { return entry; });
    }

    // Sets or clears one trait of a family until the table is forgotten.
    void set_trait(DEV_FAMILY_ENUM f, int trait, bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The load has to come first: otherwise the next query would find the table unloaded, read
        // the file and wipe the trait set here.
        if (!m_loaded) load();
        if (f > DEV_FAMILY_INVALID && f < DEV_FAMILY_MAX) m_families[f].traits.set(static_cast<std::size_t>(trait), on);
    }

    void forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loaded = false;
    }

private:
    // Reads families.json; a malformed table is reported and leaves every
    // family undescribed.
    void load()
    {
        // Set before anything can fail, so a missing or faulty file is tried once and not again on
        // each query until forget() is called.
        m_loaded = true;
        for (FAMILY& f : m_families) f = FAMILY();
        std::string path = DEV_PART_MANAGER::get_description_dir() + "/families.json";
        if (!std::filesystem::exists(path)) return;
        DEV_JSON_DOCUMENT document;
        if (!DEV_DESCRIPTION_READER::read_document(path, document)) return;
        const JSON& doc = document.root();
        // Entries reach m_families only after the whole list was accepted. A fault in the third
        // entry therefore also discards the first two.
        FAMILY parsed[DEV_FAMILY_MAX];
        try {
            const JSON& top = P::object(doc, "", {"families"});
            const JSON& list = P::array(*P::member(top, "", "families", true), "/families");
            for (size_t i = 0; i < list.size(); ++i) {
                std::string p = P::child("/families", i);
                const JSON& j = P::object(list[i], p,
                                          {"family", "base_family", "traits", "tech_migration_families",
                                           "typical_part", "database"});
                auto code = static_cast<DEV_FAMILY_ENUM>(
                    P::get_enum(*P::member(j, p, "family", true), P::child(p, "family"), DEV_ENUM_FAMILY));
                if (code == DEV_FAMILY_INVALID) P::fail(P::child(p, "family"), "the invalid family cannot be described");
                FAMILY& f = parsed[code];
                if (f.described) P::fail(P::child(p, "family"), "the family is described twice");
                f.described = true;
                // A described family without a base_family member is its own base, the same answer
                // an undescribed family gets.
                f.base = code;
                if (const JSON* v = P::member(j, p, "base_family", false))
                    f.base = static_cast<DEV_FAMILY_ENUM>(P::get_enum(*v, P::child(p, "base_family"), DEV_ENUM_FAMILY));
                if (const JSON* v = P::member(j, p, "traits", false))
                    for (int t : P::get_enum_list(*v, P::child(p, "traits"), DEV_ENUM_FAMILY_TRAIT)) f.traits.set(t);
                if (const JSON* v = P::member(j, p, "tech_migration_families", false))
                    for (int m : P::get_enum_list(*v, P::child(p, "tech_migration_families"), DEV_ENUM_FAMILY))
                        f.migration.push_back(static_cast<DEV_FAMILY_ENUM>(m));
                if (const JSON* v = P::member(j, p, "typical_part", false))
                    f.typical_part = P::get_name(*v, P::child(p, "typical_part"));
                if (const JSON* v = P::member(j, p, "database", false))
                    f.database = P::get_string(*v, P::child(p, "database"));
            }
        } catch (const DEV_DESCRIPTION_ERROR& e) {
            // The document is declared outside the try block so that the fault's pointer can still
            // be turned into a line here.
            dev_post_description_error(path, document.line_of(e.pointer()), e.reason());
            return;
        }
        std::copy(std::begin(parsed), std::end(parsed), std::begin(m_families));
    }

    std::mutex m_mutex;
    bool m_loaded = false;
    FAMILY m_families[DEV_FAMILY_MAX];
};

std::string dev_family_manager_lower(std::string text)
{
    // std::tolower is undefined for most negative values, which a plain char above 0x7F can have,
    // hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void dev_family_table_forget() { TABLE::get().forget(); }

bool DEV_FAMILY_MANAGER::test_trait_of(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait) const
{
    if (trait < 0 || trait >= DEV_FAMILY_TRAIT_MAX) return false;
    return TABLE::get().with(family, [&](const FAMILY& f) { return f.traits.test(static_cast<size_t>(trait)); });
}

DEV_FAMILY_ENUM DEV_FAMILY_MANAGER::get_base_family_enum(DEV_FAMILY_ENUM family) const
{
    // Checked here because the empty entry used for an out-of-range family is not described, and
    // the lambda would then return the bad value itself.
    if (family <= DEV_FAMILY_INVALID || family >= DEV_FAMILY_MAX) return DEV_FAMILY_INVALID;
    return TABLE::get().with(family, [&](const FAMILY& f) { return f.described ? f.base : family; });
}

std::vector<DEV_FAMILY_ENUM> DEV_FAMILY_MANAGER::get_tech_migration_families_of(DEV_FAMILY_ENUM family) const
{
    return TABLE::get().family(family).migration;
}

std::string DEV_FAMILY_MANAGER::get_vlg_fullpath_of(DEV_FAMILY_ENUM family) const
{
    if (family <= DEV_FAMILY_INVALID || family >= DEV_FAMILY_MAX) return "";
    FAMILY f = TABLE::get().family(family);
    std::string name = dev_family_manager_lower(dev_enum_table(DEV_ENUM_FAMILY).get_debug_string(family));
    // Without a database member the path comes from the family's debug name in lower case: a
    // family named "ABC" gets abc/abc.yem in the description folder. The path is normalised as
    // text only, so the file need not exist.
    std::string relative = f.database.empty() ? name + "/" + name + ".yem" : f.database;
    return (std::filesystem::path(DEV_PART_MANAGER::get_description_dir()) / relative).lexically_normal().string();
}

DEV_PART_ENUM DEV_FAMILY_MANAGER::get_typical_part_of(DEV_FAMILY_ENUM family) const
{
    // A copy is taken so that the table's mutex is free while the part manager is asked.
    FAMILY f = TABLE::get().family(family);
    if (f.typical_part.empty()) return DEV_PART_INVALID;
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM part = parts.find_part(f.typical_part);
    // A typical part that the catalog puts in another family is refused, so a part is returned
    // only if it belongs to this family.
    return parts.get_family_of(part) == family ? part : DEV_PART_INVALID;
}

std::vector<DEV_FAMILY_TRAIT_ENUM> DEV_FAMILY_MANAGER::get_traits_of(DEV_FAMILY_ENUM family) const
{
    std::vector<DEV_FAMILY_TRAIT_ENUM> out;
    FAMILY f = TABLE::get().family(family);
    for (int t = 0; t < DEV_FAMILY_TRAIT_MAX; ++t)
        if (f.traits.test(static_cast<size_t>(t))) out.push_back(static_cast<DEV_FAMILY_TRAIT_ENUM>(t));
    return out;
}

bool DEV_FAMILY_MANAGER::is_described(DEV_FAMILY_ENUM family) const
{
    return TABLE::get().with(family, [](const FAMILY& f) { return f.described; });
}

std::vector<DEV_FAMILY_ENUM> DEV_FAMILY_MANAGER::get_described_families() const
{
    std::vector<DEV_FAMILY_ENUM> out;
    for (int f = 1; f < DEV_FAMILY_MAX; ++f)
        if (is_described(static_cast<DEV_FAMILY_ENUM>(f))) out.push_back(static_cast<DEV_FAMILY_ENUM>(f));
    return out;
}

void DEV_FAMILY_MANAGER::reset_for_test() { dev_family_table_forget(); }

void DEV_FAMILY_MANAGER::set_trait_for_test(DEV_FAMILY_ENUM family, DEV_FAMILY_TRAIT_ENUM trait, bool on)
{
    // set_trait() does not check the trait, and bitset::set throws for a position outside the set,
    // so bad values stop here.
    if (trait < 0 || trait >= DEV_FAMILY_TRAIT_MAX) return;
    TABLE::get().set_trait(family, static_cast<int>(trait), on);
}
