#pragma once
// For tests: while the scope lives, the device descriptions are a scratch
// copy of the current ones in which one family carries one more trait.
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"

#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class DEV_FAMILY_TRAIT_SCOPE {
public:
    DEV_FAMILY_TRAIT_SCOPE(const std::string& family_name, int trait)
        : m_saved(DEV_PART_MANAGER::get_description_dir())
    {
        m_folder = (std::filesystem::temp_directory_path() / "dev_families_XXXXXX").string();
        if (mkdtemp(m_folder.data()) == nullptr) {
            m_folder.clear();
            return;
        }
        std::filesystem::copy(m_saved, m_folder, std::filesystem::copy_options::recursive);
        nlohmann::json families;
        {
            std::ifstream in(m_folder + "/families.json");
            families = nlohmann::json::parse(in);
        }
        for (auto& family : families["families"])
            if (family["family"] == family_name) family["traits"].push_back(trait);
        std::ofstream(m_folder + "/families.json") << families.dump();
        DEV_PART_MANAGER::set_description_dir(m_folder);
        DEV_FAMILY_MANAGER::reset_for_test();
    }
    ~DEV_FAMILY_TRAIT_SCOPE()
    {
        if (m_folder.empty()) return;
        DEV_PART_MANAGER::set_description_dir(m_saved);
        DEV_FAMILY_MANAGER::reset_for_test();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    DEV_FAMILY_TRAIT_SCOPE(const DEV_FAMILY_TRAIT_SCOPE&) = delete;
    DEV_FAMILY_TRAIT_SCOPE& operator=(const DEV_FAMILY_TRAIT_SCOPE&) = delete;
    // False when the scratch folder could not be made (nothing changed).
    bool ok() const { return !m_folder.empty(); }

private:
    std::string m_saved;
    std::string m_folder;
};
