#pragma once
// Reading a reflection-map file: the format comes from the file's content,
// never from its name. JPEG goes to the maps' own libjpeg-turbo decoder, TIFF
// to libtiff, PNG, BMP and GIF to Qt's image reader; other formats are not
// read.
//
// Files are outside input: the file is read whole (at most
// ReflectionMapJpeg::kMaxFileBytes, regular files only, links not followed)
// and the size the file declares (for GIF, its logical screen and every
// frame's extent) is checked against ReflectionMapJpeg::kMaxSide and
// kMaxPixels before any decoder allocates for it. Every call is independent;
// calls may run on several threads at once.

#include "surfaces/ReflectionMapJpeg.h"

#include <QString>

namespace didora {

namespace ReflectionMapImageFile {

/// Decodes a map file into the layout the format's decoder delivers:
/// JPEG as ReflectionMapJpeg::Decode; TIFF as Rgb32 (Argb32 with an alpha
/// sample, straight); PNG, BMP and GIF as Qt gives them: 8-bit palette images
/// as Palette8, 32-bit RGB as Rgb32 and ARGB as Argb32 (straight). Layouts Qt
/// reports otherwise (grey, 1-bit, 24-bit, 16-bit per sample) come back as
/// None, which the map preparation refuses. Throws ReflectionMapJpegError when
/// the file cannot be read, is in another format, is too large or does not
/// decode; std::bad_alloc when memory runs out.
DecodedPicture DecodeFile(const QString& path);

/// The same for file content held in memory.
DecodedPicture Decode(const uint8_t* data, size_t size);

} // namespace ReflectionMapImageFile

} // namespace didora
