#pragma once
// Manual logic duplication: carries out the project's "DUPLICATE_ATOM"
// assignments. Each names a source node, a destination node (the target) and,
// as its value, the name of the copy; the copy (made once per name and reused
// by later assignments of the same origin) takes over the destination's
// connections from the source, the change goes into the netlist-modification
// report and the assignment is marked applied. Two ways of duplicating exist:
// the design's own editing routines behind the rule gate, or an atom
// modification utility that asks and edits in one (the switch
// "gande_use_atom_mod_utility_for_user_duplication" chooses when the object
// is built). The flow's user-logic-duplication stage makes one, calls work
// once and destroys it.
#include "fitter/gande/gande_export.h"

#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <map>
#include <string>

class GANDE_DESIGN;
class GANDE_ENV;
class GANDE_KUB_TABLE;
class GANDE_MUV_UTILITY;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_UTILITY;
class ZAL_ASSIGNMENT;
class ZAL_INSTANCE_NAME;

class GANDE_EXPORT GANDE_USER_ATOM_DUP {
public:
    // The assignment variable "DUPLICATE_ATOM".
    static constexpr int DUPLICATE_ATOM_VARIABLE = 866;

    explicit GANDE_USER_ATOM_DUP(GANDE_ENV* env);
    // Flushes the report table (through its destructor, which never throws).
    ~GANDE_USER_ATOM_DUP();
    GANDE_USER_ATOM_DUP(const GANDE_USER_ATOM_DUP&) = delete;
    GANDE_USER_ATOM_DUP& operator=(const GANDE_USER_ATOM_DUP&) = delete;

    // Every "DUPLICATE_ATOM" assignment: false when one failed because
    // timing-driven compilation is off; true otherwise, also when the family
    // is not supported and nothing was done.
    bool work();
    bool is_family_supported() const;

    int get_duplication_count() const { return m_duplication_count; }
    bool uses_atom_mod_utility() const { return m_amu != nullptr; }
    GANDE_KUB_TABLE* get_kub_table() const { return m_kub_table; }

private:
    bool process_assignment(const std::string& source_name, KRB_ATOM_OTERM* target_oterm,
                            ZAL_INSTANCE_NAME* target_iname, ZAL_ASSIGNMENT* assign);
    KRB_ATOM_OTERM* perform_duplication(KRB_ATOM_OTERM* source_oterm, const std::string& source_name,
                                        KRB_ATOM_OTERM* target_oterm, const std::string& target_name,
                                        ZAL_ASSIGNMENT* assign);
    KRB_ATOM_OTERM* perform_duplication_new_api(KRB_ATOM_OTERM* source_oterm, const std::string& source_name,
                                                KRB_ATOM_OTERM* target_oterm, const std::string& target_name,
                                                ZAL_ASSIGNMENT* assign);
    void populate_string_to_oterm_map();
    void set_string_to_oterm_map(const std::string& name, KRB_ATOM_OTERM* oterm);
    KRB_ATOM_OTERM* get_string_to_oterm_map(const std::string& name) const;
    KRB_ATOM_OTERM* get_source_oterm(const KRB_ATOM_NODE* node, const std::string& name) const;
    bool get_root_created_from_name(const std::string& name, std::string& root) const;
    int get_number_of_fanouts(const KRB_ATOM_NODE* node) const;
    void show_connections(const char* label, const KRB_ATOM_NODE* node) const;

    // The copy's name: the source's hierarchy with the value's leaf.
    std::string duplicate_name(const KRB_ATOM_OTERM* source_oterm, const ZAL_ASSIGNMENT* assign) const;
    // The remembered verdict on the source atom, else CHECK's answer
    // (remembered). False: the atom may not be changed.
    template <typename CHECK>
    bool may_modify(const KRB_ATOM_NODE* source, const std::string& source_name, CHECK check);
    // The copy already in the name map: the destination moves onto it when
    // it has the source's origin (the copy), else null and a warning.
    KRB_ATOM_OTERM* use_existing_duplicate(KRB_ATOM_OTERM* existing, KRB_ATOM_OTERM* source_oterm,
                                           const std::string& source_name, KRB_ATOM_OTERM* target_oterm,
                                           const std::string& dup_name, const std::string& target_name);
    // The name of the copy, found below the namespace root or made below the
    // source terminal's parent.
    ZAL_INSTANCE_NAME* find_or_create_duplicate_iname(const KRB_ATOM_OTERM* source_oterm,
                                                      const std::string& dup_name, const ZAL_ASSIGNMENT* assign);
    void post(class MSG_POST* msg, KRB_ATOM_NODE* atom) const;

    GANDE_ENV* m_gande_env;
    GANDE_DESIGN* m_design;
    GANDE_MUV_UTILITY* m_muv_utility = nullptr;
    GANDE_KUB_TABLE* m_kub_table = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
    std::map<std::string, KRB_ATOM_OTERM*>* m_string_to_oterm_map = nullptr;
    bool m_first_assignment = true;
    std::uint32_t m_last_queried_atom = 0;
    bool m_last_verdict = false;
    bool m_verdict_given = false;
    std::int32_t m_duplication_count = 0;
    bool m_show_connections = false;
    bool m_show_all_debug = false;
};
