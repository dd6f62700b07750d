# General OSC libraries used only as test peers and benchmark baselines: liblo and oscpack. Each is
# optional (scripts/ci-packages.txt installs them): without one, the tests that need it skip and
# its baselines are left out of the benchmarks.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LIBLO QUIET IMPORTED_TARGET GLOBAL liblo)
endif()
if(TARGET PkgConfig::LIBLO)
  add_library(QivLiblo INTERFACE)
  target_link_libraries(QivLiblo INTERFACE PkgConfig::LIBLO)
  target_compile_definitions(QivLiblo INTERFACE QIV_HAVE_LIBLO=1)
else()
  message(STATUS "liblo not found: its OSC tests skip and its baseline is left out (apt-get install liblo-dev)")
endif()

find_path(OSCPACK_INCLUDE_DIR osc/OscPacketListener.h PATH_SUFFIXES oscpack)
find_library(OSCPACK_LIBRARY oscpack)
if(OSCPACK_INCLUDE_DIR AND OSCPACK_LIBRARY)
  add_library(QivOscpack INTERFACE)
  target_include_directories(QivOscpack INTERFACE "${OSCPACK_INCLUDE_DIR}")
  target_link_libraries(QivOscpack INTERFACE "${OSCPACK_LIBRARY}")
  target_compile_definitions(QivOscpack INTERFACE QIV_HAVE_OSCPACK=1)
else()
  message(STATUS "oscpack not found: its baseline is left out (apt-get install liboscpack-dev)")
endif()

# qiv_link_osc_peers(<Target>): links the peers that were found; each defines QIV_HAVE_<NAME>=1.
function(qiv_link_osc_peers target)
  foreach(peer QivLiblo QivOscpack)
    if(TARGET ${peer})
      target_link_libraries(${target} PRIVATE ${peer})
    endif()
  endforeach()
endfunction()
