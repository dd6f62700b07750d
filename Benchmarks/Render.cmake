qiv_benchmark(RenderBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/RenderBenchmark.cpp" LIBS EngineRender)
target_compile_definitions(RenderBenchmark PRIVATE QIV_SHADER_DIR="${CMAKE_SOURCE_DIR}/Content/Shaders")
