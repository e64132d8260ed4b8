// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** The icons that are small enough to live in their names: "inline:" + key + "/" + SVG. The
    larger ones are embedded SVG files under resources/icons, named by their file names. */
namespace Solvi::Icons
{
// Builds icon names that carry their own SVG, joined from string literals at compile time on a 24
// by 24 canvas. IconCache cuts such a name at its first slash and caches by the key before it, so
// a key must hold no slash and be unique, or two icons would share one outline. Its outlines are
// filled even-odd, so a shape overlapping another punches a hole instead of merging.
#define SOLVI_ICON_SVG(body) "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">" body "</svg>"

// The second subpath cuts the ring's inside down to the shoulder line, and the head, lying within
// that hole, is filled again.
inline constexpr const char* loginUserCircle = "inline:login-user-circle/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M12 1A11 11 0 1 1 12 23 11 11 0 1 1 12 1ZM12 3A9 9 0 0 0 5.4 18.1C6.9 16.3 9.3 15.2 12 15.2S17.1 16.3 18.6 18.1A9 9 0 0 0 12 3ZM12 5.5A4 4 0 1 1 12 13.5 4 4 0 1 1 12 5.5Z\"/>");

// The bow has radius 6 around (8, 12) with a hole of radius 2.5; shaft and bit belong to the same
// subpath, so no seam cancels out.
inline constexpr const char* loginKey = "inline:login-key/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M8 6A6 6 0 0 1 13.7 10H23V14H21V17H18V14H13.7A6 6 0 1 1 8 6ZM8 9.5A2.5 2.5 0 1 0 8 14.5 2.5 2.5 0 1 0 8 9.5Z\"/>");

// The plus spans x 16 to 24 and keeps clear of head and shoulders, as an overlap would turn empty.
inline constexpr const char* loginSignUp = "inline:login-sign-up/" SOLVI_ICON_SVG (
    "<path d=\"M9 3A4.5 4.5 0 1 1 9 12 4.5 4.5 0 1 1 9 3Z\"/><path d=\"M1 21C1 16.6 4.6 14 9 14S17 16.6 17 21Z\"/><path d=\"M19 7H21V10H24V12H21V15H19V12H16V10H19Z\"/>");

// The key differs from the constant's name, since delete is a reserved word in C++. The arms are
// about 1 unit wide, against about 3 in cancel.
inline constexpr const char* deleteEntry = "inline:delete/" SOLVI_ICON_SVG (
    "<path d=\"M5.3 4.6 12 11.3 18.7 4.6 19.4 5.3 12.7 12 19.4 18.7 18.7 19.4 12 12.7 5.3 19.4 4.6 18.7 11.3 12 4.6 5.3Z\"/>");

// Both hands form one subpath inside the ring's hole, so they fill without cancelling where they
// meet.
inline constexpr const char* clock = "inline:clock/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M12 1A11 11 0 1 1 12 23 11 11 0 1 1 12 1ZM12 3A9 9 0 1 0 12 21 9 9 0 1 0 12 3ZM11 6H13V11.6L16.7 15.3 15.3 16.7 11 12.4Z\"/>");

inline constexpr const char* solidUser = "inline:solid-user/" SOLVI_ICON_SVG (
    "<path d=\"M12 1.5A5.5 5.5 0 1 1 12 12.5 5.5 5.5 0 1 1 12 1.5Z\"/><path d=\"M2 23C2 17.5 6.5 14 12 14S22 17.5 22 23Z\"/>");

// The ring is 2.5 units thick, and the glyph is a path of its own that must stay within the hole
// of radius 8.5.
inline constexpr const char* modalSolviLogo = "inline:modal-solvi-logo/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M12 1A11 11 0 1 1 12 23 11 11 0 1 1 12 1ZM12 3.5A8.5 8.5 0 1 0 12 20.5 8.5 8.5 0 1 0 12 3.5Z\"/><path d=\"M15.8 7.2C14.8 6.4 13.5 6 12.1 6 9.6 6 7.9 7.4 7.9 9.3 7.9 11.3 9.6 12 11.6 12.5 13.4 12.9 14.2 13.3 14.2 14.3 14.2 15.3 13.3 15.9 12 15.9 10.6 15.9 9.4 15.3 8.4 14.4L7.2 16.2C8.5 17.3 10.2 18 12 18 14.7 18 16.5 16.6 16.5 14.5 16.5 12.4 14.8 11.6 12.8 11.1 11 10.7 10.2 10.3 10.2 9.4 10.2 8.6 11 8 12.1 8 13 8 14 8.4 14.8 9Z\"/>");

