/*
 * Builds binary documents byte by byte in memory and loads them through TDocument, from a stream
 * or from a temporary file, then checks the resulting model, the document number and the messages
 * shown. A builder collects the data part and the structure part separately and joins them behind
 * a signature and a header, so a test can damage one part and leave the other intact. Messages
 * gather in the runtime's headless sink and are never cleared here, which is why cases that
 * compare them start with a fresh runtime. The last test works on a field block alone.
 */
#include "core/documents/document.h"

#include <gtest/gtest.h>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/startup/userio.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// Builds binary document files the way the declaration program writes them.
class TDocFileBuilder {
 public:
  explicit TDocFileBuilder(std::string signature = "Nolabel") : signature_(std::move(signature)) {}

  // Writes the lowest byte first: 0xFFFF0001 in four bytes becomes 01 00 FF FF.
  static void PutUInt(std::string& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  static std::string Long(std::string_view text) {
    std::string out;
    // Two bytes of FF announce a four-byte length, so a text of exactly 65535 bytes needs the long
    // form too. A text of 70000 bytes starts with FF FF 70 11 01 00.
    if (text.size() >= 0xFFFF) {
      PutUInt(out, 0xFFFF, 2);
      PutUInt(out, static_cast<std::uint32_t>(text.size()), 4);
    } else {
      PutUInt(out, static_cast<std::uint32_t>(text.size()), 2);
    }
    return out + std::string(text);
  }
  static std::string Short(std::string_view text) {
    // The length has one byte, so the text must not exceed 255 bytes; a longer one would get a
    // wrapped length and shift all that follows.
    return std::string(1, static_cast<char>(text.size())) + std::string(text);
  }

  TDocFileBuilder& Line(std::string_view text) {
    data_ += Long(text);
    return *this;
  }
  // The marks that open and close a block are ordinary length-prefixed strings standing among the
  // values of the data part.
  TDocFileBuilder& Open() { return Line("@!@>>>"); }
  TDocFileBuilder& Close() { return Line("@!@<<<"); }
  TDocFileBuilder& Structure(std::string_view raw) {
    structure_ += raw;
    return *this;
  }
  // A block structure: count, the unused text, then entries of name and type.
  static std::string Block(const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::string& nested = {}, std::size_t nestedAfter = 0) {
    // The count is written as decimal text, not as a number, which lets other tests put "1x" or a
    // huge count in its place.
    std::string out = Short(std::to_string(entries.size())) + Short("");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out += Short(entries[i].first) + Short(entries[i].second);
      // A nested block's structure stands directly behind the entry that announces it, before the
      // next entry of the outer block; nestedAfter is that entry's index.
      if (!nested.empty() && i == nestedAfter) out += nested;
    }
    return out;
  }

  std::string Bytes() const {
    std::string out = signature_;
    std::string header;
    // Must match what is appended below: three four-byte numbers, one byte, the length byte of the
    // user name, the name and five bytes. With "BROKER" that is 25, so after the seven-byte
    // signature "Nolabel" the first number, the offset of the data part, is 32.
    const std::size_t headerSize = 12 + 1 + 1 + user_.size() + 5;  // five bytes nobody reads
    PutUInt(header, static_cast<std::uint32_t>(signature_.size() + headerSize), 4);
    PutUInt(header, 7, 4);
    PutUInt(header, 9, 4);
    header += static_cast<char>(0x2A);
    header += Short(user_);
    header += std::string(5, '\0');
    // The structure comes last, behind the data and one short string, although it describes the
    // data.
    return out + header + data_ + Short("unused") + structure_;
  }

  std::string user_ = "BROKER";

 private:
  std::string signature_;
  std::string data_;
  std::string structure_;
};

// The example document: MAIN with A, a nested G44 of two occurrences, and B.
TDocFileBuilder ExampleFile() {
  TDocFileBuilder file;
  // A nested block is its name, an opening mark, its occurrences and a closing mark. Each
  // occurrence is a header text followed by its values between marks of their own. The last Close
  // of the chain ends the root, which has no opening mark.
  file.Line("value of A").Line("G44").Open();
  file.Line("header 1").Open().Line("01.02.2021").Line("12.5").Close();
  file.Line("header 2").Open().Line("03.04.2021").Line("7").Close();
  file.Close().Line("value of B").Close();
  const std::string g44 = TDocFileBuilder::Block({{"D1", "D"}, {"D2", "N"}});
  // The index 1 places the structure of G44 right after its "==>" entry and before B.
  file.Structure(TDocFileBuilder::Block({{"A", "C"}, {"G44", "==>"}, {"B", "V"}}, g44, 1));
  return file;
}

