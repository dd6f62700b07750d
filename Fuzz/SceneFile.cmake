qiv_fuzz(SceneFileFuzz SOURCES "${CMAKE_CURRENT_LIST_DIR}/SceneFileFuzz.cpp" LIBS QIVSceneLoaderLib)
