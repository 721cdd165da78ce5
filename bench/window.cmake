# Whole-process benchmarks of the desktop window: start-up, the command channel, a large asset
# fetch and a large save, each beside a plain GTK + WebKitGTK program in the same engine.
# Run by hand: bench/run_window_bench.sh (builds these targets and prints the table).
if(KIVO_BUILD_GUI)
  # The product's own entry point and libraries, with the benchmark page as its front end.
  kivo_add_asset_table(kivo_assets_window_bench ${CMAKE_CURRENT_LIST_DIR}/frontend_bench 5)
  set_target_properties(kivo_assets_window_bench PROPERTIES EXCLUDE_FROM_ALL ON)
  add_executable(kivo_bench_app EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(kivo_bench_app PRIVATE kivo_shell kivo_gtk kivo_assets_window_bench)
  kivo_page_bridge_beside(kivo_bench_app)

  add_executable(bench_bare_webview EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bare_webview.c)
  target_link_libraries(bench_bare_webview PRIVATE PkgConfig::WEBKIT)
endif()
