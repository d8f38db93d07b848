// Reads a small text file of nested tags ("<server><name> a </name></server>")
// into a map from tag path to value. The key is the path of open tags, each
// written "<name>" in lower case, outermost first; the value is the text from
// behind the innermost tag's ">" to the next "<", leading blanks removed
// (trailing ones stay). A tag beginning with "/" closes the innermost open
// tag, whatever its name. Attributes and entities mean nothing: an attribute
// stays part of the tag text and of the key.
#pragma once

#include <map>
#include <string>

using TagMap = std::map<std::string, std::string>;

// False when the file cannot be opened (the map is then empty); true
// otherwise, also for a file without tags.
bool ReadTagFile(std::string path, TagMap& map);
// The same rules over text in memory.
void ParseTagText(const std::string& text, TagMap& map);
