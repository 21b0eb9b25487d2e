#pragma once
// Settings of the MIRADONTE I/O tiles that the block netlists keep twice: a
// setting made on one instance is repeated on its mirror instances, under
// the mirror's own setting name and, for a few settings, in the mirror's
// value form.
#include "vrl/dax/dax_export.h"

#include <string>
#include <vector>

struct DAX_MZ_MIRRORED_SETTING {
    std::string m_instance_path;
    std::string m_setting;
    std::string m_value;
};

// The mirrors of setting `setting` = `value` made on the instance at `path`,
// in table order (every matching row applies). An interpolator filter code
// outside its four frequencies is the internal error "Unexpected attribute
// value: <value>".
DAX_EXPORT std::vector<DAX_MZ_MIRRORED_SETTING> dax_mz_get_setting_mirrors(const std::string& path,
                                                                           const std::string& setting,
                                                                           const std::string& value);
// The number of rows of the mirror table.
DAX_EXPORT int dax_mz_setting_mirror_row_count();
