qiv_benchmark(FieldBuildBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/FieldBuildBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(FieldBuildBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
