#pragma once
// What a signal-probing compile keeps in the chip entry between compiles: the
// pins that were left unused by the saved fit, the part of that fit, the
// output pins turned into bidirectional pins for probing, and the state of
// the probing flow.
#include <list>
#include <string>
#include <vector>

enum NETSOUNDER_FLOW_STATUS {
    NETSOUNDER_FLOW_STATUS_NONE = 0,
    NETSOUNDER_FLOW_STATUS_STARTED = 1,
    NETSOUNDER_FLOW_STATUS_SAVED = 2,
};

class KRB_NETSOUNDER_INFO {
public:
    // -1 while no unused-pin list is saved, else the number of saved names.
    int get_num_unused_pins() const;
    // Copies up to `count` saved names into `names`; returns how many.
    int get_unused_pins(int count, std::string* names) const;
    void set_unused_pins_saved(bool saved) { m_unused_pins_saved = saved; }
    bool are_unused_pins_saved() const { return m_unused_pins_saved; }

    void set_netsounder_flow_status(NETSOUNDER_FLOW_STATUS status) { m_status = status; }
    NETSOUNDER_FLOW_STATUS get_netsounder_flow_status() const { return m_status; }
    // Forgets the flow state and the saved list (the names stay until
    // overwritten but are no longer offered).
    void clear_netsounder_status_info();

    // Read and written directly by the probing flow.
    std::vector<std::string> m_saved_unused_pin_names;
    int m_saved_part = -1;
    std::list<std::string> m_output_to_bidir_names;

private:
    bool m_unused_pins_saved = false;
    NETSOUNDER_FLOW_STATUS m_status = NETSOUNDER_FLOW_STATUS_NONE;
};
