qiv_benchmark(BrowserUiBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/BrowserUiBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(BrowserUiBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_compile_definitions(BrowserUiBenchmark PRIVATE QIV_SHADER_DIR="${CMAKE_SOURCE_DIR}/Content/Shaders")