const std::vector<std::string>& Shown(TRuntime& rt) {
  // The cast to a reference throws std::bad_cast if the runtime holds another kind of message
  // sink, so a wrong setup cannot pass as an empty list.
  return dynamic_cast<THeadlessMessages&>(*rt.messages).Shown();
}

}  // namespace

TEST(BinaryDocument, ExampleReadsIntoBlocksOccurrencesAndSequence) {
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromStream(ExampleFile().Bytes(), "example", true, TDocSource::Document));
  EXPECT_EQ(doc.UserName(), "BROKER");
  EXPECT_EQ(doc.HeaderByte(), 0x2A);
  EXPECT_FALSE(doc.IsXml());

  ASSERT_EQ(doc.FieldBlocks().size(), 2u);
  const TFieldBlock& mainFields = *doc.FieldBlocks()[0];
  const TFieldBlock& g44Fields = *doc.FieldBlocks()[1];
  EXPECT_EQ(mainFields.Name(), "MAIN");
  EXPECT_EQ(g44Fields.Name(), "G44");
  // The entry "==>" reads as type B, a block, and the type text "V" as C.
  EXPECT_EQ(std::string({mainFields.FieldType(0), mainFields.FieldType(1), mainFields.FieldType(2)}), "CBC");
  EXPECT_EQ(std::string({g44Fields.FieldType(0), g44Fields.FieldType(1)}), "DN");

  ASSERT_EQ(doc.DataBlocks().size(), 3u);
  const TDataBlock& root = *doc.DataBlocks()[0];
  const TDataBlock& first = *doc.DataBlocks()[1];
  const TDataBlock& second = *doc.DataBlocks()[2];
  // The root keeps the name G44 as a value at that field's place, so B stays at index 2 in step
  // with the structure. The occurrences' header texts do not appear among any values.
  EXPECT_EQ(root.Values, (std::vector<std::string>{"value of A", "G44", "value of B"}));
  EXPECT_EQ(doc.CurrentBlock(), &root);
  EXPECT_EQ(first.Name, "G44");
  EXPECT_EQ(first.Parent, &root);
  EXPECT_EQ(first.FieldBlock, &g44Fields);
  EXPECT_EQ(first.OccurNo, 1);
  EXPECT_EQ(second.OccurNo, 2);
  // SeqNo runs through all blocks of the document, so the two occurrences have 2 and 3, while
  // OccurNo counts them within G44 as 1 and 2.
  EXPECT_EQ(first.SeqNo, 2);
  EXPECT_EQ(second.SeqNo, 3);
  EXPECT_EQ(first.Next, &second);
  EXPECT_EQ(second.Prev, &first);
  EXPECT_EQ(first.Prev, nullptr);
  EXPECT_EQ(second.Next, nullptr);
  EXPECT_EQ(second.Values, (std::vector<std::string>{"03.04.2021", "7"}));

  EXPECT_EQ(doc.GetValueByPath("G44=2\\D2", true), "7");
  EXPECT_EQ(doc.GetValueByPath("B", true), "value of B");
  EXPECT_TRUE(Shown(rt).empty());
}

TEST(BinaryDocument, RegisteredKindSignatureAndFileOfAnotherKind) {
  TempDir dir;
  dir.Write("k.dcf", "[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=VRNGTD01\r\nKeyField=A\r\n");
  TRuntime rt;
  rt.DocKinds.ReadDcfFile(dir.File("k.dcf"));
  TDocument doc(rt, "gtd");
  EXPECT_EQ(doc.KindName(), "GTD");
  EXPECT_EQ(doc.Signature(), "VRNGTD01");

  TDocFileBuilder ours("VRNGTD01");
  ours.Line("10130010_1").Close();
  ours.Structure(TDocFileBuilder::Block({{"A", "C"}}));
  const std::string path = dir.Write("10130010_010120_0012345.gtd", ours.Bytes());
  ASSERT_TRUE(doc.LoadFromFile(path, true));
  // The number comes from field A, the kind's KeyField, although the file name also has the form
  // of a document number.
  EXPECT_EQ(doc.GetDocNumber(), "10130010_1");

  // Another kind's signature, and a file shorter than the signature: refused quietly.
  TDocFileBuilder other("VRNTD001");
  other.Line("x").Close();
  other.Structure(TDocFileBuilder::Block({{"A", "C"}}));
  // Both signatures are eight bytes long, so only their content tells the files apart.
  EXPECT_FALSE(doc.LoadFromStream(other.Bytes(), "other", true, TDocSource::File));
  EXPECT_FALSE(doc.LoadFromStream("VRN", "short", true, TDocSource::File));
  EXPECT_TRUE(Shown(rt).empty());
}

