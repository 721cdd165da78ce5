# The asset table's tests run against a real generated table of a small fixture front end.
kivo_add_asset_table(kivo_assets_fixture "${CMAKE_CURRENT_LIST_DIR}/assets/frontend" 5)

file(GLOB KIVO_ASSETS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/assets/*.cpp)
add_executable(unit_assets ${KIVO_ASSETS_TEST_SOURCES})
target_link_libraries(unit_assets PRIVATE kivo_assets_fixture kivo_context kivo_framework PkgConfig::BROTLI_ENCODER
                      GTest::gtest GTest::gtest_main GTest::gmock)
add_dependencies(unit_assets kivo_asset_gen)
target_compile_definitions(unit_assets PRIVATE
  KIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KIVO_ASSET_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/assets/frontend"
  KIVO_ASSET_GEN="$<TARGET_FILE:kivo_asset_gen>")
gtest_discover_tests(unit_assets DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
