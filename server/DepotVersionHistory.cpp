// SPDX-License-Identifier: GPL-3.0-or-later
#include "DepotVersionHistory.h"

namespace Depot
{
// Returns the application's own release notes as one Markdown text, newest version first, built as
// a fresh string on each call from a literal in the code, so there is no file to find and no state
// to share. The raw literal keeps quotes and line breaks as typed: the text starts with the "#" of
// the title, directly after the opening bracket, and ends with a line break. A closing bracket
// followed directly by a double quote inside the notes would end the literal early, so an entry
// must not contain that pair.
std::string depotVersionHistory()
{
    // One line per paragraph or item: the application's viewer does not join lines.
    return R"(# Solvi Depot Version History

## 3.0.23

- Downloads that fail are tried again on a new connection before an error is shown.
- The version history opens in a dialog of its own that follows the size of the main window.
- Fixed the time left of the download queue jumping while several products download at once.
- Fixed a crash when signing out while product images were still loading.

## 3.0.22

- Library folders on drives that are not connected are reported at start-up, with the choice to reset them to the default location.
- Faster deep verification of large sample banks.
- Fixed product cards showing "outdated" for a moment after an update had finished.

## 3.0.21

- Running plug-ins are asked before their files are replaced, and they rescan their content once a download has finished.
- The log window remembers its position.
- Fixed the search box ignoring the last character typed while the catalog was loading.

## 3.0.20

- Desktop notification when all downloads have finished.
- Crash reports are sent at the next start, so that faults can be found and fixed.
- Fixed a failed download leaving an empty file behind.

## 3.0.18

- Expansions that need another expansion now say which one.
- Products in development ask before they are installed.
- Fixed the sort order of expansions with the same release date.

## 3.0.15

- Moving a library folder to another drive shows its progress and can ask for administrator rights where the target needs them.
- The settings page checks that every library folder is valid before it is closed.

## 3.0.10

- Automatic updates of installed products, which can be turned off in the settings.
- Files named by the catalog as obsolete are removed after an update.

## 3.0.0

- New look: a sidebar with one page per synthesizer, product cards in a grid or a list, filters and a search box.
- Downloads run several files at once over HTTP/2 and check every file against its checksum.
- Quick and deep verification, with repair of missing or damaged files.
- Product images in WebP.

## 2.4.0

- The Zorvan content folder can be set apart from the user content folder; the old layout is moved over on the first start.
- Sign-in is remembered between runs.

## 2.0.0

- Verification of installed products.
- The download queue shows speed and time left.

## 1.0.0

- First release: sign in, see your products, install and uninstall them.
)";
}
} // namespace Depot
