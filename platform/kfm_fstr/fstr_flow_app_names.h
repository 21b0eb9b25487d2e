#pragma once
// Names of the compiler's flow steps, as the progress display and the
// reports show them. The fitter's three steps share one progress range each.
inline constexpr const char* FSTR_FLOW_APP_NAME_FIT_PLAN = "Fitter Plan";
inline constexpr const char* FSTR_FLOW_APP_NAME_FIT_PLACE = "Fitter Place";
inline constexpr const char* FSTR_FLOW_APP_NAME_FIT_ROUTE = "Fitter Route";
// Early placement runs inside the place step, as a step of its own.
inline constexpr const char* FSTR_FLOW_APP_NAME_FIT_EARLY_PLACE = "Fitter Early Place";
