# The SyncTeX benchmarks: the distribution's `synctex` program against our reader, our reader on a
# file past its limit, and single searches through the commands with their memory (run them with
# bench/synctex_bench.sh, bench/synctex_lualatex_bench.sh and bench/synctex_memory.sh, which make
# and compile the documents they measure).
if(VELLORA_BUILD_BENCH)
  add_executable(vellora_synctex_bench ${CMAKE_SOURCE_DIR}/bench/synctex_bench.cpp)
  target_link_libraries(vellora_synctex_bench PRIVATE vellora_core)
  add_executable(vellora_synctex_book_bench ${CMAKE_SOURCE_DIR}/bench/synctex_book_bench.cpp)
  target_link_libraries(vellora_synctex_book_bench PRIVATE vellora_core)
  add_executable(vellora_synctex_limit_bench ${CMAKE_SOURCE_DIR}/bench/synctex_limit_bench.cpp)
  target_link_libraries(vellora_synctex_limit_bench PRIVATE vellora_core)
  target_include_directories(vellora_synctex_limit_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_executable(vellora_synctex_query_bench ${CMAKE_SOURCE_DIR}/bench/synctex_query_bench.cpp)
  target_link_libraries(vellora_synctex_query_bench PRIVATE vellora_core)
endif()
