# The start-up cost of assembling the application context, beside its parts.
add_executable(bench_context ${CMAKE_CURRENT_LIST_DIR}/context_build.cpp)
target_link_libraries(bench_context PRIVATE kivo_context benchmark::benchmark)
