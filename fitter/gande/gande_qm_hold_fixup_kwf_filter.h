#pragma once
// The routing-constraint filter of the quickmend hold fix-up flow: the
// connections that failed hold in the previous compile lose their routing
// constraints, so that the router may route them again. A connection is
// named "<driver instance> -> <sink atom instance>" (short hierarchical
// paths); the constraint file's source and destination names build the
// same text. The operations are those the routing-constraint module asks of
// a filter: a name, a net's source, then each of its destinations.
#include "fitter/gande/gande_export.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"

#include <string>

class GANDE_ENV;
class KRB_ATOM_ITERM;

class GANDE_EXPORT GANDE_QM_HOLD_FIXUP_KWF_FILTER : public KWF_FILTER {
public:
    // Finds the bad connections from the previous compile's records:
    // hold slack below the threshold (the switch "qm_hold_fixup_threshold";
    // 0 derives it from the smallest previous hold slack plus
    // "qm_hold_fixup_buffer"; never above 0).
    explicit GANDE_QM_HOLD_FIXUP_KWF_FILTER(GANDE_ENV* env);
    // Writes how many constraints it removed.
    ~GANDE_QM_HOLD_FIXUP_KWF_FILTER() override;
    GANDE_QM_HOLD_FIXUP_KWF_FILTER(const GANDE_QM_HOLD_FIXUP_KWF_FILTER&) = delete;
    GANDE_QM_HOLD_FIXUP_KWF_FILTER& operator=(const GANDE_QM_HOLD_FIXUP_KWF_FILTER&) = delete;

    // Every name stays.
    bool keep_name(const std::string& name) override;
    // Takes the source of the net being filtered; the net stays.
    bool keep_net(const std::string& name) override;
    // Whether the constraint from the current source to this destination
    // stays: false for a bad connection.
    bool keep_dest(const std::string& name, int* value) override;

    int get_hold_slack_threshold() const { return m_hold_slack_threshold; }
    bool is_bad_connection(const std::string& name) const { return m_bad_connections.contains(name); }
    unsigned get_num_bad_connections() const { return m_bad_connections.size(); }
    unsigned get_num_removed_connections() const { return m_removed_connections.size(); }
    // "<source> -> <destination>".
    static std::string connection_name(const std::string& source, const std::string& destination);

private:
    VEK_HASH_LITE<std::string, const KRB_ATOM_ITERM*> m_bad_connections;
    VEK_HASH_SET_LITE<const KRB_ATOM_ITERM*> m_removed_connections;
    std::string m_source_name;
    std::string m_connection_name;
    int m_hold_slack_threshold = 0;
};
