// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainComponent.h"

#include "diagnostics/Logging.h"
#include "diagnostics/LoggingWindow.h"
#include "diagnostics/SupportInfo.h"
#include "modules/Network/ServerAddresses.h"
#include "platform/Paths.h"

MainComponent::MainComponent (Solvi::JsonFile& s)
    : settings (s)
{
    setOpaque (true);

    auto& log = *Solvi::Logging::getInstance();
    log.setCreator (juce::String (SOLVI_APP_NAME) + " " + SOLVI_APP_VERSION);
    log.setDisplayDescriber ([]
    {
        juce::StringArray lines;
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            lines.add (Solvi::describeDisplay (display.totalArea, display.scale));
        return lines;
    });

    Solvi::getLogWindow (*this).setName ("Solvi Depot logging window");
    log.setLogFolder (Solvi::Paths::logFolder());

    crashReporter = std::make_unique<Solvi::CrashReporter>();
    crashReporter->setup ("depot", SOLVI_APP_NAME, SOLVI_APP_VERSION, Solvi::Paths::crashFolder(), 999999,
                          Solvi::contentServerUrl() + "/crash/");
    crashReporter->startUpload (2000, settings.get ("/lastCrashUpload", (juce::int64) 0),
                                [this] (bool ok, juce::int64 newest)
                                {
                                    if (! ok)
                                        return;
                                    settings.set ("/lastCrashUpload", newest);
                                    settings.save();
                                });

    setSize (1113, 1113);
}

MainComponent::~MainComponent()
{
    // The upload pass logs: it ends before the log goes.
    crashReporter.reset();
    Solvi::Logging::deleteInstance();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff13161b));
}
