# The skin pictures: every IMAGE_DATA resource that resources/skin_config.ini names, drawn as
# SVG under resources/skin/ and turned into baseline JPEG at build time (rsvg-convert, then
# ImageMagick to PPM, then cjpeg). The pixel sizes are those of the boxes that show them, so
# the controls copy them 1:1. Outputs: VELMORA_SKIN_IMAGE_FILES (the JPEGs, with a PNG of
# each beside it for looking at) and VELMORA_SKIN_IMAGES_RC, a resource script fragment with
# one "IDR_xxx IMAGE_DATA <file>" line per picture that resources/velmora.rc includes.

find_program(VELMORA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VELMORA_IMAGEMAGICK_CONVERT convert REQUIRED)
find_program(VELMORA_CJPEG cjpeg REQUIRED)

# Resource name, source under resources/skin/, width, height.
set(velmora_skin_images
  IDR_MAIN               main               800 575
  IDR_HELP               help               17  17
  IDR_WARNING_PANEL      warning_panel      720 52
  IDR_PANEL              panel              239 24
  IDR_EMPTY_INDICATOR    indicator_empty    720 20
  IDR_FULL_INDICATOR     indicator_full     720 20
  IDR_BUTTON             button             147 29
  IDR_RED_BUTTON         red_button         147 29
  IDR_SELECTED_RADIO     selected_radio     12  12
  IDR_UNSELECTED_RADIO   unselected_radio   12  12
  IDR_MINUS_BOX          minus_box          9   9
  IDR_PLUS_BOX           plus_box           9   9
  IDR_LOCATION_ICON      location_icon      10  9
  IDR_UNCHECKED_CHECKBOX unchecked_checkbox 13  13
  IDR_CHECKED_CHECKBOX   checked_checkbox   13  13
  IDR_INFO_PANEL         info_panel         720 80)

set(VELMORA_SKIN_DIR "${VELMORA_GENERATED}/skin")
set(VELMORA_SKIN_IMAGES_RC "${VELMORA_GENERATED}/skin_images.rc")
set(VELMORA_SKIN_IMAGE_FILES)
set(velmora_skin_rc "// Made by cmake/skin_images.cmake: the skin pictures as IMAGE_DATA resources.\n")
list(LENGTH velmora_skin_images velmora_skin_count)
math(EXPR velmora_skin_last "${velmora_skin_count} - 1")
foreach(index RANGE 0 ${velmora_skin_last} 4)
  math(EXPR i1 "${index} + 1")
  math(EXPR i2 "${index} + 2")
  math(EXPR i3 "${index} + 3")
  list(GET velmora_skin_images ${index} resource)
  list(GET velmora_skin_images ${i1} source)
  list(GET velmora_skin_images ${i2} width)
  list(GET velmora_skin_images ${i3} height)
  set(svg "${CMAKE_SOURCE_DIR}/resources/skin/${source}.svg")
  set(jpeg "${VELMORA_SKIN_DIR}/${source}.jpg")
  add_custom_command(OUTPUT "${jpeg}"
    COMMAND "${CMAKE_COMMAND}" "-DRSVG=${VELMORA_RSVG_CONVERT}"
            "-DCONVERT=${VELMORA_IMAGEMAGICK_CONVERT}" "-DCJPEG=${VELMORA_CJPEG}"
            "-DSVG=${svg}" -DWIDTH=${width} -DHEIGHT=${height}
            "-DPNG=${VELMORA_SKIN_DIR}/${source}.png" "-DJPEG=${jpeg}"
            -P "${CMAKE_SOURCE_DIR}/cmake/render_skin_image.cmake"
    DEPENDS "${svg}" "${CMAKE_SOURCE_DIR}/cmake/render_skin_image.cmake"
    COMMENT "Rendering skin picture ${source}"
    VERBATIM)
  list(APPEND VELMORA_SKIN_IMAGE_FILES "${jpeg}")
  string(APPEND velmora_skin_rc "${resource} IMAGE_DATA \"${jpeg}\"\n")
endforeach()
file(CONFIGURE OUTPUT "${VELMORA_SKIN_IMAGES_RC}" CONTENT "${velmora_skin_rc}")
