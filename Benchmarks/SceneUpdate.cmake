qiv_benchmark(SceneUpdateBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneUpdateBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(SceneUpdateBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
