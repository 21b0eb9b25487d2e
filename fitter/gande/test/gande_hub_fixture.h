#pragma once
// A compile for the hub to work on: an example design on a part, in a
// private description folder whose family table carries the traits the
// test asks for, with project settings and switches of the test's own, and
// a capture of everything posted.
#include "kfm_msg/msg_test_support.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_design_description.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tcl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include "h/veltrim_source_dir.h"

struct HUB_SETUP {
    std::string design = "counter";
    std::string part = "KVS10";
    // Traits added to, and taken from, every family of the table.
    std::vector<int> add_traits = {135};
    std::vector<int> remove_traits;
    // Project settings: variable and value text.
    std::vector<std::pair<int, std::string>> settings;
    std::vector<std::string> switches_on;
    std::vector<std::string> switches_off;
    // Changes the private copy of the device descriptions before the part is
    // read (the folder is the argument).
    std::function<void(const std::filesystem::path&)> edit_devices;

    // Builders, for tables of cases.
    HUB_SETUP& of_design(const std::string& name) { design = name; return *this; }
    HUB_SETUP& on_part(const std::string& name) { part = name; return *this; }
    HUB_SETUP& with_traits(std::vector<int> traits) { add_traits = std::move(traits); return *this; }
    HUB_SETUP& without_trait(int trait) { remove_traits.push_back(trait); return *this; }
    HUB_SETUP& set(int variable, const std::string& value) { settings.emplace_back(variable, value); return *this; }
    HUB_SETUP& switch_on(const std::string& key) { switches_on.push_back(key); return *this; }
    HUB_SETUP& switch_off(const std::string& key) { switches_off.push_back(key); return *this; }
};

class HUB_FIXTURE {
public:
    explicit HUB_FIXTURE(const HUB_SETUP& setup = HUB_SETUP())
    {
        static std::atomic<int> counter{0};
        m_dir = std::filesystem::temp_directory_path() /
                ("veltrim_hub_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // A run killed before its clean-up may have left a folder under a
        // process id that is in use again.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        const std::filesystem::path data = veltrim_source_dir() + "/platform/data/devices";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            // The large parts' generated data (tens of megabytes) is copied
            // for the fixture's own part only: no other part's is read.
            const bool others_large_data = entry.is_regular_file() && entry.file_size() > (std::uintmax_t{1} << 20) &&
                                           name.rfind(setup.part + ".", 0) != 0;
            if (name != "families.json" && !others_large_data) std::filesystem::copy(entry.path(), m_dir / name);
        }
        nlohmann::json families = nlohmann::json::parse(std::ifstream(data / "families.json"));
        for (auto& family : families["families"]) {
            nlohmann::json traits = nlohmann::json::array();
            for (const auto& t : family["traits"]) {
                const bool removed =
                    t.is_number() && std::count(setup.remove_traits.begin(), setup.remove_traits.end(), t.get<int>());
                const bool removed_by_name = t.is_string() && t.get<std::string>() == "HAS_PRE_FITTER_ZUD_SUPPORT" &&
                                             std::count(setup.remove_traits.begin(), setup.remove_traits.end(), 151);
                if (!removed && !removed_by_name) traits.push_back(t);
            }
            for (int t : setup.add_traits) traits.push_back(t);
            family["traits"] = traits;
        }
        std::ofstream(m_dir / "families.json") << families.dump(2);
        if (setup.edit_devices) setup.edit_devices(m_dir);

        cfg_reset_for_test();
        for (const std::string& key : setup.switches_on) cfg_set_on(key);
        for (const std::string& key : setup.switches_off) cfg_set_off(key);
        GANDE_CONFIG::reload_for_test();
        DEV_PART_MANAGER::set_description_dir(m_dir.string());
        YUST_UTILITY::reset_for_test();
        m_design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(setup.design));
        cmp = m_design ? zof_create_fake_fitter_environment_for_design(*m_design, setup.part) : nullptr;
        if (cmp == nullptr) return;
        for (const auto& [variable, value] : setup.settings)
            cmp->get_cap_inst()->create_assignment(ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_PROJECT, variable, value));
        cmp->get_cap_inst()->post_process_wildcard(false);
    }

    virtual ~HUB_FIXTURE()
    {
        zof_destroy_fake_fitter_environment();
        QUICKMEND_OP::set_recompile_flows(false, false, false);
        YUST_UTILITY::reset_for_test();
        DEV_PART_MANAGER::set_description_dir(veltrim_source_dir() + "/platform/data/devices");
        cfg_reset_for_test();
        GANDE_CONFIG::reload_for_test();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    HUB_FIXTURE(const HUB_FIXTURE&) = delete;
    HUB_FIXTURE& operator=(const HUB_FIXTURE&) = delete;

    // The fixture's copy of the device folder (a process that leaves
    // without destructors removes it itself).
    const std::filesystem::path& dir() const { return m_dir; }

    // Ids of the posted messages, in order.
    // Ids of the posted messages from the FIRST on, in order.
    std::vector<int> message_ids(std::size_t first = 0) const
    {
        std::vector<int> ids;
        for (std::size_t i = first; i < capture.messages.size(); ++i) ids.push_back(capture.messages[i].id);
        return ids;
    }
    int count_message(int id) const
    {
        return static_cast<int>(std::count_if(capture.messages.begin(), capture.messages.end(),
                                              [id](const MSG_RECORD& r) { return r.id == id; }));
    }
    // The debug lines of a module that contain `fragment`, in order.
    std::vector<std::string> debug_lines_with(const std::string& fragment) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : capture.debug_lines)
            if (line.find(fragment) != std::string::npos) lines.push_back(line);
        return lines;
    }

    MSG_CAPTURE capture;
    CMP_FACADE* cmp = nullptr;

