#pragma once
// Makes atoms by type code: the right class for the type (a blackbox or a
// boundary port for the hierarchy types), owned by the caller.
#include "db_krb_atom/krb_atom_type.h"

class KRB_ATOM_NODE;

class KRB_ATOM_FACTORY {
public:
    // A new atom of the type, or null for a type the netlist does not know.
    // With create_default_terms the atom gets an output terminal for every
    // output port of its type (index 0).
    static KRB_ATOM_NODE* create_node(int type, bool create_default_terms);
};

// One prototype atom per type, kept for queries that need an atom of a type
// but no particular one (its default element, its kind tests). The
// prototypes are never placed in a netlist.
class KRB_ATOM_FACTORY_SINGLETON_POOL {
public:
    // Null for an unknown type.
    static const KRB_ATOM_NODE* get_atom(int type);
};
