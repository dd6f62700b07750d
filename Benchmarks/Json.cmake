find_package(nlohmann_json 3.10 REQUIRED)
qiv_benchmark(JsonBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/JsonBenchmark.cpp"
              LIBS EngineJson nlohmann_json::nlohmann_json)
