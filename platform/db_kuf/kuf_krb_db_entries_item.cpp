/*
 * Stores database entries as a device name, a part number and, when there is one, the chip's atom
 * netlist, and frees entries together with that netlist. The netlist part is handed to the
 * netlist's own item, which writes or reads it in place. Both directions must keep the same order
 * of values.
 */
#include "db_kuf/kuf_yem_item.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"

#include <memory>

// Accepts null. The netlist is told to own its nodes before it is deleted, so that they go with
// it, and the chip's pointer is cleared so that deleting the entries doesn't meet a dangling one.
void kuf_delete_db_entries(KRB_DB_ENTRIES* entries)
{
    if (entries == nullptr) return;
    if (KRB_CHIP_DB_ENTRY* chip = entries->get_chip_db_entry()) {
        if (KRB_ATOM_NETLIST* netlist = chip->get_atom_netlist()) netlist->set_own_all_nodes(true);
        delete chip->get_atom_netlist();
        chip->set_atom_netlist(nullptr);
    }
    delete entries;
}

template <>
YEM_THUNK_INFO KUF_YEM_ITEM<KRB_DB_ENTRIES>::s_thunk("KRB_DB_ENTRIES", "KUF",
                                                    []() -> YEM_VIRTUAL_OBJECT* {
                                                        return new KUF_YEM_ITEM<KRB_DB_ENTRIES>();
                                                    }, yem_class_probe<KUF_YEM_ITEM<KRB_DB_ENTRIES>>);

template <>
KUF_YEM_ITEM<KRB_DB_ENTRIES>::~KUF_YEM_ITEM()
{
    if (m_owned) kuf_delete_db_entries(m_object);
}

template <>
void KUF_YEM_ITEM<KRB_DB_ENTRIES>::serialize(YEM_SEGMENT& segment)
{
    if (!segment.is_reading()) {
        // Without entries or a chip, an empty name, part 0 and no netlist are written, so the
        // record keeps its layout.
        KRB_CHIP_DB_ENTRY* chip = m_object != nullptr ? m_object->get_chip_db_entry() : nullptr;
        std::string device = chip != nullptr ? chip->get_device_name() : std::string();
        std::int32_t part = chip != nullptr ? chip->get_part_enum() : 0;
        KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
        bool has_netlist = netlist != nullptr;
        kuf_stream_name(segment, device);
        segment.stream(part);
        segment.stream(has_netlist);
        if (has_netlist) KUF_YEM_ITEM<KRB_ATOM_NETLIST>(netlist).serialize(segment);
        return;
    }
    auto entries = std::make_unique<KRB_DB_ENTRIES>();
    std::string device;
    std::int32_t part = 0;
    bool has_netlist = false;
    kuf_stream_name(segment, device);
    segment.stream(part);
    segment.stream(has_netlist);
    KRB_CHIP_DB_ENTRY* chip = entries->get_chip_db_entry();
    chip->set_device_name(device);
    chip->set_part_enum(part);
    // The netlist is read last: nothing can fail once the entries hold it.
    if (has_netlist) {
        KUF_YEM_ITEM<KRB_ATOM_NETLIST> netlist;
        netlist.serialize(segment);
        // Until take hands the netlist over, the local item holds it.
        chip->set_atom_netlist(netlist.take());
    }
    // Set only after a complete read, so a throw leaves the item as it was.
    m_object = entries.release();
    m_owned = true;
}
