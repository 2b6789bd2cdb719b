// Number conversions of the process locale in every spelling the check of the
// built objects must find (tools/localeguard/number_imports.py): each line
// marked "plant" must be reported, and no other. Compiled by the test build,
// linked into nothing.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plants.hpp"

namespace plants {

namespace {

constexpr const char* kFormat = "%g";

// A call the plants' list of allowances names (allowed.txt), in a function
// that an optimised build inlines into its caller; the same call in a
// function of another name is reported.
int TwoDigits(char* text, std::size_t size, int value) { return std::snprintf(text, size, "%02d", value); }
int Digits(char* text, std::size_t size, int value) {
  return std::snprintf(text, size, "%d", value);  // plant: snprintf inlined from a function no allowance names
}

}  // namespace

std::string Stamp(int hour, int minute) {
  char hours[8], minutes[16];
  TwoDigits(hours, sizeof hours, hour);
  Digits(minutes, sizeof minutes, minute);
  return std::string(hours) + ":" + minutes;
}

std::string Written(double value) {
  std::string text = std::to_string(value);  // plant: std::to_string of a real
  char buffer[64];
  std::snprintf(buffer, sizeof buffer,  // plant: a format on the next line
                "%f", value);
  text += buffer;
  std::snprintf(buffer, sizeof buffer, kFormat, value);  // plant: a format in a constant
  text += buffer;
  std::snprintf(buffer, sizeof buffer, "%.15G", value);  // plant: "%.15G"
  text += buffer;
  std::printf("%e\n", value);  // plant: std::printf("%e")
  std::fprintf(stderr, "%a\n", value);  // plant: fprintf("%a")
  std::ostringstream out;
  out << value;  // plant: ostringstream << double
  out << static_cast<float>(value);  // plant: ostringstream << float
  text += out.str();
  text += HeaderText(value);
  return text;
}

double Read(const std::string& text) {
  double sum = std::strtod(text.c_str(), nullptr);  // plant: strtod
  sum += std::strtof(text.c_str(), nullptr);  // plant: std::strtof
  sum += static_cast<double>(std::strtold(text.c_str(), nullptr));  // plant: strtold
  sum += std::atof(text.c_str());  // plant: atof
  sum += std::stod(text);  // plant: std::stod
  sum += std::stof(text);  // plant: std::stof
  double scanned = 0;
  if (std::sscanf(text.c_str(), "%lf", &scanned) == 1) sum += scanned;  // plant: sscanf("%lf")
  std::istringstream in(text);
  double extracted = 0;
  in >> extracted;  // plant: istringstream >> double
  return sum + extracted;
}

}  // namespace plants
