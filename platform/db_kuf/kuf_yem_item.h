#pragma once
// Persistent forms of three outside objects, for the archives of the
// persistent-object database (db_yem): an atom netlist, a hierarchy
// namespace and a routing package. Each object travels in one item of its
// own class: written from an object the caller keeps, or read into a new
// object that the item owns until the caller takes it.
//
// What is stored:
//  - KRB_ATOM_NETLIST: every atom of the netlist (type, id, instance name,
//    mode, flags, legal atom bits, location, placement estimates, LUT masks,
//    modifiability), its input and output terminals (port type, literal
//    index, usages, flags, names, global and delay-chain settings), blackbox
//    port bindings and every connection in fan-out order. A netlist with
//    netlists below it (blackboxes with child netlists, boundary ports) is
//    refused on writing.
//  - ZAL_NAMESPACE: its root name, the tree of instance names (leaf, flags,
//    bus index) and the assignments of its sections (their texts and
//    flags; arguments, subsections and source files are not stored).
//    Options are not stored: they are made again when the assignments are
//    bound to names (ZAL_NAMESPACE::read_koj_postprocess).
//  - KRB_DB_ENTRIES (a previous periphery placement): the chip entry's
//    device name, part and atom netlist (as above). Entries read back hold
//    their netlist as the chip entry does, unowned: free both with
//    kuf_delete_db_entries.
//  - KRB_ROUTING_MODEL_TRANSFER_PACKAGE: its CRF network, tree by tree in
//    pre-order. A package read back owns that network (free it with
//    kuf_delete_routing_package).
//
// Reading checks every count against the bytes left, every type, index and
// reference against what exists, and every name and text against the
// longest a design may hold, so a damaged file is a YEM_DATABASE_EXCEPTION
// and leaves nothing behind.
#include "db_yem/yem_segment.h"
#include "h/veltrim_name_limit.h"

#include <string>

// Streams a name or text of a stored object; on reading, one longer than a
// design may hold is damage.
inline void kuf_stream_name(YEM_SEGMENT& s, std::string& text)
{
    s.stream_chars(text);
    if (s.is_reading() && text.size() > VELTRIM_MAX_NAME_BYTES)
        throw YEM_DATABASE_EXCEPTION("Damaged archive: a name or text longer than " +
                                     std::to_string(VELTRIM_MAX_NAME_BYTES) + " bytes");
}

class KRB_ATOM_NETLIST;
class KRB_DB_ENTRIES;
class ZAL_NAMESPACE;
struct KRB_ROUTING_MODEL_TRANSFER_PACKAGE;

template <typename T>
class KUF_YEM_ITEM : public YEM_VIRTUAL_OBJECT {
public:
    // An item to read into.
    KUF_YEM_ITEM() = default;
    // An item that writes OBJECT, which stays the caller's.
    explicit KUF_YEM_ITEM(T* object) : m_object(object), m_owned(false) {}
    ~KUF_YEM_ITEM() override;
    KUF_YEM_ITEM(const KUF_YEM_ITEM&) = delete;
    KUF_YEM_ITEM& operator=(const KUF_YEM_ITEM&) = delete;

    // The object read; the caller owns it from then on.
    T* take()
    {
        m_owned = false;
        return m_object;
    }

    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override { return &s_thunk; }
    static YEM_THUNK_INFO s_thunk;

private:
    T* m_object = nullptr;
    bool m_owned = true;
};

template <> KUF_YEM_ITEM<KRB_ATOM_NETLIST>::~KUF_YEM_ITEM();
template <> void KUF_YEM_ITEM<KRB_ATOM_NETLIST>::serialize(YEM_SEGMENT& segment);
template <> YEM_THUNK_INFO KUF_YEM_ITEM<KRB_ATOM_NETLIST>::s_thunk;
template <> KUF_YEM_ITEM<ZAL_NAMESPACE>::~KUF_YEM_ITEM();
template <> void KUF_YEM_ITEM<ZAL_NAMESPACE>::serialize(YEM_SEGMENT& segment);
template <> YEM_THUNK_INFO KUF_YEM_ITEM<ZAL_NAMESPACE>::s_thunk;
template <> KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>::~KUF_YEM_ITEM();
template <> void KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>::serialize(YEM_SEGMENT& segment);
template <> YEM_THUNK_INFO KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>::s_thunk;

template <> KUF_YEM_ITEM<KRB_DB_ENTRIES>::~KUF_YEM_ITEM();
template <> void KUF_YEM_ITEM<KRB_DB_ENTRIES>::serialize(YEM_SEGMENT& segment);
template <> YEM_THUNK_INFO KUF_YEM_ITEM<KRB_DB_ENTRIES>::s_thunk;

// Frees entries read back together with their chip entry's atom netlist.
void kuf_delete_db_entries(KRB_DB_ENTRIES* entries);

// The database kind of a previous periphery placement: its archive is
// gen_generate_yem_filename(<compile name>, KUF_TYPE_ZUD).
constexpr const char* KUF_TYPE_ZUD = "zud";

// Frees a package read back together with its CRF network.
void kuf_delete_routing_package(KRB_ROUTING_MODEL_TRANSFER_PACKAGE* package);

// The segment kind each class is stored under.
template <typename T>
struct KUF_SEG_BASE;
template <>
struct KUF_SEG_BASE<KRB_ATOM_NETLIST> {
    using TYPE = YEM_KRB_SEG_BASE;
};
template <>
struct KUF_SEG_BASE<KRB_ROUTING_MODEL_TRANSFER_PACKAGE> {
    using TYPE = YEM_KRB_SEG_BASE;
};
template <>
struct KUF_SEG_BASE<KRB_DB_ENTRIES> {
    using TYPE = YEM_KRB_SEG_BASE;
};
template <>
struct KUF_SEG_BASE<ZAL_NAMESPACE> {
    using TYPE = YEM_ZAL_SEG_BASE;
};
