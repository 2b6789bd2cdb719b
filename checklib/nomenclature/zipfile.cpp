/*
 * Reads ZIP archives out of a seekable byte stream and hands back their entries unpacked and
 * checked. Loading runs Parse, which walks the stream forward once: local headers with their data,
 * then the central records, then the end records. It keeps only headers and positions, so GetData
 * later goes back into the same stream, which must still exist and hold the same bytes. Sizes from
 * plain, Zip64 and descriptor entries are gathered in DataLength and Zip64Extra, which GetData
 * relies on. Malformed records and broken data end in EZipError or its CRC variant.
 */
#include "checklib/nomenclature/zipfile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Must stay above 3: FindSignature moves on by the window length less 3, so a window of 3 bytes
// would never advance.
constexpr std::size_t kSearchWindow = 61440;
// Size of both the input and the output buffer of InflateRaw. It must fit zlib's uInt counters.
constexpr std::size_t kInflateChunk = 65536;

// The reader's messages hold texts and integers only: printf would write a
// real in the process locale.
template <typename... TArgs>
std::string Format(const char* format, TArgs... args) {
  static_assert((!std::is_floating_point_v<TArgs> && ...), "a real is written with std::to_chars");
  // An entry name can be up to 65535 bytes long; snprintf cuts the message at 1023 characters and
  // still ends it with a zero.
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

[[noreturn]] void RaiseReadError() { throw EZipError("Stream read error"); }

[[noreturn]] void RaiseIndexError(int index) {
  throw EZipError(Format("List index out of bounds (%d)", index));
}

// Can be negative, since a stream may be positioned past its end; callers therefore compare with
// <= 0 or with a count instead of testing for 0.
std::int64_t Remaining(TZipStream& stream) { return stream.Size() - stream.Position(); }

// Reads exactly count bytes, or raises the read error when the stream holds
// fewer: a length is checked against what is left before memory is taken.
std::string ReadBytes(TZipStream& stream, std::int64_t count) {
  if (count < 0 || count > Remaining(stream)) RaiseReadError();
  std::string bytes(static_cast<std::size_t>(count), '\0');
  if (count > 0 && stream.Read(bytes.data(), bytes.size()) != bytes.size()) RaiseReadError();
  return bytes;
}

// A 4-byte value; bytes past the end read as 0 (a value that is no signature).
std::uint32_t ReadValue(TZipStream& stream) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  stream.Read(bytes, 4);
  // Little-endian: the bytes 50 4B 03 04 give 0x04034B50. The top byte is widened to unsigned
  // first, because shifting a value of 0x80 or more by 24 would overflow a signed int.
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Little-endian fields of a record read whole.
class TFieldReader {
 public:
  // Keeps a view, not a copy: the string behind it must outlive the reader, which is why callers
  // hold the record in a named variable.
  explicit TFieldReader(std::string_view bytes) : bytes_(bytes) {}
  // Takes width bytes, lowest first: 34 12 with width 2 gives 0x1234. Bytes past the end count as
  // 0 and the position still moves by the full width, so a short record never causes a read
  // outside it. The cast through unsigned char stops bytes from 0x80 up from being sign-extended
  // over the higher ones.
  std::uint64_t Take(int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const std::size_t at = pos_ + static_cast<std::size_t>(i);
      if (at < bytes_.size()) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at])) << (8 * i);
    }
    pos_ += static_cast<std::size_t>(width);
    return value;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
  std::uint64_t U64() { return Take(8); }
  std::size_t Left() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
  std::size_t Pos() const { return pos_; }
  void Skip(std::size_t n) { pos_ += n; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The 26 bytes from "version needed" to "extra length", alike in local and central headers.
template <typename THeader>
void ReadCommonFields(TFieldReader& fields, THeader& header) {
  header.VersionNeeded = fields.U16();
  header.Flags = fields.U16();
  header.Method = fields.U16();
  // The same four bytes in both cases: the low half of DateTime is the time and the high half the
  // date, the layout that DosDateTime produces.
  if constexpr (std::is_same_v<THeader, TZipLocalHeader>) {
    header.DateTime = fields.U32();
  } else {
    header.Time = fields.U16();
    header.Date = fields.U16();
  }
  header.Crc32 = fields.U32();
  header.CompressedSize = fields.U32();
  header.UncompressedSize = fields.U32();
  header.NameLength = fields.U16();
  header.ExtraLength = fields.U16();
}

}  // namespace

