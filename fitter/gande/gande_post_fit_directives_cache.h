#pragma once
// Netlist changes the fitter wants after placement and routing (a wire LUT,
// an inserted or duplicated logic cell, a duplication inside an ALE or half
// an ALE, an inserted buffer), described as directives and kept, one list
// per kind, until the module that carries them out processes and clears
// them. The hub makes one cache and deletes it with itself; the cache owns
// the directives inserted into it. A failed check is an internal error.
#include "fitter/gande/gande_export.h"
#include "db_krb_atom/krb_port_type.h"

#include <array>
#include <cstdint>
#include <vector>

class GANDE_ENV;
class GANDE_POST_FIT_DIRECTIVE;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_RE_NODE;

class GANDE_POST_FIT_WIRE_LUT_DIRECTIVE;
class GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE;
class GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE;
class GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE;
class GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE;
class GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE;

class GANDE_EXPORT GANDE_POST_FIT_DIRECTIVES_CACHE {
public:
    enum DIRECTIVE_TYPE : int {
        WIRE_LUT = 0,
        LCELL_INSERTION = 1,
        LOGIC_DUPLICATION = 2,
        INTRA_ALE_DUPLICATION = 3,
        INTRA_HALF_ALE_DUPLICATION = 4,
        BUFFER_INSERTION = 5,
        NUM_DIRECTIVE_TYPES = 6,
    };

    explicit GANDE_POST_FIT_DIRECTIVES_CACHE(GANDE_ENV* env);
    // Deletes every directive still held.
    virtual ~GANDE_POST_FIT_DIRECTIVES_CACHE();
    GANDE_POST_FIT_DIRECTIVES_CACHE(const GANDE_POST_FIT_DIRECTIVES_CACHE&) = delete;
    GANDE_POST_FIT_DIRECTIVES_CACHE& operator=(const GANDE_POST_FIT_DIRECTIVES_CACHE&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

    // Appends the directive to the list of its kind; the cache owns it from
    // then on.
    void insert_directive(GANDE_POST_FIT_DIRECTIVE* directive);
    std::vector<GANDE_POST_FIT_DIRECTIVE*>& get_directive_list(int type);
    const std::vector<GANDE_POST_FIT_DIRECTIVE*>& get_directive_list(int type) const;
    // Deletes the directives of one kind, or of all kinds.
    void clear_directives(int type);
    void clear_directives();
    bool has_unprocessed_directives() const;

private:
    static void check_type(int type);

    GANDE_ENV* m_env;
    std::array<std::vector<GANDE_POST_FIT_DIRECTIVE*>, NUM_DIRECTIVE_TYPES> m_directives;
};

class GANDE_EXPORT GANDE_POST_FIT_DIRECTIVE {
public:
    GANDE_POST_FIT_DIRECTIVE() = default;
    GANDE_POST_FIT_DIRECTIVE(const GANDE_POST_FIT_DIRECTIVE&) = default;
    GANDE_POST_FIT_DIRECTIVE(GANDE_POST_FIT_DIRECTIVE&&) = default;
    GANDE_POST_FIT_DIRECTIVE& operator=(const GANDE_POST_FIT_DIRECTIVE&) = default;
    GANDE_POST_FIT_DIRECTIVE& operator=(GANDE_POST_FIT_DIRECTIVE&&) = default;
    virtual ~GANDE_POST_FIT_DIRECTIVE();

    virtual GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const = 0;
    // Each kind answers itself from its own cast; every other cast is null.
    virtual GANDE_POST_FIT_WIRE_LUT_DIRECTIVE* cast_to_wire_lut_directive() { return nullptr; }
    virtual const GANDE_POST_FIT_WIRE_LUT_DIRECTIVE* cast_to_wire_lut_directive() const { return nullptr; }
    virtual GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE* cast_to_lcell_insertion_directive() { return nullptr; }
    virtual const GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE* cast_to_lcell_insertion_directive() const { return nullptr; }
    virtual GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE* cast_to_logic_duplication_directive() { return nullptr; }
    virtual const GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE* cast_to_logic_duplication_directive() const
    {
        return nullptr;
    }
    virtual GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_ale_duplication_directive() { return nullptr; }
    virtual const GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_ale_duplication_directive() const
    {
        return nullptr;
    }
    virtual GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_half_ale_duplication_directive()
    {
        return nullptr;
    }
    virtual const GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_half_ale_duplication_directive() const
    {
        return nullptr;
    }
    virtual GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE* cast_to_buffer_insertion_directive() { return nullptr; }
    virtual const GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE* cast_to_buffer_insertion_directive() const
    {
        return nullptr;
    }
};

// The fields that the modules making and processing directives share
// without this library reading them (a second atom, an integer, pointers
// left null) are stored unchanged.
class GANDE_EXPORT GANDE_POST_FIT_WIRE_LUT_DIRECTIVE : public GANDE_POST_FIT_DIRECTIVE {
public:
    // A null atom is an internal error.
    GANDE_POST_FIT_WIRE_LUT_DIRECTIVE(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport, std::int32_t value,
                                      KRB_ATOM_NODE* second_atom);
    GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const override
    {
        return GANDE_POST_FIT_DIRECTIVES_CACHE::WIRE_LUT;
    }
    GANDE_POST_FIT_WIRE_LUT_DIRECTIVE* cast_to_wire_lut_directive() override { return this; }
    const GANDE_POST_FIT_WIRE_LUT_DIRECTIVE* cast_to_wire_lut_directive() const override { return this; }

