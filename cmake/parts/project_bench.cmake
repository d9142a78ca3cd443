# Benchmarks of the project listings (prints figures; not part of the test run).
if(VELLORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(vellora_project_bench ${CMAKE_SOURCE_DIR}/bench/project_listing_bench.cpp)
  target_link_libraries(vellora_project_bench PRIVATE vellora_core benchmark::benchmark)
endif()
