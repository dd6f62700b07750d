# The library scan of 500 scene files beside bare LoadSceneFile calls on the same files.
qiv_benchmark(SceneScanBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneScanBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(SceneScanBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
