# Band analysis of captured buffers beside a bare mono mix of the same buffers.
qiv_benchmark(AudioBandsBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/AudioBandsBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(AudioBandsBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
