# Asset-table benchmarks. They take minutes, so they are built and run only on request:
#   cmake --build <build> --target bench_assets_run
# The front ends they read are made here, at bench time, by a deterministic script.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_FOUND)
  message(STATUS "python3 not found: the asset-table benchmark is not available")
  return()
endif()

set(KIVO_BENCH_ASSET_QUALITY 9 CACHE STRING "Brotli quality of the asset-table benchmarks (0-11)")
set(KIVO_BENCH_ASSETS_DIR "${CMAKE_BINARY_DIR}/bench_assets")
set(KIVO_BENCH_MAKE_FRONTEND "${CMAKE_CURRENT_LIST_DIR}/assets_make_frontend.py")

add_custom_command(
  OUTPUT "${KIVO_BENCH_ASSETS_DIR}/get-pair.complete"
  COMMAND ${Python3_EXECUTABLE} "${KIVO_BENCH_MAKE_FRONTEND}" get-pair "${KIVO_BENCH_ASSETS_DIR}/get-pair"
  DEPENDS "${KIVO_BENCH_MAKE_FRONTEND}"
  COMMENT "Making the benchmark's script and WebAssembly-like file"
  VERBATIM)
kivo_add_asset_table(kivo_assets_bench "${KIVO_BENCH_ASSETS_DIR}/get-pair" ${KIVO_BENCH_ASSET_QUALITY}
                     DEPENDS "${KIVO_BENCH_ASSETS_DIR}/get-pair.complete")
set_target_properties(kivo_assets_bench PROPERTIES EXCLUDE_FROM_ALL ON)

add_executable(bench_assets EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/assets_bench.cpp)
target_link_libraries(bench_assets PRIVATE kivo_assets_bench kivo_context
                      PkgConfig::BROTLI_DECODER PkgConfig::BROTLI_ENCODER)

add_custom_target(bench_assets_run
  COMMAND ${Python3_EXECUTABLE} "${KIVO_BENCH_MAKE_FRONTEND}" profile "${KIVO_BENCH_ASSETS_DIR}/profile"
  COMMAND bench_assets $<TARGET_FILE:kivo_asset_gen> "${KIVO_BENCH_ASSETS_DIR}/profile"
          "${KIVO_BENCH_ASSETS_DIR}/work" ${KIVO_BENCH_ASSET_QUALITY}
  DEPENDS bench_assets kivo_asset_gen
  USES_TERMINAL
  VERBATIM)
