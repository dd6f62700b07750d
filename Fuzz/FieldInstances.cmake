qiv_fuzz(FieldInstancesFuzz SOURCES "${CMAKE_CURRENT_LIST_DIR}/FieldInstancesFuzz.cpp" LIBS QIVSceneLoaderLib)
