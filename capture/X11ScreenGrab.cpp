#include "X11ScreenGrab.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <random>

#include "LargePageImage.h"
#include "Rgb888Rows.h"
#include "XcbReply.h"
#include "XcbScreen.h"

namespace tilvero {

namespace {

// How much of the screen the server writes into shared memory at a time:
// small enough to stay in the caches, large enough that the requests' own
// cost does not count.
constexpr size_t kBandBytes = 256 * 1024;

// Memory the server writes the screen into.
struct Segment {
  void* address = nullptr;
  size_t bytes = 0;
  bool systemV = false;
};

void ReleaseSegment(void* info) {
  auto* segment = static_cast<Segment*>(info);
  if (segment->systemV) {
    shmdt(segment->address);
  } else {
    munmap(segment->address, segment->bytes);
  }
  delete segment;
}

using SegmentPtr = std::unique_ptr<Segment, decltype(&ReleaseSegment)>;

SegmentPtr NoSegment() { return SegmentPtr(nullptr, &ReleaseSegment); }

// The user's switch, as the toolkit reads it: Qt 5 and 6 leave shared
// memory alone whenever QT_XCB_NO_MITSHM is set; Qt 4 read
// QT_X11_NO_MITSHM, which container guides still set (to 1).
bool SharedMemorySwitchedOff() {
  if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) return true;
  const QByteArray old = qgetenv("QT_X11_NO_MITSHM");
  return !old.isEmpty() && old != "0";
}

// True when the root window's pixels are 32-bit words of 0x00RRGGBB in
// this machine's byte order, which is what QImage::Format_RGB32 holds.
bool RootIsRgb32(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  if (screen->root_depth != 24) return false;
  bool wordSized = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == 24) wordSized = formats.data->bits_per_pixel == 32;
  }
  const bool serverLittleEndian = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  if (!wordSized || serverLittleEndian != (QSysInfo::ByteOrder == QSysInfo::LittleEndian)) return false;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id != screen->root_visual) continue;
      return visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visuals.data->red_mask == 0xff0000 &&
             visuals.data->green_mask == 0x00ff00 && visuals.data->blue_mask == 0x0000ff;
    }
  }
  return false;
}

// File descriptors travel only over a local (Unix domain) socket; sending
// one over TCP would break the connection, which is the toolkit's own.
bool CanSendDescriptors(xcb_connection_t* connection) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// MIT-SHM 1.2: the server maps the very memory we send it, whatever IPC
// namespace either of us lives in.
SegmentPtr AttachByDescriptor(xcb_connection_t* connection, xcb_shm_seg_t id, size_t bytes) {
  const int fd = memfd_create("tilvero-screen", MFD_CLOEXEC);
  if (fd < 0) return NoSegment();
  void* address = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (address == MAP_FAILED) {
    close(fd);
    return NoSegment();
  }
  SegmentPtr segment(new Segment{address, bytes, false}, &ReleaseSegment);
  // Attached writable: the server writes the screen into it. libxcb closes
  // the descriptor once it is sent; our mapping stays.
  xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, id, fd, 0));
  if (error != nullptr) {
    std::free(error);
    return NoSegment();
  }
  return segment;
}

// A System V segment is named by its id, and the server looks the id up in
// its own IPC namespace. Where the server lives in another namespace (a
// container, a sandbox) or on another machine, the id may name somebody
// else's segment there, which the server would fill with the screen while
// ours stays blank.
//
// So before the server writes anything, it is asked to read: random pixels
// go to the start of our segment, the server copies them from the segment
// into a small pixmap of ours, and we read that pixmap back over the
// socket. Only our own segment gives our pixels back, and a foreign one has
// only been read, never changed.
bool ServerReadsOurSegment(xcb_connection_t* connection, xcb_shm_seg_t id, const xcb_screen_t* root, uint8_t* memory) {
  constexpr uint16_t kPixels = 16;  // 16 x 24 random bits
  std::random_device random;
  std::array<uint32_t, kPixels> canary{};
  // Little-endian 0x00RRGGBB words, as RootIsRgb32 found the server's.
  for (size_t i = 0; i < kPixels; ++i) {
    canary[i] = random() & 0xffffffu;
    for (size_t byte = 0; byte < 4; ++byte) memory[4 * i + byte] = static_cast<uint8_t>(canary[i] >> (8 * byte));
  }

  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_pixmap(connection, root->root_depth, pixmap, root->root, kPixels, 1);
  xcb_create_gc(connection, gc, pixmap, 0, nullptr);
  const xcb_void_cookie_t put = xcb_shm_put_image_checked(connection, pixmap, gc, kPixels, 1, 0, 0, kPixels, 1, 0, 0,
                                                          root->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, id, 0);
  const xcb_get_image_cookie_t get =
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, kPixels, 1, ~0u);
  xcb_generic_error_t* putError = xcb_request_check(connection, put);
  xcb_generic_error_t* getError = nullptr;
  const XcbReply<xcb_get_image_reply_t> back(xcb_get_image_reply(connection, get, &getError));
  xcb_free_gc(connection, gc);
  xcb_free_pixmap(connection, pixmap);
  const bool failed = putError != nullptr || getError != nullptr || !back;
  std::free(putError);
  std::free(getError);
  if (failed || xcb_get_image_data_length(back.get()) < 4 * kPixels) return false;

  const uint8_t* pixels = xcb_get_image_data(back.get());
  for (size_t i = 0; i < kPixels; ++i) {
    const uint32_t seen = static_cast<uint32_t>(pixels[4 * i]) | static_cast<uint32_t>(pixels[4 * i + 1]) << 8 |
                          static_cast<uint32_t>(pixels[4 * i + 2]) << 16;
    if (seen != canary[i]) return false;
  }
  return true;
}

