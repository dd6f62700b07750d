# Formula evaluation beside hand-written C++ computing the same values.
qiv_benchmark(ExpressionBenchmark SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/ExpressionBenchmark.cpp" LIBS QIVSceneLoaderLib)
