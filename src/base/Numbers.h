#pragma once
// The ways the program reads a number out of text, and writes one where the
// text is stored.

#include <optional>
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

// A gain or peak in a tag ("-6.52 dB", " +1.2"): the leading decimal number
// with a point, whatever the locale; nothing when there is none.
std::optional<double> LeadingReal(const std::string& text);
// `value` with `decimals` digits after a point, whatever the locale (a
// desktop session's may write a comma), as tags are read everywhere.
std::string FixedText(double value, int decimals);
