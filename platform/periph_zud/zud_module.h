#pragma once
// A placement module: the plug-in that builds part of the periphery
// device and design and that the framework asks about its cells while it
// places them. The virtual operations stand in the framework's slot order;
// every one has a default, so a module overrides only what it knows more
// about. The steps (is_required ... post_core_clock_planning_op) answer
// true for success.
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "vlg_dev/dev_enums.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class KRB_ATOM_NODE;
class MSG_POST;

// A candidate placement of a failed cell.
class ZUD_LOC_AND_EXTENT {
public:
    explicit ZUD_LOC_AND_EXTENT(ZUD_LOCATION* location, int extent = 1) : m_location(location), m_extent(extent) {}
    ZUD_LOCATION* location() const { return m_location; }
    int extent() const { return m_extent; }
    // By location id.
    bool operator<(const ZUD_LOC_AND_EXTENT& other) const { return m_location->id() < other.m_location->id(); }

private:
    ZUD_LOCATION* m_location;
    int m_extent;
};

// Why a cell found no location.
class ZUD_FAILED_CONSTRAINT {
public:
    enum KIND : int {
        REQUIREMENT = 0,       // a requirement no candidate could meet
        NO_LOCATION = 1,       // no free location of the cell's type (within its region)
        CHILD_PLACEMENT = 2,   // locations were found, but not for the cell's children
    };
    enum REASON : int {
        NOT_OFFERED = 0, // no candidate offers the requirement's value
        IN_USE = 1,      // offered, but taken or bound to another value by placed cells
    };

    ZUD_FAILED_CONSTRAINT(int kind, ZUD_CELL* cell, const ZUD_REQUIREMENT* requirement, int reason,
                          std::set<ZUD_LOC_AND_EXTENT> candidates)
        : m_kind(kind), m_cell(cell), m_requirement(requirement), m_reason(reason),
          m_candidates(std::move(candidates))
    {
    }

    int kind() const { return m_kind; }
    ZUD_CELL* cell() const { return m_cell; }
    // Null unless kind() is REQUIREMENT.
    const ZUD_REQUIREMENT* requirement() const { return m_requirement; }
    int reason() const { return m_reason; }
    const std::set<ZUD_LOC_AND_EXTENT>& candidates() const { return m_candidates; }

private:
    int m_kind;
    ZUD_CELL* m_cell;
    const ZUD_REQUIREMENT* m_requirement;
    int m_reason;
    std::set<ZUD_LOC_AND_EXTENT> m_candidates;
};

// What a module's user_error hands back: a message the framework posts
// instead of its own, and a flag that, set, says the module accounts for
// the failure itself so the framework posts nothing.
class ZUD_MSG_OVERRIDE {
public:
    ZUD_MSG_OVERRIDE();
    ~ZUD_MSG_OVERRIDE();
    ZUD_MSG_OVERRIDE(const ZUD_MSG_OVERRIDE&) = delete;
    ZUD_MSG_OVERRIDE& operator=(const ZUD_MSG_OVERRIDE&) = delete;

    // Takes ownership; a message set before is deleted.
    void set_message(MSG_POST* message);
    MSG_POST* message() const { return m_message.get(); }
    MSG_POST* release_message() { return m_message.release(); }
    void set_flag(bool flag) { m_flag = flag; }
    bool flag() const { return m_flag; }

private:
    std::unique_ptr<MSG_POST> m_message;
    bool m_flag = false;
};

