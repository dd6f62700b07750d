if(TARGET QIVSceneLoaderLib)
  qiv_benchmark(SpoutExchangeBenchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpoutExchangeBenchmark.cpp LIBS QIVSceneLoaderLib)
  target_compile_definitions(SpoutExchangeBenchmark PRIVATE QIV_SHADER_DIR="${CMAKE_SOURCE_DIR}/Content/Shaders")
endif()
