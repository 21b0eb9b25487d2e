#pragma once
// Keep filters of the empty flow: an atom a filter accepts must stay in the
// atom netlist while the others are hidden from place and route.
class KRB_ATOM_NODE;

class JEX_EMPTY_FILTER {
public:
    virtual ~JEX_EMPTY_FILTER() = default;
    // True: the atom must stay in the netlist.
    virtual bool accept(const KRB_ATOM_NODE* node) const = 0;
};

// The toolkit's own filter: keeps every atom that has no placement (only a
// placed atom can be taken out and put back where it was).
class JEX_EMPTY_WUD_FILTER : public JEX_EMPTY_FILTER {
public:
    JEX_EMPTY_WUD_FILTER() = default;
    bool accept(const KRB_ATOM_NODE* node) const override;
};
