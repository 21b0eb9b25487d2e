#pragma once
// Anything options can be read from (ZAL_OPTION_INTERFACE) and anything
// options can be attached to (ZAL_OPTION_TARGET). Lookups walk from a scope
// to the scope it inherits from: an instance name inherits from its bus
// group, then its parent, up to the root, and the root from the project-wide
// options of its namespace.
#include <vector>

class ZAL_NAMESPACE;
class ZAL_OPTION;

class ZAL_OPTION_INTERFACE {
public:
    virtual ~ZAL_OPTION_INTERFACE() = default;
    // The options of a variable held at this scope itself, in creation order.
    virtual void get_own_options(int variable, std::vector<ZAL_OPTION*>& out) const = 0;
    // The scope lookups with inheritance go on to; null at the end.
    virtual const ZAL_OPTION_INTERFACE* get_inherited_scope() const = 0;
    // The namespace whose project-wide options this scope belongs to.
    virtual ZAL_NAMESPACE* get_option_namespace() const = 0;
};

class ZAL_OPTION_TARGET : public ZAL_OPTION_INTERFACE {
public:
    using OPTION_LIST = std::vector<ZAL_OPTION*>;

    ~ZAL_OPTION_TARGET() override;

    bool has_options() const { return !m_options.empty(); }
    OPTION_LIST::const_iterator begin_option() const { return m_options.begin(); }
    OPTION_LIST::const_iterator end_option() const { return m_options.end(); }
    const OPTION_LIST& options() const { return m_options; }

    // Options of point-to-point assignments whose from-end is this target.
    bool has_source_options() const { return !m_source_options.empty(); }
    const OPTION_LIST& source_options() const { return m_source_options; }

    // Moves an option (with its assignment unchanged) from its target to
    // this one.
    void adopt_option(ZAL_OPTION* option);
    // A copy of the option on this target, made by the same assignment.
    ZAL_OPTION* duplicate_option(const ZAL_OPTION* option);
    // A copy of a source option with this target as its from-end; the copy's
    // target is the original's.
    ZAL_OPTION* duplicate_source_option(const ZAL_OPTION* option);
    // Removes the option from its target and from its assignment, and frees it.
    void destroy_option(ZAL_OPTION* option);

    void get_own_options(int variable, std::vector<ZAL_OPTION*>& out) const override;

    // Bookkeeping used by ZAL_OPTION; not for callers.
    void attach_option(ZAL_OPTION* option) { m_options.push_back(option); }
    void detach_option(ZAL_OPTION* option);
    void attach_source_option(ZAL_OPTION* option) { m_source_options.push_back(option); }
    void detach_source_option(ZAL_OPTION* option);

protected:
    ZAL_OPTION_TARGET() = default;
    // Frees every option attached here (used by the destructors of targets
    // that die before the assignments that made their options).
    void release_options();

private:
    OPTION_LIST m_options;
    OPTION_LIST m_source_options;
};
