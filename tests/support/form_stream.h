// Builds a binary form stream by hand, for the value types that the text
// form cannot make and for damaged copies of form files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferian::testing {

class TStreamBuilder {
 public:
  TStreamBuilder& Byte(std::uint8_t b) {
    bytes_ += static_cast<char>(b);
    return *this;
  }
  TStreamBuilder& U16(std::uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
  TStreamBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  TStreamBuilder& U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32)); }
  TStreamBuilder& Raw(std::string_view s) {
    bytes_ += s;
    return *this;
  }
  TStreamBuilder& Short(std::string_view s) { return Byte(static_cast<std::uint8_t>(s.size())).Raw(s); }
  TStreamBuilder& Prop(std::string_view name, std::uint8_t type) { return Short(name).Byte(type); }
  // The stream behind a resource header whose size is right.
  std::string WithHeader(std::string_view name = "TFORM1") const {
    TStreamBuilder h;
    h.Byte(0xFF).U16(0x000A).Raw(name).Byte(0).U16(0x1030).U32(static_cast<std::uint32_t>(bytes_.size()));
    return h.bytes_ + bytes_;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace ferian::testing
