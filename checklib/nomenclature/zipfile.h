// The ZIP archive reader: archives held in memory (electronic documents kept
// as compressed blobs in the declaration program's database, the packed form
// of the commodity nomenclature). The records of the format are walked from
// the front; one entry record is kept per local header, and an entry's
// contents, stored or deflated, are extracted with a CRC-32 check.
//
// Every length and offset read from an archive is checked against what is
// left of it before anything is allocated or read. Every failure is raised
// as EZipError (EZipFileCRCError for a failed CRC check); callers treat it as
// an unreadable archive. Entry names are data: the reader never uses them as
// paths.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

// A failure of the archive reader; the message is Windows-1251 text.
class EZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The contents of an entry do not match its CRC-32: "CRC Error in "name"."
class EZipFileCRCError : public EZipError {
 public:
  explicit EZipFileCRCError(std::string_view entryName);
};

// What an archive may unpack to, so that a small blob cannot become
// gigabytes: an entry at most kZipMaxEntrySize bytes, and one larger than
// kZipRatioFloor at most kZipMaxRatio times its packed size; all entries of
// an archive together at most kZipMaxTotalSize. A larger entry or archive is
// refused with an EZipError that says so.
inline constexpr std::int64_t kZipMaxEntrySize = 64ll << 20;
inline constexpr std::int64_t kZipMaxTotalSize = 256ll << 20;
inline constexpr std::int64_t kZipMaxRatio = 200;
inline constexpr std::int64_t kZipRatioFloor = 1ll << 20;

// ---- streams ------------------------------------------------------------------

enum class TSeekOrigin { Beginning, Current, End };

// A byte stream with a position, as the reader walks archives.
class TZipStream {
 public:
  virtual ~TZipStream() = default;
  // Reads up to count bytes; returns how many were read.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;
  virtual void SetSize(std::int64_t size) = 0;
  std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
};

// A stream over bytes in memory (a copy of the blob it is made from).
class TBytesStream : public TZipStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  void SetSize(std::int64_t size) override;
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
};

// A read window over a base stream: a prefix text, then the base stream's
// bytes from the start offset. Its size is the data length plus the prefix
// length (0 when no data length is given); positions are window positions.
class TSubStream : public TZipStream {
 public:
  TSubStream(TZipStream& base, std::string prefix, std::int64_t size, std::int64_t start);
  std::size_t Read(void* buffer, std::size_t count) override;
  // Bytes over the prefix must equal it ("Error data"); the rest goes to the
  // base stream and grows the window.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() const override { return size_; }
  void SetSize(std::int64_t size) override { size_ = size < 0 ? 0 : size; }

 private:
  TZipStream& base_;
  std::string prefix_;
  std::int64_t size_;
  std::int64_t start_;
  std::int64_t position_ = 0;
};

// ---- records ------------------------------------------------------------------

// Record signatures of the format.
inline constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
inline constexpr std::uint32_t kDataDescriptorSig = 0x08074b50;
inline constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
inline constexpr std::uint32_t kZip64EndSig = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
inline constexpr std::uint32_t kEndRecordSig = 0x06054b50;

// 2 local header, 3 data descriptor, 4 central directory header, 5 Zip64 end
// record, 6 Zip64 locator, 7 end record, 1 another value holding all bits of
// 0x4b50, 0 none.
int SignatureKind(std::uint32_t value);

// The CRC-32 of the ZIP format (0 for an empty text).
std::uint32_t ZipCrc32(std::string_view data);

struct TZipLocalHeader {
  std::uint32_t Signature = 0;
  std::uint16_t VersionNeeded = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint32_t DateTime = 0;  // DOS time and date
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t NameLength = 0;
  std::uint16_t ExtraLength = 0;
  std::string Name;  // converted from code page 866
  std::string Extra;
};

struct TZipCentralHeader {
  std::uint32_t Signature = 0;
  std::uint16_t VersionMadeBy = 0;
  std::uint16_t VersionNeeded = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t Time = 0;
  std::uint16_t Date = 0;
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t NameLength = 0;
  std::uint16_t ExtraLength = 0;
  std::uint16_t CommentLength = 0;
  std::uint16_t DiskNumberStart = 0;
  std::uint16_t InternalAttributes = 0;
  std::uint32_t ExternalAttributes = 0;
  std::uint32_t LocalHeaderOffset = 0;
  std::string Name;
  std::string Extra;
  std::string Comment;
};

