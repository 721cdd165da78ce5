# The page commands: decoding a large save_batch_output body against a tight hand-written loop,
# its peak memory, and the hot-folder list's get and save.
add_executable(bench_commands ${CMAKE_CURRENT_LIST_DIR}/commands_bench.cpp)
target_link_libraries(bench_commands PRIVATE kivo_shell)
