/*
 * Turns a compiled program into bytes and back. WriteProgram appends constants, labels and
 * instructions in that order through PutInt32 and PutConstant, and ReadProgram takes them back in
 * the same order through a TReader that checks the bytes left before each read. The two sides must
 * agree on tags, field order and sizes, so a change to one needs the matching change to the other.
 * Integers and doubles are put together byte by byte, which keeps the format the same whatever the
 * byte order of the host.
 */
#include "script/engine/progformat.h"

#include <cstring>
#include <limits>

namespace ferian::script {

namespace {

// The lowest byte goes first: 258 becomes 2, 1, 0, 0. The unsigned copy keeps the shifts well
// defined for negative values.
void PutInt32(std::string& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  out.append(bytes, 4);
}

void PutConstant(std::string& out, const Variant& value) {
  switch (value.Type()) {
    // The three integer types share one tag, so a Byte or Smallint constant comes back from
    // ReadProgram as an Integer.
    case varSmallint:
    case varInteger:
    case varByte:
      out.push_back(static_cast<char>(ctInteger));
      PutInt32(out, static_cast<std::int32_t>(value.AsInt64()));
      return;
    // A Single is widened and comes back as a Double.
    case varSingle:
    case varDouble: {
      out.push_back(static_cast<char>(ctDouble));
      const double d = value.AsDouble();
      std::uint64_t bits = 0;
      std::memcpy(&bits, &d, sizeof bits);
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
      return;
    }
    case varBoolean:
      out.push_back(static_cast<char>(ctBoolean));
      out.push_back(value.AsBoolean() ? 1 : 0);
      return;
    case varString: {
      const std::string text = value.AsString();
      // 255 is the most one length byte can hold; a text of 256 characters takes the long form
      // with a four-byte length.
      if (text.size() <= 255) {
        out.push_back(static_cast<char>(ctShortString));
        out.push_back(static_cast<char>(text.size()));
      } else {
        // The length is stored as an int32, so a longer text could not be written without
        // corrupting it.
        if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
          throw EProgramWriteError("Unknown variable type during writing program");
        out.push_back(static_cast<char>(ctLongString));
        PutInt32(out, static_cast<std::int32_t>(text.size()));
      }
      out += text;
      return;
    }
    default: throw EProgramWriteError("Unknown variable type during writing program");
  }
}

// Reads from the bytes, refusing to go past their end.
class TReader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader and the views that Text returns.
  explicit TReader(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - pos_; }
  // Compares with what is left instead of adding to the position, so a huge count cannot overflow.
  // The position therefore never passes the end, and Left never wraps around.
  void Need(std::size_t count, const char* what) const {
    if (count > Left()) throw ECompilerError(std::string("Compiled program damaged: ") + what + " beyond its end");
  }
  std::uint8_t Byte(const char* what) {
    Need(1, what);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::int32_t Int32(const char* what) {
    Need(4, what);
    // Gathered in an unsigned number so that the top byte can be shifted into the sign bit; the
    // cast at the end restores negative values.
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return static_cast<std::int32_t>(u);
  }
  double Double(const char* what) {
    Need(8, what);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 8;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string_view Text(std::size_t length, const char* what) {
    Need(length, what);
    const std::string_view text = bytes_.substr(pos_, length);
    pos_ += length;
    return text;
  }
  // A section's count: not negative, and each entry needs at least
  // minSize bytes of what is left.
  std::size_t Count(std::size_t minSize, const char* what) {
    const std::int32_t count = Int32(what);
    if (count < 0) throw ECompilerError(std::string("Compiled program damaged: negative count of ") + what);
    // Dividing avoids the overflow that multiplying the count could cause. With 30 bytes left and
    // 12 per instruction, 2 are accepted and 3 refused. minSize must not be 0.
    if (static_cast<std::size_t>(count) > Left() / minSize)
      throw ECompilerError(std::string("Compiled program damaged: ") + what + " beyond its end");
    return static_cast<std::size_t>(count);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string WriteProgram(const std::vector<Variant>& constants, const std::vector<std::int32_t>& labelTargets,
                         const std::vector<TProgItem>& instructions) {
  std::string out;
  // An estimate only: 12 bytes for the three counts and 9 per constant, which is a tag and a
  // double. Longer texts make the string grow.
  out.reserve(12 + constants.size() * 9 + labelTargets.size() * 4 + instructions.size() * 12);
  PutInt32(out, static_cast<std::int32_t>(constants.size()));
  for (const Variant& c : constants) PutConstant(out, c);
  PutInt32(out, static_cast<std::int32_t>(labelTargets.size()));
  for (const std::int32_t target : labelTargets) PutInt32(out, target);
  PutInt32(out, static_cast<std::int32_t>(instructions.size()));
  for (const TProgItem& item : instructions) {
    // The opcode goes last in the record, and ReadProgram relies on this order.
    PutInt32(out, item.A);
    PutInt32(out, item.B);
    PutInt32(out, item.Opcode);
  }
  return out;
}

std::string WriteProgram(const TProgramImage& image) {
  return WriteProgram(image.Constants, image.Labels, image.Instructions);
}

TProgramImage ReadProgram(std::string_view bytes) {
  TReader in(bytes);
  TProgramImage image;
  // Two bytes is the smallest constant: a tag with a Boolean byte, or a tag with length 0 for an
  // empty text. The check also bounds the reserve that follows.
  const std::size_t constCount = in.Count(2, "constants");
  image.Constants.reserve(constCount);
  for (std::size_t i = 0; i < constCount; ++i) {
    switch (in.Byte("constants")) {
      case ctInteger: image.Constants.push_back(Variant::Int(in.Int32("constants"))); break;
      case ctDouble: image.Constants.push_back(Variant::Double(in.Double("constants"))); break;
      case ctShortString: {
        const std::size_t length = in.Byte("constants");
        image.Constants.push_back(Variant::Str(in.Text(length, "constants")));
        break;
      }
      // Any byte other than 0 reads as True, though the writer puts only 0 or 1.
      case ctBoolean: image.Constants.push_back(Variant::Bool(in.Byte("constants") != 0)); break;
      case ctLongString: {
        const std::int32_t length = in.Int32("constants");
        // Checked before the cast, which would turn a negative length into an enormous unsigned
        // one.
        if (length < 0) throw ECompilerError("Compiled program damaged: negative length of a constant");
        image.Constants.push_back(Variant::Str(in.Text(static_cast<std::size_t>(length), "constants")));
        break;
      }
      default: throw ECompilerError("Unknown reader type");
    }
  }
  const std::size_t labelCount = in.Count(4, "labels");
  image.Labels.reserve(labelCount);
  for (std::size_t i = 0; i < labelCount; ++i) image.Labels.push_back(in.Int32("labels"));
  // 12 is the exact size of a record, so once the count is accepted the reads in the loop cannot
  // run out of bytes.
  const std::size_t instructionCount = in.Count(12, "instructions");
  image.Instructions.reserve(instructionCount);
  for (std::size_t i = 0; i < instructionCount; ++i) {
    TProgItem item;
    item.A = in.Int32("instructions");
    item.B = in.Int32("instructions");
    item.Opcode = in.Int32("instructions");
    image.Instructions.push_back(item);
  }
  return image;
}

}  // namespace ferian::script
