# OSC decoding beside the least work any decoder does (copy the bytes, byte-swap the floats).
qiv_benchmark(OscBenchmark SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/OscBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(OscBenchmark PRIVATE "${CMAKE_SOURCE_DIR}/Tests")
