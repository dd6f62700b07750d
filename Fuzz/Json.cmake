qiv_fuzz(JsonFuzz SOURCES "${CMAKE_CURRENT_LIST_DIR}/JsonFuzz.cpp" LIBS EngineJson)
