#pragma once
// Whether the process is on its way out after a failure (an internal error,
// a fatal signal). Teardown code checks it to skip consistency checks that
// only hold after a clean run. The host sets it; nothing clears it in a run.

bool err_is_in_abnormal_exit();
void err_set_abnormal_exit(bool abnormal);
