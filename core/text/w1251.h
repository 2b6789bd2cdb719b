// Compile-time conversion of UTF-8 source literals to Windows-1251 bytes.
//
// Every text inside the libraries is a Windows-1251 byte string. Russian texts
// are written readably in the UTF-8 source and converted at compile time:
//
//   std::string caption = "Ошибка"_w;
//
// A character that Windows-1251 cannot hold stops the compilation.
#pragma once

#include <cstddef>

namespace ferian {
namespace detail {

// Unicode code points of the bytes 0x80..0xFF of Windows-1251 (0 where undefined).
inline constexpr char32_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// The Windows-1251 byte of a code point, or -1 when the code page has none.
constexpr int CodePointTo1251(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  for (int i = 0; i < 128; ++i)
    if (kCp1251High[i] == cp) return 0x80 + i;
  return -1;
}

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

template <std::size_t N>
struct W1251Bytes {
  char bytes[N]{};
  std::size_t size = 0;
};

// Throwing inside a consteval function makes the literal ill-formed: a
// malformed UTF-8 sequence or a character outside Windows-1251 fails to compile.
inline void InvalidLiteral(const char*) {}

template <std::size_t N>
consteval W1251Bytes<N> ConvertLiteral(const Utf8Literal<N>& lit) {
  W1251Bytes<N> out{};
  std::size_t i = 0;
  const std::size_t len = N - 1;  // without the terminating zero
  while (i < len) {
    const auto b0 = static_cast<unsigned char>(lit.bytes[i]);
    char32_t cp = 0;
    std::size_t extra = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07;
      extra = 3;
    } else {
      InvalidLiteral("malformed UTF-8 in a _w literal");
      throw "malformed UTF-8 in a _w literal";
    }
    if (i + extra >= N) throw "truncated UTF-8 in a _w literal";
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto bk = static_cast<unsigned char>(lit.bytes[i + k]);
      if ((bk & 0xC0) != 0x80) throw "malformed UTF-8 in a _w literal";
      cp = (cp << 6) | (bk & 0x3F);
    }
    const int byte = CodePointTo1251(cp);
    if (byte < 0) throw "character not in Windows-1251 in a _w literal";
    out.bytes[out.size++] = static_cast<char>(byte);
    i += extra + 1;
  }
  out.bytes[out.size] = '\0';
  return out;
}

template <Utf8Literal L>
inline constexpr W1251Bytes<sizeof(L.bytes)> kW1251 = ConvertLiteral(L);

}  // namespace detail

// "Текст"_w: the Windows-1251 bytes of the literal, zero-terminated, in static storage.
template <detail::Utf8Literal L>
constexpr const char* operator""_w() {
  return detail::kW1251<L>.bytes;
}

}  // namespace ferian
