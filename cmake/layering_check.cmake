# Run with cmake -P by the layering_link test: a shared library that calls
# the message library links when it declares it and fails to link when it
# does not, with the flags every library of the tree is linked with.
#   -DCXX=compiler -DSOURCE_DIR=tree -DLIBRARY=path of libkfm_msg.so -DWORK=folder
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/caller.cpp
"#include \"kfm_msg/msg_internal_error.h\"\nvoid layering_caller() { MSG_INTERNAL_ERROR::report(\"check\", \"LAYER\", \"layering\", 1); }\n")
set(compile ${CXX} -std=c++20 -fPIC -I${SOURCE_DIR} -I${SOURCE_DIR}/platform -c ${WORK}/caller.cpp -o ${WORK}/caller.o)
execute_process(COMMAND ${compile} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the caller does not compile: ${errors}")
endif()
execute_process(COMMAND ${CXX} -shared -Wl,-z,defs ${WORK}/caller.o ${LIBRARY} -o ${WORK}/libdeclared.so
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the caller that declares the message library does not link: ${errors}")
endif()
execute_process(COMMAND ${CXX} -shared -Wl,-z,defs ${WORK}/caller.o -o ${WORK}/libundeclared.so
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "the caller that does not declare the message library linked")
endif()
if(NOT errors MATCHES "undefined reference to `MSG_INTERNAL_ERROR::report")
  message(FATAL_ERROR "the undeclared call failed for another reason: ${errors}")
endif()
message(STATUS "an undeclared call fails to link: ${errors}")
