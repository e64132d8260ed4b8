# Every dependency comes from a Debian package; nothing is downloaded or vendored.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(X11 REQUIRED)                                          # the desktop's XSETTINGS
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)   # desktop notifications
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)           # the system bus (logind, NetworkManager), the desktop's proxy settings, the tests' stand-ins
pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET fuse3)           # the tests' mount that stops answering
find_package(GTest REQUIRED)
