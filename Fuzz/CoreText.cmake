qiv_fuzz(CoreTextFuzz SOURCES "${CMAKE_CURRENT_LIST_DIR}/CoreTextFuzz.cpp" LIBS EngineCore)
