# Whole-process benchmarks of the desktop window: start-up, the command channel, a large asset
# fetch and a large save, each beside a plain GTK + WebKitGTK program in the same engine.
# Run by hand: bench/run_window_bench.sh (builds these targets and prints the table).
if(KIVO_BUILD_GUI)
  # The product's own entry point and libraries, with the benchmark page as its front end, and
  # beside it a 25 MB file for reading out of the table.
  set(KIVO_WINDOW_BENCH_FRONTEND ${CMAKE_CURRENT_BINARY_DIR}/frontend_window_bench)
  add_custom_command(
    OUTPUT ${KIVO_WINDOW_BENCH_FRONTEND}/big/table.bin
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/make_reads_frontend.py --home
            --base ${CMAKE_CURRENT_LIST_DIR}/frontend_bench --out ${KIVO_WINDOW_BENCH_FRONTEND}
    DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/make_reads_frontend.py ${CMAKE_CURRENT_LIST_DIR}/frontend_bench/hub/index.html
            ${CMAKE_CURRENT_LIST_DIR}/frontend_bench/index.html
    COMMENT "Making the window benchmark's front end"
    VERBATIM)
  kivo_add_asset_table(kivo_assets_window_bench ${KIVO_WINDOW_BENCH_FRONTEND} 5
                       DEPENDS ${KIVO_WINDOW_BENCH_FRONTEND}/big/table.bin)
  set_target_properties(kivo_assets_window_bench PROPERTIES EXCLUDE_FROM_ALL ON)
  add_executable(kivo_bench_app EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(kivo_bench_app PRIVATE kivo_shell kivo_gtk kivo_assets_window_bench)
  kivo_page_bridge_beside(kivo_bench_app)

  add_executable(bench_bare_webview EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bare_webview.c)
  target_link_libraries(bench_bare_webview PRIVATE PkgConfig::WEBKIT)

  # The floors of the bulk reads: read() of a file, and a bare decode of the table's stream.
  add_executable(bench_reads_reference EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/reads_reference.cpp)
  target_link_libraries(bench_reads_reference PRIVATE kivo_assets_window_bench kivo_context PkgConfig::BROTLI_DECODER)
endif()
