#include <stdexcept>

#include "engine/ConversionTask.h"

bool CConversionTask::DecodeWma() { throw std::runtime_error("WMA decoding is not available"); }
bool CConversionTask::EncodeWma() { throw std::runtime_error("WMA encoding is not available"); }
