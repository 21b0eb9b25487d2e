/*
 * Flattens a namespace into its root name, a list of instance names with parents first, and a list
 * of assignments, then rebuilds it by making the same things again in that order. A name refers to
 * its parent by position, so the writer's position map and the reader's names vector have to
 * number names alike. The reader keeps the new namespace in a unique_ptr until all is read, so an
 * exception frees it.
 */
#include "db_kuf/kuf_yem_item.h"

#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

void kuf_zal_namespace_item_check(bool ok, const std::string& what)
{
    if (!ok) throw YEM_DATABASE_EXCEPTION("Damaged namespace: " + what);
}

void write_namespace(YEM_SEGMENT& s, ZAL_NAMESPACE* ns)
{
    std::string root = ns->get_name();
    kuf_stream_name(s, root);
    // Names below the root, parents first: (parent's position, 0 the root).
    std::vector<ZAL_INSTANCE_NAME*> names;
    // The root is left out because the reader's constructor call makes it from the root name.
    // Group names are left out as well, so the count below is that of the filtered list.
    for (ZAL_INSTANCE_NAME* name : ns->get_names())
        if (name != ns->get_root() && !name->check_flag(ZAL_INSTANCE_NAME_FLAG::GROUP)) names.push_back(name);
    // With names a, a|b, a|b|c and a|d listed in that order, the positions are 1 to 4 and the
    // stored parents 0, 1, 2 and 1.
    std::unordered_map<const ZAL_INSTANCE_NAME*, std::uint32_t> position{{ns->get_root(), 0}};
    s.open_collection(static_cast<std::uint32_t>(names.size()));
    for (ZAL_INSTANCE_NAME* name : names) {
        auto parent = position.find(name->get_parent());
        // Met when the parent is a group or comes later in the list; the reader resolves parents
        // in one pass and could not place such a name.
        if (parent == position.end()) throw YEM_DATABASE_EXCEPTION("Namespace name without a stored parent");
        std::uint32_t parent_at = parent->second;
        std::string leaf = name->get_name();
        std::uint32_t flags = name->get_flags().get_value();
        std::int32_t bus = name->get_bus_index();
        s.stream(parent_at);
        kuf_stream_name(s, leaf);
        s.stream(flags);
        s.stream(bus);
        // The size is taken before the insertion, so it counts the root and the names already
        // stored, which is this name's index in the reader's vector.
        position.emplace(name, static_cast<std::uint32_t>(position.size()));
    }
    s.close_collection();

    std::vector<const ZAL_ASSIGNMENT*> assignments;
    for (const auto& section : ns->sections())
        for (const auto& assignment : section->assignments()) assignments.push_back(assignment.get());
    s.open_collection(static_cast<std::uint32_t>(assignments.size()));
    for (const ZAL_ASSIGNMENT* a : assignments) {
        std::int32_t section_type = a->get_section()->get_type();
        std::string section_name = a->get_section()->get_name();
        std::int32_t variable = a->get_wob_type();
        // Copies, because kuf_stream_name takes a reference it may also write to.
        std::string texts[] = {a->get_value_str(),  a->get_target_str(), a->get_from_str(), a->get_source_str(),
                               a->get_origin_str(), a->get_entity(),     a->get_parameter()};
        std::uint32_t flags = 0;
        // Flag f becomes bit f: flags 0 and 3 set give 9.
        for (int f = 0; f < 32; ++f)
            if (a->test_flag(f)) flags |= 1u << f;
        s.stream(section_type);
        kuf_stream_name(s, section_name);
        s.stream(variable);
        for (std::string& text : texts) kuf_stream_name(s, text);
        s.stream(flags);
    }
    s.close_collection();
}

ZAL_NAMESPACE* read_namespace(YEM_SEGMENT& s)
{
    std::string root;
    kuf_stream_name(s, root);
    auto ns = std::make_unique<ZAL_NAMESPACE>(root);
    std::vector<ZAL_INSTANCE_NAME*> names{ns->get_root()};
    const std::uint32_t count = s.open_collection(0);
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t parent_at = 0, flags = 0;
        std::int32_t bus = 0;
        std::string leaf;
        s.stream(parent_at);
        kuf_stream_name(s, leaf);
        s.stream(flags);
        s.stream(bus);
        // Must come before names[parent_at] is used; the root is in the vector from the start, so
        // 0 is valid even for the first name.
        kuf_zal_namespace_item_check(parent_at < names.size(), "a name below a name not yet read");
        kuf_zal_namespace_item_check(!leaf.empty(), "an empty name");
        names.push_back(names[parent_at]->create_child(leaf, ZAL_INSTANCE_NAME_FLAG(flags), bus));
    }
    s.close_collection();

    const std::uint32_t assignments = s.open_collection(0);
    for (std::uint32_t a = 0; a < assignments; ++a) {
        std::int32_t section_type = 0, variable = 0;
        std::uint32_t flags = 0;
        ZAL_CREATE_ASGN_INFO info;
        s.stream(section_type);
        kuf_stream_name(s, info.section_name);
        s.stream(variable);
        // The order has to match the texts array in write_namespace: these are all plain strings,
        // so a swap would go unnoticed on reading.
        for (std::string* text : {&info.value, &info.target_text, &info.from_text, &info.source_text,
                                  &info.origin_text, &info.entity, &info.parameter})
            kuf_stream_name(s, *text);
        s.stream(flags);
        info.section_type = section_type;
        info.variable = variable;
        info.flags = flags;
        ns->create_assignment(info);
    }
    s.close_collection();
    return ns.release();
}

} // namespace

template <>
YEM_THUNK_INFO KUF_YEM_ITEM<ZAL_NAMESPACE>::s_thunk("ZAL_NAMESPACE", "KUF", []() -> YEM_VIRTUAL_OBJECT* {
    return new KUF_YEM_ITEM<ZAL_NAMESPACE>();
}, yem_class_probe<KUF_YEM_ITEM<ZAL_NAMESPACE>>);

template <>
KUF_YEM_ITEM<ZAL_NAMESPACE>::~KUF_YEM_ITEM()
{
    // An item made for writing has m_owned false and leaves the caller's namespace alone.
    if (m_owned) delete m_object;
}

template <>
void KUF_YEM_ITEM<ZAL_NAMESPACE>::serialize(YEM_SEGMENT& segment)
{
    if (!segment.is_reading()) {
        write_namespace(segment, m_object);
        return;
    }
    // Assigned only once the whole namespace is read; if read_namespace throws, a fresh item still
    // holds null.
    m_object = read_namespace(segment);
    m_owned = true;
}
