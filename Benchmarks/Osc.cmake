# OSC decoding beside the least work any decoder does (copy the bytes, byte-swap the floats), and
# decoding plus dispatch beside oscpack's and liblo's (when they are installed).
qiv_benchmark(OscBenchmark SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/OscBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(OscBenchmark PRIVATE "${CMAKE_SOURCE_DIR}/Tests")
qiv_link_osc_peers(OscBenchmark)
