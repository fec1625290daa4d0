#pragma once
// Where an output lives while it is written: a hidden file of its own in the
// destination folder that takes the output's name only once it is complete,
// so a stopped, failed or killed conversion never leaves a cut file under a
// name that looks like music.

#include <string>

// Creates a new temporary file in `folder` (ending in "/"), exclusively and
// never through a link: ".wavorin.<pid>.<start>.<n>.<host>.part". Returns the
// descriptor (or -1 with errno) and sets `path`.
int CreateTempOutput(const std::string& folder, std::string& path);

// This process's temporary outputs not yet done with: a program that must
// leave while a library call still writes one removes them on its way out.
// Forget once the file is published or removed.
void ForgetTempOutput(const std::string& path);
void RemoveOwnTempOutputs();

// Whether a file name is one of this program's temporary outputs.
bool IsTempOutputName(const std::string& name);

// Removes the temporary outputs in `folder` (ending in "/") whose process is
// gone (killed, or the machine went down): only those of this host, whose
// process id is no longer running the process that made them. Returns how
// many were removed.
int RemoveStaleTempOutputs(const std::string& folder);
