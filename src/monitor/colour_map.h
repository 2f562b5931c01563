#pragma once

#include <QRgb>

namespace tarnvik {

// The waterfall's range: below it is the noise of an idle mix, above it a channel's
// carrier already reads white.
inline constexpr float kWaterfallFloorDb = -110.0f;
inline constexpr float kWaterfallCeilingDb = -20.0f;

// Dark blue through cyan and yellow to white as the level rises; NaN reads as the floor.
QRgb WaterfallColour(float db);

}  // namespace tarnvik
