# Run by `cmake --install` (and CPack): writes the desktop entry with Exec set to
# the absolute path of the binary being installed, then installs it.
if(IS_ABSOLUTE "${VESK_INSTALL_BINDIR}")
    set(exec "${VESK_INSTALL_BINDIR}/vesk")
else()
    set(exec "${CMAKE_INSTALL_PREFIX}/${VESK_INSTALL_BINDIR}/vesk")
endif()
# A path with anything but plain characters is quoted as the Exec key wants it:
# ", `, $ and \ take a backslash inside the quotes, % is doubled, and the string
# escape then doubles every backslash.
if(exec MATCHES "[^A-Za-z0-9_./+-]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
endif()
set(VESK_EXEC "${exec}")
get_filename_component(name "${VESK_DESKTOP_TEMPLATE}" NAME_WLE)
configure_file("${VESK_DESKTOP_TEMPLATE}" "${VESK_DESKTOP_STAGE}/${name}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${VESK_INSTALL_DATADIR}/applications"
    TYPE FILE FILES "${VESK_DESKTOP_STAGE}/${name}")
