// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DepotApplication.h"

// Starts the program by making DepotApplication JUCE's application object.
START_JUCE_APPLICATION (DepotApplication)
