# The default window icon: its pixels, decoded at build time from the application's ICO icon
# into a source of kivo_context. Included from src/CMakeLists.txt after kivo_context.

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

target_sources(kivo_context PRIVATE ${KIVO_WINDOW_ICON_CPP})
