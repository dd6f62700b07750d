qiv_fuzz(ImageFuzz SOURCES "${CMAKE_CURRENT_LIST_DIR}/ImageFuzz.cpp" LIBS EngineImage)
