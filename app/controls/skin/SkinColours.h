#pragma once
// The colours of the program's dark skin, shared by the art generator and the skin at run time.

#include <QRgb>

namespace SkinColours {

constexpr QRgb Window = 0xff1b1e23;     // form background
constexpr QRgb Panel = 0xff23272e;      // panels and control backgrounds
constexpr QRgb Well = 0xff101215;       // recessed wells: meters, tracks
constexpr QRgb Text = 0xffe6e9ed;       // captions
constexpr QRgb MutedText = 0xff8f98a3;  // secondary texts
constexpr QRgb Shadow = 0xff0b0c0f;     // the dark edge of raised and sunken parts
constexpr QRgb Accent = 0xff4aa8ff;     // focus, lit state, trails, progress
constexpr QRgb AccentText = 0xff7cc0ff; // link captions
constexpr QRgb Record = 0xffff5252;     // record glyphs, clipping
constexpr QRgb Go = 0xff3ddc84;         // play and check glyphs, the safe range of the meters
constexpr QRgb Caution = 0xffffc23d;    // the loud range of the meters
constexpr QRgb Alarm = 0xffff4141;      // the clipping range of the meters

} // namespace SkinColours
