# The video mixer's layer answer as the layer poll reads it (any text the mixer may send); a seed
# in corpus/mixer.
qiv_fuzz(MixerLayerFuzz SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/MixerLayerFuzz.cpp" LIBS QIVSceneLoaderLib)
