#include "engine/ConversionTask.h"

bool CConversionTask::WriteMp3Tags() { return true; }
bool CConversionTask::WriteWmaTags() { return true; }
