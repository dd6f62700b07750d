if(TARGET QIVSceneLoaderLib)
  qiv_benchmark(SpoutExchangeBenchmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpoutExchangeBenchmark.cpp LIBS QIVSceneLoaderLib)
  target_include_directories(SpoutExchangeBenchmark PRIVATE "${CMAKE_SOURCE_DIR}/Tests")
endif()
