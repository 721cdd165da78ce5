# The access check per call and the start-up cost of building the capability set.
add_executable(bench_capability ${CMAKE_CURRENT_LIST_DIR}/capability_check.cpp)
target_link_libraries(bench_capability PRIVATE kivo_context benchmark::benchmark)
