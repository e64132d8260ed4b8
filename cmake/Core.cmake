# The headless core: everything that runs without a display. The GUI application,
# the command-line client, the tests and the benchmarks all sit on it.
add_library(solvi_core STATIC
    common/ByteFormat.cpp
    common/Crc32c.cpp
    common/Crc32cHardware.cpp
    common/PackedVersion.cpp
    settings/JsonFile.cpp
    settings/EulaHash.cpp
    diagnostics/Logging.cpp
    diagnostics/LogFileRotation.cpp
    diagnostics/SupportInfo.cpp
    platform/Paths.cpp
    platform/ProcessMutex.cpp
    platform/SingleInstanceLock.cpp
    platform/SystemUptime.cpp
    modules/Network/CurlVersion.cpp
    platform/ElevatedCommandLine.cpp
    app/UserContentMigration.cpp
    app/StartupLog.cpp)

target_include_directories(solvi_core PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(solvi_core PUBLIC
    SOLVI_APP_NAME="Solvi Depot"
    SOLVI_APP_VERSION="${PROJECT_VERSION}")
target_link_libraries(solvi_core
    PUBLIC
        solvi_juce
        CURL::libcurl
        nlohmann_json::nlohmann_json
        PkgConfig::WEBP
        Threads::Threads
    PRIVATE
        solvi_warnings)
