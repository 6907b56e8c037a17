/*
 * Holds one picture in two forms, compressed bytes and a pixel bitmap, and turns one into the
 * other when asked. Loading keeps the bytes and reads just their header; GetBitmap decodes on
 * first use and keeps the result. Assign goes the other way: it takes pixels and drops the bytes,
 * which SaveToStream then makes through Compress.
 */
#include "picture_tools/jpeg_image.h"

#include <utility>

namespace pqz {

plat::Status JpegImage::LoadFromStream(MemoryStream& stream) {
  std::vector<std::uint8_t> bytes;
  if (stream.position() < stream.size()) {
    bytes.assign(stream.data() + stream.position(), stream.data() + stream.size());
    stream.Seek(stream.size());
  }
  return LoadFromBytes(std::move(bytes));
}

plat::Status JpegImage::LoadFromBytes(std::vector<std::uint8_t> bytes) {
  // The old picture goes before the new header is read, so a failed load leaves the object empty.
  data_.clear();
  bitmap_.Clear();
  decoded_ = false;
  info_ = {};
  auto info = ReadJpegInfo(bytes.data(), bytes.size());
  if (!info) return info.take_error();
  info_ = *info;
  data_ = std::move(bytes);
  return {};
}

plat::Status JpegImage::Compress() {
  // A loaded picture has no pixels here until GetBitmap has decoded it.
  if (bitmap_.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "JPEG picture: nothing to encode");
  auto bytes = EncodeJpeg(bitmap_, JpegEncodeOptions{quality, grayscale, progressive});
  if (!bytes) return bytes.take_error();
  data_ = std::move(bytes.value());
  info_ = JpegInfo{bitmap_.width(), bitmap_.height(), grayscale || bitmap_.format() == PixelFormat::Gray8 ? 1 : 3, progressive};
  return {};
}

plat::Status JpegImage::SaveToStream(MemoryStream& stream) {
  // Bytes already held are written unchanged, without encoding them again.
  if (data_.empty()) PLAT_TRY(Compress());
  stream.Write(data_.data(), data_.size());
  return {};
}

void JpegImage::Assign(Bitmap bitmap) {
  bitmap_ = std::move(bitmap);
  data_.clear();
  info_ = {};
  decoded_ = true;
}

plat::Result<const Bitmap*> JpegImage::GetBitmap() {
  if (!decoded_) {
    if (data_.empty()) return plat::MakeError(ERROR_INVALID_PARAMETER, "JPEG picture: empty");
    auto bmp = DecodeJpeg(data_.data(), data_.size(), scale);
    if (!bmp) return bmp.take_error();
    bitmap_ = std::move(bmp.value());
    decoded_ = true;
  }
  return &bitmap_;
}

int JpegImage::width() const { return data_.empty() ? bitmap_.width() : info_.width; }
int JpegImage::height() const { return data_.empty() ? bitmap_.height() : info_.height; }

}  // namespace pqz
