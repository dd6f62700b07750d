qiv_benchmark(PropMeshBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropMeshBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(PropMeshBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
