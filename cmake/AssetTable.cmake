# The asset table: a build-time generator, and a function that turns a front-end folder into a
# static library holding its compressed files.

add_executable(kivo_asset_gen
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/main.cpp
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/frontend_walk.cpp
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/compression.cpp
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/perfect_index.cpp
  ${PROJECT_SOURCE_DIR}/tools/asset_gen/table_writer.cpp
  # Shared with the running program, so both hash keys and scripts alike.
  ${PROJECT_SOURCE_DIR}/src/context/asset_index.cpp
  ${PROJECT_SOURCE_DIR}/src/context/asset_script_hash.cpp
  ${PROJECT_SOURCE_DIR}/src/framework/runtime/error.cpp)
target_include_directories(kivo_asset_gen PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kivo_asset_gen PRIVATE PkgConfig::BROTLI_ENCODER PkgConfig::LIBCRYPTO Threads::Threads)

# kivo_add_asset_table(<target> <frontend_dir> <quality> [DEPENDS <files or targets>...])
# Makes the static library <target>, which defines kivo::context::embedded_assets() over the
# files of <frontend_dir>. The table is made again when a file there is added, removed or
# changed, and streams of unchanged files come from a cache in the build folder.
function(kivo_add_asset_table target frontend_dir quality)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
  get_filename_component(frontend_dir "${frontend_dir}" ABSOLUTE)
  set(out "${CMAKE_BINARY_DIR}/asset_tables/${target}")
  string(MAKE_C_IDENTIFIER "kivo_asset_blob_${target}" symbol)
  add_custom_command(
    OUTPUT "${out}/asset_table.cpp" "${out}/asset_blob.S" "${out}/asset_blob.bin"
    COMMAND kivo_asset_gen
            --frontend "${frontend_dir}" --quality "${quality}" --out "${out}" --symbol "${symbol}"
            --cache "${CMAKE_BINARY_DIR}/asset_cache/${target}" --depfile "${out}/asset_table.d"
    DEPENDS kivo_asset_gen ${arg_DEPENDS}
    DEPFILE "${out}/asset_table.d"
    COMMENT "Compressing the front end in ${frontend_dir} (Brotli quality ${quality})"
    VERBATIM)
  add_library(${target} STATIC "${out}/asset_table.cpp" "${out}/asset_blob.S")
  # The assembler's dependency list does not name the .incbin file.
  set_source_files_properties("${out}/asset_blob.S" PROPERTIES OBJECT_DEPENDS "${out}/asset_blob.bin")
  target_link_libraries(${target} PUBLIC kivo_context)
endfunction()

kivo_add_asset_table(kivo_assets "${KIVO_FRONTEND_DIR}" "${KIVO_BROTLI_QUALITY}")
