// Reals in the tests' own helpers (tables of expected values, a formula's
// reference evaluation), written and read with a point whatever the process
// locale: every test runs under one whose decimal separator is a comma
// (tests/support/main), where std::stod, std::to_string and printf's "%g"
// would follow it.
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace ferian::testing {

// The real at the start of the text, as std::stod reads it in the "C"
// locale: blanks and a '+' before it are skipped, what follows it is left.
// No number: std::invalid_argument; beyond a double: std::out_of_range.
inline double ReadReal(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t\r\n");
  if (at != std::string_view::npos && text[at] == '+') ++at;
  double value = 0;
  const char* first = text.data() + (at == std::string_view::npos ? text.size() : at);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) throw std::out_of_range("real out of range: " + std::string(text));
  if (error != std::errc()) throw std::invalid_argument("not a real: " + std::string(text));
  return value;
}

// The text printf writes in the "C" locale: "%.<precision>g" for
// std::chars_format::general, "%.<precision>f" for fixed (std::to_string's
// "%f" is fixed with 6).
inline std::string RealText(double value, std::chars_format format, int precision) {
  char buffer[512];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (error != std::errc()) throw std::out_of_range("real too long to write");
  return std::string(buffer, end);
}

}  // namespace ferian::testing
