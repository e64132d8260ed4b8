// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace Depot
{
/** The application's own version history, as Markdown: what the account server answers
    for the family "depot". */
std::string depotVersionHistory();
} // namespace Depot