TEST(BinaryDocument, DocumentNumberFromTheFileName) {
  TempDir dir;
  TRuntime rt;
  TDocument doc(rt, "OPS");  // unknown kind: signature "Nolabel", no key field
  TDocFileBuilder file;
  file.Line("").Close();
  file.Structure(TDocFileBuilder::Block({{"A", "C"}}));
  // Without a key field the number is taken from the file name, its extension dropped and its
  // underscores turned into slashes.
  ASSERT_TRUE(doc.LoadFromFile(dir.Write("10130010_010120_0012345.ops", file.Bytes()), false));
  EXPECT_EQ(doc.GetDocNumber(), "10130010/010120/0012345");
  // The same document is loaded again, so this also checks that the number of the previous file
  // does not linger.
  ASSERT_TRUE(doc.LoadFromFile(dir.Write("plain.dat", file.Bytes()), false));
  EXPECT_EQ(doc.GetDocNumber(), "");
}

TEST(BinaryDocument, DamagedFilesGiveTheirMessages) {
  const std::string example = ExampleFile().Bytes();
  std::string hugeLength = TDocFileBuilder().Bytes();
  {
    // The data part starts with a string claiming 4 GB.
    TDocFileBuilder file;
    file.Structure(TDocFileBuilder::Block({{"A", "C"}}));
    hugeLength = file.Bytes();
    // The data part starts at byte 32: 7 for the signature, 14 for the fixed header fields and the
    // length byte, 6 for "BROKER" and 5 filler bytes. A change to the header in the builder must
    // be followed here.
    const std::size_t dataAt = 7 + 14 + 6 + 5;
    std::string claim;
    TDocFileBuilder::PutUInt(claim, 0xFFFF, 2);
    TDocFileBuilder::PutUInt(claim, 0xFFFFFFF0u, 4);
    hugeLength.insert(dataAt, claim + "abc");
  }
  std::string notANumber;
  {
    TDocFileBuilder file;
    file.Line("x").Close();
    file.Structure(TDocFileBuilder::Short("1x") + TDocFileBuilder::Short("") + TDocFileBuilder::Short("A") +
                   TDocFileBuilder::Short("C"));
    notANumber = file.Bytes();
  }
  std::string hugeCount;
  {
    TDocFileBuilder file;
    file.Line("x").Close();
    file.Structure(TDocFileBuilder::Short("2000000000") + TDocFileBuilder::Short("") +
                   TDocFileBuilder::Short("A") + TDocFileBuilder::Short("C"));
    hugeCount = file.Bytes();
  }
  std::string incomplete;
  {
    TDocFileBuilder file;
    file.Line("x").Close();
    file.Structure(TDocFileBuilder::Short("3") + TDocFileBuilder::Short("") + TDocFileBuilder::Short("A") +
                   TDocFileBuilder::Short("C"));
    incomplete = file.Bytes();
  }
  // More entries announced than bytes remain after them, at the top and in a
  // nested block.
  std::string moreThanBytes;
  {
    TDocFileBuilder file;
    file.Line("x").Close();
    // Nine entries are announced, but the two present take only eight bytes, so the count exceeds
    // even the bytes left.
    file.Structure(TDocFileBuilder::Short("9") + TDocFileBuilder::Short("") + TDocFileBuilder::Short("A") +
                   TDocFileBuilder::Short("C") + TDocFileBuilder::Short("B") + TDocFileBuilder::Short("N"));
    moreThanBytes = file.Bytes();
  }
  std::string nestedMoreThanBytes;
  {
    TDocFileBuilder file;
    file.Line("x").Close();
    // The outer block announces two entries and holds one; the nested block announces 50 and holds
    // one.
    file.Structure(TDocFileBuilder::Short("2") + TDocFileBuilder::Short("") + TDocFileBuilder::Short("G44") +
                   TDocFileBuilder::Short("==>") + TDocFileBuilder::Short("50") + TDocFileBuilder::Short("") +
                   TDocFileBuilder::Short("D1") + TDocFileBuilder::Short("D"));
    nestedMoreThanBytes = file.Bytes();
  }
  // The file ends inside an entry: its type is missing.
  std::string endsInAnEntry;
  {
    TDocFileBuilder file;
    file.Line("x").Close();
    // Unlike the cases above, the bytes stop between a name and its type, which is a read error
    // and not an incomplete structure.
    file.Structure(TDocFileBuilder::Short("9") + TDocFileBuilder::Short("") + TDocFileBuilder::Short("A") +
                   TDocFileBuilder::Short("C") + TDocFileBuilder::Short("B"));
    endsInAnEntry = file.Bytes();
  }
  std::string badOffset = example;
  // Bytes 7 to 10 hold the data offset, lowest byte first. Setting the last of them to 7F moves
  // the offset beyond two billion, far past the end of this file.
  badOffset[7] = '\x7F';
  badOffset[10] = '\x7F';

  // Cutting the example at 60 bytes leaves the length of "header 1" and only its first letter;
  // cutting it at 12 leaves one byte of the header's second number.
  struct Case {
    const char* what;
    std::string bytes;
    std::string fileMessage;
    std::string documentMessage;
  } cases[] = {
      {"truncated in the data part", example.substr(0, 60), "Ошибка чтения файла d"_w, "Ошибка чтения документа d"_w},
      {"truncated in the header", example.substr(0, 12), "Ошибка чтения файла d"_w, "Ошибка чтения документа d"_w},
      {"huge string length", hugeLength, "Ошибка чтения файла d"_w, "Ошибка чтения документа d"_w},
      {"count not a number", notANumber, "Ошибка чтения файла d"_w, "Ошибка чтения документа d"_w},
      {"data offset beyond the file", badOffset, "Ошибка чтения файла d"_w, "Ошибка чтения документа d"_w},
      {"structure ends early", incomplete, "Файл d испорчен"_w, "Документ d испорчен"_w},
      // A structure that ends between its entries is incomplete, however many it announced.
      {"count beyond the file", hugeCount, "Файл d испорчен"_w, "Документ d испорчен"_w},
      {"more entries than bytes", moreThanBytes, "Файл d испорчен"_w, "Документ d испорчен"_w},
      {"nested block with more entries than bytes", nestedMoreThanBytes, "Файл d испорчен"_w, "Документ d испорчен"_w},
      {"file ends inside an entry", endsInAnEntry, "Ошибка чтения файла d"_w, "Ошибка чтения документа d"_w},
  };
  // A fresh runtime for each case keeps the messages of earlier cases out of the comparison.
  for (const Case& c : cases) {
    TRuntime rt;
    TDocument doc(rt, "");
    EXPECT_FALSE(doc.LoadFromStream(c.bytes, "d", true, TDocSource::File)) << c.what;
    EXPECT_FALSE(doc.LoadFromStream(c.bytes, "d", true, TDocSource::Document)) << c.what;
    // This load fails with messages switched off, so the list must still hold just the two texts
    // of the loads before it; the source decides whether a text speaks of a file or a document.
    EXPECT_FALSE(doc.LoadFromStream(c.bytes, "d", false, TDocSource::Document)) << c.what;
    EXPECT_EQ(Shown(rt), (std::vector<std::string>{c.fileMessage, c.documentMessage})) << c.what;
  }
}

