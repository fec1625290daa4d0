// The shared helpers whose rules the stored files and the list rely on.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "base/Files.h"
#include "base/Numbers.h"
#include "base/Strings.h"
#include "base/TimeText.h"

namespace fs = std::filesystem;

namespace {

// ParseLeadingInt skips leading blanks and tabs, takes one sign, reads digits up to the first
// other character and gives 0 when there are none. Its result wraps to 32 bits: 4294967297 is 2^32
// + 1, so it reads as 1, and 2147483648 (2^31) reads as -2147483648.
TEST(Numbers, StoredSettingsReadTheLeadingDigitsIn32Bits)
{
    const std::pair<const char*, long long> cases[] = {
        {"12", 12},    {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"4294967297", 1}, {"2147483648", -2147483648LL},
        {"\t 9 9", 9},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseLeadingInt(text), value) << '"' << text << '"';
}

// LeadingDecimal reads only the digits before the first non-digit, so "3/12" gives the part before
// the slash and a dashed date gives its year; a leading space and a minus sign are accepted, and
// no digits give 0.
TEST(Numbers, TagTextsReadTheirLeadingNumber)
{
    EXPECT_EQ(LeadingDecimal("3/12"), 3);
    EXPECT_EQ(LeadingDecimal("2005-06-01"), 2005);
    EXPECT_EQ(LeadingDecimal(" -4"), -4);
    EXPECT_EQ(LeadingDecimal("none"), 0);
}

// ParseWholeNumber accepts a text only when all of it is one decimal number within long long.
// Empty or blank text, an inner space, a unit suffix, a hex prefix and a 20-digit overflow are
// each refused.
TEST(Numbers, TypedInputMustBeOneWholeNumber)
{
    long long v = -1;
    EXPECT_TRUE(ParseWholeNumber("47", v));
    EXPECT_EQ(v, 47);
    for (const char* bad : {"", "4 7", "47k", "0x10", "99999999999999999999", " "})
        EXPECT_FALSE(ParseWholeNumber(bad, v)) << '"' << bad << '"';
    // Every refused text follows the accepted "47", so the value still holding 47 shows a refusal
    // never writes the out-parameter.
    EXPECT_EQ(v, 47) << "a refused text leaves the value alone";
}

TEST(Strings, Latin1KeepsWhatFitsAndMarksTheRest)
{
    EXPECT_EQ(Utf8ToLatin1("Bj\xC3\xB6rk"), "Bj\xF6rk");
    EXPECT_EQ(Utf8ToLatin1("\xE6\x9D\xB1\xE4\xBA\xAC"), "??");
    EXPECT_EQ(Utf8ToLatin1("a\xC3"), "a?") << "a sequence cut short";
    EXPECT_EQ(Utf8ToLatin1("\xFF"), "?");
}

// What counts as UTF-8 decides whether a tag's text is read as Latin-1.
TEST(Strings, ValidUtf8)
{
    // Valid cases span one- to four-byte sequences. The invalid ones are a bare Latin-1 byte, a
    // cut sequence, an overlong form, an encoded surrogate, a code point above the Unicode range
    // and a byte that never occurs in UTF-8.
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},        {"Bj\xC3\xB6rk", true},    {"\xE6\x9D\xB1\xE4\xBA\xAC", true},
        {"\xF0\x9F\x8E\xB5", true}, {"Bj\xF6rk", false},     {"\xC3", false} /* cut */,
        {"\xC0\xAF", false} /* overlong "/" */,            {"\xED\xA0\x80", false} /* surrogate */,
        {"\xF4\x90\x80\x80", false} /* past U+10FFFF */, {"\xFF", false}};
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
    // The reverse of the Latin-1 mapping above: the single byte F6 becomes the two bytes C3 B6.
    EXPECT_EQ(Latin1ToUtf8("Bj\xF6rk"), "Bj\xC3\xB6rk");
}

