# The CRC-32C checksum on its own, without JUCE, so that depot-server shares it.
add_library(solvi_crc32c STATIC
    common/Crc32c.cpp
    common/Crc32cHardware.cpp)
target_include_directories(solvi_crc32c PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(solvi_crc32c PRIVATE solvi_warnings)

# The headless core: everything that runs without a display. The GUI application,
# the command-line client, the tests and the benchmarks all sit on it.
add_library(solvi_core STATIC
    common/Base64.cpp
    common/ByteFormat.cpp
    common/GifDecoder.cpp
    common/ImageFormats.cpp
    common/JpegDecoder.cpp
    common/OutsideText.cpp
    common/OwnerOnlyFile.cpp
    common/PngImageFormat.cpp
    common/SvgImage.cpp
    common/SizeCheckedImageFormats.cpp
    common/WebPImageFormat.cpp
    common/PackedVersion.cpp
    common/PlainName.cpp
    common/ServerJson.cpp
    common/TransferTexts.cpp
    catalog/CatalogParsing.cpp
    catalog/Metadata.cpp
    settings/JsonFile.cpp
    settings/EulaHash.cpp
    diagnostics/Logging.cpp
    diagnostics/LogFileRotation.cpp
    diagnostics/SupportInfo.cpp
    diagnostics/CrashHandler.cpp
    diagnostics/CrashReporter.cpp
    diagnostics/MinidumpScanner.cpp
    diagnostics/MinidumpWriter.cpp
    platform/Paths.cpp
    platform/ProcessMutex.cpp
    platform/SingleInstanceLock.cpp
    platform/SystemUptime.cpp
    modules/Network/AsyncDownload.cpp
    modules/Network/BandwidthLimit.cpp
    modules/Network/BodyLimits.cpp
    modules/Network/CurlInputStream.cpp
    modules/Network/CurlManager.cpp
    modules/Network/CurlVersion.cpp
    modules/Network/DownloadManager.cpp
    modules/Network/HttpHeaders.cpp
    modules/Network/JsonReply.cpp
    modules/Network/MultiplexedCurl.cpp
    modules/Network/ServerAddresses.cpp
    modules/Network/ServerLogin.cpp
    modules/Network/TlsVerification.cpp
    modules/Network/VersionHistory.cpp
    platform/ElevatedFileOperation.cpp
    platform/linux/ElevationScript.cpp
    platform/linux/ProcessRunner.cpp
    platform/GlobalNotifications.cpp
    platform/linux/NamedEvent.cpp
    platform/SystemInfo.cpp
    platform/FileVersion.cpp
    platform/FileIdentity.cpp
    platform/Drives.cpp
    platform/linux/MountTable.cpp
    platform/DesktopNotifications.cpp
    settings/UserContentMigration.cpp
    diagnostics/StartupLog.cpp
    products/ProductManager.cpp
    products/AutoUpdates.cpp
    products/ContentFolders.cpp
    products/ContentFolderJobs.cpp
    products/ContentMigrations.cpp
    products/CleanupZorvanContentJob.cpp
    products/ZorvanFactoryContent.cpp
    products/DownloadJob.cpp
    products/VerifyJob.cpp
    products/InstallJobs.cpp
    products/PluginLocations.cpp
    products/RunningPluginCheck.cpp
    products/UpdateDepotJob.cpp
    products/FolderChoices.cpp
    products/StoredOptions.cpp
    products/ProductFilters.cpp
    products/ProductQuestions.cpp
    update/AutoUpdater.cpp
    update/InstallerFile.cpp)

target_include_directories(solvi_core PUBLIC ${CMAKE_SOURCE_DIR})

# The maker's servers; SOLVI_DEPOT_SERVER and SOLVI_DEPOT_ACCOUNT_SERVER override them.
set(SOLVI_DEFAULT_CONTENT_SERVER "https://depot.solvi-audio.com" CACHE STRING "Content server base address")
set(SOLVI_DEFAULT_ACCOUNT_SERVER "https://account.solvi-audio.com" CACHE STRING "Account server address")

target_compile_definitions(solvi_core PUBLIC
    SOLVI_APP_NAME="Solvi Depot"
    SOLVI_APP_VERSION="${PROJECT_VERSION}"
    SOLVI_DEFAULT_CONTENT_SERVER="${SOLVI_DEFAULT_CONTENT_SERVER}"
    SOLVI_DEFAULT_ACCOUNT_SERVER="${SOLVI_DEFAULT_ACCOUNT_SERVER}")
target_link_libraries(solvi_core
    PUBLIC
        solvi_crc32c
        solvi_juce
        CURL::libcurl
        OpenSSL::Crypto
        nlohmann_json::nlohmann_json
        PkgConfig::WEBP
        PkgConfig::LIBNOTIFY
        Threads::Threads
    PRIVATE
        solvi_warnings)