TEST(BinaryDocument, MissingFileWithAndWithoutMessages) {
  TRuntime rt;
  TDocument doc(rt, "");
  // The silent attempt goes first, so an unwanted message would show up before the reporting one
  // adds its own.
  EXPECT_FALSE(doc.LoadFromFile("/nonexistent/x.gtd", false));
  EXPECT_TRUE(Shown(rt).empty());
  EXPECT_FALSE(doc.LoadFromFile("/nonexistent/x.gtd", true));
  EXPECT_EQ(Shown(rt), (std::vector<std::string>{"Ошибка чтения файла /nonexistent/x.gtd"_w}));
}

TEST(BinaryDocument, LongStringsAndTypeTexts) {
  // Longer than 65534 bytes, so the builder writes it with the four-byte length.
  const std::string big(70000, 'z');
  TDocFileBuilder file;
  file.Line(big).Line("d").Line("n").Line("u").Line("e").Line("extra").Close();
  file.Structure(
      TDocFileBuilder::Block({{"BIG", "M"}, {"D", "DATE"}, {"N", "n"}, {"U", "X"}, {"E", ""}}));
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromStream(file.Bytes(), "d", true, TDocSource::File));
  const TFieldBlock& fields = *doc.FieldBlocks()[0];
  // DATE counts as D and a lower-case n as N, while the unknown X and the empty type both fall
  // back to C.
  EXPECT_EQ(std::string({fields.FieldType(0), fields.FieldType(1), fields.FieldType(2), fields.FieldType(3),
                         fields.FieldType(4)}),
            "MDNCC");
  EXPECT_EQ(doc.Root()->Values[0], big);
  // A value without a field is kept but has no name.
  EXPECT_EQ(doc.Root()->ValueCount(), 6);
  EXPECT_EQ(doc.GetValueByPath("E", false), "e");
}

