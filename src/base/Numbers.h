#pragma once
// The three ways the program reads a number out of text.

#include <string>

// Stored settings: optional white space and sign, then digits up to the first
// other character, in wrapping 32-bit arithmetic as the classic
// private-profile functions do; no digits give 0.
long long ParseLeadingInt(const std::string& text);

// Tag texts ("3/12", "2005-06-01"): the C library's base-10 reading of the
// leading number (white space, sign, digits); no digits give 0.
long LeadingDecimal(const std::string& text);

// Typed input (command line, profile file): the whole text must be one
// decimal number that fits; false otherwise.
bool ParseWholeNumber(const std::string& text, long long& value);
