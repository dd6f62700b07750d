# Shared build helpers: one static library per engine module, one test program per test folder.

set(QIV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# qiv_engine_module(<Name> [DEPS <EngineModule>...] [LIBS <lib>...])
# Builds every .cpp of Source/Engine/<Name> into the static library Engine<Name>.
function(qiv_engine_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(Engine${name} STATIC ${sources})
  target_include_directories(Engine${name} PUBLIC "${CMAKE_SOURCE_DIR}/Source")
  target_compile_options(Engine${name} PRIVATE ${QIV_WARNINGS})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(Engine${name} PUBLIC Engine${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(Engine${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# Seconds one test may run before CTest stops it; slower builds (the sanitizer suite) raise it.
set(QIV_TEST_TIMEOUT 600 CACHE STRING "Seconds one test may run")

# qiv_test(<Target> SOURCES <file>... [LIBS <lib>...])
# A GoogleTest program whose tests run in a sandbox (see Tests/Support/TestMain.cpp).
function(qiv_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${QIV_WARNINGS})
  target_link_libraries(${target} PRIVATE QivTestSupport ${ARG_LIBS})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${QIV_TEST_TIMEOUT})
endfunction()

# Include every <folder>/<Child>/CMakeLists.txt that exists, so modules can be added without
# editing a shared list.
function(qiv_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
