qiv_benchmark(FieldRenderBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/FieldRenderBenchmark.cpp" LIBS EngineRender)
target_compile_definitions(FieldRenderBenchmark PRIVATE QIV_SHADER_DIR="${CMAKE_SOURCE_DIR}/Content/Shaders")
