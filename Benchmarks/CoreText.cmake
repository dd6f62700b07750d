qiv_benchmark(CoreTextBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/CoreTextBenchmark.cpp" LIBS EngineCore)
