# Benchmark of building project archives (bench/export_zip_bench.cpp).
if(VELLORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(vellora_export_bench ${CMAKE_SOURCE_DIR}/bench/export_zip_bench.cpp)
  target_link_libraries(vellora_export_bench PRIVATE vellora_core benchmark::benchmark)
endif()