SegmentPtr AttachById(xcb_connection_t* connection, xcb_shm_seg_t id, size_t bytes, const xcb_screen_t* root) {
  // Readable and writable by this user only.
  const int segmentId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segmentId < 0) return NoSegment();
  void* address = shmat(segmentId, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(segmentId, IPC_RMID, nullptr);
    return NoSegment();
  }
  SegmentPtr segment(new Segment{address, bytes, true}, &ReleaseSegment);
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_shm_attach_checked(connection, id, static_cast<uint32_t>(segmentId), 0));
  // Marked for removal now that both sides have it: it disappears with the
  // last attachment.
  shmctl(segmentId, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);
    return NoSegment();
  }
  if (!ServerReadsOurSegment(connection, id, root, static_cast<uint8_t*>(address))) {
    xcb_shm_detach(connection, id);
    xcb_flush(connection);
    return NoSegment();
  }
  return segment;
}

// The segment stays attached on the server's side until the grab is over,
// however it ends.
class Attachment {
 public:
  Attachment(xcb_connection_t* connection, xcb_shm_seg_t id) : connection_(connection), id_(id) {}
  ~Attachment() {
    xcb_shm_detach(connection_, id_);
    xcb_flush(connection_);
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 private:
  xcb_connection_t* connection_;
  xcb_shm_seg_t id_;
};

// The server held for us alone, as long as this lives.
class ServerGrab {
 public:
  explicit ServerGrab(xcb_connection_t* connection) : connection_(connection) { xcb_grab_server(connection_); }
  ~ServerGrab() {
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  xcb_connection_t* connection_;
};

// Whether the server has MIT-SHM and takes a file descriptor for it; no
// answer without the extension. A request of an extension the server does
// not have makes libxcb close the connection: ask first whether it is there
// (ssh -X, some VNC and remote-desktop servers hide it).
std::optional<bool> SharedMemoryTakesDescriptors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
  if (extension == nullptr || !extension->present) return std::nullopt;
  // Errors are ours to free: passed a null pointer, xcb would hand them to
  // Qt's event loop, which logs them.
  xcb_generic_error_t* versionError = nullptr;
  const XcbReply<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), &versionError));
  const XcbReply<xcb_generic_error_t> freedVersionError(versionError);
  if (!version) return std::nullopt;
  return version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
}

// A segment of `bytes` attached on the server's side as `id`: sent as a
// file descriptor where the server takes one, else named by its System V id.
SegmentPtr AttachSegment(xcb_connection_t* connection, xcb_shm_seg_t id, size_t bytes, const xcb_screen_t* root,
                         bool descriptors, SharedSegment* kind) {
  if (descriptors && CanSendDescriptors(connection)) {
    if (SegmentPtr segment = AttachByDescriptor(connection, id, bytes)) {
      *kind = SharedSegment::FileDescriptor;
      return segment;
    }
  }
  *kind = SharedSegment::SystemVId;
  return AttachById(connection, id, bytes, root);
}

// Copies a rectangle of the root window into a picture band by band,
// through a segment of two slots: while we copy one band out of one slot,
// the server writes the next into the other. Bands asked for and not yet
// read have their replies thrown away however the copy ends.
class BandCopy {
 public:
  BandCopy(xcb_connection_t* connection, const xcb_screen_t* root, QRect area, xcb_shm_seg_t id, const uint8_t* segment,
           size_t stride)
      : connection_(connection),
        root_(root),
        area_(area),
        id_(id),
        slots_(segment),
        stride_(stride),
        bandRows_(static_cast<int>(std::max<size_t>(1, kBandBytes / stride))) {}
  ~BandCopy() {
    for (const Band& band : asked_) xcb_discard_reply(connection_, band.cookie.sequence);
  }
  BandCopy(const BandCopy&) = delete;
  BandCopy& operator=(const BandCopy&) = delete;

