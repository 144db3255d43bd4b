# One skin picture: SVG to PNG at exactly WIDTH x HEIGHT on white, PNG to 8-bit PPM, PPM to
# JPEG. Baseline with optimized Huffman tables (what every picture decoder reads), quality 92
# and no chroma subsampling, so thin coloured strokes of the small glyphs stay sharp.
#   cmake -DRSVG= -DCONVERT= -DCJPEG= -DSVG= -DWIDTH= -DHEIGHT= -DPNG= -DJPEG= -P render_skin_image.cmake
get_filename_component(dir "${JPEG}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
# The drawing itself must have the picture's size: a source drawn at another size would be
# stretched here and come out blurred.
file(READ "${SVG}" source)
if(NOT source MATCHES "<svg[^>]* width=\"${WIDTH}\" height=\"${HEIGHT}\" viewBox=\"0 0 ${WIDTH} ${HEIGHT}\"")
  message(FATAL_ERROR "${SVG}: the root element is not width=\"${WIDTH}\" height=\"${HEIGHT}\" viewBox=\"0 0 ${WIDTH} ${HEIGHT}\"")
endif()
set(ppm "${JPEG}.ppm")
execute_process(COMMAND "${RSVG}" --width=${WIDTH} --height=${HEIGHT} --background-color=white
                        --output "${PNG}" "${SVG}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CONVERT}" "${PNG}" -background white -alpha remove -alpha off
                        -depth 8 "ppm:${ppm}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CJPEG}" -quality 92 -sample 1x1 -baseline -optimize -dct int
                        -outfile "${JPEG}" "${ppm}"
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${ppm}")
