# The context's tests decode the application icon themselves, with the build step's decoder.
target_link_libraries(unit_context PRIVATE kivo_icon_decode)

# The global API scripts' behaviour in a plain JavaScript engine: the host object, the channel
# protocol and the extension guard, run as the program carries the scripts (their included files
# put in). Without node the test is still there, and fails saying so:
# a missing tool must never make a test vanish from the run.
find_program(KIVO_NODE node)
if(KIVO_NODE)
  set(_kivo_scripts_check ${KIVO_NODE} ${CMAKE_CURRENT_LIST_DIR}/context/global_scripts_check.js
                          ${KIVO_GLOBAL_SCRIPTS_BUILT_DIR})
else()
  message(WARNING "node not found: the test context.global_scripts_js will fail until it is installed "
                  "(scripts/install-deps.sh installs it)")
  set(_kivo_scripts_check
      sh -c "echo 'node not found: install it (scripts/install-deps.sh) and configure again' >&2 && exit 1")
endif()
add_test(NAME context.global_scripts_js COMMAND ${_kivo_scripts_check})
set_tests_properties(context.global_scripts_js PROPERTIES LABELS unit TIMEOUT 60)
