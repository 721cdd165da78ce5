# The context's tests decode the application icon themselves, with the build step's decoder.
target_link_libraries(unit_context PRIVATE kivo_icon_decode)

# The global API scripts' behaviour in a plain JavaScript engine: the host object, the channel
# protocol and the extension guard. Skipped where node is not installed.
find_program(KIVO_NODE node)
if(KIVO_NODE)
  add_test(NAME context.global_scripts_js
           COMMAND ${KIVO_NODE} ${CMAKE_CURRENT_LIST_DIR}/context/global_scripts_check.js
                   ${PROJECT_SOURCE_DIR}/src/context/scripts)
  set_tests_properties(context.global_scripts_js PROPERTIES LABELS unit TIMEOUT 60)
endif()
