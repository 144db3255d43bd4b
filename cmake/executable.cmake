enable_language(RC)
include("${CMAKE_CURRENT_LIST_DIR}/module_lister.cmake")

# velmora_add_executable(<name> <trace container> [LOOKUP <host> <port> <silence ms>]): the
# program with the given container as its TRACE_SIGNATURES resource. The shipped build makes
# velmora.exe; tests make variants with their own databases and lookup service addresses.
function(velmora_add_executable name container)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LOOKUP")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.rc")
  # One macro per string table: VELMORA_DE_DE_STRINGS_FILE for strings_de_DE.bin.
  set(tables "")
  foreach(table IN LISTS VELMORA_STRING_TABLES)
    string(TOUPPER "${table}" upper)
    string(APPEND tables "#define VELMORA_${upper}_STRINGS_FILE \"${VELMORA_GENERATED}/strings_${table}.bin\"\n")
  endforeach()
  file(CONFIGURE OUTPUT "${rc}" CONTENT
       "#define VELMORA_TRACE_FILE \"${container}\"\n#define VELMORA_ICON_FILE \"${VELMORA_ICON}\"\n#define VELMORA_CONFIG_FILE \"${VELMORA_SKIN_CONFIG}\"\n#define VELMORA_MODULE_LISTER_FILE \"${VELMORA_MODULE_LISTER}\"\n${tables}#include \"resources/velmora.rc\"\n")
  set_source_files_properties("${rc}" PROPERTIES
    OBJECT_DEPENDS "${container};${VELMORA_ICON};${VELMORA_MODULE_LISTER};${VELMORA_SKIN_CONFIG};${VELMORA_STRING_TABLE_FILES};${VELMORA_SKIN_IMAGE_FILES};${VELMORA_SKIN_IMAGES_RC};${CMAKE_SOURCE_DIR}/resources/velmora.manifest;${CMAKE_SOURCE_DIR}/resources/velmora.rc")
  set(address)
  if(arg_LOOKUP)
    velmora_lookup_address(address ${name} ${arg_LOOKUP})
  endif()
  add_executable(${name} WIN32 "${CMAKE_SOURCE_DIR}/shell/entry_win32.cpp" "${rc}" ${address})
  target_link_libraries(${name} PRIVATE velmora_win32)
  target_link_options(${name} PRIVATE -municode)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${VELMORA_GENERATED}")
  add_dependencies(${name} velmora_data velmora_lister64)
endfunction()
