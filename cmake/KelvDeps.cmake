# Third-party packages shared by several targets. An area that needs a
# package nobody else uses finds it in its own CMakeLists.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.83 REQUIRED CONFIG COMPONENTS headers)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
# The user interface: Qt 6.4 Quick (found here so that its imported targets
# are seen by src/app and by the UI tests alike).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Qml Quick Svg DBus Network Test QuickTest)
# Qt's lower-case keyword macros (emit, signals, slots) would rewrite our own
# names, such as the application handle's emit(); every target uses the
# Q_SIGNALS, Q_SLOTS and Q_EMIT spellings instead.
add_compile_definitions(QT_NO_KEYWORDS)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
