// The schema check of an XML document checked in XML mode: the document
// against the schema its root's mapping names (the program's Parvek/xmlconv/
// folder), through libxml2 loaded on first use. Nothing is fetched: the
// document is read without the network, entities are not substituted, no DTD
// is loaded, and the schema may include only files of its own folder.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
class TCheckDoc;

// Checks rt.XmlFileName; adds each schema error to the context's schema
// errors ("<document>:" cut from the front) and gives true when the context
// holds none afterwards. A check that cannot run, or finds the document
// invalid, also records the general schema error.
bool CheckXmlSchema(TRuntime& rt, TCheckDoc& doc);

// Start tags with more attributes than this are refused before libxml2 reads
// the document (see README, "What it refuses").
constexpr int kMaxXmlAttributes = 256;

// Where the XML text breaks the rules of XML, as libxml2 finds them, read
// without the network and without entities: "строка <line>, столбец
// <column>: <message>"; an element with more than kMaxXmlAttributes
// attributes by its line and name. Empty when libxml2 reads the text.
std::string XmlFaultPlace(const std::string& text);

// The line kept of a schema error "<document>:<message>": the text after the
// document's name and its ':' (a name may hold a colon itself); for a line
// that does not begin so, the text after the first ':', the whole line when
// it has none.
std::string SchemaErrorLine(const std::string& line, std::string_view document);

}  // namespace ferian
