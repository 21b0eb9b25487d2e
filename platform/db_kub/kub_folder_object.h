#pragma once
// A report folder: an ordered list of objects (tables, folders, links) that
// it owns.
#include "db_kub/kub_object.h"

class KUB_FOLDER_OBJECT : public KUB_OBJECT {
public:
    explicit KUB_FOLDER_OBJECT(std::string name) : KUB_OBJECT(std::move(name)) {}

    // Takes the object over and appends it.
    void add_object_to_list(KUB_OBJECT* object);
    KUB_OBJECT* find_object(const std::string& name) const;
    // A path of names below this folder, separated by '|' ("Fitter|Resource
    // Section"); null when a level is missing.
    KUB_OBJECT* find_object_by_path(const std::string& path) const;
    // Removes and frees the object of that name (or that object); false when
    // it is not here.
    bool remove_object_from_list(const std::string& name);
    bool remove_object_from_list(KUB_OBJECT* object);
    // Takes an object out without freeing it.
    KUB_OBJECT* release_object(KUB_OBJECT* object);
    const std::vector<std::unique_ptr<KUB_OBJECT>>& get_objects() const { return m_objects; }

    void render(std::ostream& out) const override;

private:
    std::vector<std::unique_ptr<KUB_OBJECT>> m_objects;
};

KUB_FOLDER_OBJECT* dynamic_cast_to_KUB_FOLDER_OBJECT(KUB_OBJECT* object);
