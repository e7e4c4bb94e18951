# The fuzz targets, their libraries and their corpora, shared by the libFuzzer
# build (fuzz/CMakeLists.txt) and the replay of saved inputs in every build
# (fuzz/Replay.cmake).
set(BRAMVIK_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(BRAMVIK_FUZZERS container reply_store report_descriptor)
set(BRAMVIK_FUZZER_SOURCE_container ContainerFuzzer.cpp FuzzWorld.cpp)
set(BRAMVIK_FUZZER_LIBS_container bramvik_programmer bramvik_testing)
set(BRAMVIK_FUZZER_SOURCE_reply_store ReplyStoreFuzzer.cpp FuzzWorld.cpp)
set(BRAMVIK_FUZZER_LIBS_reply_store bramvik_programmer bramvik_testing)
set(BRAMVIK_FUZZER_SOURCE_report_descriptor ReportDescriptorFuzzer.cpp)
set(BRAMVIK_FUZZER_LIBS_report_descriptor bramvik_hid)

function(bramvik_fuzz_sources out name)
  set(_s)
  foreach(f ${BRAMVIK_FUZZER_SOURCE_${name}})
    list(APPEND _s ${BRAMVIK_FUZZ_DIR}/${f})
  endforeach()
  set(${out} ${_s} PARENT_SCOPE)
endfunction()
