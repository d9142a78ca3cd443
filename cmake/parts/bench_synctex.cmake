# The SyncTeX benchmark: the distribution's `synctex` program against our reader
# (run it with bench/synctex_bench.sh, which makes and compiles the document it measures).
if(VELLORA_BUILD_BENCH)
  add_executable(vellora_synctex_bench ${CMAKE_SOURCE_DIR}/bench/synctex_bench.cpp)
  target_link_libraries(vellora_synctex_bench PRIVATE vellora_core)
endif()
