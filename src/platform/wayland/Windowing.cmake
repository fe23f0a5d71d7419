# What the Wayland platform code links: xkbcommon for the keysym names sway binds by.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VESK_XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
target_link_libraries(vesk_core PUBLIC PkgConfig::VESK_XKBCOMMON)
