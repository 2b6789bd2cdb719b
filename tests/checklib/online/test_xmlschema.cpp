// Where libxml2 finds an XML text broken, and the bound on attributes per
// element that is tested before libxml2 reads a text at all.
#include <gtest/gtest.h>

#include <string>

#include "checklib/online/xmlschema.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

// A start tag with the given number of attributes, each value holding a
// quoted '=' and '>' that are no attributes of their own.
std::string Crowded(int attributes) {
  std::string tag = "<E";
  for (int a = 0; a < attributes; ++a) tag += " A" + std::to_string(a) + "=\"x=>" + std::to_string(a) + "\"";
  return tag + ">1</E>";
}

}  // namespace

TEST(XmlFaultPlace, NamesTheLineAndColumnOrTheCrowdedElement) {
  const std::string crowded = "строка 3: элемент E имеет больше 256 атрибутов"_w;
  struct Case {
    const char* what;
    std::string text;
    std::string place;  // the whole answer, or its start when it ends in "*"
  } cases[] = {
      {"well-formed", "<?xml version=\"1.0\"?>\n<R>\n<A>1</A>\n</R>\n", ""},
      {"cut short", "<?xml version=\"1.0\"?>\n<R>\n<A>1</A>", "строка 3, столбец *"_w},
      {"mismatched close", "<R>\n  <A>1</B>\n</R>\n", "строка 2, столбец *"_w},
      {"as many attributes as allowed", "<?xml version=\"1.0\"?>\n<R>\n" + Crowded(kMaxXmlAttributes) + "</R>", ""},
      {"one attribute more", "<?xml version=\"1.0\"?>\n<R>\n" + Crowded(kMaxXmlAttributes + 1) + "</R>", crowded},
      {"100,000 attributes", "<?xml version=\"1.0\"?>\n<R>\n" + Crowded(100000) + "</R>", crowded},
      {"attributes in a comment and a CDATA section count for nothing",
       "<R>\n<!-- " + Crowded(1000) + " -->\n<A><![CDATA[" + Crowded(1000) + "]]></A></R>", ""},
  };
  for (const Case& c : cases) {
    const std::string place = XmlFaultPlace(c.text);
    if (!c.place.empty() && c.place.back() == '*')
      EXPECT_EQ(place.substr(0, c.place.size() - 1), c.place.substr(0, c.place.size() - 1)) << c.what;
    else
      EXPECT_EQ(place, c.place) << c.what << ": " << Win1251ToUtf8(place);
  }
}

TEST(SchemaErrorLine, KeepsTheMessageAfterTheDocumentsName) {
  struct Case {
    const char* line;
    const char* document;
    const char* kept;
  } cases[] = {
      {"gtd1.xml:line 5: bad", "gtd1.xml", "line 5: bad"},
      // A name with a colon of its own goes whole.
      {"g:td1.xml:line 5: bad", "g:td1.xml", "line 5: bad"},
      {"a:b:c.xml:msg", "a:b:c.xml", "msg"},
      // A line of another form: after its first colon, or whole without one.
      {"other.xml:msg", "gtd1.xml", "msg"},
      {"message without colon", "gtd1.xml", "message without colon"},
      {"gtd1.xml:", "gtd1.xml", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SchemaErrorLine(c.line, c.document), c.kept) << c.line;
}
