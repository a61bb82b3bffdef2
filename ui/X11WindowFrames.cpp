#include "X11WindowFrames.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QSysInfo>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tilvero {

namespace {

xcb_connection_t* Connection(void* connection) { return static_cast<xcb_connection_t*>(connection); }

// Whether the server keeps pixels of `depth` as 32-bit words in this
// machine's byte order, lines padded to 32 bits: then a 32-bit image goes
// up as it is.
bool PixelsAre32BitWords(xcb_connection_t* connection, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) return false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
  }
  return false;
}

template <typename Reply>
struct Freed {
  Reply* reply;
  ~Freed() { std::free(reply); }
};

}  // namespace

std::unique_ptr<X11WindowFrames> X11WindowFrames::ForWindow(QWidget& window) {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr || window.devicePixelRatioF() != 1.0) return nullptr;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const Freed<xcb_get_geometry_reply_t> geometry{
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr)};
  if (geometry.reply == nullptr || !PixelsAre32BitWords(connection, geometry.reply->depth)) return nullptr;
  return std::unique_ptr<X11WindowFrames>(new X11WindowFrames(window, connection, id, geometry.reply->depth));
}

X11WindowFrames::X11WindowFrames(QWidget& window, void* connection, uint32_t id, uint8_t depth)
    : window_(window), connection_(connection), id_(id), depth_(depth) {
  xcb_connection_t* c = Connection(connection_);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  root_ = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  gc_ = xcb_generate_id(c);
  // No events for the copies: one a frame would wake the program twice as
  // often. Where a window that is not composited lies under another, what
  // the copy cannot read is left as it was until the tile lands and the
  // toolkit shows its backing store there.
  const uint32_t noExposures = 0;
  xcb_create_gc(c, gc_, id_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

X11WindowFrames::~X11WindowFrames() { xcb_free_gc(Connection(connection_), gc_); }

QRect X11WindowFrames::RootInWindow() const { return root_.translated(window_.mapFromGlobal(QPoint(0, 0))); }

// A copy onto more than one rectangle (the buttons lie over the tile's way
// and keep their pixels) goes through the clip of the context, which is
// taken off again for the next frame.
void X11WindowFrames::Draw(const QRegion& copiedTo, QPoint by, const std::vector<ScreenPiece>& pieces) {
  xcb_connection_t* c = Connection(connection_);
  if (!copiedTo.isEmpty()) {
    const bool clipped = copiedTo.rectCount() > 1;
    if (clipped) {
      std::vector<xcb_rectangle_t> clip;
      clip.reserve(static_cast<size_t>(copiedTo.rectCount()));
      for (const QRect& r : copiedTo) {
        clip.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                        static_cast<uint16_t>(r.height())});
      }
      xcb_set_clip_rectangles(c, XCB_CLIP_ORDERING_UNSORTED, gc_, 0, 0, static_cast<uint32_t>(clip.size()),
                              clip.data());
    }
    const QRect to = copiedTo.boundingRect();
    const QRect from = to.translated(-by);
    xcb_copy_area(c, id_, id_, gc_, static_cast<int16_t>(from.x()), static_cast<int16_t>(from.y()),
                  static_cast<int16_t>(to.x()), static_cast<int16_t>(to.y()), static_cast<uint16_t>(to.width()),
                  static_cast<uint16_t>(to.height()));
    if (clipped) {
      const uint32_t none = XCB_NONE;
      xcb_change_gc(c, gc_, XCB_GC_CLIP_MASK, &none);
    }
  }
  for (const ScreenPiece& piece : pieces) Put(piece);
  xcb_flush(c);
}

void X11WindowFrames::Put(const ScreenPiece& piece) {
  xcb_connection_t* c = Connection(connection_);
  const QImage& image = piece.image;
  // As many whole lines to a request as the server takes (its length counts
  // 4-byte words, the 24-byte header among them).
  const auto lineBytes = static_cast<uint32_t>(image.bytesPerLine());
  const uint32_t most = xcb_get_maximum_request_length(c) * 4 - 24;
  const int linesPerRequest = static_cast<int>(std::max<uint32_t>(1, most / std::max<uint32_t>(lineBytes, 1)));
  for (int top = 0; top < image.height(); top += linesPerRequest) {
    const int lines = std::min(linesPerRequest, image.height() - top);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, gc_, static_cast<uint16_t>(image.width()),
                  static_cast<uint16_t>(lines), static_cast<int16_t>(piece.at.x()),
                  static_cast<int16_t>(piece.at.y() + top), 0, depth_, lineBytes * static_cast<uint32_t>(lines),
                  image.constScanLine(top));
  }
}

}  // namespace tilvero
