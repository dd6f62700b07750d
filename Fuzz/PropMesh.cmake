qiv_fuzz(PropMeshFuzz SOURCES "${CMAKE_CURRENT_LIST_DIR}/PropMeshFuzz.cpp" LIBS QIVSceneLoaderLib)
