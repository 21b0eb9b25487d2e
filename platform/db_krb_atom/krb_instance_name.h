#pragma once
// Instance names of atoms and output terminals. The netlist keeps every name
// as the text of its hierarchical path ("top|sub|cnt[3]"), interned in one
// process-wide table: a name id stands for one text, equal texts have equal
// ids, and id 0 is "no name".
//
// The hierarchy-name library represents names as ZAL_INSTANCE_NAME objects.
// The netlist stores such an object beside its text when one is set, and asks
// the installed binder to translate in both directions; without a binder the
// text is all there is and no name object is ever made.
#include <cstdint>
#include <string>
#include <string_view>

class ZAL_INSTANCE_NAME;
class ZAL_NAMESPACE;

using KRB_NAME_ID = std::uint32_t;

// Interns a text; "" gives 0.
KRB_NAME_ID krb_intern_instance_name(std::string_view hpath);
// The id of a text interned before, 0 otherwise.
KRB_NAME_ID krb_find_instance_name(std::string_view hpath);
// The text of an id ("" for 0 or an id never handed out).
const std::string& krb_get_instance_name_text(KRB_NAME_ID id);
// The last component of a hierarchical path: "top|sub|din" gives "din".
std::string_view krb_get_unit_name(std::string_view hpath);

class KRB_INSTANCE_NAME_BINDER {
public:
    virtual ~KRB_INSTANCE_NAME_BINDER() = default;
    // The name object of a path in a namespace, made when missing; may be
    // null when the namespace cannot hold it.
    virtual ZAL_INSTANCE_NAME* get_instance_name(ZAL_NAMESPACE* name_space, const std::string& hpath) = 0;
    // The path text of a name object.
    virtual std::string get_hpath(const ZAL_INSTANCE_NAME* name) = 0;
};

// Installs the binder (null removes it); returns the one it replaces.
KRB_INSTANCE_NAME_BINDER* krb_set_instance_name_binder(KRB_INSTANCE_NAME_BINDER* binder);
KRB_INSTANCE_NAME_BINDER* krb_get_instance_name_binder();

// One name as atoms and terminals hold it: the interned text and, once known,
// the name object. Millions of atoms and terminals hold one, and few of them
// ever get a name object, so the slot is the id alone and the objects stand
// in a table of their own (the top bit of the word says the slot has one).
// Not thread-safe for writers.
class KRB_INSTANCE_NAME_SLOT {
public:
    KRB_INSTANCE_NAME_SLOT() = default;
    KRB_INSTANCE_NAME_SLOT(const KRB_INSTANCE_NAME_SLOT&) = delete;
    KRB_INSTANCE_NAME_SLOT& operator=(const KRB_INSTANCE_NAME_SLOT&) = delete;
    ~KRB_INSTANCE_NAME_SLOT()
    {
        if (has_object()) forget_object();
    }

    KRB_NAME_ID get_id() const { return m_word & ID_MASK; }
    const std::string& get_text() const { return krb_get_instance_name_text(get_id()); }
    bool empty() const { return get_id() == 0; }

    void set_text(std::string_view hpath)
    {
        if (has_object()) forget_object();
        m_word = krb_intern_instance_name(hpath);
    }
    // Keeps the object and takes its text from the binder when there is one.
    void set_object(ZAL_INSTANCE_NAME* name);
    // The object: the stored one, else one the binder makes in the namespace
    // (kept); null without text, namespace result or binder.
    ZAL_INSTANCE_NAME* get_object(ZAL_NAMESPACE* name_space) const;

private:
    static constexpr std::uint32_t HAS_OBJECT = 0x80000000u;
    static constexpr std::uint32_t ID_MASK = ~HAS_OBJECT;

    bool has_object() const { return (m_word & HAS_OBJECT) != 0; }
    void keep_object(ZAL_INSTANCE_NAME* name) const;
    void forget_object() const;

    mutable std::uint32_t m_word = 0;  // the id, and HAS_OBJECT
};
