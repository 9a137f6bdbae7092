# lindrel_add_test(NAME source... [LIBS lib...] [GUI])
# One GoogleTest executable and one CTest entry. On Windows CTest runs it
# through Wine (the toolchain's emulator); GUI tests share the one display
# and so never run at the same time as each other.
function(lindrel_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE gtest gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(ARG_GUI)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()