// The shackle's hole closes at y 10, exactly where the body begins, so the body stays solid.
inline constexpr const char* solidLock = "inline:solid-lock/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M12 1A6 6 0 0 1 18 7V10H20V23H4V10H6V7A6 6 0 0 1 12 1ZM12 3.5A3.5 3.5 0 0 0 8.5 7V10H15.5V7A3.5 3.5 0 0 0 12 3.5Z\"/>");

inline constexpr const char* solidEye = "inline:solid-eye/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M12 4.5C17 4.5 21 8 23 12 21 16 17 19.5 12 19.5S3 16 1 12C3 8 7 4.5 12 4.5ZM12 8A4 4 0 1 0 12 16 4 4 0 1 0 12 8Z\"/>");

// The eye is split into two halves with a gap for the bar; drawn over a whole eye, the bar would
// be cut out of it.
inline constexpr const char* solidEyeSlash = "inline:solid-eye-slash/" SOLVI_ICON_SVG (
    "<path d=\"M3.3 2 22 20.7 20.7 22 2 3.3Z\"/><path d=\"M12 4.5C17 4.5 21 8 23 12 22.2 13.6 21.1 15.1 19.7 16.3L16 12.6A4 4 0 0 0 11.4 8L8.1 5.3C9.3 4.8 10.6 4.5 12 4.5ZM4.3 7.7 7.9 11.3A4 4 0 0 0 12.7 16.1L15.9 18.8C14.7 19.2 13.4 19.5 12 19.5 7 19.5 3 16 1 12 1.8 10.4 2.9 8.9 4.3 7.7Z\"/>");

inline constexpr const char* magnifier = "inline:magnifier/" SOLVI_ICON_SVG (
    "<path fill-rule=\"evenodd\" d=\"M10 2A8 8 0 0 1 16.3 14.9L22.7 21.3 21.3 22.7 14.9 16.3A8 8 0 1 1 10 2ZM10 4.5A5.5 5.5 0 1 0 10 15.5 5.5 5.5 0 1 0 10 4.5Z\"/>");

inline constexpr const char* filter = "inline:filter/" SOLVI_ICON_SVG (
    "<path d=\"M2 4H22V6.5L14.5 14V21L9.5 18.5V14L2 6.5Z\"/>");

// Three bars of 2.5 units, centred on y 6.25, 12 and 17.75, so the group is symmetrical on the
// canvas.
inline constexpr const char* menu = "inline:menu/" SOLVI_ICON_SVG (
    "<path d=\"M3 5H21V7.5H3ZM3 10.75H21V13.25H3ZM3 16.5H21V19H3Z\"/>");

inline constexpr const char* cancel = "inline:cancel/" SOLVI_ICON_SVG (
    "<path d=\"M4.2 2 12 9.8 19.8 2 22 4.2 14.2 12 22 19.8 19.8 22 12 14.2 4.2 22 2 19.8 9.8 12 2 4.2Z\"/>");

inline constexpr const char* iconView = "inline:icon-view/" SOLVI_ICON_SVG (
    "<path d=\"M3 3H10.5V10.5H3ZM13.5 3H21V10.5H13.5ZM3 13.5H10.5V21H3ZM13.5 13.5H21V21H13.5Z\"/>");

// Each square is 3.5 units high and its bar 2.5, so the bar starts half a unit lower to share the
// same centre.
inline constexpr const char* listView = "inline:list-view/" SOLVI_ICON_SVG (
    "<path d=\"M3 4H6.5V7.5H3ZM9 4.5H21V7H9ZM3 10.25H6.5V13.75H3ZM9 10.75H21V13.25H9ZM3 16.5H6.5V20H3ZM9 17H21V19.5H9Z\"/>");

// The arrow's tip ends at y 16.3, above the tray's floor at 19.5, which keeps the two shapes
// apart.
inline constexpr const char* queue = "inline:queue/" SOLVI_ICON_SVG (
    "<path d=\"M10.75 2H13.25V11.5L16.6 8.1 18.4 9.9 12 16.3 5.6 9.9 7.4 8.1 10.75 11.5ZM2 14H4.5V19.5H19.5V14H22V22H2Z\"/>");

#undef SOLVI_ICON_SVG
} // namespace Solvi::Icons
