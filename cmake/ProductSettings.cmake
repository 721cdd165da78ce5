# The product's build settings, each defined once, here. A build may set them as cache
# variables (-DKIVO_WEBSITE_URL=...); the program reads them from context/settings.hpp, which is
# written from src/context/settings.hpp.in into the build folder, and only when a value changes.

set(KIVO_AUTHORS "kivo" CACHE STRING "The maker's name in the package information")
set(KIVO_WEBSITE_URL "https://kivo.app" CACHE STRING "The product web site the Help menu opens")
set(KIVO_DEV_URL "http://localhost:5180/" CACHE STRING "Where the front end is served in development runs")

foreach(setting KIVO_AUTHORS KIVO_WEBSITE_URL KIVO_DEV_URL)
  # The header holds each value in a raw string literal that this text would end.
  string(FIND "${${setting}}" ")kivo_setting\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${setting} contains the text )kivo_setting\" and cannot be compiled in")
  endif()
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/src/context/settings.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/include/context/settings.hpp @ONLY)
target_include_directories(kivo_context PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated/include)
