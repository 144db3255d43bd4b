# The 64-bit module lister, built from the 32-bit build as a project of its own with the
# x86-64 compilers (as the host tools are built with the host compiler), then embedded in the
# program as the MODULE_LISTER resource. The same project makes the 64-bit test programs.
include(ExternalProject)
set(velmora_lister64_dir "${CMAKE_BINARY_DIR}/lister64")
set(VELMORA_MODULE_LISTER "${velmora_lister64_dir}/velmora_lister64.exe")
set(VELMORA_TEST_HOST64 "${velmora_lister64_dir}/velmora_module_host64.exe")
set(VELMORA_TEST_MODULE64 "${velmora_lister64_dir}/velmora_test_module64.dll")
set(VELMORA_WALK_CHECK64 "${velmora_lister64_dir}/velmora_walk_check64.exe")
ExternalProject_Add(velmora_lister64
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/lister64"
  BINARY_DIR "${velmora_lister64_dir}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
             "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw-x86_64.cmake"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${VELMORA_MODULE_LISTER}" "${VELMORA_TEST_HOST64}" "${VELMORA_TEST_MODULE64}"
                   "${VELMORA_WALK_CHECK64}")

# velmora_embed_module_lister(<target>): the lister as resource IDR_MODULE_LISTER (type
# MODULE_LISTER) of a test or benchmark program; velmora.rc carries it for the program itself.
function(velmora_embed_module_lister target)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_lister.rc")
  file(CONFIGURE OUTPUT "${rc}" CONTENT "IDR_MODULE_LISTER MODULE_LISTER \"${VELMORA_MODULE_LISTER}\"\n")
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${VELMORA_MODULE_LISTER}")
  target_sources(${target} PRIVATE "${rc}")
  add_dependencies(${target} velmora_lister64)
endfunction()
