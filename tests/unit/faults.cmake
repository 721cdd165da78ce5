# Fault tests: the page commands and stores against a full disk, read-only files and folders,
# things standing where a file or folder should be, a process killed mid-write, and hostile
# window-state files. Their own executable, since they fork and change users.
file(GLOB KIVO_FAULT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/faults/*.cpp)
add_executable(unit_faults ${KIVO_FAULT_TEST_SOURCES})
target_link_libraries(unit_faults PRIVATE kivo_shell kivo_framework GTest::gtest GTest::gtest_main GTest::gmock)
target_compile_definitions(unit_faults PRIVATE KIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(unit_faults DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