TEST(BinaryDocument, NestingBeyondTheLimitIsDamage) {
  // Structure nested 300 deep.
  std::string structure;
  // Each turn holds one entry that announces a further nested block, so every turn goes one level
  // deeper.
  for (int i = 0; i < 300; ++i) structure += TDocFileBuilder::Short("1") + TDocFileBuilder::Short("") +
                                             TDocFileBuilder::Short("B") + TDocFileBuilder::Short("==>");
  TDocFileBuilder deepStructure;
  // A lone closing mark makes an empty root, so here the depth lies in the structure alone.
  deepStructure.Close();
  deepStructure.Structure(structure);
  // Data nested 300 deep under a flat structure.
  TDocFileBuilder deepData;
  // Each turn opens a block and one occurrence in it and closes neither, so the next B lies inside
  // that occurrence.
  for (int i = 0; i < 300; ++i) deepData.Line("B").Open().Line("h").Open();
  deepData.Structure(TDocFileBuilder::Block({{"B", "C"}}));
  for (const std::string& bytes : {deepStructure.Bytes(), deepData.Bytes()}) {
    TRuntime rt;
    TDocument doc(rt, "");
    EXPECT_FALSE(doc.LoadFromStream(bytes, "deep", true, TDocSource::File));
    EXPECT_EQ(Shown(rt), (std::vector<std::string>{"Ошибка чтения файла deep"_w}));
  }
}

TEST(BinaryDocument, CompositeValuesAndWidenedDates) {
  TDocFileBuilder file;
  // The literals are split because a hexadecimal escape takes in all hex digits after it: the f of
  // "first" would otherwise join \x01.
  file.Line("\x1E\x01\x1F\x01" "first\x1E\x1F\x02" "second\x1E").Line("").Line("").Line("01019").Line("01010").Close();
  file.Structure(TDocFileBuilder::Block({{"X", "C"}, {"X.A", "C"}, {"X.B", "C"}, {"7_1.DATE", "C"}, {"Y", "C"}}));
  TRuntime rt;
  TDocument doc(rt, "");
  ASSERT_TRUE(doc.LoadFromStream(file.Bytes(), "d", true, TDocSource::File));
  // The fields X.A and X.B are stored empty; their values come from the first and second parts
  // packed into X. The next path shows that case does not matter.
  EXPECT_EQ(doc.GetValueByPath("X.A", true), "first");
  EXPECT_EQ(doc.GetValueByPath("x.b", true), "second");
  // Stored as the five characters 01019, the date reads with six, its final 9 widened to 99.
  EXPECT_EQ(doc.GetValueByPath("7_1.DATE", true), "010199");
}

// The readers' question answers as IndexOf in every spelling, also for a name
// asked in vain before the field was added.
TEST(FieldBlock, AskedNamesAnswerAsTheIndex) {
  TFieldBlock block("MAIN");
  block.AddField("g33", kFieldText);
  block.AddField("Г32"_w, kFieldNumber);
  // The second round asks the same names again, hits as well as misses, so an answer kept from the
  // first round must agree too.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : {std::string("G33"), std::string("g33"), std::string("г32"_w),
                                    std::string("Г32"_w), std::string("G34"), std::string()})
      EXPECT_EQ(block.IndexOfAsked(name), block.IndexOf(name)) << name;
  }
  EXPECT_EQ(block.IndexOfAsked("г32"_w), 1);
  EXPECT_EQ(block.IndexOfAsked("g34"), -1);
  // G34 has been asked in vain several times by now, so adding it must overrule any remembered
  // miss. It gets index 2, behind the two fields already there.
  EXPECT_EQ(block.AddField("G34", kFieldText), 2);
  EXPECT_EQ(block.IndexOfAsked("g34"), 2);
  EXPECT_EQ(block.IndexOfAsked("Г32"_w), 1);
}
