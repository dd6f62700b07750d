if(TARGET QIVSceneLoaderLib)
  qiv_benchmark(OutputFrameBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/OutputFrameBenchmark.cpp" LIBS QIVSceneLoaderLib)
  target_compile_definitions(OutputFrameBenchmark PRIVATE QIV_CONTENT_DIR="${CMAKE_SOURCE_DIR}/Content")
endif()
