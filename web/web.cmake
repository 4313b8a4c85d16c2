# The browser build (emcmake, preset "web"): the game as WebAssembly in a page
# of its own. The site folder holds everything a web server needs:
# index.html, velnor.js, velnor.wasm and velnor.data (scenes and font).
velnor_library(velnor_web_platform platform/web)
target_link_libraries(velnor_app PUBLIC velnor_web_platform)

set(VELNOR_WEB_FONT /usr/share/fonts/truetype/wqy/wqy-microhei.ttc CACHE FILEPATH "font the page's texts are drawn in")
set(velnor_site ${CMAKE_BINARY_DIR}/site)
set(velnor_web_font ${CMAKE_BINARY_DIR}/game-font.ttf)

add_executable(velnor_web web/web_main.cpp)
target_link_libraries(velnor_web PRIVATE velnor_app)
set_target_properties(velnor_web PROPERTIES OUTPUT_NAME velnor SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${velnor_site})
set(velnor_web_js ${CMAKE_CURRENT_SOURCE_DIR}/web/velnor_web.js)
target_link_options(velnor_web PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web -lidbfs.js
  # SDL's audio needs these from emscripten's library; a self-built SDL does
  # not ask for them itself. A list in a file: CMake would mangle the "$".
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_SOURCE_DIR}/web/library_funcs.json
  -sEXPORTED_RUNTIME_METHODS=@${CMAKE_CURRENT_SOURCE_DIR}/web/runtime_methods.json
  # SHELL: keeps CMake from merging the repeated option names.
  "SHELL:--pre-js ${velnor_web_js}"
  "SHELL:--preload-file ${CMAKE_CURRENT_SOURCE_DIR}/scenes@/scenes"
  "SHELL:--preload-file ${velnor_web_font}@/fonts/game.ttf")
file(GLOB velnor_scene_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scenes/*)
set_property(TARGET velnor_web APPEND PROPERTY LINK_DEPENDS ${velnor_web_js} ${velnor_scene_files} ${velnor_web_font})

# The font the page downloads: the shipped one cut down to the characters the
# sources, scenes and theme hold (5.2 MB to about 80 KB).
file(GLOB_RECURSE velnor_font_texts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/* ${CMAKE_CURRENT_SOURCE_DIR}/gameplay/*
     ${CMAKE_CURRENT_SOURCE_DIR}/frontend/* ${CMAKE_CURRENT_SOURCE_DIR}/level_objects/*
     ${CMAKE_CURRENT_SOURCE_DIR}/progress/* ${CMAKE_CURRENT_SOURCE_DIR}/sdk/* ${CMAKE_CURRENT_SOURCE_DIR}/platform/*
     ${CMAKE_CURRENT_SOURCE_DIR}/scenes/* ${CMAKE_CURRENT_SOURCE_DIR}/data/*)
add_custom_command(OUTPUT ${velnor_web_font}
                   COMMAND ${VELNOR_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/subset_font.py
                           --font ${VELNOR_WEB_FONT} --out ${velnor_web_font}
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/subset_font.py ${VELNOR_WEB_FONT} ${velnor_font_texts}
                   VERBATIM)
add_custom_target(velnor_web_font DEPENDS ${velnor_web_font})
add_dependencies(velnor_web velnor_web_font)

add_custom_command(OUTPUT ${velnor_site}/index.html
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html ${velnor_site}/index.html
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/index.html)
add_custom_target(velnor_web_page ALL DEPENDS ${velnor_site}/index.html)