  // The segment's size for bands of this width.
  static size_t SegmentBytes(size_t stride) { return 2 * SlotBytes(stride); }

  // Fills `picture` (a 24-bit image of the rectangle's size) from the
  // server's 32-bit rows of `stride` bytes; false when the server fails a
  // band.
  bool Into(QImage& picture) {
    while (next_ < area_.height() && asked_.size() < 2) AskNext();
    while (!asked_.empty()) {
      if (!ReadOldest(picture)) return false;
      // The slot just emptied takes the next band.
      if (next_ < area_.height()) AskNext();
    }
    return true;
  }

 private:
  struct Band {
    int top, rows;
    size_t slot;
    xcb_shm_get_image_cookie_t cookie;
  };

  static size_t SlotBytes(size_t stride) { return stride * std::max<size_t>(1, kBandBytes / stride); }

  // Asks the server to write the next band into the free slot.
  void AskNext() {
    const int rows = std::min(bandRows_, area_.height() - next_);
    const auto offset = static_cast<uint32_t>(slot_ * SlotBytes(stride_));
    asked_.push_back({next_, rows, slot_,
                      xcb_shm_get_image(connection_, root_->root, static_cast<int16_t>(area_.x()),
                                        static_cast<int16_t>(area_.y() + next_), static_cast<uint16_t>(area_.width()),
                                        static_cast<uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, offset)});
    next_ += rows;
    slot_ ^= 1;
  }

  // Waits for the oldest band asked for and copies it out of its slot.
  bool ReadOldest(QImage& picture) {
    const Band band = asked_.front();
    asked_.pop_front();
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(connection_, band.cookie, &error));
    const XcbReply<xcb_generic_error_t> freed(error);
    const size_t bandBytes = stride_ * static_cast<size_t>(band.rows);
    if (!reply || reply->depth != 24 || reply->size < bandBytes) return false;
    CopyRowsAsRgb888(slots_ + band.slot * SlotBytes(stride_), stride_, picture.scanLine(band.top),
                     static_cast<size_t>(picture.bytesPerLine()), area_.width(), band.rows);
    return true;
  }

  xcb_connection_t* connection_;
  const xcb_screen_t* root_;
  QRect area_;
  xcb_shm_seg_t id_;
  const uint8_t* slots_;
  size_t stride_;
  int bandRows_;
  std::deque<Band> asked_;
  int next_ = 0;
  size_t slot_ = 0;
};

}  // namespace

// The screen is copied band by band through a small segment of two slots.
// A screen-sized segment would be fresh memory on both sides, every page of
// it faulted in once by the server as it writes and once by us as we read;
// the two slots are faulted in once and then reused.
QImage GrabX11ScreenShared(QScreen* screen, const SharedGrabOptions& options, SharedSegment* used) {
  if (SharedMemorySwitchedOff()) return {};
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || screen == nullptr) return {};
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* root = XcbScreenOf(connection, screen);
  if (root == nullptr || !RootIsRgb32(xcb_get_setup(connection), root)) return {};
  const std::optional<bool> takesDescriptors = SharedMemoryTakesDescriptors(connection);
  if (!takesDescriptors) return {};

  // The screen's own pixels: Qt's geometry is in device pixels here.
  const QRect area = screen->geometry();
  if (area.isEmpty()) return {};
  const size_t stride = static_cast<size_t>(area.width()) * 4;
  const xcb_shm_seg_t id = xcb_generate_id(connection);
  SharedSegment kind = SharedSegment::FileDescriptor;
  const SegmentPtr segment = AttachSegment(connection, id, BandCopy::SegmentBytes(stride), root,
                                           *takesDescriptors && !options.segmentIdsOnly, &kind);
  if (!segment) return {};
  const Attachment attachment(connection, id);

  // The picture in memory of our own, which the tiles paint from for the
  // whole run, at 24 bits.
  QImage picture = NewLargePageImage(area.size(), QImage::Format_RGB888);
  if (picture.isNull()) return {};
  {
    // Held for us alone while it writes the bands, the server shows one
    // moment in all of them, as a single request would.
    const ServerGrab grab(connection);
    BandCopy copy(connection, root, area, id, static_cast<const uint8_t*>(segment->address), stride);
    if (!copy.Into(picture)) return {};
  }
  if (used != nullptr) *used = kind;
  return picture;
}

}  // namespace tilvero
