"""Loads the _pydem module in a Python interpreter of its own, in a folder
whose veltrim.ini turns the DAX debug lines on, calls its test function
twice and checks what the model printed on standard error."""
import os
import subprocess
import sys
import tempfile

CHILD = "import _pydem\n_pydem.python_api_test_function()\n_pydem.python_api_test_function()\n"


def main():
    with tempfile.TemporaryDirectory(prefix="dax_pydem_") as folder:
        with open(os.path.join(folder, "veltrim.ini"), "w") as ini:
            ini.write("msg_debug_DAX=on\n")
        run = subprocess.run([sys.executable, "-c", CHILD], cwd=folder, capture_output=True, text=True,
                             timeout=300)
    lines = run.stderr.splitlines()
    problems = []
    if run.returncode != 0:
        problems.append("the interpreter ended with %d" % run.returncode)

    def expect(text, times):
        found = sum(1 for line in lines if line == "DAX: " + text)
        if found != times:
            problems.append("%r printed %d times, expected %d" % (text, found, times))

    expect("[python_api_test_function] running - Hello!", 2)
    expect("DAX_DEM: getting a default (E10) DEM", 1)
    expect("DAX_DEM_BODY::test()", 2)
    expect("  ignore_spine_crossing=0, use_spine_crossing_penalty=1, use_precise_clock_tree_delay=0", 2)
    if problems:
        sys.stderr.write("standard error was:\n" + run.stderr)
        for problem in problems:
            print("FAIL: " + problem)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
