# One frame of per-scene formulas (apply and revert of 24 formulas) beside evaluating the same
# compiled programs alone.
qiv_benchmark(SceneFunctionsBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneFunctionsBenchmark.cpp" LIBS QIVSceneLoaderLib)
target_include_directories(SceneFunctionsBenchmark PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
