#pragma once
// What reading files for the list needs: the list's own mpg123 handle, the
// WMA component it shares with the conversion engine (never used by both at
// once), and where a message box goes. Used by one loading thread at a time.

class CodecBox;
class Platform;
typedef struct mpg123_handle_struct mpg123_handle;

class ProbeContext {
public:
    ProbeContext(CodecBox& wmaReader, Platform& platform);
    ~ProbeContext();
    ProbeContext(const ProbeContext&) = delete;
    ProbeContext& operator=(const ProbeContext&) = delete;

    mpg123_handle* Mp3Handle = nullptr;
    CodecBox& WmaReader;
    Platform& platform;
};
