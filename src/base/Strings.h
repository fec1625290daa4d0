#pragma once
// Text helpers for UTF-8 std::string.

#include <cstddef>
#include <cstdint>
#include <string>

// printf-style formatting into a std::string.
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Without leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string Trim(const std::string& s);

// Equal, ignoring the case of ASCII letters.
bool EqualNoCase(const std::string& a, const std::string& b);

// ASCII letters upper-cased; every byte of a UTF-8 sequence stays as it is.
std::string UpperAscii(std::string s);

// At most `max` characters, never cutting a UTF-8 sequence.
std::string CutChars(const std::string& s, size_t max);
// At most `max` bytes, never cutting a UTF-8 sequence.
std::string CutBytes(const std::string& s, size_t max);

// The same text in Latin-1 bytes; every character outside Latin-1, and every
// broken UTF-8 sequence, becomes one "?".
std::string Utf8ToLatin1(const std::string& utf8);
// Each byte as the Latin-1 character it stands for, in UTF-8.
std::string Latin1ToUtf8(const std::string& latin1);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& text);

// "1 picture", "9 tag fields": a count with the word that goes with it.
std::string CountedText(int n, const char* one, const char* many);

// 64-bit FNV-1a of `text`, ASCII letters in lower case when `foldCase`:
// the same on every machine and in every version (std::hash need not be).
uint64_t Fnv1a64(const std::string& text, bool foldCase = false);
