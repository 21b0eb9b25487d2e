/*
 * Holds the process's single framework slot and its current-facade pointer, which start and stop
 * keep in step, and derives a project's database folder and facade from path texts.
 */
#include "comp_zof_facade/zof_facade_util.h"

#include "comp_zof_facade/cmp_facade.h"

#include <filesystem>

namespace {
std::unique_ptr<ZOF_FRAMEWORK>& running()
{
    static std::unique_ptr<ZOF_FRAMEWORK> framework;
    return framework;
}
} // namespace

ZOF_FACADE_UTIL* ZOF_FACADE_UTIL::get_instance()
{
    static ZOF_FACADE_UTIL util;
    return &util;
}

ZOF_FRAMEWORK::ZOF_FRAMEWORK(CMP_FACADE* facade) : m_facade(facade) {}

ZOF_FRAMEWORK* ZOF_FRAMEWORK::get_zof_instance() { return running().get(); }

ZOF_FRAMEWORK* ZOF_FRAMEWORK::start(CMP_FACADE* facade)
{
    // On this null return the facade is not taken over, so the caller still has to free it.
    if (running() || !facade) return nullptr;
    running().reset(new ZOF_FRAMEWORK(facade));
    ZOF_FACADE_UTIL::get_instance()->set_facade(facade);
    return running().get();
}

void ZOF_FRAMEWORK::stop()
{
    if (!running()) return;
    // Runs before the reset, which frees the facade and would leave this pointer dangling; a
    // different facade made current since start is kept.
    if (ZOF_FACADE_UTIL::get_instance()->get_facade() == running()->get_facade())
        ZOF_FACADE_UTIL::get_instance()->set_facade(nullptr);
    running().reset();
}

std::string zof_get_project_db_path(const std::string& project_path)
{
    return (std::filesystem::path(project_path.empty() ? "." : project_path) / "db").string();
}

CMP_FACADE* zof_create_facade(const std::string& project_path, const std::string& db_path,
                              const std::string& revision)
{
    if (project_path.empty() || revision.empty()) return nullptr;
    std::filesystem::path p(project_path);
    std::string name = p.filename().string();
    // A trailing slash leaves no filename: "/work/top/" gives "top" through its parent path.
    if (name.empty()) name = p.parent_path().filename().string();
    std::string dir = db_path.empty() ? project_path : std::filesystem::path(db_path).parent_path().string();
    // The root path "/" yields no name, so the revision stands in.
    return new CMP_FACADE(name.empty() ? revision : name, dir.empty() ? project_path : dir, revision);
}
