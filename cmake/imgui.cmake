# Dear ImGui from Debian's libimgui-dev (static library with the SDL2 platform back end).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
add_library(velmar_imgui INTERFACE)
target_link_libraries(velmar_imgui INTERFACE PkgConfig::IMGUI PkgConfig::SDL2 PkgConfig::FREETYPE)
