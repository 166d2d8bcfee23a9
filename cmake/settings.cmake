# Build-time settings of the program. The program reads no settings at run time; a packager
# sets the real addresses here (for example -DWG_PRODUCT_WEB_PAGE=...).
# The version is the project's (CMakeLists.txt); the release zips are named after it too.
set(WG_PRODUCT_VERSION "${PROJECT_VERSION}" CACHE STRING "The program's own version text")
set(WG_PRODUCT_WEB_PAGE "http://www.orvenlab.example/wayglean/" CACHE STRING "Product web page")
set(WG_MAKER_WEB_HOST "www.orvenlab.example" CACHE STRING "Maker's web host (version server)")
set(WG_MAKER_WEB_SITE "www.orvenlab.example" CACHE STRING "Maker's web site address as shown")
set(WG_MAKER_DOWNLOAD_PAGE "http://www.orvenlab.example/downloads/" CACHE STRING "Maker's download page")

set(WG_SETTINGS_VARS WG_PRODUCT_VERSION WG_PRODUCT_WEB_PAGE WG_MAKER_WEB_HOST WG_MAKER_WEB_SITE
    WG_MAKER_DOWNLOAD_PAGE)

# The version block wants four numbers: the version's own, padded with zeros.
string(REGEX MATCHALL "[0-9]+" _wg_version_numbers "${WG_PRODUCT_VERSION}")
list(APPEND _wg_version_numbers 0 0 0 0)
list(SUBLIST _wg_version_numbers 0 4 _wg_version_numbers)
string(REPLACE ";" "," WG_VERSION_COMMAS "${_wg_version_numbers}")
string(REPLACE ";" "." WG_VERSION_DOTTED "${_wg_version_numbers}")

set(WG_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/core/settings.h.in ${WG_GENERATED_DIR}/wayglean_settings.h @ONLY)
