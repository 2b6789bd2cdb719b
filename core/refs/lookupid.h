// The identity under which the lookup cache keeps an answer, formed part by
// part into a text kept by the caller: asking the cache then forms no text
// per part. TLookupKey's StateId and ValueId are made of the same parts.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

// Appends a part upper-cased and prefixed by its length ("5:VALUE").
void AppendLookupIdPart(std::string& id, std::string_view part);
// Appends the column of a value identity ("#" and the column as a part).
void AppendLookupIdColumn(std::string& id, std::string_view column);

}  // namespace ferian
