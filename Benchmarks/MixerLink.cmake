# The video mixer link: the layer answer's parse beside a bare Json parse, and the game thread's
# share of one layer poll through real HTTP (a cpp-httplib server on loopback).
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::CPPHTTPLIB)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
qiv_benchmark(MixerLinkBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/MixerLinkBenchmark.cpp"
              LIBS QIVSceneLoaderLib PkgConfig::CPPHTTPLIB)
