// SPDX-License-Identifier: GPL-3.0-or-later
// The Markdown viewer over a document from the account server (a version history), as the
// version-history dialog shows it: the application's look and feel and document style, the
// text parsed for the dialog's width, laid out and painted, and its accessible text read.
#include "ui/toolkit/DocumentStyle.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/MarkdownViewerComponent.h"

#include <cstdint>

namespace
{
/** The framework and the application's look and feel, set up once for the whole run as the
    application does at start. No window is opened, so no display is needed. */
struct Application
{
    Application()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~Application() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI framework;
    GUI_LookAndFeel lookAndFeel;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Application application;

    Solvi::MarkdownViewerComponent viewer;
    viewer.setStyle (Solvi::documentStyle (application.lookAndFeel));
    // Narrow, so that lines wrap, and small, since filling the background's pixels teaches
    // the fuzzer nothing and would take most of each run.
    viewer.setSize (240, 160);
    viewer.setText (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    juce::Image image (juce::Image::ARGB, viewer.getWidth(), viewer.getHeight(), true);
    juce::Graphics g (image);
    viewer.paintEntireComponent (g, true);
    viewer.getDocumentText();
    return 0;
}
