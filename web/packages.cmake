# Before the find_package calls of the browser build, whose libraries come
# from scripts/web-deps.sh.

# SDL2_image decodes JPEG with its own stb_image here; its package file
# still asks for the system library's target.
add_library(JPEG::JPEG INTERFACE IMPORTED)

# Static-only builds of the SDL2 satellites name their targets "-static".
foreach(lib SDL2_ttf SDL2_mixer SDL2_image)
  add_library(${lib}::${lib} INTERFACE IMPORTED)
  set_target_properties(${lib}::${lib} PROPERTIES INTERFACE_LINK_LIBRARIES ${lib}::${lib}-static)
endforeach()
