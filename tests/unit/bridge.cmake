# The window's readers of what a web process sends over the page bridge: GLib and GIO only, no
# display and no web engine.
if(KIVO_BUILD_GUI)
  pkg_check_modules(KIVO_UNIT_GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
  file(GLOB KIVO_BRIDGE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bridge/*.cpp)
  add_executable(unit_bridge ${KIVO_BRIDGE_TEST_SOURCES})
  target_link_libraries(unit_bridge PRIVATE kivo_framework PkgConfig::KIVO_UNIT_GIO GTest::gtest GTest::gtest_main)
  gtest_discover_tests(unit_bridge DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