private:
    std::filesystem::path m_dir;
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> m_design;
};

// The condition of the internal error `run` raises; "" when it raises none.
// Makes a Corral region through assignments, as a project would: its
// settings (variable, value) and the names of its members. Binds the
// assignments to the netlist's names; the hub's region list sees the region
// after its next reload.
inline void add_corral_region(ZAL_NAMESPACE* ns, const std::string& name,
                              const std::vector<std::pair<int, std::string>>& settings,
                              const std::vector<std::string>& members)
{
    auto add = [&](int variable, const std::string& value, const std::string& target) {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CORRAL_REGION, variable, value);
        info.section_name = name;
        info.target_text = target;
        ns->create_assignment(info);
    };
    for (const auto& [variable, value] : settings) add(variable, value, "");
    for (const std::string& member : members) add(WOB_VARIABLE_CORRAL_REGION_MEMBER, "ON", member);
    ns->post_process_wildcard(true);
}

// A locked region's settings.
inline std::vector<std::pair<int, std::string>> locked_region(int x, int y, int width, int height)
{
    return {{WOB_VARIABLE_CORRAL_REGION_STATE, "LOCKED"},
            {WOB_VARIABLE_CORRAL_REGION_ORIGIN, "X" + std::to_string(x) + "_Y" + std::to_string(y)},
            {WOB_VARIABLE_CORRAL_REGION_WIDTH, std::to_string(width)},
            {WOB_VARIABLE_CORRAL_REGION_HEIGHT, std::to_string(height)}};
}

// The atom of the hub's netlist (its whole hierarchy) with that name; a
// test failure and null when there is none.
inline KRB_ATOM_NODE* atom_named(const GANDE_ENV& env, const std::string& name)
{
    for (KRB_ATOM_NODE* node : env.get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (node->get_instance_name() != nullptr && env.get_design()->get_atom_name(node->get_id()) == name)
            return node;
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

// A Tcl interpreter standing for the compiler's while it lives: installed
// as the program's interpreter, optionally answering "fit_in_plan_stage".
class PLAN_STAGE_TCL {
public:
    explicit PLAN_STAGE_TCL(const char* answer = nullptr)
    {
        static const bool tcl_ready = (Tcl_FindExecutable(nullptr), true);
        (void)tcl_ready;
        m_interp = Tcl_CreateInterp();
        if (answer != nullptr) answer_plan_stage(answer);
        btcl_set_interpreter(m_interp);
    }
    ~PLAN_STAGE_TCL()
    {
        btcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
    }
    PLAN_STAGE_TCL(const PLAN_STAGE_TCL&) = delete;
    PLAN_STAGE_TCL& operator=(const PLAN_STAGE_TCL&) = delete;

    // The answer to "fit_in_plan_stage"; a text that is no number makes the
    // command answer with it.
    bool answer_plan_stage(const std::string& answer)
    {
        return Tcl_Eval(m_interp, ("proc fit_in_plan_stage {} { return " + answer + " }").c_str()) == TCL_OK;
    }

private:
    Tcl_Interp* m_interp;
};

// The whole content of a file; "" when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

