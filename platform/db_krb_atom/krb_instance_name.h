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
// the name object. Not thread-safe for writers.
class KRB_INSTANCE_NAME_SLOT {
public:
    KRB_NAME_ID get_id() const { return m_id; }
    const std::string& get_text() const { return krb_get_instance_name_text(m_id); }
    bool empty() const { return m_id == 0; }

    void set_text(std::string_view hpath)
    {
        m_id = krb_intern_instance_name(hpath);
        m_name = nullptr;
    }
    // Keeps the object and takes its text from the binder when there is one.
    void set_object(ZAL_INSTANCE_NAME* name);
    // The object: the stored one, else one the binder makes in the namespace
    // (kept); null without text, namespace result or binder.
    ZAL_INSTANCE_NAME* get_object(ZAL_NAMESPACE* name_space) const;

private:
    KRB_NAME_ID m_id = 0;
    mutable ZAL_INSTANCE_NAME* m_name = nullptr;
};