    KRB_ATOM_NODE* m_atom;
    KRB_ATOM_NODE* m_second_atom;
    DB_INPUT_PORT_TYPE m_iport;
    std::int32_t m_value;
    void* m_extra = nullptr;
};

class GANDE_EXPORT GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE : public GANDE_POST_FIT_DIRECTIVE {
public:
    // Keeps the routing nodes that are not null, in argument order. A null
    // terminal, four null nodes or the port type DB_MAX_INPUT_PORT_TYPE are
    // internal errors.
    GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE(KRB_ATOM_OTERM* oterm, DB_INPUT_PORT_TYPE iport, KRB_RE_NODE* re1,
                                             KRB_RE_NODE* re2, KRB_RE_NODE* re3, KRB_RE_NODE* re4, std::int32_t value);
    GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const override
    {
        return GANDE_POST_FIT_DIRECTIVES_CACHE::LCELL_INSERTION;
    }
    GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE* cast_to_lcell_insertion_directive() override { return this; }
    const GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE* cast_to_lcell_insertion_directive() const override { return this; }

    KRB_ATOM_OTERM* m_oterm;
    std::vector<KRB_RE_NODE*> m_re_nodes;
    DB_INPUT_PORT_TYPE m_iport;
    std::int32_t m_value;
};

class GANDE_EXPORT GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE : public GANDE_POST_FIT_DIRECTIVE {
public:
    // Keeps the routing nodes that are not null, in argument order. A null
    // terminal or four null nodes are internal errors.
    GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE(KRB_ATOM_OTERM* oterm, KRB_RE_NODE* re1, KRB_RE_NODE* re2,
                                               KRB_RE_NODE* re3, KRB_RE_NODE* re4, bool flag);
    GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const override
    {
        return GANDE_POST_FIT_DIRECTIVES_CACHE::LOGIC_DUPLICATION;
    }
    GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE* cast_to_logic_duplication_directive() override { return this; }
    const GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE* cast_to_logic_duplication_directive() const override
    {
        return this;
    }

    KRB_ATOM_OTERM* m_oterm;
    std::vector<KRB_RE_NODE*> m_re_nodes;
    bool m_flag;
};

class GANDE_EXPORT GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE : public GANDE_POST_FIT_DIRECTIVE {
public:
    GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE() = default;
    // Both atoms null is an internal error.
    GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE(KRB_ATOM_NODE* comb_atom, KRB_ATOM_NODE* ff_atom);
    GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const override
    {
        return GANDE_POST_FIT_DIRECTIVES_CACHE::INTRA_ALE_DUPLICATION;
    }
    GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_ale_duplication_directive() override { return this; }
    const GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_ale_duplication_directive() const override
    {
        return this;
    }

    KRB_ATOM_NODE* m_comb_atom = nullptr;
    KRB_ATOM_NODE* m_ff_atom = nullptr;
    void* m_extra1 = nullptr;
    void* m_extra2 = nullptr;
};

class GANDE_EXPORT GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE : public GANDE_POST_FIT_DIRECTIVE {
public:
    GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE() = default;
    // A null register atom is an internal error.
    explicit GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE(KRB_ATOM_NODE* ff_atom);
    GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const override
    {
        return GANDE_POST_FIT_DIRECTIVES_CACHE::INTRA_HALF_ALE_DUPLICATION;
    }
    GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_half_ale_duplication_directive() override
    {
        return this;
    }
    const GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE* cast_to_intra_half_ale_duplication_directive() const override
    {
        return this;
    }

    KRB_ATOM_NODE* m_ff_atom = nullptr;
    void* m_extra = nullptr;
};

class GANDE_EXPORT GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE : public GANDE_POST_FIT_DIRECTIVE {
public:
    // An illegal QX id (-1) or global id (all ones), a null terminal or a
    // null first routing node are internal errors.
    GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE(std::int32_t dev_qx_id, std::uint32_t gid, KRB_ATOM_OTERM* oterm,
                                              KRB_RE_NODE* first_re);
    GANDE_POST_FIT_DIRECTIVES_CACHE::DIRECTIVE_TYPE get_type() const override
    {
        return GANDE_POST_FIT_DIRECTIVES_CACHE::BUFFER_INSERTION;
    }
    GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE* cast_to_buffer_insertion_directive() override { return this; }
    const GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE* cast_to_buffer_insertion_directive() const override
    {
        return this;
    }

    // The node must exist and have one input terminal, fed from the
    // directive's first routing node; then it joins the buffered fan-outs.
    void add_buffered_fanout(KRB_RE_NODE* fanout);

    std::int32_t m_dev_qx_id;
    std::uint32_t m_gid;
    KRB_ATOM_OTERM* m_oterm;
    KRB_RE_NODE* m_first_re;
    std::vector<KRB_RE_NODE*> m_buffered_fanouts;
};
