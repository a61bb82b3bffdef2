#pragma once
// Where a tile puts its block of the screen's picture, counted in whole
// device pixels, for a window drawn at the picture's own ratio: one
// picture pixel to one device pixel, however many device pixels a tile
// pixel is.
//
// At a fractional ratio (1.25, 1.5, 1.75) a tile's corner, and so its
// block, mostly lies between two device pixels. Handed such fractional
// rectangles, a toolkit rounds their edges itself, and may round the two
// edges of a block apart: the block of a first-row tile at 1.5, 120 device
// pixels high from -1.5 to 118.5, drawn from -2 to 119, one row of the
// screen shown twice. Counted here in whole device pixels, the picture is
// copied as it is, every tile at the same shift. At ratio 1, as where a
// window is drawn in device pixels throughout, it is the block cut to the
// tile's inside and to the picture.

#include "PixelRect.h"

namespace tilvero {

// A point in device pixels, between pixels as often as not.
struct DevicePoint {
  double x = 0;
  double y = 0;
};

struct BlockPixels {
  PixelRect inside;  // the tile's inner area: the device pixels whose centres lie in it
  PixelRect target;  // the device pixels that show the picture: part of `inside`
  PixelRect source;  // the picture's pixels they show, the target's size
};

// `ratio` is device pixels per tile pixel and, equally, picture pixels per
// screen pixel. `origin` is where the tile's top-left corner lies in device
// pixels: fractional, and negative for a tile partly outside the window.
// `inner` is the tile's inner area in tile pixels; `block` is in screen
// pixels and lands at the inner area's top-left corner, cut to the inner
// area's size; `picture` is the picture's size in its own pixels.
//
// A device pixel shows the picture's pixel that lies at the nearest whole
// shift from it (a shift halfway between two is rounded down): the same
// shift for every tile whose block is where the tile lies on the screen.
// The part of the block outside the picture is no part of the target.
BlockPixels PlaceBlock(double ratio, DevicePoint origin, const PixelRect& inner, const PixelRect& block,
                       PixelSize picture);

}  // namespace tilvero