// GetData also throws this for impossible declared sizes and for deflate data that cannot be
// unpacked, not only for a differing checksum.
EZipFileCRCError::EZipFileCRCError(std::string_view entryName)
    : EZipError("CRC Error in \"" + std::string(entryName) + "\".") {}

// ---- streams ------------------------------------------------------------------

std::size_t TBytesStream::Read(void* buffer, std::size_t count) {
  // Seek allows a position past the end; such a read delivers nothing, and the subtraction below
  // stays positive.
  if (position_ >= Size()) return 0;
  const std::size_t n = std::min(count, static_cast<std::size_t>(Size() - position_));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TBytesStream::Write(const void* buffer, std::size_t count) {
  // Writing past the end fills the gap with zeros: with 10 bytes held and position 15, writing 3
  // bytes gives a size of 18 and zeros at 10 to 14. Writing inside the data overwrites it and
  // never shortens it.
  const std::size_t end = static_cast<std::size_t>(position_) + count;
  if (end > bytes_.size()) bytes_.resize(end, '\0');
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = static_cast<std::int64_t>(end);
  return count;
}

std::int64_t TBytesStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position_ : Size();
  // A target before the start becomes 0, whereas TSubStream raises an error for it. There is no
  // upper bound.
  position_ = std::max<std::int64_t>(0, base + offset);
  return position_;
}

void TBytesStream::SetSize(std::int64_t size) {
  bytes_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)), '\0');
  // After shrinking, the position is pulled back to the new end so that it does not point behind
  // the data.
  position_ = std::min(position_, Size());
}

// Presents prefix followed by size bytes of base from start as one stream. With a prefix of 2 and
// a size of 10, size_ is 12 and position 5 reads base at start + 3. A size of 0 or less makes the
// whole stream empty, prefix included. The base is held by reference and must outlive this object.
// size_ is computed from the member prefix_, as the parameter has been moved from, so prefix_ has
// to be declared before size_.
TSubStream::TSubStream(TZipStream& base, std::string prefix, std::int64_t size, std::int64_t start)
    : base_(base), prefix_(std::move(prefix)), size_(size > 0 ? size + static_cast<std::int64_t>(prefix_.size()) : 0),
      start_(start) {}

