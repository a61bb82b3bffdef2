# The Windows download: tilvero-1.00-windows-x64.zip, made by
# `cmake --build --preset windows --target package`. One folder with the
# program, its licence and a short README; the program needs nothing else.
install(TARGETS tilvero RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES README-windows.txt DESTINATION . RENAME README.txt)

set(CPACK_PACKAGE_NAME tilvero)
set(CPACK_PACKAGE_VENDOR "Tilvero developers")
set(CPACK_PACKAGE_VERSION ${TILVERO_VERSION_TEXT})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tilvero-${TILVERO_VERSION_TEXT}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
