# The global API scripts that every frame of the application origin runs at document start,
# compiled into kivo_context as constant data by GlobalScriptsSource.cmake. Included from
# src/CMakeLists.txt after kivo_context.

# In the order they run: the core script makes the host object the others add to.
set(KIVO_GLOBAL_SCRIPTS core dialog fs log notification shell windowState)
set(KIVO_GLOBAL_SCRIPT_DIR "${PROJECT_SOURCE_DIR}/src/context/scripts")
set(KIVO_GLOBAL_SCRIPTS_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/global_scripts_data.cpp")
list(TRANSFORM KIVO_GLOBAL_SCRIPTS PREPEND "${KIVO_GLOBAL_SCRIPT_DIR}/" OUTPUT_VARIABLE _kivo_script_files)
list(TRANSFORM _kivo_script_files APPEND ".js")
list(JOIN KIVO_GLOBAL_SCRIPTS "," _kivo_script_names)
add_custom_command(
  OUTPUT ${KIVO_GLOBAL_SCRIPTS_CPP}
  COMMAND ${CMAKE_COMMAND} -DSCRIPT_DIR=${KIVO_GLOBAL_SCRIPT_DIR} -DNAMES=${_kivo_script_names}
          -DOUTPUT=${KIVO_GLOBAL_SCRIPTS_CPP} -P ${PROJECT_SOURCE_DIR}/cmake/GlobalScriptsSource.cmake
  DEPENDS ${_kivo_script_files} ${PROJECT_SOURCE_DIR}/cmake/GlobalScriptsSource.cmake
  COMMENT "Embedding the global API scripts"
  VERBATIM)

target_sources(kivo_context PRIVATE ${KIVO_GLOBAL_SCRIPTS_CPP})
