// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/VersionHistoryDialog.h"

#include "diagnostics/Logging.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/VersionHistory.h"
#include "ui/toolkit/ModalDialog.h"

namespace VersionHistoryDialog
{
namespace
{
/** Shows the dialog; its answer handler holds the only reference, so it lives while shown. */
void showOwned (std::shared_ptr<Solvi::ModalDialog> dialog, juce::Component& parent)
{
    auto& shown = *dialog;
    shown.show (parent, [dialog] (int) {});
}
} // namespace

void show (juce::Component& parent, const juce::String& family, const juce::String& version,
           const Solvi::MarkdownViewerComponent::Style& style)
{
    // Read off the message thread: the window stays alive while the server answers.
    Solvi::fetchVersionHistory (family, version,
                                [weak = juce::Component::SafePointer<juce::Component> (&parent), style] (const juce::String& markdown)
    {
        // The parent may have been deleted while the request ran; there is nothing left to show a
        // dialog over then.
        if (weak == nullptr)
            return;

        // An empty text is the only sign of failure seen here, so an empty history also ends in
        // the error dialog.
        if (markdown.isEmpty())
        {
            showOwned (std::make_shared<Solvi::ModalDialog> ("Error",
                                                             "Can not connect to *" + juce::URL (Solvi::accountServerUrl()).getDomain() + "*.",
                                                             juce::StringArray { "OK" }),
                       *weak);
            return;
        }

        auto* viewer = new Solvi::MarkdownViewerComponent();
        viewer->setComponentID ("version history");
        viewer->setStyle (style);
        // A parent of 1200 by 800 gives a viewer of 800 by 400; one narrower than 400 gives width
        // 0 instead of a negative one.
        viewer->setSize (juce::jmax (0, weak->getWidth() - 400), juce::jmax (0, weak->getHeight() - 400));
        viewer->setText (markdown);

        auto dialog = std::make_shared<Solvi::ModalDialog> ("Version History", juce::String(), juce::StringArray { "OK" });
        dialog->setMargins (50, 50);
        dialog->addComponent (viewer, false);
        dialog->addSpacer (5);
        // The parent is held weakly because it may go before the dialog does. The plain viewer
        // pointer requires the viewer to live for as long as the dialog can call this.
        dialog->onLayout = [weak, viewer]
        {
            if (weak != nullptr)
                viewer->setSize (juce::jmax (0, weak->getWidth() - 400), juce::jmax (0, weak->getHeight() - 400));
        };
        Solvi::log ("Dialog \"Version History\": " + juce::String (markdown.length()) + " characters", Solvi::logInfo);
        // Moving the pointer leaves the answer handler's copy as the one that counts. The layout
        // callback must not capture the dialog as well, or the dialog would hold itself through
        // onLayout and outlive its answer.
        showOwned (std::move (dialog), *weak);
    });
}
} // namespace VersionHistoryDialog
