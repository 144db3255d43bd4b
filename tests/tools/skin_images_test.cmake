# The skin pictures against the shipped configuration: every image setting of CONFIG names a
# resource of the generated resource script RC; every such picture is a baseline 8-bit
# three-component JPEG exactly as large as the box that shows it (so no control stretches
# it), or as large as its fixed size where the picture itself sets the size; the close and
# minimize glyphs of MAIN_SVG sit exactly on the hot areas of the configuration; and the SVG
# sources in SKIN_SOURCES letter nothing but the product name.
#   cmake -DCONFIG=<skin_config.ini> -DRC=<skin_images.rc> -DMAIN_SVG=<main.svg>
#         -DSKIN_SOURCES=<resources/skin> -P skin_images_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(fail text)
  string(APPEND failures "${text}\n")
endmacro()

# Configuration values, keyed by the setting's name.
file(STRINGS "${CONFIG}" config_lines)
foreach(line IN LISTS config_lines)
  if(line MATCHES "^([A-Za-z0-9]+)=(.*)$")
    set("cfg_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Resources of the generated script.
file(STRINGS "${RC}" rc_lines)
foreach(line IN LISTS rc_lines)
  if(line MATCHES "^([A-Z0-9_]+) IMAGE_DATA \"(.*)\"$")
    set("res_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Image setting, then either the box element whose Width and Height the picture must have,
# or a fixed WIDTHxHEIGHT for pictures whose own size sets the size of what shows them.
set(expectations
  MainImage 800x575
  HelpButtonImage 17x17
  WarningImage WarningImage
  ProcessesScannedImage ProcessesScanned
  MalwareTracesScannedImage MalwareTracesScanned
  ObjectsDetectedImage ObjectsDetected
  IndicatorEmptyImage 720x20
  IndicatorFullImage 720x20
  NextButton1Image NextButton1
  NextButton2Image NextButton2
  PreviousButtonImage PreviousButton
  StartButtonImage StartButton
  SelectedRadioButtonImage RadioButton
  UnselectedRadioButtonImage RadioButton
  MinusBoxImage 9x9
  PlusBoxImage 9x9
  LocationIconImage 10x9
  UncheckedCheckBoxImage CheckBox
  CheckedCheckBoxImage CheckBox
  BuyNowButtonImage BuyNowButton
  CleanInfectionsButtonImage CleanInfectionsButton
  InfoBoxImageName InfoBox)

# Every image setting of the configuration is in the table above.
foreach(line IN LISTS config_lines)
  if(line MATCHES "^([A-Za-z0-9]+Image(Name)?)=" AND NOT CMAKE_MATCH_1 IN_LIST expectations)
    fail("${CMAKE_MATCH_1}: an image setting this test does not know")
  endif()
endforeach()

# Reads the frame header of a JPEG: sets <prefix>_width, _height, _marker, _bits, _components,
# or <prefix>_error.
function(read_jpeg_frame path prefix)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" length)
  if(length LESS 4 OR NOT hex MATCHES "^ffd8")
    set(${prefix}_error "not a JPEG file" PARENT_SCOPE)
    return()
  endif()
  set(pos 4)
  while(TRUE)
    math(EXPR need "${pos} + 8")
    if(need GREATER length)
      set(${prefix}_error "no frame header" PARENT_SCOPE)
      return()
    endif()
    string(SUBSTRING "${hex}" ${pos} 4 marker)
    string(SUBSTRING "${hex}" ${pos} 2 ff)
    if(NOT ff STREQUAL "ff")
      set(${prefix}_error "marker expected at byte offset ${pos} / 2" PARENT_SCOPE)
      return()
    endif()
    string(SUBSTRING "${marker}" 2 2 code)
    math(EXPR at "${pos} + 4")
    string(SUBSTRING "${hex}" ${at} 4 size_hex)
    math(EXPR size "0x${size_hex}")
    # SOF0 to SOF15 except DHT (c4), JPG (c8) and DAC (cc).
    if(code MATCHES "^c[0-9a-f]$" AND NOT code MATCHES "^c[48c]$")
      math(EXPR at "${pos} + 8")
      string(SUBSTRING "${hex}" ${at} 2 bits)
      math(EXPR at "${pos} + 10")
      string(SUBSTRING "${hex}" ${at} 4 h)
      math(EXPR at "${pos} + 14")
      string(SUBSTRING "${hex}" ${at} 4 w)
      math(EXPR at "${pos} + 18")
      string(SUBSTRING "${hex}" ${at} 2 n)
      math(EXPR h "0x${h}")
      math(EXPR w "0x${w}")
      math(EXPR bits "0x${bits}")
      math(EXPR n "0x${n}")
      set(${prefix}_marker "${code}" PARENT_SCOPE)
      set(${prefix}_width ${w} PARENT_SCOPE)
      set(${prefix}_height ${h} PARENT_SCOPE)
      set(${prefix}_bits ${bits} PARENT_SCOPE)
      set(${prefix}_components ${n} PARENT_SCOPE)
      return()
    endif()
    math(EXPR pos "${pos} + 4 + 2 * ${size}")
  endwhile()
endfunction()

list(LENGTH expectations count)
math(EXPR last "${count} - 1")
set(checked 0)
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET expectations ${index} setting)
  list(GET expectations ${next} size)
  set(name "${cfg_${setting}}")
  if(name STREQUAL "")
    fail("${setting}: not set in the configuration")
    continue()
  endif()
  if(NOT DEFINED "res_${name}")
    fail("${setting}=${name}: no IMAGE_DATA resource of that name")
    continue()
  endif()
  set(path "${res_${name}}")
  if(NOT EXISTS "${path}")
    fail("${name}: ${path} does not exist")
    continue()
  endif()
  if(size MATCHES "^([0-9]+)x([0-9]+)$")
    set(want_w ${CMAKE_MATCH_1})
    set(want_h ${CMAKE_MATCH_2})
    set(source "fixed size")
  else()
    set(want_w "${cfg_${size}Width}")
    set(want_h "${cfg_${size}Height}")
    set(source "box ${size}")
  endif()
  read_jpeg_frame("${path}" jpeg)
  if(DEFINED jpeg_error)
    fail("${name}: ${jpeg_error}")
    unset(jpeg_error)
    continue()
  endif()
  if(NOT jpeg_marker STREQUAL "c0")
    fail("${name}: frame marker ff${jpeg_marker}, not baseline ffc0")
  endif()
  if(NOT jpeg_bits EQUAL 8 OR NOT jpeg_components EQUAL 3)
    fail("${name}: ${jpeg_bits}-bit, ${jpeg_components} components; 8-bit colour expected")
  endif()
  if(NOT jpeg_width EQUAL want_w OR NOT jpeg_height EQUAL want_h)
    fail("${setting}=${name}: ${jpeg_width}x${jpeg_height}, ${source} wants ${want_w}x${want_h}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()

# The glyphs painted for the hot areas.
file(READ "${MAIN_SVG}" svg)
foreach(area CloseButton MinimizeButton)
  if(NOT svg MATCHES "<svg id=\"${area}\" x=\"([0-9]+)\" y=\"([0-9]+)\" width=\"([0-9]+)\" height=\"([0-9]+)\"")
    fail("${MAIN_SVG}: no <svg id=\"${area}\" x= y= width= height=> element")
    continue()
  endif()
  set(drawn "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
  set(hot "${cfg_${area}X},${cfg_${area}Y},${cfg_${area}Width},${cfg_${area}Height}")
  if(NOT drawn STREQUAL hot)
    fail("${area}: glyph drawn at ${drawn}, hot area at ${hot}")
  endif()
endforeach()

# Lettering: the program draws every text in the user's language over the pictures, so the
# only words drawn into them are the product name.
file(GLOB sources "${SKIN_SOURCES}/*.svg")
foreach(source IN LISTS sources)
  file(READ "${source}" content)
  string(REGEX MATCHALL "<text[^>]*>[^<]*</text>" texts "${content}")
  foreach(text IN LISTS texts)
    if(NOT text MATCHES ">Velmora</text>$")
      fail("${source}: lettering other than the product name: ${text}")
    endif()
  endforeach()
  if(content MATCHES "<(tspan|textPath)")
    fail("${source}: text outside a plain <text> element")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "skin pictures:\n${failures}")
endif()
message(STATUS "skin pictures: ${checked} image settings checked")