TEST(Strings, CutCharsNeverSplitsACharacter)
{
    // CutChars counts characters, not bytes: a limit of 2 keeps the two-byte "é" and "t", three
    // bytes in all, and a limit past the end returns the text unchanged.
    EXPECT_EQ(CutChars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
    EXPECT_EQ(CutChars("abc", 5), "abc");
    // Only a to z are upper-cased; the bytes of the multi-byte character pass through untouched.
    EXPECT_EQ(UpperAscii("mp3.\xC3\xA9"), "MP3.\xC3\xA9");
    // Trim removes spaces, tabs, CR and LF from both ends and keeps the inner space.
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}

TEST(TimeText, FormatHms)
{
    EXPECT_EQ(FormatHms(0), "00:00:00");
    // 3725 s is 1 h, 2 min and 5 s. Hours neither wrap at 24 nor stop at two digits, so 100 h
    // prints as "100:00:00", and a negative time clamps to zero.
    EXPECT_EQ(FormatHms(3725), "01:02:05");
    EXPECT_EQ(FormatHms(100 * 3600), "100:00:00");
    EXPECT_EQ(FormatHms(86399), "23:59:59");
    EXPECT_EQ(FormatHms(-5), "00:00:00");
}

TEST(TimeText, FormatHmsCs)
{
    EXPECT_EQ(FormatHmsCs(0), "00:00:00.00");
    EXPECT_EQ(FormatHmsCs(0.14), "00:00:00.14");
    EXPECT_EQ(FormatHmsCs(120.04), "00:02:00.04");
    // Centiseconds are truncated, not rounded: 3725.999 s gives ".99" and stays at 05 seconds
    // instead of rounding up to 01:02:06.00.
    EXPECT_EQ(FormatHmsCs(3725.999), "01:02:05.99");
    EXPECT_EQ(FormatHmsCs(-1), "00:00:00.00");
}

// A finished file takes its name atomically and never over another file,
// also by the link and unlink that shares refusing RENAME_NOREPLACE get.
TEST(Files, MovingAFileNeverReplacesAnother)
{
    // Both movers face the same checks. Each returns an errno value: EEXIST when the target name
    // exists, with both files left as they were, and 0 on success, with the old name gone.
    for (const auto move : {&MoveFileNoReplace, &LinkThenUnlink}) {
        TempDir dir;
        WriteFileBytes(dir.file(".new"), "new");
        WriteFileBytes(dir.file("taken.mp3"), "mine");
        EXPECT_EQ(move(dir.file(".new"), dir.file("taken.mp3")), EEXIST);
        const auto kept = ReadFileBytes(dir.file("taken.mp3"));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
        EXPECT_TRUE(FileExists(dir.file(".new")));

        EXPECT_EQ(move(dir.file(".new"), dir.file("free.mp3")), 0);
        EXPECT_FALSE(EntryExists(dir.file(".new")));
        const auto moved = ReadFileBytes(dir.file("free.mp3"));
        EXPECT_EQ(std::string(moved.begin(), moved.end()), "new");
    }
}

TEST(Files, PathParts)
{
    // FolderOf keeps the trailing slash and splits at the last slash, so the dot in "a.b" does not
    // matter; a bare name has an empty folder and is its own name.
    EXPECT_EQ(FolderOf("/m/a.b/song.mp3"), "/m/a.b/");
    EXPECT_EQ(NameOf("/m/a.b/song.mp3"), "song.mp3");
    EXPECT_EQ(FolderOf("song.mp3"), "");
    EXPECT_EQ(NameOf("song.mp3"), "song.mp3");
}

// A readable regular file gives an empty text, and a link to one is followed. Other cases give a
// reason text. Opening a FIFO for reading blocks until a writer appears, so the FIFO case also
// shows the check returns without that wait.
TEST(Files, ReadableFileProblemSaysWhyWithoutBlocking)
{
    TempDir dir;
    WriteFileBytes(dir.file("a.mp3"), "x");
    ASSERT_EQ(mkfifo(dir.file("fifo.mp3").c_str(), 0600), 0);
    ASSERT_EQ(symlink("a.mp3", dir.file("link.mp3").c_str()), 0);
    EXPECT_EQ(ReadableFileProblem(dir.file("a.mp3")), "");
    EXPECT_EQ(ReadableFileProblem(dir.file("link.mp3")), "") << "a link to a file is the file";
    EXPECT_EQ(ReadableFileProblem(dir.file("gone.mp3")), "No such file or directory");
    EXPECT_EQ(ReadableFileProblem(dir.path()), "Is a directory");
    EXPECT_EQ(ReadableFileProblem(dir.file("fifo.mp3")), "Not a regular file") << "and returns at once";
}

TEST(Files, CreateNewFileTakesOnlyFreeNames)
{
    TempDir dir;
    WriteFileBytes(dir.file("taken.mp3"), "mine");
    // The link points at a file that does not exist, so it is a dangling name inside the folder.
    ASSERT_EQ(symlink(dir.file("outside.mp3").c_str(), dir.file("dangling.mp3").c_str()), 0);
    EXPECT_LT(CreateNewFile(dir.file("taken.mp3")), 0);
    EXPECT_EQ(errno, EEXIST);
    // A dangling link counts as a taken name; creating through it would make the outside file,
    // which the next check rules out.
    EXPECT_LT(CreateNewFile(dir.file("dangling.mp3")), 0) << "a link that leads nowhere is a taken name";
    EXPECT_FALSE(FileExists(dir.file("outside.mp3"))) << "nothing is written through a link";
    const int fd = CreateNewFile(dir.file("new.mp3"));
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(FileSize(dir.file("new.mp3")), 0);
    const auto kept = ReadFileBytes(dir.file("taken.mp3"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
    EXPECT_TRUE(EntryExists(dir.file("dangling.mp3")));
    // EntryExists sees the link itself, while PathExists follows it and finds nothing.
    EXPECT_FALSE(PathExists(dir.file("dangling.mp3")));
}

TEST(CreateFolderRecursive, CreatesEveryMissingLevel)
{
    TempDir dir;
    // Six missing levels, one of them with a space in its name.
    const std::string deep = dir.path() + "/a/b c/d/e/f/g";
    EXPECT_TRUE(CreateFolderRecursive(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // Existing folders, and a trailing slash, are fine.
    EXPECT_TRUE(CreateFolderRecursive(dir.path() + "/a/b c/"));
}

TEST(CreateFolderRecursive, FailsWhereAFolderCannotBe)
{
    TempDir dir;
    WriteFileBytes(dir.file("file"), "x");
    // The failures are a regular file at the path itself, a regular file as a middle component, a
    // 5000-byte component longer than a name may be, and a path under /proc where nothing can be
    // created.
    EXPECT_FALSE(CreateFolderRecursive(dir.file("file")));            // a file stands there
    EXPECT_FALSE(CreateFolderRecursive(dir.file("file/sub/deeper"))); // a file is in the way
    EXPECT_FALSE(CreateFolderRecursive(dir.path() + "/" + std::string(5000, 'x')));
    EXPECT_FALSE(CreateFolderRecursive("/proc/wavorin-cannot/exist"));
    // A failed call leaves no partly created levels behind.
    EXPECT_FALSE(fs::exists(dir.file("file/sub")));
}

} // namespace
