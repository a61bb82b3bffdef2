#include "X11ScreenGrab.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tilvero {

namespace {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The segment goes away with the last image that uses it.
void DetachSegment(void* address) { shmdt(address); }

// True when the root window's pixels are 32-bit words of 0x00RRGGBB, which
// is what QImage::Format_RGB32 holds.
bool RootIsRgb32(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  if (screen->root_depth != 24) return false;
  bool wordSized = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == 24) wordSized = formats.data->bits_per_pixel == 32;
  }
  if (!wordSized || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id != screen->root_visual) continue;
      return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visuals.data->red_mask == 0xff0000 &&
             visuals.data->green_mask == 0x00ff00 && visuals.data->blue_mask == 0x0000ff;
    }
  }
  return false;
}

}  // namespace

QImage GrabX11ScreenShared(QScreen* screen) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || screen == nullptr) return {};
  xcb_connection_t* connection = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* root = xcb_setup_roots_iterator(setup).data;
  if (root == nullptr || !RootIsRgb32(setup, root)) return {};

  ReplyPtr<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr), &std::free);
  if (!version) return {};

  // The screen's own pixels: Qt's geometry is in device pixels here.
  const QRect area = screen->geometry();
  if (area.isEmpty()) return {};
  const size_t stride = static_cast<size_t>(area.width()) * 4;
  const size_t bytes = stride * static_cast<size_t>(area.height());

  // A private segment, readable and writable by this user only, marked for
  // removal at once: it disappears when the image lets go of it.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return {};
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return {};
  }
  const xcb_shm_seg_t segment = xcb_generate_id(connection);
  // Attached writable: the server writes the screen into it.
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, static_cast<uint32_t>(id), 0));
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);
    shmdt(address);
    return {};
  }

  ReplyPtr<xcb_shm_get_image_reply_t> image(
      xcb_shm_get_image_reply(connection,
                              xcb_shm_get_image(connection, root->root, static_cast<int16_t>(area.x()),
                                                static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                                                static_cast<uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                segment, 0),
                              nullptr),
      &std::free);
  xcb_shm_detach(connection, segment);
  xcb_flush(connection);
  if (!image || image->depth != 24) {
    shmdt(address);
    return {};
  }
  return QImage(static_cast<uchar*>(address), area.width(), area.height(), static_cast<qsizetype>(stride),
                QImage::Format_RGB32, DetachSegment, address);
}

}  // namespace tilvero
