qiv_benchmark(SceneGridBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneGridBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(SceneGridBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
