# The packages a user downloads: `cpack` in this build folder, with the generators that
# packaging/packaging.cmake chose (the ZIP, and the NSIS installer where makensis was found), into
# wine-packages/. CPack stages them through the same install rules as `cmake --install`, which the
# test compares them with.
set(wine_packages ${CMAKE_BINARY_DIR}/wine-packages)
# The packages' name as cpack takes it (include(CPack) wrote its configuration already; the
# variable itself names the source package by now).
file(STRINGS ${CMAKE_BINARY_DIR}/CPackConfig.cmake wine_package_name REGEX "^set\\(CPACK_PACKAGE_FILE_NAME ")
string(REGEX REPLACE "^set\\(CPACK_PACKAGE_FILE_NAME \"([^\"]+)\"\\)$" "\\1" wine_package_name "${wine_package_name}")
add_test(NAME wine_packages_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${wine_packages})
add_test(NAME wine_packages COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${wine_packages})
set_tests_properties(wine_packages_clean PROPERTIES FIXTURES_SETUP wine_packages)
set_tests_properties(wine_packages PROPERTIES FIXTURES_SETUP wine_packages DEPENDS wine_packages_clean TIMEOUT 600)

snippora_wine_e2e(installer 300 ${wine_packages}/${wine_package_name}.exe ${wine_packages}/${wine_package_name}.zip)
set_tests_properties(e2e_windows_installer PROPERTIES FIXTURES_REQUIRED "wine_installed;wine_packages")
