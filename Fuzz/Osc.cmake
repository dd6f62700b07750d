# OSC datagram decoder; seeds in corpus/osc (regenerate with corpus/make_osc_seeds.py).
qiv_fuzz(OscFuzz SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/OscFuzz.cpp" LIBS QIVSceneLoaderLib)
