# The global API scripts that every frame of the application origin runs at document start,
# compiled into kivo_context as constant data by GlobalScriptsSource.cmake. Included from
# src/CMakeLists.txt after kivo_context.

# In the order they run: the core script makes the host object the others add to. Each is one
# file of the scripts folder; what several of them share, or what is kept apart from a long one,
# is a file of scripts/include/ that a script takes in at an include line (GlobalScriptsSource.cmake).
set(KIVO_GLOBAL_SCRIPTS core dialog fs log notification shell windowState)
set(KIVO_GLOBAL_SCRIPT_DIR "${PROJECT_SOURCE_DIR}/src/context/scripts")
set(KIVO_GLOBAL_SCRIPTS_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/global_scripts_data.cpp")
# Each script as the program carries it, for the tests that run the scripts.
set(KIVO_GLOBAL_SCRIPTS_BUILT_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated/global_scripts"
    CACHE INTERNAL "the global API scripts as the program carries them")
list(TRANSFORM KIVO_GLOBAL_SCRIPTS PREPEND "${KIVO_GLOBAL_SCRIPT_DIR}/" OUTPUT_VARIABLE _kivo_script_files)
list(TRANSFORM _kivo_script_files APPEND ".js")
list(TRANSFORM KIVO_GLOBAL_SCRIPTS PREPEND "${KIVO_GLOBAL_SCRIPTS_BUILT_DIR}/" OUTPUT_VARIABLE _kivo_built_scripts)
list(TRANSFORM _kivo_built_scripts APPEND ".js")
file(GLOB _kivo_script_includes CONFIGURE_DEPENDS "${KIVO_GLOBAL_SCRIPT_DIR}/include/*.js")
list(JOIN KIVO_GLOBAL_SCRIPTS "," _kivo_script_names)
add_custom_command(
  OUTPUT ${KIVO_GLOBAL_SCRIPTS_CPP} ${_kivo_built_scripts}
  COMMAND ${CMAKE_COMMAND} -DSCRIPT_DIR=${KIVO_GLOBAL_SCRIPT_DIR} -DNAMES=${_kivo_script_names}
          -DOUTPUT=${KIVO_GLOBAL_SCRIPTS_CPP} -DBUILT_DIR=${KIVO_GLOBAL_SCRIPTS_BUILT_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/GlobalScriptsSource.cmake
  DEPENDS ${_kivo_script_files} ${_kivo_script_includes} ${PROJECT_SOURCE_DIR}/cmake/GlobalScriptsSource.cmake
  COMMENT "Embedding the global API scripts"
  VERBATIM)

target_sources(kivo_context PRIVATE ${KIVO_GLOBAL_SCRIPTS_CPP})
