// Hexadecimal text forms of byte strings and GUIDs, as the graph configuration text
// stores them. Byte strings are narrow strings of raw bytes.
#pragma once

#include "winapi/Guid.h"

#include <string>

// Each byte as two upper-case hexadecimal digits, high nibble first.
std::string BytesToStr(const std::string& bytes);
// (length + 1) / 2 bytes; an odd-length text reads as if a 0 stood in front. Decoding
// stops at the first pair with a character that is not a hexadecimal digit; that byte
// and all after it stay zero.
std::string StrToBytes(const std::string& text);
// The GUID's 16 bytes in memory order, as BytesToStr writes them.
std::string GUIDToStr(const GUID& guid);
// The first 16 bytes of StrToBytes(text) in memory order; bytes not decoded are zero.
GUID StrToGUID(const std::string& text);