struct TZipDataDescriptor {
  std::uint32_t Crc32 = 0;
  std::uint64_t CompressedSize = 0;
  std::uint64_t UncompressedSize = 0;
};

// The Zip64 extended information extra field (header id 1).
struct TZip64Extra {
  std::uint16_t HeaderId = 0;
  std::uint16_t DataSize = 0;
  std::uint64_t UncompressedSize = 0;
  std::uint64_t CompressedSize = 0;
  std::uint64_t LocalHeaderOffset = 0;
  std::uint32_t DiskNumberStart = 0;
};

// One entry of an archive.
struct TFileDataStructure {
  std::int64_t DataStart = 0;   // start of the entry's data in the archive
  std::int64_t DataLength = 0;  // length of its compressed data
  std::unique_ptr<TZipStream> Payload;  // the contents of a new entry (not used when reading)
  bool Zip64 = false;           // a Zip64 extended information block was found
  std::int64_t LocalHeaderOffset = 0;
  TZipCentralHeader Central;
  TZipDataDescriptor Descriptor;
  TZip64Extra Zip64Extra;
  TZipLocalHeader Local;

  // A record for a new entry: deflated, version 20, stamped with the DOS
  // time and date given.
  static std::unique_ptr<TFileDataStructure> Create(std::uint32_t dosDateTime);
};

// The DOS time and date (time in the low 16 bits) of a moment.
std::uint32_t DosDateTime(double when);

// Which Zip64 values an extra field is expected to hold.
struct TZip64Expected {
  bool UncompressedSize = false;
  bool CompressedSize = false;
  bool Offset = false;
  bool DiskNumber = false;
};
int Zip64ExtraSize(const TZip64Expected& expected);

// Finds the Zip64 block (id 1) of an extra field and copies the expected
// values into the target (zeroed first with clear). A block whose size
// differs from the expected one raises the Zip64 length error; position is
// where the extra field lies, for the message. True when a block was found.
bool ReadZip64Extra(std::string_view extra, std::string_view entryName, bool clear, TZip64Extra& target,
                    const TZip64Expected& expected, std::int64_t position);

// Searches forward from the stream's position for the 4-byte value, in
// windows of at most 61440 bytes that overlap by 3. Found: the stream stands
// at the value. Not found: the stream stays where it stood.
bool FindSignature(TZipStream& stream, std::uint32_t value);

// Finds the data descriptor of an entry written with general flag bit 3 (the
// stream stands at the entry's data): the first descriptor whose compressed
// size equals its distance from the data start. False when none.
bool ReadDataDescriptor(TZipStream& stream, TFileDataStructure& entry);

// One archive.
class TZipFile {
 public:
  TZipFile() = default;
  ~TZipFile() = default;
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // Reads an archive held in a text.
  void LoadFromString(std::string_view blob);
  // Reads an archive from the stream's position; the stream is not owned and
  // must outlive the reader.
  void LoadFromStream(TZipStream& stream);

  int Count() const { return static_cast<int>(entries_.size()); }
  void GetName(int index, std::string& name) const;
  const TFileDataStructure& GetEntry(int index) const;
  // The entry's contents.
  void GetData(int index, std::string& data);
  // Frees all entry records.
  void Clear() { entries_.clear(); }

  // The archive's records as read.
  std::uint64_t TotalUncompressed() const { return total_; }
  const std::string& Comment() const { return comment_; }
  bool HasZip64EndRecord() const { return zip64End_; }
  std::uint32_t EndRecordSignature() const { return endSignature_; }
  const std::string& EndRecord() const { return endRecord_; }  // the 18 bytes after its signature

  // Largest output of a deflated entry that declares no size (never more
  // than the limits above).
  std::int64_t InflateCap = kZipMaxEntrySize;

 private:
  void Parse();
  const TFileDataStructure& EntryAt(int index) const;

  TZipStream* stream_ = nullptr;
  std::unique_ptr<TZipStream> owned_;
  std::uint32_t endSignature_ = 0;
  std::string endRecord_;
  std::string sourceName_;
  std::vector<std::unique_ptr<TFileDataStructure>> entries_;
  std::uint64_t total_ = 0;
  std::int64_t extracted_ = 0;  // bytes handed out by GetData since the archive was read
  bool zip64End_ = false;
  std::uint32_t zip64LocatorSignature_ = 0;
  std::string zip64Locator_;
  std::uint32_t zip64EndSignature_ = 0;
  std::string zip64EndRecord_;
  std::string comment_;
};

}  // namespace ferian