std::size_t TSubStream::Read(void* buffer, std::size_t count) {
  if (position_ >= size_) return 0;
  count = std::min(count, static_cast<std::size_t>(size_ - position_));
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  const auto prefixLength = static_cast<std::int64_t>(prefix_.size());
  if (position_ < prefixLength) {
    const std::size_t n = std::min(count, static_cast<std::size_t>(prefixLength - position_));
    std::memcpy(out, prefix_.data() + position_, n);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  if (done < count) {
    // The base is positioned anew for each read because others may have moved it in between; in
    // turn, its position after this call is not the one the caller left.
    base_.Seek(start_ + position_ - prefixLength, TSeekOrigin::Beginning);
    const std::size_t n = base_.Read(out + done, count - done);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  return done;
}

// The prefix is fixed: bytes written over it must equal it, and the first that differs raises an
// error with the position standing on it. Bytes behind the prefix go to the base, and size_ grows
// when the write passes the old end.
std::size_t TSubStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  const auto prefixLength = static_cast<std::int64_t>(prefix_.size());
  while (done < count && position_ < prefixLength) {
    if (in[done] != prefix_[static_cast<std::size_t>(position_)]) throw EZipError("Error data");
    ++done;
    ++position_;
  }
  if (done < count) {
    base_.Seek(start_ + position_ - prefixLength, TSeekOrigin::Beginning);
    const std::size_t n = base_.Write(in + done, count - done);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  size_ = std::max(size_, position_);
  return done;
}

std::int64_t TSubStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position_ : size_;
  if (base + offset < 0) throw EZipError("Error stream position");
  position_ = base + offset;
  return position_;
}

// ---- records ------------------------------------------------------------------

int SignatureKind(std::uint32_t value) {
  switch (value) {
    case kLocalHeaderSig: return 2;
    case kDataDescriptorSig: return 3;
    case kCentralHeaderSig: return 4;
    case kZip64EndSig: return 5;
    case kZip64LocatorSig: return 6;
    case kEndRecordSig: return 7;
    default: return (value & 0x4b50) == 0x4b50 ? 1 : 0;
  }
}

std::uint32_t ZipCrc32(std::string_view data) {
  // The start value for an empty input, so the checksum of no data is 0; each piece then continues
  // from the result of the one before.
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB at a time
  while (!data.empty()) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n);
    data.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

// Presets an entry as deflated (method 8) and needing format version 2.0 (20). Parse passes 0 as
// the time, since it overwrites these local fields with what the archive holds.
std::unique_ptr<TFileDataStructure> TFileDataStructure::Create(std::uint32_t dosDateTime) {
  auto entry = std::make_unique<TFileDataStructure>();
  entry->Local.Signature = kLocalHeaderSig;
  entry->Local.VersionNeeded = 20;
  entry->Local.Method = 8;
  entry->Local.DateTime = dosDateTime;
  entry->Central.Signature = kCentralHeaderSig;
  entry->Central.VersionMadeBy = 20;
  return entry;
}

// Packs a day number with a day fraction into the DOS form, date in the high half and time in the
// low. For 45292.5, days is 45292 and seconds 43200, which is 01.01.2024 12:00: the date is 44 <<
// 9 | 1 << 5 | 1 = 0x5821, the time 12 << 11 = 0x6000, the result 0x58216000. Seconds are stored
// halved, so odd ones are rounded down.
std::uint32_t DosDateTime(double when) {
  // days since 30.12.1899, as the run's clock counts them
  const auto days = static_cast<long long>(std::floor(when));
  long long seconds = static_cast<long long>(std::llround((when - static_cast<double>(days)) * 86400.0));
  // Rounding can reach 86400 just before midnight; that would be hour 24, so it is held at the
  // last second of the same day.
  if (seconds >= 86400) seconds = 86399;
  // civil date of the day number (days from 1970-01-01 after the shift)
  long long z = days - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long year = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 01.01.1980, the format's first day
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
  return date << 16 | time;
}

// The exact length the Zip64 block must have: 16 for a local header, where both sizes are
// expected, and 8 for a central record whose offset alone is moved there.
int Zip64ExtraSize(const TZip64Expected& expected) {
  return (expected.UncompressedSize ? 8 : 0) + (expected.CompressedSize ? 8 : 0) + (expected.Offset ? 8 : 0) +
         (expected.DiskNumber ? 4 : 0);
}

// Looks through the extra field, a chain of blocks each led by a 2-byte id and a 2-byte length,
// for the Zip64 block (id 1). Returns false when there is none and raises an error when its length
// does not match the expected fields. With clear false, fields that are not expected keep the
// values target had before.
bool ReadZip64Extra(std::string_view extra, std::string_view entryName, bool clear, TZip64Extra& target,
                    const TZip64Expected& expected, std::int64_t position) {
  if (clear) target = TZip64Extra{};
  TFieldReader fields(extra);
  while (fields.Left() >= 4) {
    const std::uint16_t id = fields.U16();
    const std::uint16_t size = fields.U16();
    if (id != 1) {
      fields.Skip(size);
      continue;
    }
    target.HeaderId = id;
    target.DataSize = size;
    const int expectedSize = Zip64ExtraSize(expected);
    if (size != expectedSize) {
      throw EZipError(Format("Длинна (%d) дополнительных данных для Zip64 отличается от ожидаемой (%d). Файл \"%s\", позиция = 0x%16llx"_w,
                             static_cast<int>(size), expectedSize, std::string(entryName).c_str(),
                             static_cast<unsigned long long>(position)));
    }
    int left = size;
    // The block has no field markers: its values stand in a fixed order and absent ones take no
    // room. The calls below must keep that order. With only the uncompressed size and the offset
    // expected, the offset is read from byte 8.
    auto take = [&](bool wanted, int width, auto& value) {
      if (!wanted || left < width) return;
      value = static_cast<std::remove_reference_t<decltype(value)>>(fields.Take(width));
      left -= width;
    };
    take(expected.UncompressedSize, 8, target.UncompressedSize);
    take(expected.CompressedSize, 8, target.CompressedSize);
    take(expected.Offset, 8, target.LocalHeaderOffset);
    take(expected.DiskNumber, 4, target.DiskNumberStart);
    return true;
  }
  return false;
}

// Searches forward from the current position. On success the stream stands on the first byte of
// the signature; otherwise it is put back where it was.
bool FindSignature(TZipStream& stream, std::uint32_t value) {
  const std::int64_t origin = stream.Position();
  const char wanted[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                          static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  std::string window;
  std::int64_t start = origin;
  for (;;) {
    const std::int64_t left = stream.Size() - start;
    if (left < 4) break;
    const auto length = static_cast<std::size_t>(std::min<std::int64_t>(left, kSearchWindow));
    window.resize(length);
    stream.Seek(start, TSeekOrigin::Beginning);
    if (stream.Read(window.data(), length) != length) break;
    const std::size_t at = std::string_view(window).find(std::string_view(wanted, 4));
    if (at != std::string_view::npos) {
      stream.Seek(start + static_cast<std::int64_t>(at), TSeekOrigin::Beginning);
      return true;
    }
    if (static_cast<std::int64_t>(length) == left) break;
    // Windows overlap by 3 bytes so that a signature cut by the border is found: after a first
    // window from 0 the next begins at 61437, and a signature at 61438 lies whole inside it.
    start += static_cast<std::int64_t>(length) - 3;
  }
  stream.Seek(origin, TSeekOrigin::Beginning);
  return false;
}

// Finds the sizes and checksum that follow the data of an entry whose header did not know them. On
// success the stream stands just behind the descriptor, ready for the next signature.
bool ReadDataDescriptor(TZipStream& stream, TFileDataStructure& entry) {
  // The distance to the descriptor is measured from DataStart, so the search has to begin exactly
  // there.
  if (stream.Position() != entry.DataStart)
    throw EZipError(Format("Неправильно определено начало данных для файла \"%s\""_w, entry.Local.Name.c_str()));
  // The checksum takes 4 bytes and the two sizes 8 each for Zip64 or 4 each otherwise.
  const std::int64_t bodyLength = entry.Zip64 ? 20 : 12;
  for (;;) {
    if (!FindSignature(stream, kDataDescriptorSig)) return false;
    const std::int64_t distance = stream.Position() - entry.DataStart;
    stream.Seek(4, TSeekOrigin::Current);
    if (Remaining(stream) < bodyLength) return false;
    const std::string body = ReadBytes(stream, bodyLength);
    TFieldReader fields(body);
    TZipDataDescriptor found;
    found.Crc32 = fields.U32();
    found.CompressedSize = entry.Zip64 ? fields.U64() : fields.U32();
    found.UncompressedSize = entry.Zip64 ? fields.U64() : fields.U32();
    // The signature bytes can also occur by chance within the packed data. A candidate counts only
    // if its compressed size equals its distance from the data start: with data from 100 and a
    // signature at 150, it must say 50.
    if (found.CompressedSize != static_cast<std::uint64_t>(distance)) continue;
    if (!entry.Zip64) {
      entry.Local.CompressedSize = static_cast<std::uint32_t>(found.CompressedSize);
      entry.Local.UncompressedSize = static_cast<std::uint32_t>(found.UncompressedSize);
    }
    entry.DataLength = distance;
    entry.Descriptor = found;
    entry.Local.Crc32 = found.Crc32;
    entry.Zip64Extra.CompressedSize = found.CompressedSize;
    entry.Zip64Extra.UncompressedSize = found.UncompressedSize;
    return true;
  }
}

// ---- the archive ---------------------------------------------------------------

void TZipFile::LoadFromString(std::string_view blob) {
  owned_.reset();
  stream_ = nullptr;
  // The blob is copied, so the caller's bytes need not outlive this call.
  owned_ = std::make_unique<TBytesStream>(std::string(blob));
  stream_ = owned_.get();
  sourceName_ = "<blob>";
  Parse();
}

void TZipFile::LoadFromStream(TZipStream& stream) {
  // When the stream passed is the one already in use it may be the owned one, and resetting owned_
  // would destroy it before parsing. A stream from outside is not owned: the caller keeps it alive
  // as long as entries are read. Parsing starts at its current position.
  if (&stream != stream_) {
    owned_.reset();
    stream_ = &stream;
    sourceName_ = "<stream>";
  }
  Parse();
}

void TZipFile::Parse() {
  TZipStream& stream = *stream_;
  // the entries of an archive read before would point into another stream
  entries_.clear();
  total_ = 0;
  extracted_ = 0;
  zip64End_ = false;
  endSignature_ = zip64EndSignature_ = zip64LocatorSignature_ = 0;
  endRecord_.clear();
  zip64EndRecord_.clear();
  zip64Locator_.clear();
  comment_.clear();
  std::uint32_t value = 0;
  // Steps over leading data four bytes at a time until a local header's signature turns up.
  for (;;) {
    if (Remaining(stream) <= 0) return;  // no local header: no entries
    value = ReadValue(stream);
    if (value == kLocalHeaderSig) break;
  }

  while (value == kLocalHeaderSig) {
    auto entry = TFileDataStructure::Create(0);
    entry->LocalHeaderOffset = stream.Position() - 4;
    TZipLocalHeader& local = entry->Local;
    local.Signature = value;
    const std::string fixed = ReadBytes(stream, 26);
    TFieldReader fields(fixed);
    ReadCommonFields(fields, local);
    local.Name = OemToAnsiText(ReadBytes(stream, local.NameLength));
    // Taken before the move, which leaves entry null. The object itself stays on the heap, so
    // record and local remain valid even when the list grows.
    TFileDataStructure& record = *entry;
    entries_.push_back(std::move(entry));

    const std::int64_t extraPosition = stream.Position();
    local.Extra = ReadBytes(stream, local.ExtraLength);
    if (!local.Extra.empty() &&
        ReadZip64Extra(local.Extra, local.Name, true, record.Zip64Extra, {true, true, false, false}, extraPosition))
      record.Zip64 = true;

    record.DataStart = stream.Position();
    // A size from the Zip64 block takes precedence over the 32-bit header field.
    record.DataLength = record.Zip64Extra.CompressedSize > 0
                            ? static_cast<std::int64_t>(record.Zip64Extra.CompressedSize)
                            : static_cast<std::int64_t>(local.CompressedSize);
    // Flag bit 3 means that the sizes follow the data in a descriptor. Without it the length is
    // known and the data can be skipped.
    if ((local.Flags & 0x08) == 0) {
      // A 64-bit size beyond the signed range turns negative in the cast above, so both ends are
      // checked before seeking.
      if (record.DataLength < 0 || record.DataLength > Remaining(stream)) RaiseReadError();
      stream.Seek(record.DataLength, TSeekOrigin::Current);
      if (!record.Zip64) {
        record.Descriptor = {local.Crc32, local.CompressedSize, local.UncompressedSize};
        // Plain entries get their sizes copied here too, so that the total below and GetData find
        // them in one place.
        record.Zip64Extra.CompressedSize = local.CompressedSize;
        record.Zip64Extra.UncompressedSize = local.UncompressedSize;
      }
    } else if (!ReadDataDescriptor(stream, record)) {
      throw EZipError(Format("В файле \"%s\" не обнаружена обязательная для данного файла сигнатура секции: \"Data descriptor %d\""_w,
                             sourceName_.c_str(), Count()));
    }

    const std::int64_t at = stream.Position();
    value = ReadValue(stream);
    const int kind = SignatureKind(value);
    // An entry must be followed by another local header or the central directory. An archive that
    // ends here reads as 0 and is refused as well.
    if (kind != 2 && kind != 4) {
      throw EZipError(Format("В файле \"%s\" (offset: 0x%.16llx) обнаружена неверная сигнатура: 0x%.8x. Файл либо не является архивом либо поврежден либо зашифрован"_w,
                             sourceName_.c_str(), static_cast<unsigned long long>(at), value));
    }
    total_ += record.Zip64Extra.UncompressedSize;
  }

  int index = 0;
  while (value == kCentralHeaderSig) {
    // Central records are paired with entries by order alone, not by name or offset; one more than
    // there are entries raises an error.
    if (index >= Count()) RaiseIndexError(index);
    TFileDataStructure& record = *entries_[static_cast<std::size_t>(index)];
    TZipCentralHeader& central = record.Central;
    central.Signature = value;
    const std::string fixed = ReadBytes(stream, 42);
    TFieldReader fields(fixed);
    central.VersionMadeBy = fields.U16();
    ReadCommonFields(fields, central);
    central.CommentLength = fields.U16();
    central.DiskNumberStart = fields.U16();
    central.InternalAttributes = fields.U16();
    central.ExternalAttributes = fields.U32();
    central.LocalHeaderOffset = fields.U32();
    central.Name = ReadBytes(stream, central.NameLength);
    const std::int64_t extraPosition = stream.Position();
    central.Extra = ReadBytes(stream, central.ExtraLength);
    if (!central.Extra.empty()) {
      // A central record moves a field into the Zip64 block only when its own field is filled with
      // ones. Clearing is off in the call below, so that the sizes found through the local header
      // survive.
      const TZip64Expected expected{central.UncompressedSize == 0xFFFFFFFFu, central.CompressedSize == 0xFFFFFFFFu,
                                    central.LocalHeaderOffset == 0xFFFFFFFFu, central.DiskNumberStart == 0xFFFF};
      if (ReadZip64Extra(central.Extra, central.Name, false, record.Zip64Extra, expected, extraPosition))
        record.Zip64 = true;
    }
    central.Comment = ReadBytes(stream, central.CommentLength);
    value = ReadValue(stream);
    ++index;
  }

  // The end records are optional and taken in their fixed order; the lengths here are those behind
  // the 4-byte signature.
  if (value == kZip64EndSig) {
    zip64End_ = true;
    zip64EndSignature_ = value;
    zip64EndRecord_ = ReadBytes(stream, 52);
    value = ReadValue(stream);
    if (value == kZip64LocatorSig) {
      zip64LocatorSignature_ = value;
      zip64Locator_ = ReadBytes(stream, 16);
      value = ReadValue(stream);
    }
  }
  if (value == kEndRecordSig) {
    endSignature_ = value;
    endRecord_ = ReadBytes(stream, 18);
    TFieldReader fields(endRecord_);
    // The comment length is the last 2 of the 18 bytes, behind four 2-byte and two 4-byte fields.
    fields.Skip(16);
    comment_ = ReadBytes(stream, fields.U16());
  }
}

// The reference points into entries_, which the next load clears, so it must not be kept across
// one.
const TFileDataStructure& TZipFile::EntryAt(int index) const {
  if (index < 0 || index >= Count()) RaiseIndexError(index);
  return *entries_[static_cast<std::size_t>(index)];
}

void TZipFile::GetName(int index, std::string& name) const { name = EntryAt(index).Local.Name; }

const TFileDataStructure& TZipFile::GetEntry(int index) const { return EntryAt(index); }

namespace {

// Inflates a raw deflate stream (no zlib header, no checksum after it) from
// the window; stops as soon as the output passes the limit. False on
// corrupt data or an output beyond the limit.
enum class TInflate { Done, Broken, TooLarge };

// Inflates the raw deflate stream of the window into out, or only counts its
// bytes when out is null; more than limit bytes: TooLarge. What was inflated
// before the window ended stays.
TInflate InflateRaw(TZipStream& window, std::int64_t limit, std::string* out, std::int64_t& produced) {
  produced = 0;
  z_stream zs{};
  // Negative window bits tell zlib to expect bare deflate data, as ZIP stores it, without its own
  // header and trailer.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return TInflate::Broken;
  std::string input(kInflateChunk, '\0');
  std::string chunk(kInflateChunk, '\0');
  TInflate result = TInflate::Done;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      const std::size_t n = window.Read(input.data(), input.size());
      if (n == 0) break;  // the window ended: what was inflated stays
      zs.next_in = reinterpret_cast<Bytef*>(input.data());
      zs.avail_in = static_cast<uInt>(n);
    }
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&zs, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      // Z_BUF_ERROR with input left cannot happen with room for output
      result = TInflate::Broken;
      // Failures leave by break instead of returning, so that inflateEnd below frees zlib's state
      // for them too.
      break;
    }
    const auto piece = static_cast<std::int64_t>(chunk.size() - zs.avail_out);
    // Checked before appending, so out never holds more than limit bytes.
    if (produced + piece > limit) {
      result = TInflate::TooLarge;
      break;
    }
    produced += piece;
    if (out) out->append(chunk.data(), static_cast<std::size_t>(piece));
  }
  inflateEnd(&zs);
  return result;
}

