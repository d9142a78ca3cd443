# Benchmarks of the compilation path: log parsing throughput, compile overhead, cancel latency.
if(VELLORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(vellora_compile_bench ${CMAKE_SOURCE_DIR}/bench/compile_bench.cpp)
  target_link_libraries(vellora_compile_bench PRIVATE vellora_core benchmark::benchmark)
endif()
