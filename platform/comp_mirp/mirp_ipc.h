#pragma once
// The compiler's progress display: the name of the progress bar that is
// shown now (a flow-step name), set by the step that opens it.
#include <string>

// "" while no bar is shown.
const std::string& mirp_ipc_progress_bar_name();
void mirp_ipc_set_progress_bar_name(const std::string& name);
