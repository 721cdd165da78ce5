# Generated context data: the default window icon's pixels, taken from the application's ICO
# icon, and the global API scripts. Included from src/CMakeLists.txt after kivo_context.

set(KIVO_AUTHORS "kivo" CACHE STRING "The maker's name in the package information")
set(KIVO_WEBSITE_URL "https://kivo.app" CACHE STRING "The product web site the Help menu opens")
set(KIVO_DEV_URL "http://localhost:5180/" CACHE STRING "Where the front end is served in development runs")
target_compile_definitions(kivo_context PUBLIC
  KIVO_AUTHORS="${KIVO_AUTHORS}"
  KIVO_WEBSITE_URL="${KIVO_WEBSITE_URL}"
  KIVO_DEV_URL="${KIVO_DEV_URL}")

find_package(PNG REQUIRED)

# The ICO reader and PNG decoder, shared by the build step and the tests that check its output.
add_library(kivo_icon_decode STATIC ${PROJECT_SOURCE_DIR}/tools/icon_gen/ico_image.cpp)
target_include_directories(kivo_icon_decode PUBLIC ${PROJECT_SOURCE_DIR}/tools/icon_gen)
target_link_libraries(kivo_icon_decode PUBLIC PNG::PNG)

add_executable(kivo_icon_gen ${PROJECT_SOURCE_DIR}/tools/icon_gen/main.cpp)
target_link_libraries(kivo_icon_gen PRIVATE kivo_icon_decode)

set(KIVO_APP_ICON "${PROJECT_SOURCE_DIR}/icons/icon.ico")
set(KIVO_WINDOW_ICON_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/window_icon_pixels.cpp")
add_custom_command(
  OUTPUT ${KIVO_WINDOW_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND kivo_icon_gen ${KIVO_APP_ICON} ${KIVO_WINDOW_ICON_CPP}
  DEPENDS kivo_icon_gen ${KIVO_APP_ICON}
  COMMENT "Decoding the default window icon from icons/icon.ico"
  VERBATIM)

# The global API scripts, in the order they run in every frame.
set(KIVO_GLOBAL_SCRIPTS core dialog fs log notification shell windowState)
set(KIVO_GLOBAL_SCRIPT_DIR "${PROJECT_SOURCE_DIR}/src/context/scripts")
set(KIVO_GLOBAL_SCRIPTS_CPP "${CMAKE_CURRENT_BINARY_DIR}/generated/global_scripts_data.cpp")
list(TRANSFORM KIVO_GLOBAL_SCRIPTS PREPEND "${KIVO_GLOBAL_SCRIPT_DIR}/" OUTPUT_VARIABLE _kivo_script_files)
list(TRANSFORM _kivo_script_files APPEND ".js")
list(JOIN KIVO_GLOBAL_SCRIPTS "," _kivo_script_names)
add_custom_command(
  OUTPUT ${KIVO_GLOBAL_SCRIPTS_CPP}
  COMMAND ${CMAKE_COMMAND} -DSCRIPT_DIR=${KIVO_GLOBAL_SCRIPT_DIR} -DNAMES=${_kivo_script_names}
          -DOUTPUT=${KIVO_GLOBAL_SCRIPTS_CPP} -P ${PROJECT_SOURCE_DIR}/cmake/GlobalScripts.cmake
  DEPENDS ${_kivo_script_files} ${PROJECT_SOURCE_DIR}/cmake/GlobalScripts.cmake
  COMMENT "Embedding the global API scripts"
  VERBATIM)

target_sources(kivo_context PRIVATE ${KIVO_WINDOW_ICON_CPP} ${KIVO_GLOBAL_SCRIPTS_CPP})
