qiv_benchmark(SceneFileBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneFileBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(SceneFileBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
