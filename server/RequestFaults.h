// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FaultRules.h"

#include <optional>

namespace Depot
{
/** The fault picked for the request this thread is serving. The server reads a request,
    runs its handler and writes the reply on one thread, so the choice made when the
    request arrives is still there when its body goes out. */
const std::optional<FaultAction>& currentFault();
void setCurrentFault (std::optional<FaultAction> fault);

/** Whether the request this thread is serving asks for a product's file (/content/...):
    its body bytes are also counted apart from the documents' (see contentBodyBytesSent). */
bool isContentRequest();
void setContentRequest (bool content);
} // namespace Depot
