/*
 * Exercises the zip reader with archives assembled byte by byte, so that headers can disagree with
 * the data they describe, and with archives written by Python. An Entry says what to write and
 * what to falsify, BuildZip lays out the bytes, and TZipFile loads them and unpacks entries by
 * index. Faults in the structure surface while loading; wrong checksums, undecodable data and
 * excessive sizes surface when an entry's data are fetched. The limit on the total size builds up
 * over the fetches from one TZipFile, so the order and number of calls matter there.
 */
#include "checklib/nomenclature/zipfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "checklib/nomenclature/tnved.h"
#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

using namespace ferian;

namespace {

// ---- archives written here with zlib ---------------------------------------------

std::string Le(std::uint64_t value, int width) {
  // Lowest byte first, as zip records store their numbers: Le(0x0102, 2) gives the bytes 02 01.
  // Bits above the width are dropped silently.
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The raw deflate stream of the data; with Z_FULL_FLUSH an independent block
// that is not the stream's last.
std::string DeflateRaw(const std::string& data, int flush = Z_FINISH) {
  z_stream zs{};
  // The negative window size asks zlib for a bare deflate stream without its own header and
  // checksum, which is how zip stores entry data.
  EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The whole input goes through a single deflate call, so the buffer must hold all of the output.
  // deflateBound is a promise for Z_FINISH only; the 16 extra bytes leave room for the marker that
  // a flush appends.
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH must report the end of the stream, while a flush leaves the stream open and reports
  // plain success.
  EXPECT_EQ(deflate(&zs, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Describes one archive member. The defaults give an honest deflated entry, and a test changes
// only the field it wants to falsify. Setting rawData replaces the stored bytes alone: the
// checksum and the default size are still taken from data.
struct Entry {
  std::string name;  // as stored (bytes)
  std::string data;
  int method = 8;
  bool descriptor = false;          // general flag bit 3, sizes after the data
  int zip64Local = 0;               // size of a Zip64 block in the local extra (0: none)
  std::uint32_t crcXor = 0;         // alters the CRC written
  std::int64_t declaredSize = -1;   // the uncompressed size written (-1: the real one)
  std::string rawData;              // the stored bytes when not empty (instead of data)
};

// Writes the local headers with their data, then the directory, then the end record. extraCentral
// adds directory records that belong to no entry and that the end record's count leaves out.
std::string BuildZip(const std::vector<Entry>& entries, int extraCentral = 0, const std::string& comment = "") {
  std::string archive, central;
  for (const Entry& e : entries) {
    // rawData wins over the method, so an entry can claim to be deflated while holding bytes that
    // are no deflate stream. An empty rawData counts as not set.
    const std::string packed = !e.rawData.empty() ? e.rawData : e.method == 0 ? e.data : DeflateRaw(e.data);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                               static_cast<uInt>(e.data.size()))) ^ e.crcXor;
    const std::uint64_t size = e.declaredSize >= 0 ? static_cast<std::uint64_t>(e.declaredSize) : e.data.size();
    const std::uint16_t flags = e.descriptor ? 0x08 : 0;
    std::string extra;
    // The block holds its tag, its length and two eight-byte sizes, which take 16 bytes. The
    // resize makes the real length match the declared one: with 24 declared, eight zero bytes
    // follow, so the records after it still line up.
    if (e.zip64Local > 0) {
      extra = Le(1, 2) + Le(static_cast<std::uint64_t>(e.zip64Local), 2) + Le(size, 8) + Le(packed.size(), 8);
      extra.resize(4 + static_cast<std::size_t>(e.zip64Local), '\0');
    }
    // Taken before the header is appended, because the directory must point at the start of the
    // local header.
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    const bool zip64 = e.zip64Local > 0;
    std::string fields = Le(20, 2) + Le(flags, 2) + Le(static_cast<std::uint64_t>(e.method), 2) + Le(0x5A210000, 4);
    // With a descriptor the local header leaves checksum and sizes at zero, and the reader has to
    // find them behind the data. With Zip64 the two sizes are filled with ones and the real values
    // stand in the extra block.
    if (e.descriptor)
      fields += Le(0, 4) + Le(0, 4) + Le(0, 4);
    else
      fields += Le(crc, 4) + Le(zip64 ? 0xFFFFFFFF : packed.size(), 4) + Le(zip64 ? 0xFFFFFFFF : size, 4);
    archive += Le(kLocalHeaderSig, 4) + fields + Le(e.name.size(), 2) + Le(extra.size(), 2) + e.name + extra + packed;
    // The sizes in the descriptor are eight bytes wide for a Zip64 entry and four bytes otherwise.
    if (e.descriptor) {
      archive += Le(kDataDescriptorSig, 4) + Le(crc, 4);
      archive += zip64 ? Le(packed.size(), 8) + Le(size, 8) : Le(packed.size(), 4) + Le(size, 4);
    }
    // The directory carries the checksum and sizes in plain four-byte form even for descriptor and
    // Zip64 entries, and has no extra block.
    central += Le(kCentralHeaderSig, 4) + Le(20, 2) + Le(20, 2) + Le(flags, 2) +
               Le(static_cast<std::uint64_t>(e.method), 2) + Le(0x5A210000, 4) + Le(crc, 4) + Le(packed.size(), 4) +
               Le(size, 4) + Le(e.name.size(), 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) +
               Le(offset, 4) + e.name;
  }
  // Signature and 42 zero bytes make 46, the fixed length of a directory record without a name.
  for (int i = 0; i < extraCentral; ++i)
    central += Le(kCentralHeaderSig, 4) + std::string(42, '\0');
  const std::size_t centralOffset = archive.size();
  archive += central;
  archive += Le(kEndRecordSig, 4) + Le(0, 2) + Le(0, 2) + Le(entries.size(), 2) + Le(entries.size(), 2) +
             Le(central.size(), 4) + Le(centralOffset, 4) + Le(comment.size(), 2) + comment;
  return archive;
}

// Cuts the last repetition so that the length is exact. The piece must not be empty, or the loop
// would never reach a length above zero.
std::string Repeated(const std::string& piece, std::size_t length) {
  std::string text;
  while (text.size() < length) text += piece;
  text.resize(length);
  return text;
}

std::string Data(TZipFile& zip, int index) {
  std::string data;
  zip.GetData(index, data);
  return data;
}

// With the default index the archive is only loaded, which pins an error to loading; with an index
// the entry is fetched as well. An empty answer means nothing was thrown. Exceptions of other
// types are not caught and fail the test.
std::string ErrorOf(const std::string& blob, int dataIndex = -1) {
  try {
    TZipFile zip;
    zip.LoadFromString(blob);
    if (dataIndex >= 0) Data(zip, dataIndex);
  } catch (const EZipError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ZipFile, SignatureKindsAndCrc) {
  EXPECT_EQ(SignatureKind(kLocalHeaderSig), 2);
  EXPECT_EQ(SignatureKind(kDataDescriptorSig), 3);
  EXPECT_EQ(SignatureKind(kCentralHeaderSig), 4);
  EXPECT_EQ(SignatureKind(kZip64EndSig), 5);
  EXPECT_EQ(SignatureKind(kZip64LocatorSig), 6);
  EXPECT_EQ(SignatureKind(kEndRecordSig), 7);
  // In the byte order of the file this begins with "PK" but is no known record, so it is kind 1,
  // apart from values that do not begin with "PK" at all, which are kind 0.
  EXPECT_EQ(SignatureKind(0x09094b50), 1);
  EXPECT_EQ(SignatureKind(0x12345678), 0);
  EXPECT_EQ(ZipCrc32(""), 0u);
  // The widely published check value of CRC-32 for these nine digits, which ties the function to
  // the standard variant.
  EXPECT_EQ(ZipCrc32("123456789"), 0xCBF43926u);
}

// A blob that does not start like an archive counts as an archive without entries, not as an
// error. The last one is three bytes long, too short to hold even a signature.
TEST(ZipFile, EmptyBlobAndBlobWithoutHeaderHaveNoEntries) {
  for (const std::string& blob : {std::string(), std::string("no archive at all"), std::string(3, 'P')}) {
    TZipFile zip;
    EXPECT_NO_THROW(zip.LoadFromString(blob));
    EXPECT_EQ(zip.Count(), 0);
  }
}

TEST(ZipFile, StoredDeflatedAndEmptyEntries) {
  const std::string text = Repeated("Декларация на товары; "_w, 200000);
  TZipFile zip;
  zip.LoadFromString(BuildZip({{"a.txt", "stored bytes", 0}, {"b/c.xml", text, 8}, {"empty", "", 0}, {"e2", "", 8}},
                              0, "comment"));
  ASSERT_EQ(zip.Count(), 4);
  std::string name;
  zip.GetName(1, name);
  EXPECT_EQ(name, "b/c.xml");
  EXPECT_EQ(Data(zip, 0), "stored bytes");
  EXPECT_EQ(Data(zip, 1), text);
  // DataLength is the packed length: 200000 bytes of repeated text must shrink to less than 10000.
  EXPECT_LT(zip.GetEntry(1).DataLength, 10000);
  EXPECT_EQ(Data(zip, 2), "");
  EXPECT_EQ(Data(zip, 3), "");
  // "stored bytes" has 12 characters, and the two empty entries add nothing.
  EXPECT_EQ(zip.TotalUncompressed(), 12u + text.size());
  EXPECT_EQ(zip.Comment(), "comment");
  EXPECT_EQ(zip.EndRecordSignature(), kEndRecordSig);
  // Valid indexes are 0 to 3, so 4 is the first one past the end.
  EXPECT_THROW(zip.GetName(4, name), EZipError);
  std::string data;
  try {
    zip.GetData(4, data);
    ADD_FAILURE();
  } catch (const EZipError& e) {
    EXPECT_STREQ(e.what(), "Index out of range.");
  }
  zip.Clear();
  EXPECT_EQ(zip.Count(), 0);
}

TEST(ZipFile, NameIn866ComesOutIn1251) {
  const std::string name = "Декларация №1.xml"_w;
  TZipFile zip;
  // The name is stored in code page 866, where the Cyrillic letters and "№" have other byte values
  // than in 1251. A reader that returned the stored bytes would fail the comparison.
  zip.LoadFromString(BuildZip({{AnsiToOemText(name), "x", 0}}));
  std::string read;
  zip.GetName(0, read);
  EXPECT_EQ(read, name);
}

TEST(ZipFile, EntryNamesAreOnlyData) {
  // names that would leave a folder come back as they are; nothing is written
  TZipFile zip;
  zip.LoadFromString(BuildZip({{"../../etc/passwd", "a", 0}, {"/abs", "b", 0}, {"C:\\x", "c", 0}}));
  std::string name;
  zip.GetName(0, name);
  EXPECT_EQ(name, "../../etc/passwd");
  EXPECT_EQ(Data(zip, 2), "c");
}

TEST(ZipFile, DataDescriptorSkipsAFalseSignatureInsideTheData) {
  // stored data holding a descriptor signature whose sizes do not match its distance
  const std::string data = "abc" + Le(kDataDescriptorSig, 4) + Le(1, 4) + Le(999, 4) + Le(999, 4) + "tail of data";
  Entry stored{"dd.bin", data, 0, true};
  Entry deflated{"dd2.txt", Repeated("descriptor ", 5000), 8, true};
  TZipFile zip;
  zip.LoadFromString(BuildZip({stored, deflated}));
  ASSERT_EQ(zip.Count(), 2);
  // The local header gives zero for the length, so 31 can only come from the search for the
  // descriptor.
  EXPECT_EQ(zip.GetEntry(0).DataLength, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(zip.GetEntry(0).Descriptor.UncompressedSize, data.size());
  EXPECT_EQ(Data(zip, 0), data);
  EXPECT_EQ(Data(zip, 1), deflated.data);
}

TEST(ZipFile, MissingDataDescriptorIsAnError) {
  Entry e{"nodd", "abc", 0, true};
  std::string blob = BuildZip({e});
  // The replacement has the same length, so all other records keep their places and only the
  // search for the descriptor can fail.
  blob.replace(blob.find(Le(kDataDescriptorSig, 4)), 4, "XXXX");
  EXPECT_EQ(ErrorOf(blob),
            "В файле \"<blob>\" не обнаружена обязательная для данного файла сигнатура секции: \"Data descriptor 1\""_w);
}

TEST(ZipFile, SignatureAcrossAWindowBorderIsFound) {
  // the data are 61438 bytes long: the descriptor's signature spans the first window's end
  Entry e{"long.bin", Repeated("0123456789", 61438), 0, true};
  TZipFile zip;
  zip.LoadFromString(BuildZip({e}));
  EXPECT_EQ(Data(zip, 0), e.data);

  // Tests the search alone: on success the stream stands at the first byte of the signature, not
  // behind it.
  TBytesStream stream(std::string(61438, 'x') + Le(kDataDescriptorSig, 4) + "yy");
  ASSERT_TRUE(FindSignature(stream, kDataDescriptorSig));
  EXPECT_EQ(stream.Position(), 61438);
  // Starting one byte into the signature leaves nothing to find. A failed search must put the
  // stream back where it began, or the caller would lose its place.
  stream.Seek(61439, TSeekOrigin::Beginning);
  EXPECT_FALSE(FindSignature(stream, kDataDescriptorSig));
  EXPECT_EQ(stream.Position(), 61439);
}

TEST(ZipFile, Zip64LocalExtraAndItsLengthError) {
  Entry good{"z64.txt", Repeated("zip64 ", 3000), 8, false, 16};
  TZipFile zip;
  zip.LoadFromString(BuildZip({good}));
  EXPECT_TRUE(zip.GetEntry(0).Zip64);
  EXPECT_EQ(zip.GetEntry(0).Zip64Extra.UncompressedSize, good.data.size());
  EXPECT_EQ(Data(zip, 0), good.data);

  // The block really is 24 bytes long, so the archive is consistent in itself and only the
  // expected length of 16 is broken.
  Entry wrong{"z64.txt", "abc", 8, false, 24};
  const std::string error = ErrorOf(BuildZip({wrong}));
  // Position 0 compares the beginning of the message and leaves its remainder open.
  EXPECT_EQ(error.find("Длинна (24) дополнительных данных для Zip64 отличается от ожидаемой (16). Файл \"z64.txt\""_w),
            0u)
      << Win1251ToUtf8(error);
}

TEST(ZipFile, CrcErrorNamesTheEntry) {
  Entry e{"bad.txt", Repeated("crc ", 1000), 8};
  // Flips the lowest bit of the checksum wherever it is written. The data stay intact, so loading
  // succeeds and the mismatch appears only once the entry has been inflated.
  e.crcXor = 1;
  EXPECT_EQ(ErrorOf(BuildZip({e}), 0), "CRC Error in \"bad.txt\".");
  TZipFile zip;
  zip.LoadFromString(BuildZip({e}));
  // The checksum error has a type of its own, and ErrorOf above shows that it can also be caught
  // as EZipError.
  EXPECT_THROW(Data(zip, 0), EZipFileCRCError);
}

TEST(ZipFile, MalformedArchivesFailCleanly) {
  const std::string good = BuildZip({{"a.txt", Repeated("abc", 3000), 8}});
  // truncated in the middle of the data
  EXPECT_EQ(ErrorOf(good.substr(0, 40)), "Stream read error");
  // a record that is no header after the data
  std::string wrongSig = good;
  wrongSig.replace(wrongSig.find(Le(kCentralHeaderSig, 4)), 4, Le(0x11111111, 4));
  EXPECT_NE(ErrorOf(wrongSig).find("неверная сигнатура: 0x11111111"_w), std::string::npos);
  // a compressed size far beyond the archive is refused before it is read
  std::string huge = good;
  // Byte 18 of the local header is the packed size: signature 4, version 2, flags 2, method 2,
  // time and date 4, checksum 4.
  huge.replace(18, 4, Le(0x7FFFFFF0, 4));
  EXPECT_EQ(ErrorOf(huge), "Stream read error");
  // more directory records than entries
  EXPECT_EQ(ErrorOf(BuildZip({{"a", "a", 0}}, 1)), "List index out of bounds (1)");
  // a deflated entry whose data are no deflate stream
  Entry junk{"junk", "whatever", 8};
  // These bytes start with a block type that deflate reserves, so inflation fails at once. The
  // failure is reported with the same words as a wrong checksum.
  junk.rawData = std::string(40, '\xFF');
  EXPECT_EQ(ErrorOf(BuildZip({junk}), 0), "CRC Error in \"junk\".");
}

TEST(ZipFile, InflationStopsPastTheDeclaredSizeOrTheCap) {
  const std::string zeros(4 * 1024 * 1024, '\0');
  Entry declared{"bomb", zeros, 8};
  declared.declaredSize = 1000;  // a small archive claiming a small entry
  // The checksum written belongs to the full 4 MB, so the error comes from output running past the
  // declared 1000 bytes.
  EXPECT_EQ(ErrorOf(BuildZip({declared}), 0), "CRC Error in \"bomb\".");

  // a declared size that no deflate stream of that length can reach
  Entry liar{"liar", "tiny", 8};
  // About 2 GB from a handful of packed bytes is beyond deflate's ratio of roughly 1000 to 1. This
  // gets the checksum message, unlike the reachable but excessive sizes further down, which get
  // the size message.
  liar.declaredSize = 0x7FFFFFFF;
  EXPECT_EQ(ErrorOf(BuildZip({liar}), 0), "CRC Error in \"liar\".");

  // without a declared size the cap holds
  Entry undeclared{"bomb", zeros, 8};
  // A declared size of 0 with data present counts as unknown, which leaves InflateCap as the
  // bound: 1 MB here against 4 MB of zeros.
  undeclared.declaredSize = 0;
  TZipFile zip;
  zip.InflateCap = 1024 * 1024;
  zip.LoadFromString(BuildZip({undeclared}));
  std::string data;
  EXPECT_THROW(zip.GetData(0, data), EZipError);
  // What was inflated before the stop must not reach the caller.
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(TZipFile().InflateCap, kZipMaxEntrySize);
}

// A raw deflate stream of packedSize bytes that inflates to about a thousand
// times as many zeros: independent blocks of 1 MB of zeros, then an empty
// final block.
std::string ZeroBomb(std::size_t packedSize) {
  // A full flush ends on a byte boundary and forgets earlier data, so copies of the block can be
  // strung together and still decode.
  const std::string block = DeflateRaw(std::string(1 << 20, '\0'), Z_FULL_FLUSH);
  std::string bomb;
  while (bomb.size() + block.size() + 2 <= packedSize) bomb += block;
  // The length is given because the second byte is zero and would end a plain C string. The loop
  // reserves these two bytes, so the result stays within packedSize unless that is too small even
  // for them.
  return bomb + std::string("\x03\x00", 2);
}

// Works on an archive already loaded, so repeated calls count against the same total; ErrorOf
// would start afresh each time.
std::string ErrorOfData(TZipFile& zip, int index) {
  try {
    Data(zip, index);
  } catch (const EZipError& e) {
    return e.what();
  }
  return "";
}

TEST(ZipFile, EntriesAndArchivesLargerThanTheLimitsAreRefused) {
  const std::string limits = " байт, допустимо не более 67108864 и не более чем в 200 раз больше сжатого"_w;
  struct Case {
    const char* name;
    std::size_t packed;
    std::int64_t declared;
    std::string error;
  };
  // The limit is 64 MB or 200 times the packed size, whichever is smaller, but not below 1 MB.
  // About 400 kB packed would allow some 80 MB, so the fixed 64 MB applies; 2100 bytes would allow
  // about 420000, so the floor of 1048576 applies.
  const Case cases[] = {
      // an entry over the fixed size, whatever it declares
      {"big", 400 << 10, kZipMaxEntrySize + 1, "Элемент \"big\" архива слишком велик: 67108865"_w + limits},
      {"unsized", 400 << 10, 0, "Элемент \"unsized\" архива слишком велик: > 67108864"_w + limits},
      // 2 MB from 2 kB: more than 200 times its packed size
      {"ratio", 2100, 2 << 20,
       "Элемент \"ratio\" архива слишком велик: 2097152 байт, допустимо не более 1048576 и не более чем в 200 раз больше сжатого"_w},
      // up to 1 MB the ratio does not count
      {"small", 1100, 1 << 20, ""},
  };
  for (const Case& c : cases) {
    Entry entry{c.name, "", 8};
    entry.rawData = ZeroBomb(c.packed);
    entry.declaredSize = c.declared;
    // Only the accepted case needs data that match, because only there is the checksum compared.
    // The others keep the checksum of nothing and still get the size message.
    if (c.error.empty()) entry.data = std::string(static_cast<std::size_t>(c.declared), '\0');
    TZipFile zip;
    zip.LoadFromString(BuildZip({entry}));
    EXPECT_EQ(ErrorOfData(zip, 0), c.error) << c.name;
  }

  // The packed nomenclature is read by the same reader: one that would unpack
  // past the limits is no image.
  Entry nomenclature{"TN2.TNF", "", 8};
  nomenclature.rawData = ZeroBomb(400 << 10);
  nomenclature.declaredSize = 0;
  std::string packed = BuildZip({nomenclature});
  // Turns the archive into the packed nomenclature form by combining each byte with the key, so
  // that the refusal comes from the size and not from an unreadable file.
  for (char& c : packed) c = static_cast<char>(static_cast<unsigned char>(c) ^ kNomenclatureKey);
  // A leftover value, to show that a refused file empties the output.
  std::string image = "stale";
  EXPECT_FALSE(NomenclatureImageFromFile(packed, image));
  EXPECT_TRUE(image.empty());

  // All entries of one archive together: at most 256 MB.
  const std::string megabyte(1 << 20, '\0');
  Entry zeros{"", "", 8};
  zeros.rawData = ZeroBomb(1100);  // 1 MB of zeros
  zeros.declaredSize = 1 << 20;
  // The checksum of the empty data field is 0, so combining it with the real one writes the real
  // one. That avoids holding a megabyte of zeros in each of the 257 entries.
  zeros.crcXor = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(megabyte.data()), 1 << 20));
  std::vector<Entry> many(257, zeros);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);
  TZipFile zip;
  zip.LoadFromString(BuildZip(many));
  // 256 entries of 1 MB make exactly 268435456 bytes, which is still allowed; the next one goes
  // over. Each entry passes its own limit, so only the total can refuse it.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ErrorOfData(zip, i), "") << i;
  EXPECT_EQ(ErrorOfData(zip, 256), "Архив слишком велик: его элементы вместе больше 268435456 байт"_w);
}

// The peak of resident memory while a 4 MB bomb is read in a child process,
// in MB; -1 when it cannot be measured.
long PeakMegabytesReading(const std::string& blob) {
  // A child process keeps the memory used by other tests out of the figure, and its exit status
  // carries the answer: 0 to 249 are megabytes, 250 means the bomb was read whole, 255 means no
  // measurement.
  const pid_t child = fork();
  if (child == 0) {
    // "5" resets the peak of the process's resident set (VmHWM).
    std::ofstream("/proc/self/clear_refs") << "5";
    // Returns the number after the key, in kB as the kernel prints it. atol skips the blanks
    // before it and stops at the unit.
    auto statusValue = [](const char* key) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
      return -1l;
    };
    // The child starts with the memory of its parent, so the growth is counted from here.
    const long before = statusValue("VmRSS:");
    try {
      TZipFile zip;
      zip.LoadFromString(blob);
      std::string data;
      zip.GetData(0, data);
      // _exit leaves at once, without running the parent's exit handlers or flushing its buffered
      // output a second time.
      _exit(250);  // the bomb was read whole
    } catch (const EZipError&) {
    }
    const long peak = statusValue("VmHWM:");
    // Capped at 249 so that a large figure cannot be mistaken for one of the two special values.
    _exit(before < 0 || peak < 0 ? 255 : static_cast<int>(std::min(249l, (peak - before) / 1024)));
  }
  int status = 0;
  // A child that was killed or crashed counts as no measurement, which makes the calling test
  // fail.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

TEST(ZipFile, AFourMegabyteBombIsReadInBoundedMemory) {
  const std::string bomb = ZeroBomb(4 << 20);  // about 4 GB of zeros
  // An honest huge size, an unknown size, and a size that sits exactly on the limit: none may make
  // the reader allocate by what the header says or inflate without end. The first is built in 64
  // bits because 4000 shifted by 20 overflows an int.
  for (const std::int64_t declared : {std::int64_t{4000} << 20, std::int64_t{0}, kZipMaxEntrySize}) {
    Entry entry{"bomb", "", 8};
    entry.rawData = bomb;
    entry.declaredSize = declared;
    const long peak = PeakMegabytesReading(BuildZip({entry}));
    ASSERT_GE(peak, 0) << declared;
    // 100 MB is above the 64 MB allowed for one entry and far below the 4 GB the bomb holds.
    EXPECT_LT(peak, 100) << declared;
  }
}

TEST(ZipFile, LoadFromStreamReadsFromTheStreamsPosition) {
  TBytesStream stream("prefix" + BuildZip({{"s.txt", "from a stream", 8}}));
  // Skips the six bytes of "prefix". The offsets inside the archive count from its own start, so
  // they are six too small for this stream and must not be taken as stream positions.
  stream.Seek(6, TSeekOrigin::Beginning);
  TZipFile zip;
  zip.LoadFromStream(stream);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(Data(zip, 0), "from a stream");
  // a second archive replaces the first
  zip.LoadFromString(BuildZip({{"a", "1", 0}, {"b", "2", 0}}));
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Data(zip, 1), "2");
}

TEST(ZipFile, SubStreamShowsThePrefixBeforeTheWindow) {
  TBytesStream base("0123456789");
  // Shows "ab" followed by 4 bytes of the base from offset 3, so the size is 2 + 4 = 6.
  TSubStream window(base, "ab", 4, 3);
  EXPECT_EQ(window.Size(), 6);
  std::string bytes(10, '\0');
  bytes.resize(window.Read(bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, "ab3456");
  // Position 1 is still inside the prefix, which has no place in the base to write to.
  window.Seek(1, TSeekOrigin::Beginning);
  EXPECT_THROW(window.Write("X", 1), EZipError);
  window.Seek(2, TSeekOrigin::Beginning);
  // Position 2 is the first byte behind the prefix, offset 3 of the base, so X and Y replace 3 and
  // 4.
  window.Write("XY", 2);
  EXPECT_EQ(base.Bytes(), "012XY56789");
  // An empty window hides the prefix too: the size is 0 and not 2.
  EXPECT_EQ(TSubStream(base, "ab", 0, 3).Size(), 0);
}

// Archives written by Python's zipfile: stored, deflated, with data descriptors
// (written to a stream that cannot seek), with Zip64 extras, with a comment.
TEST(ZipFile, ArchivesOfPythonsZipfile) {
  ferian::testing::TempDir dir;
  const std::string script = R"PY(
import io, sys, zipfile
out = sys.argv[1]
text = ("Python zipfile line\n" * 4000).encode()
with zipfile.ZipFile(out + "plain.zip", "w") as z:
    z.writestr(zipfile.ZipInfo("stored.txt"), b"stored by python", compress_type=zipfile.ZIP_STORED)
    z.writestr("deflated.txt", text, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("empty.txt", b"")
    z.comment = b"python comment"
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(out + "stream.zip", "wb") as f:
    with zipfile.ZipFile(Unseekable(f), "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("streamed.txt", text)
        with z.open("forced64.txt", "w", force_zip64=True) as e:
            e.write(text)
with zipfile.ZipFile(out + "zip64.zip", "w", compression=zipfile.ZIP_DEFLATED) as z:
    with z.open("big64.txt", "w", force_zip64=True) as e:
        e.write(text)
)PY";
  dir.Write("make.py", script);
  // The script joins the folder and the file names by plain concatenation, so the path passed must
  // end with a separator. The run has to exit with 0, otherwise there is nothing to read below.
  ASSERT_EQ(ferian::testing::RunWithoutDisplay("/usr/bin/python3", {dir.File("make.py"), dir.Path()}, dir.Path(), dir.Path()),
            0);
  std::string text;
  // Must stay the same as the text in the script, line and count.
  for (int i = 0; i < 4000; ++i) text += "Python zipfile line\n";

  std::string blob;
  ASSERT_TRUE(ReadWholeFile(dir.File("plain.zip"), blob));
  TZipFile plain;
  plain.LoadFromString(blob);
  ASSERT_EQ(plain.Count(), 3);
  EXPECT_EQ(Data(plain, 0), "stored by python");
  EXPECT_EQ(Data(plain, 1), text);
  EXPECT_EQ(Data(plain, 2), "");
  EXPECT_EQ(plain.Comment(), "python comment");

  ASSERT_TRUE(ReadWholeFile(dir.File("stream.zip"), blob));
  TZipFile streamed;
  streamed.LoadFromString(blob);
  ASSERT_EQ(streamed.Count(), 2);
  // Confirms that Python really set the descriptor flag; otherwise the test would pass without
  // touching that path.
  EXPECT_NE(streamed.GetEntry(0).Local.Flags & 0x08, 0);
  EXPECT_EQ(Data(streamed, 0), text);
  // This entry combines a descriptor with Zip64, so the sizes behind its data are eight bytes
  // wide, a pairing that the entries built by hand above do not use.
  EXPECT_TRUE(streamed.GetEntry(1).Zip64);
  EXPECT_EQ(Data(streamed, 1), text);

  ASSERT_TRUE(ReadWholeFile(dir.File("zip64.zip"), blob));
  TZipFile zip64;
  zip64.LoadFromString(blob);
  ASSERT_EQ(zip64.Count(), 1);
  EXPECT_TRUE(zip64.GetEntry(0).Zip64);
  EXPECT_EQ(Data(zip64, 0), text);
}
