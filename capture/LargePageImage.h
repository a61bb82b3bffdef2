#pragma once
// Images of screen size in memory that costs few page faults.
//
// Fresh memory is handed out a page at a time: the first touch of each
// 4 KiB page faults, which for a screen's worth of pixels is thousands of
// faults. Where the system offers 2 MiB pages on request (Linux with
// transparent huge pages set to "madvise" or "always"), these images take
// them, and all of their pages are faulted in by one call before the
// pixels are written. Elsewhere they are ordinary images. An image takes
// at most 256 KiB more than its pixels need.
//
// Such an image owns its memory like any other QImage and frees it with
// its last copy.

#include <QImage>
#include <QSize>
#include <cstddef>

class QImageReader;

namespace tilvero {

// A `size` image in `format`, its pixels undefined; a null image when
// there is no memory for it.
QImage NewLargePageImage(QSize size, QImage::Format format);

// The window's background picture read from `reader` into large pages,
// which cost a few faults instead of one per 4 KiB (the reader writes into
// an image of the right size and format instead of making its own), at 32
// bits per pixel: the window's own format, so that drawing it is a plain copy.
QImage DecodeIntoLargePages(QImageReader& reader);

// Knobs for test builds; the program sets none. On Linux the memory calls
// of NewLargePageImage go through these when set, so that a test can make
// one of them fail.
struct LargePageHooks {
  // Gives back the ends of the mapping that the image does not use (munmap).
  int (*giveBack)(void* address, size_t bytes) = nullptr;
  // madvise.
  int (*advise)(void* address, size_t bytes, int advice) = nullptr;
};
void SetLargePageHooks(const LargePageHooks& hooks);

}  // namespace tilvero
