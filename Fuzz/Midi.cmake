# MIDI messages and ALSA port names from arbitrary bytes.
qiv_fuzz(MidiFuzz SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/MidiFuzz.cpp" LIBS EngineMidi)
