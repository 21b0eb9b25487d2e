#pragma once
// Logic-cell atoms by family. They are logic cells of the generic types
// with the family recorded; the fitter makes them by class.
#include "db_krb_atom/krb_atom_node.h"

// A combinational logic cell of the MIRADONTE family; with default terminals
// it gets the combinational, sum and carry outputs.
class KRB_ATOM_MIRADONTE_LCELL_COMB : public KRB_ATOM_NODE {
public:
    explicit KRB_ATOM_MIRADONTE_LCELL_COMB(bool create_default_terms);
};

// The same for the KORVEL family.
class KRB_ATOM_KORVEL_LCELL_COMB : public KRB_ATOM_NODE {
public:
    explicit KRB_ATOM_KORVEL_LCELL_COMB(bool create_default_terms);
};

// A logic cell with its own register (older families), in a logic-cell mode
// (0 normal, 1 arithmetic).
class KRB_ATOM_QZV_LCELL : public KRB_ATOM_NODE {
public:
    explicit KRB_ATOM_QZV_LCELL(int lcell_mode);
};
