# Tools that run on the build machine: the trace container packer, the synthetic database
# generator, the icon painter and the text resource converter. A cross build builds them with the host compiler as a
# project of their own, so their outputs can feed the resource script.
set(velmora_host_tool_names trace_pack trace_synth make_icon text_resource)

if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(velmora_host_dir "${CMAKE_BINARY_DIR}/host-tools")
  set(velmora_host_byproducts)
  foreach(tool IN LISTS velmora_host_tool_names)
    list(APPEND velmora_host_byproducts "${velmora_host_dir}/${tool}")
  endforeach()
  ExternalProject_Add(velmora_host_tools
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools"
    BINARY_DIR "${velmora_host_dir}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${velmora_host_byproducts})
  foreach(tool IN LISTS velmora_host_tool_names)
    set(VELMORA_TOOL_${tool} "${velmora_host_dir}/${tool}")
  endforeach()
  set(VELMORA_TOOL_DEPENDS velmora_host_tools)
else()
  add_subdirectory(tools)
  foreach(tool IN LISTS velmora_host_tool_names)
    set(VELMORA_TOOL_${tool} "$<TARGET_FILE:${tool}>")
  endforeach()
  set(VELMORA_TOOL_DEPENDS ${velmora_host_tool_names})
endif()
