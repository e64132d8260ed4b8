# Components and windows. Kept apart from the core so that nothing headless can
# come to depend on a display by accident.
add_library(solvi_gui STATIC
    diagnostics/LoggingWindow.cpp
    app/MainWindow.cpp
    app/MainComponent.cpp
    app/WindowPlacement.cpp
    app/QuitSignalWatcher.cpp
    app/DepotApplication.cpp)

target_link_libraries(solvi_gui
    PUBLIC solvi_core
    PRIVATE solvi_warnings)
