#pragma once
// A PNG file's header: the signature, then the IHDR chunk, which every PNG
// has first. Read from the first 29 bytes alone, so that a picture's size
// is known before any of its pixels is read or any memory is set aside for
// them. The chunk's check value is the decoder's to verify.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tilvero {

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 0;        // bits a channel (or a palette index)
  uint8_t colour = 0;       // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  uint8_t compression = 0;  // 0, the only one defined
  uint8_t filter = 0;       // 0, the only one defined
  uint8_t interlace = 0;    // 0 none, 1 Adam7
};

constexpr size_t kPngSignatureSize = 8;
constexpr size_t kPngHeaderChunkLength = 13;
// Where the header's fields end: the signature, the chunk's length and
// type (8 bytes), its contents.
constexpr size_t kPngHeaderEnd = kPngSignatureSize + 8 + kPngHeaderChunkLength;

// The IHDR chunk's contents, `length` bytes of them; nothing where it
// is not 13 bytes long or claims a zero width or height.
std::optional<PngHeader> ReadPngHeaderChunk(const uint8_t* body, size_t length);

// The header of the PNG file whose first `size` bytes are `bytes`; nothing
// where they do not begin with the signature and an IHDR chunk.
std::optional<PngHeader> ReadPngHeader(const uint8_t* bytes, size_t size);

// Whether `bytes` begin with the PNG signature.
bool HasPngSignature(const uint8_t* bytes, size_t size);

// A PNG's four-byte number (a chunk's length or check value, a side), most
// significant byte first.
inline uint32_t ReadPngNumber(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace tilvero
