# One frame of OSC dispatch (68 float messages, every parameter) beside 68 direct field writes.
qiv_benchmark(OscDispatchBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/OscDispatchBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(OscDispatchBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
