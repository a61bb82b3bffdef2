/*
 * Reads a PNG's header fields from bytes in memory, without decoding anything. ReadPngHeader finds
 * the chunk and passes its contents and stated length on to ReadPngHeaderChunk.
 */
#include "PngHeader.h"

#include <cstring>

namespace tilvero {

namespace {

constexpr uint8_t kSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

std::optional<PngHeader> ReadPngHeaderChunk(const uint8_t* body, size_t length) {
  if (length != kPngHeaderChunkLength) return std::nullopt;
  PngHeader header;
  header.width = ReadPngNumber(body);
  header.height = ReadPngNumber(body + 4);
  header.depth = body[8];
  header.colour = body[9];
  header.compression = body[10];
  header.filter = body[11];
  header.interlace = body[12];
  if (header.width == 0 || header.height == 0) return std::nullopt;
  return header;
}

bool HasPngSignature(const uint8_t* bytes, size_t size) {
  return size >= kPngSignatureSize && std::memcmp(bytes, kSignature, kPngSignatureSize) == 0;
}

std::optional<PngHeader> ReadPngHeader(const uint8_t* bytes, size_t size) {
  // The size check comes first: it covers every fixed offset read below.
  if (size < kPngHeaderEnd || !HasPngSignature(bytes, size)) return std::nullopt;
  const uint8_t* chunk = bytes + kPngSignatureSize;
  if (std::memcmp(chunk + 4, "IHDR", 4) != 0) return std::nullopt;
  // The contents follow the chunk's length and type, so the width starts at file offset 16. The
  // stated length is only compared with 13, never used to read further.
  return ReadPngHeaderChunk(chunk + 8, ReadPngNumber(chunk));
}

}  // namespace tilvero
