# Writes a C++ source that holds the global API scripts as raw string literals, so the program
# carries them as constant data. Run in script mode:
#   cmake -DSCRIPT_DIR=<dir> -DNAMES=<name,name,...> -DOUTPUT=<file.cpp> -P GlobalScriptsSource.cmake
# NAMES gives the order the scripts run in; each name is a file <name>.js in SCRIPT_DIR.
if(NOT SCRIPT_DIR OR NOT NAMES OR NOT OUTPUT)
  message(FATAL_ERROR "GlobalScriptsSource.cmake needs SCRIPT_DIR, NAMES and OUTPUT")
endif()
string(REPLACE "," ";" names "${NAMES}")

set(delimiter "kivo_js")
set(body "")
set(table "")
foreach(name IN LISTS names)
  set(file "${SCRIPT_DIR}/${name}.js")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "global script ${file} does not exist")
  endif()
  file(READ "${file}" source)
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

# Rewrite only on a change, so an unchanged script set does not recompile anything.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
