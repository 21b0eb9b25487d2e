/*
 * Stores named files per model, and models per pair of instance and model name, and opens streams
 * that read the stored bytes in place.
 */
#include "comp_tov/tov_source_database.h"

const std::string TOV_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name = "hssi_dynamic_reconfig";
const std::string TOV_SOURCE_DATABASE_MODEL::s_model_type_string = "tov_source_model";

bool TOV_SOURCE_DATABASE_MODEL::get_file_stream(const std::string& file_name, TOV_SOURCE_STREAM& stream) const
{
    // The former source has to go first, because pushing a device onto a stream that is already
    // complete throws.
    stream.reset();
    stream.clear();
    const auto found = m_files.find(file_name);
    if (found == m_files.end()) return false;
    const std::string& bytes = found->second;
    // Nothing is copied here: the source refers to the string in m_files, so storing another file
    // under the same name while a stream is open would pull the bytes away from it.
    stream.push(boost::iostreams::array_source(bytes.data(), bytes.size()));
    return true;
}

TOV_SOURCE_DATABASE_MODEL* TOV_SOURCE_DATABASE::add_model(const std::string& instance_name,
                                                          const std::string& model_name, const std::string& type)
{
    auto& slot = m_models[{instance_name, model_name}];
    // Replacing a model destroys the former one, along with the bytes any open stream on it reads.
    slot = std::make_unique<TOV_SOURCE_DATABASE_MODEL>(model_name, type);
    return slot.get();
}

const TOV_SOURCE_DATABASE_MODEL* TOV_SOURCE_DATABASE::get_model(const std::string& instance_name,
                                                                const std::string& model_name) const
{
    const auto found = m_models.find({instance_name, model_name});
    return found == m_models.end() ? nullptr : found->second.get();
}