class ZUD_MODULE {
public:
    ZUD_MODULE();
    // 1
    virtual ~ZUD_MODULE();
    // 2: the module's number among the modules of its flow (given by the
    // framework when the module is run; -1 before).
    virtual int id() const { return m_module_id; }
    // 3
    virtual const std::string& module_name() const = 0;
    // 4: the placer asks before moving a cell, checking a candidate and
    // after placing and unplacing it. A false answer rules the location out.
    virtual bool move(ZUD_CELL* cell, ZUD_LOCATION* to);
    virtual bool can_likely_place(ZUD_CELL* cell, ZUD_LOCATION* location);
    virtual bool forward_check(ZUD_CELL* cell, ZUD_LOCATION* location);
    virtual void on_place(ZUD_CELL* cell, ZUD_LOCATION* location);
    virtual void on_unplace(ZUD_CELL* cell, ZUD_LOCATION* location);
    // 5: the cell to place next among those waiting (null: the framework's
    // order), and the candidate order for a cell (the list is tried in the
    // order it is left in).
    virtual ZUD_CELL* next_cell_to_place(const std::vector<ZUD_CELL*>& waiting);
    virtual void sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>& locations);
    // 6
    virtual void adjust_flexibility(ZUD_DESIGN_ELEMENT* element, int& flexibility);
    virtual void adjust_flexibility(ZUD_CELL* cell, int& flexibility);
    virtual void cell_extents(const ZUD_CELL* cell, int& width, int& height);
    virtual bool guess_atom_name(const ZUD_CELL* cell, std::string& name);
    virtual std::string clk_reg_cell_detailed_info(const ZUD_CELL* cell);
    // 7: texts for messages about a cell.
    virtual std::string user_ip_name(ZUD_CELL* cell);
    virtual std::string user_name(const ZUD_CELL* cell, bool with_prefix);
    virtual std::string user_description(const ZUD_CELL* cell);
    virtual std::string user_location(const ZUD_LOCATION* location);
    // 8: a type's text for messages (false: the module has no text of its
    // own; text is then left as it was), the signal on a port, and the
    // module's say on a failed constraint.
    virtual bool user_type(ZUD_SYMBOL type, std::string& text);
    virtual std::string user_error_port_signal(const ZUD_CELL* cell, ZUD_SYMBOL port);
    virtual void user_error(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message);
    // 9: the flow's steps.
    virtual bool get_competing_signals_and_generate_report(const ZUD_FAILED_CONSTRAINT& failure);
    virtual void set_device(ZUD_DEVICE* device);
    virtual void set_design(ZUD_DESIGN* design);
    virtual bool is_required();
    virtual bool create_device();
    virtual bool validate_device();
    virtual bool alter_device();
    virtual bool cleanup_device();
    virtual bool create_design();
    virtual bool validate_design();
    virtual bool alter_design();
    virtual bool cleanup_design();
    virtual bool netlist_read_assignments();
    virtual bool netlist_legalize_without_design();
    virtual bool netlist_legalize_with_design();
    virtual bool netlist_flush();
    virtual bool design_read_assignments();
    virtual bool pre_placement_legality_checks();
    virtual bool modify_placement();
    virtual bool post_process_legal_placement();
    virtual bool create_pr_kwf_for_global_signals();
    virtual bool publish_routing();
    virtual bool post_placement_annotation_op();
    virtual bool generate_post_placement_report();
    virtual bool auto_promote_io_std();
    virtual bool failed_placement_postop();
    virtual bool add_optional_constraints();
    virtual bool post_placement_convergence_operations();
    virtual bool post_core_clock_planning_op();
    // True: the placed cell stays where it is (no later backtracking moves it).
    virtual bool lock_placed_cells(ZUD_CELL* cell);
    virtual void add_placer_hint(ZUD_CELL* cell, ZUD_LOCATION* location);
    virtual void clear_placer_hints();
    virtual ZUD_CELL* create_cell(ZUD_SYMBOL type, const std::string& name);
    virtual ZUD_CELL* create_cell(ZUD_SYMBOL type, KRB_ATOM_NODE* atom);
    virtual ZUD_CELL* create_cell(KRB_ATOM_NODE* atom);
    virtual ZUD_CELL* clone_cell(const ZUD_CELL* cell);
    virtual bool restrict_rotation(const ZUD_CELL* cell);
    virtual ZUD_SYMBOL get_atom_symbol(const KRB_ATOM_NODE* atom);
    virtual ZUD_SYMBOL dev_element_enum_to_symbol(DEV_ELEMENT_ENUM element);
    virtual ZUD_SYMBOL iport_enum_to_symbol(int port_type);
    virtual ZUD_SYMBOL oport_enum_to_symbol(int port_type);
    virtual void get_non_atom_cells(std::vector<ZUD_CELL*>& cells);

    void set_module_id(int id) { m_module_id = id; }
    // The placer's hints: a preferred location per cell, tried first.
    ZUD_LOCATION* get_placer_hint(const ZUD_CELL* cell) const;

protected:
    // What set_device and set_design were given.
    ZUD_DEVICE* m_zud_device = nullptr;
    ZUD_DESIGN* m_zud_design = nullptr;

private:
    int m_module_id = -1;
    std::vector<std::pair<const ZUD_CELL*, ZUD_LOCATION*>> m_hints;
};
