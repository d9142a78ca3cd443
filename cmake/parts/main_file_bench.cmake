# Benchmark of finding a folder's main file and of the document head reader (prints figures;
# not part of the test run).
if(VELLORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(vellora_main_file_bench ${CMAKE_SOURCE_DIR}/bench/main_file_bench.cpp)
  target_link_libraries(vellora_main_file_bench PRIVATE vellora_core benchmark::benchmark)
endif()
