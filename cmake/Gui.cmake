include(resources/Resources.cmake)

# Components and windows. Kept apart from the core so that nothing headless can
# come to depend on a display by accident.
add_library(solvi_gui STATIC
    diagnostics/LoggingWindow.cpp
    app/MainWindow.cpp
    app/MainComponent.cpp
    app/MainComponentMessages.cpp
    app/MainComponentStartup.cpp
    app/MainComponentUserMenu.cpp
    app/PageFactory.cpp
    app/Controller.cpp
    app/VersionHistoryDialog.cpp
    app/WindowPlacement.cpp
    app/QuitSignalWatcher.cpp
    app/DepotApplication.cpp
    ui/ImageBlur.cpp
    ui/IconCache.cpp
    ui/LookAndFeel.cpp
    ui/GUI_LookAndFeel.cpp
    ui/WindowButton.cpp
    ui/Modal.cpp
    ui/ModalDialog.cpp
    ui/ModalLogin.cpp
    ui/DialogHost.cpp
    ui/GridView.cpp
    ui/MarkdownViewerComponent.cpp
    ui/DocumentStyle.cpp
    ui/EmbeddedTexts.cpp
    ui/Spinner.cpp
    ui/Cover.cpp
    ui/DesktopDropshadow.cpp
    ui/PathButton.cpp
    ui/TextEditorEx.cpp
    ui/IconTextEditor.cpp
    ui/SearchEditor.cpp
    ui/IOSToggle.cpp
    ui/FocusHighlighter.cpp
    ui/IconEffects.cpp
    ui/PictureFile.cpp
    ui/GUI_IconLoader.cpp
    ui/GUI_Avatar.cpp
    ui/GUI_Background.cpp
    ui/GUI_LoadingScreen.cpp
    ui/GUI_Sidebar.cpp
    ui/ProgressFormatter.cpp
    ui/ProductStateStyle.cpp
    ui/GUI_Button.cpp
    ui/GUI_DownloadButton.cpp
    ui/GUI_ProgressBar.cpp
    ui/GUI_HeaderText.cpp
    ui/GUI_QueueButton.cpp
    ui/GUI_QueueHeader.cpp
    ui/GUI_SearchBox.cpp
    ui/GUI_ViewButton.cpp
    ui/GUI_ExpHeader.cpp
    ui/GUI_ProductCard.cpp
    ui/CardPictures.cpp
    ui/GUI_PluginHeader.cpp
    ui/GUI_ContentArea.cpp
    ui/GUI_SettingsPanel.cpp
    ui/GUI_DiskSpace.cpp
    ui/GUI_SettingsPaths.cpp
    ui/GUI_SettingsFamilies.cpp
    ui/GUI_SettingsOptions.cpp
    ui/GUI_SettingsFrame.cpp)

target_link_libraries(solvi_gui
    PUBLIC solvi_core
    PRIVATE solvi_warnings solvi_resources)

# A window that shows every widget of ui/, for a person to look at; not shipped.
add_executable(solvi-gallery ui/gallery/Gallery.cpp)
target_link_libraries(solvi-gallery PRIVATE solvi_gui solvi_warnings)
