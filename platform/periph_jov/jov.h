#pragma once
// Translations between the periphery placement model and the fitter's
// world: the place-block gid of a periphery location (its payload) and the
// atom a periphery cell stands for (its payload, through the flow
// environment's netlist utilities).
class KRB_ATOM_NODE;
class ZUD_CELL;
class ZUD_LOCATION;

class JOV {
public:
    // 4294967295 for a null location or one without a gid.
    static unsigned gid_from_location(const ZUD_LOCATION* location);
    // Null for a null cell, a cell without an atom, or without a flow
    // environment.
    static KRB_ATOM_NODE* atom_from_cell(const ZUD_CELL* cell);
};