// The size comes as text because the counting pass knows only a lower bound and passes "> " with
// the limit.
[[noreturn]] void RaiseEntryTooLarge(std::string_view name, const std::string& size, std::int64_t limit) {
  throw EZipError(Format("Элемент \"%s\" архива слишком велик: %s байт, допустимо не более %lld и не более чем в %lld раз больше сжатого"_w,
                         std::string(name).c_str(), size.c_str(), static_cast<long long>(limit),
                         static_cast<long long>(kZipMaxRatio)));
}

[[noreturn]] void RaiseArchiveTooLarge() {
  throw EZipError(Format("Архив слишком велик: его элементы вместе больше %lld байт"_w,
                         static_cast<long long>(kZipMaxTotalSize)));
}

}  // namespace

// Unpacks one entry into data, checking the declared size before memory is taken and the checksum
// at the end. It moves the shared stream's position and adds to extracted_.
void TZipFile::GetData(int index, std::string& data) {
  data.clear();
  if (index < 0 || index >= Count()) throw EZipError("Index out of range.");
  const TFileDataStructure& entry = *entries_[static_cast<std::size_t>(index)];
  TZipStream& stream = *stream_;
  const auto declared = static_cast<std::int64_t>(entry.Zip64Extra.UncompressedSize);
  // A 64-bit size beyond the signed range shows up as negative here.
  if (declared < 0) throw EZipFileCRCError(entry.Local.Name);
  const bool deflated = entry.Local.Method != 0;
  // deflate packs at most 1032 bytes into one: a larger declared size is a lie
  if (deflated && declared > 0 && declared / 1032 > entry.DataLength + 1) throw EZipFileCRCError(entry.Local.Name);

  std::int64_t allowed = kZipMaxEntrySize;
  // The ratio limit has a floor, so that small entries which pack very well are not refused.
  if (deflated) allowed = std::min(allowed, std::max(kZipRatioFloor, entry.DataLength * kZipMaxRatio));
  if (declared > allowed) RaiseEntryTooLarge(entry.Local.Name, std::to_string(declared), allowed);
  // extracted_ sums up all successful calls since the last parse, so reading the same entry twice
  // counts twice.
  if (extracted_ + declared > kZipMaxTotalSize) RaiseArchiveTooLarge();

  if (deflated) {
    // Every method but "stored" is read as deflate, from its raw stream.
    std::int64_t produced = 0;
    std::int64_t limit = declared;
    if (declared == 0) {
      // No size declared: a first pass counts the bytes, so that only what
      // the limits allow is ever held.
      limit = std::min(InflateCap, allowed);
      TSubStream counting(stream, std::string(), entry.DataLength, entry.DataStart);
      const TInflate counted = InflateRaw(counting, limit, nullptr, produced);
      if (counted == TInflate::TooLarge) RaiseEntryTooLarge(entry.Local.Name, "> " + std::to_string(limit), limit);
      if (counted == TInflate::Broken) throw EZipFileCRCError(entry.Local.Name);
      if (extracted_ + produced > kZipMaxTotalSize) RaiseArchiveTooLarge();
      limit = produced;
    }
    data.reserve(static_cast<std::size_t>(limit));
    // A fresh window is needed, as the counting pass has used up its own.
    TSubStream window(stream, std::string(), entry.DataLength, entry.DataStart);
    // The limit is now the declared or counted size, so output beyond it means the header does not
    // fit the data and is reported as a CRC error.
    if (InflateRaw(window, limit, &data, produced) != TInflate::Done) {
      data.clear();
      data.shrink_to_fit();
      throw EZipFileCRCError(entry.Local.Name);
    }
  } else if (declared > 0) {
    if (entry.DataStart < 0 || declared > stream.Size() - entry.DataStart) RaiseReadError();
    stream.Seek(entry.DataStart, TSeekOrigin::Beginning);
    data = ReadBytes(stream, declared);
  }

  // Data that ends before the declared size is dropped whole, so no partial content is handed out.
  if (declared > 0 && static_cast<std::int64_t>(data.size()) != declared) data.clear();
  if (ZipCrc32(data) != entry.Local.Crc32) throw EZipFileCRCError(entry.Local.Name);
  extracted_ += static_cast<std::int64_t>(data.size());
}

}  // namespace ferian
