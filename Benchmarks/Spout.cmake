qiv_benchmark(SpoutBenchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/Spout.cpp LIBS EngineIpc)
