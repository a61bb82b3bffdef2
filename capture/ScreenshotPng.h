#pragma once
// The desktop's screenshot, decoded fast.
//
// GNOME Shell and other desktops hand over the screen's picture as a PNG
// of 8-bit RGB or RGBA, written without interlacing. At 4K that is 33 MB of
// pixels, and the toolkit's reader (libpng, then a conversion for painting)
// takes a third of a second for it on a modest machine. Here the whole
// compressed stream is inflated in one call (libdeflate), each row is
// unfiltered in a cache-sized buffer and written straight in the format the
// tiles paint from, into memory the inflated stream shared: one pass over
// the pixels, no conversion later, no more memory at the peak.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tilvero {

// Whether `png` is a picture DecodeScreenshotPng reads: 8-bit RGB or
// RGBA without interlacing or a transparent colour, its chunks whole.
// Other PNGs are for the toolkit's reader, which reads every kind.
bool IsPlainScreenshotPng(const QByteArray& png);

// `png`, such a picture, decoded into Format_RGB32 where every pixel is
// opaque, else into Format_ARGB32_Premultiplied; a null image where its
// pixels turn out damaged, or in a build without libdeflate. `png` is
// worked in: moved in, it costs no copy.
QImage DecodeScreenshotPng(QByteArray png);

// The size of the screenshot to come, where it is known ahead (an empty
// size: none). Setting another size gives back memory that no decode took.
void ExpectScreenshotSize(QSize size);

// Makes the memory the expected screenshot is decoded into, now, on the
// calling thread, unless it is made already: a screen's worth of fresh
// memory costs tens of milliseconds of page faults, better spent while the
// desktop is still at work on its answer. The next decode of that size
// takes it.
void PrepareScreenshotMemory();

}  // namespace tilvero
