// XML documents and field paths. TDocument::LoadFromXml reads an electronic
// document into the block model of core/document.h: elements with child
// elements become blocks, elements with text become fields. The reader works
// on the text as the declaration program's own reader sees it (upper-cased,
// Windows-1251) but with offsets into one buffer, so a document of thousands
// of goods items loads in linear time. Nothing is fetched from the network and
// no entity is loaded.
//
// The text routines below serve the reader, the field paths and the callers
// that name documents by their identifiers.
#pragma once

#include <string>
#include <string_view>

#include "core/documents/document.h"
#include "core/text/listmatch.h"

namespace ferian {

// A text longer than three bytes starting with the UTF-8 byte-order mark is
// UTF-8 (the mark is removed); so is a text declaring encoding="UTF-8".
bool IsUtf8Text(std::string& text);
// True when every character belongs to the set (also for an empty text).
bool AllCharsInSet(std::string_view text, const TCharSet& set);
// A GUID text of 36 characters, optionally inside braces.
bool IsGuidText(std::string_view text);
// The GUID a file is named after ("{...}" or the name before its first dot); empty when none.
std::string GuidFromFileName(std::string_view fileName);
// Decodes &lt; &gt; &amp; &quot; &apos; and numeric references (decimal, or
// hexadecimal after "x"); code points become Windows-1251, "?" where the code
// page has none. A reference of value 0 ends the decoding. The result is trimmed.
std::string DecodeXmlEntities(std::string_view text);
// Hexadecimal digits as a number; 0 for an empty text or any other character.
long long HexToInt(std::string_view text);

// An XML value decoded for its field type: line-break references, entities,
// "TRUE" as "1" for logical fields, dates as DD.MM.YYYY.
std::string DecodeXmlValue(std::string_view text, char fieldType);
// Removes line feeds and control characters; carriage returns become blanks.
std::string CleanValueText(std::string_view text);
// Part k of a composite value (parts marked by 0x1F followed by the byte k,
// ended by 0x1E), cleaned and trimmed.
std::string GetSubValue(std::string_view value, int k);

// The field path of a field of the model's current block for the protocol:
// the chain of the current block and its ancestors below the root, each as
// name\occurrence\, followed by the field. A field beginning with "MAIN\"
// comes back unchanged.
std::string BuildFieldPath(const TDocument& doc, std::string_view field);

}  // namespace ferian
