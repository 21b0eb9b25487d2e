// The Python test module "_pydem": one function that drives the delay
// estimation model's singleton. Built on the stable C API, so one build
// serves every Python 3 from 3.3 on.
#define PY_SSIZE_T_CLEAN
#define Py_LIMITED_API 0x03030000
#include <Python.h>

#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem.h"

#include <exception>

namespace {

PyObject* dax_pydem_test_function(PyObject*, PyObject*)
{
    try {
        dax_debug_printf("[python_api_test_function] running - Hello!");
        DAX_DEM::get_instance(nullptr, 0)->test();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef s_dax_pydem_methods[] = {
    {"python_api_test_function", dax_pydem_test_function, METH_NOARGS,
     "Gets the delay estimation model and runs its self-test."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef s_dax_pydem_module = {
    PyModuleDef_HEAD_INIT, "_pydem", "Test module of the delay estimation model.", -1, s_dax_pydem_methods,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__pydem() { return PyModule_Create(&s_dax_pydem_module); }
