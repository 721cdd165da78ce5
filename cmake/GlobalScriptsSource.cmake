# Writes a C++ source that holds the global API scripts as raw string literals, so the program
# carries them as constant data, and each script as the program carries it into BUILT_DIR (for
# the tests that run them). Run in script mode:
#   cmake -DSCRIPT_DIR=<dir> -DNAMES=<name,name,...> -DOUTPUT=<file.cpp> -DBUILT_DIR=<dir>
#         -P GlobalScriptsSource.cmake
# NAMES gives the order the scripts run in; each name is a file <name>.js in SCRIPT_DIR.
#
# A script may take in a file of SCRIPT_DIR at a line of its own that reads
#   // #include "include/<file>.js"
# (indented as the code around it): the line is replaced by the file's text, which is written
# with the same indentation. An included file includes nothing itself.
if(NOT SCRIPT_DIR OR NOT NAMES OR NOT OUTPUT OR NOT BUILT_DIR)
  message(FATAL_ERROR "GlobalScriptsSource.cmake needs SCRIPT_DIR, NAMES, OUTPUT and BUILT_DIR")
endif()
string(REPLACE "," ";" names "${NAMES}")

# Writes text to a file only on a change, so an unchanged script set rebuilds nothing.
function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

set(include_line "\n *// #include \"([^\"\n]+)\"\n")

set(delimiter "kivo_js")
set(body "")
set(table "")
foreach(name IN LISTS names)
  set(file "${SCRIPT_DIR}/${name}.js")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "global script ${file} does not exist")
  endif()
  file(READ "${file}" source)
  while(source MATCHES "${include_line}")
    set(line "${CMAKE_MATCH_0}")
    set(part_file "${SCRIPT_DIR}/${CMAKE_MATCH_1}")
    if(NOT EXISTS "${part_file}")
      message(FATAL_ERROR "${file} includes ${part_file}, which does not exist")
    endif()
    file(READ "${part_file}" part)
    if(part MATCHES "${include_line}")
      message(FATAL_ERROR "${part_file} includes a file itself; an included file must not")
    endif()
    string(REPLACE "${line}" "\n${part}" source "${source}")
  endwhile()
  write_if_changed("${BUILT_DIR}/${name}.js" "${source}")
  string(FIND "${source}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the text )${delimiter}\" and cannot be embedded")
  endif()
  string(MAKE_C_IDENTIFIER "${name}_js" id)
  string(APPEND body "constexpr char ${id}[] = R\"${delimiter}(${source})${delimiter}\";\n\n")
  string(APPEND table "    {\"${name}\", {${id}, sizeof ${id} - 1}},\n")
endforeach()

set(text "// Generated from the global API scripts by GlobalScriptsSource.cmake; do not edit.
#include \"context/global_scripts.hpp\"

namespace kivo::context {
namespace {

${body}constexpr GlobalScript scripts[] = {
${table}};

}  // namespace

std::span<const GlobalScript> global_scripts() { return scripts; }

}  // namespace kivo::context
")

write_if_changed("${OUTPUT}" "${text}")
