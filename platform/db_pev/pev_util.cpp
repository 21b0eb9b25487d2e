/*
 * Puts instance-name paths into messages and moves the compile's hierarchy namespace between an
 * archive and the compiler facade. Saving writes the namespace out; restoring reads one back and
 * passes it to install_cap_inst, which swaps it into the name manager, the database entries and
 * the facade in that order. Null objects are reported as internal errors.
 */
#include "db_pev/pev_util.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "h/kuf_yem_helper_sys.h"
#include "kfm_msg/msg.h"

#include <string>

namespace {

constexpr const char* SOURCE = "platform/db_pev/pev_util";

} // namespace

void PEV_UTIL::add_iname_location_to_msg(MSG_POST* msg, const ZAL_INSTANCE_NAME* iname, bool short_path)
{
    if (msg == nullptr) MSG_INTERNAL_ERROR::report("msg != NULL", "PEV", SOURCE, __LINE__);
    if (iname == nullptr) MSG_INTERNAL_ERROR::report("iname != NULL", "PEV", SOURCE, __LINE__);
    // For "top|u1|reg" the short path is "u1|reg"; the root has nothing to drop, so its short path
    // is still "top".
    const std::string path = short_path ? iname->get_short_hpath(0) : iname->get_hierarchy_path();
    MSG_LOCATION_SCHEMA location(path);
    msg->add_location(path, &location, "", "");
}

bool PEV_UTIL::save_cap_inst_to_yem(ZAL_NAMESPACE* cap_inst, const std::string& name)
{
    if (cap_inst == nullptr) MSG_INTERNAL_ERROR::report("cap_inst != NULL", "PEV", SOURCE, __LINE__);
    return KUF_YEM<ZAL_NAMESPACE>::write_file(cap_inst, name, "", 9, 0);
}

bool PEV_UTIL::restore_cap_inst_from_yem(CMP_FACADE* facade, const std::string& name, int file_type)
{
    if (facade == nullptr) MSG_INTERNAL_ERROR::report("facade != NULL", "PEV", SOURCE, __LINE__);
    ZAL_NAMESPACE* cap_inst = KUF_YEM<ZAL_NAMESPACE>::read_file(name, "");
    if (cap_inst == nullptr) return false;
    install_cap_inst(facade, cap_inst, file_type);
    return true;
}

void PEV_UTIL::install_cap_inst(CMP_FACADE* facade, ZAL_NAMESPACE* cap_inst, int file_type)
{
    if (facade == nullptr || cap_inst == nullptr)
        MSG_INTERNAL_ERROR::report("facade != NULL && cap_inst != NULL", "PEV", SOURCE, __LINE__);
    // Taken before set_cap_inst, after which the facade would answer the new namespace: the name
    // manager and the database entries both need the old one to know what is being replaced.
    ZAL_NAMESPACE* replaced = facade->get_cap_inst();
    zal_get_current_name_mgr()->replace_cap_inst(replaced, cap_inst);
    cap_inst->read_koj_postprocess(facade->get_project_directory(), cap_inst->get_name(), file_type);
    // The compile's database entries are found by its namespace: they follow
    // it to the one read back.
    KRB_CMP_ENTRY::rebind_db_entries(replaced, cap_inst);
    facade->set_cap_inst(cap_inst, 0);
}
