#pragma once
// Copying a source file's tag texts into a converted file.

class CConversionTask;

namespace TagLib {
namespace ID3v1 { class Tag; }
namespace ID3v2 { class Tag; }
namespace APE { class Tag; }
namespace ASF { class Tag; }
} // namespace TagLib

// Every converted file names its encoder with this text.
extern const char* const kEncodedByText;

// Fill one tag from the task's eight tag texts.
void FillId3v1(const CConversionTask& task, TagLib::ID3v1::Tag& tag);
void FillId3v2(const CConversionTask& task, TagLib::ID3v2::Tag& tag);
void FillApe(const CConversionTask& task, TagLib::APE::Tag& tag);
void FillAsf(const CConversionTask& task, TagLib::ASF::Tag& tag);
