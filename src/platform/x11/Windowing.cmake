# What the X11 platform code links: xcb for the key grabs, xcb-keysyms for the
# keyboard table.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VESK_XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
target_link_libraries(vesk_core PUBLIC PkgConfig::VESK_XCB)
