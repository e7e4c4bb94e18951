# Replays each fuzz target's seed corpus and kept findings (fuzz/regressions)
# as ordinary tests, with whatever compiler builds the tree.
include(${CMAKE_CURRENT_LIST_DIR}/Fuzzers.cmake)

foreach(name ${BRAMVIK_FUZZERS})
  bramvik_fuzz_sources(_src ${name})
  add_executable(bramvik_fuzz_replay_${name} ${_src} ${BRAMVIK_FUZZ_DIR}/ReplayMain.cpp)
  target_include_directories(bramvik_fuzz_replay_${name} PRIVATE ${BRAMVIK_FUZZ_DIR})
  target_link_libraries(bramvik_fuzz_replay_${name} PRIVATE ${BRAMVIK_FUZZER_LIBS_${name}})
  add_test(NAME fuzz_replay.${name}
           COMMAND bramvik_fuzz_replay_${name} ${BRAMVIK_FUZZ_DIR}/corpus/${name} ${BRAMVIK_FUZZ_DIR}/regressions/${name})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz-replay)
endforeach()
