include(GoogleTest)

# mattegen_add_gtest(NAME SOURCES... LIBS libs... [ENVIRONMENT VAR=value...]
#                    [CASE_ENVIRONMENT VAR=value])
# One executable per test group; every test case becomes its own CTest entry.
# An executable that needs its own environment runs as one CTest entry,
# because test discovery does not hand on a list of variables intact.
# (A cross build lists a program's tests when they run, not when it is built:
# this machine cannot start the program then.)
function(mattegen_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;CASE_ENVIRONMENT" ${ARGN})
  set(discovery_mode POST_BUILD)
  if(CMAKE_CROSSCOMPILING)
    set(discovery_mode PRE_TEST)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} mattegen_test_headers GTest::gtest GTest::gtest_main)
  # Whatever of the library a test links runs over the runtime with the fault hook.
  set_target_properties(${name} PROPERTIES BROOK_FAULT_INJECTION ON)
  if(ARG_ENVIRONMENT)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    # CASE_ENVIRONMENT: the environment of each test case, which still run
    # as tests of their own.
    if(ARG_CASE_ENVIRONMENT)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${discovery_mode}
        PROPERTIES TIMEOUT 300 ENVIRONMENT "${ARG_CASE_ENVIRONMENT}")
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${discovery_mode} PROPERTIES TIMEOUT 300)
    endif()
  endif()
endfunction()

# mattegen_start_early(TEST SECONDS): TEST takes about SECONDS on two cores.
# Without the timings of an earlier run (a clean clone, as in CI) ctest starts
# tests in the order they were added; a cost makes the long ones start first,
# so that short tests fill the cores at the end instead of one long test
# running alone.
function(mattegen_start_early test seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endfunction()
