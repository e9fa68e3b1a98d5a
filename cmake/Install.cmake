# cmake --install: the executables, the launcher's libraries, the packaged
# application folder and the documents in the usual places. The installed
# executables find the library and the application folder relative to
# themselves (RPATH and VORN_APP_DIR_FROM_BIN), so the tree can be moved or
# installed under any prefix.
# The headless library, the launcher library on it, and vornzone-tool's
# module of the commands that draw (it loads it from the library folder beside its own).
install(TARGETS vornheadless vornlauncher vornzone-tool-screens LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS vornzone vornzone-tool vornzone-devserver vornpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Assembled at build time (the vornzone_app target); the font module is in it.
install(DIRECTORY ${VORN_APP_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vornzone/app)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
