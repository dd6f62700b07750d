qiv_benchmark(ClipTabBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/ClipTabBenchmark.cpp" LIBS QIVSceneLoaderLib)
