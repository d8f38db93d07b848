// The Filename value of a request, split into folder and file name, and the
// check that a file name can be joined to the cache folder safely.
#pragma once

#include <string>

// Splits at the last "\" after the first character (at the last "/" when the
// value has no "\" there): the part up to and including it is the path, the
// rest the file name. Without such a separator the whole value is the file
// name and the path is empty.
void SplitRequestFilename(const std::string& strValue, std::string& strPath, std::string& strFilename);

// A file name is joined to the cache folder for copies and deletes, so it
// must name a file inside that folder: not empty, not "." or "..", and free
// of "/", "\", ":", the wildcards "*" and "?" (a search would match other
// files), "|" (it would hold part of a credential group) and control
// characters.
bool IsSafeCacheFilename(const std::string& strFilename);

// A drive path: its second character is ":" ("D:\clips\"). Such files are
// local and are never copied into the cache.
bool IsDrivePath(const std::string& strPath);
