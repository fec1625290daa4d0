/*
 * Owns an mpg123 handle from NewQuietMp3Handle for probing, and deletes it with the context when
 * one was made.
 */
#include "engine/ProbeContext.h"

#include <mpg123.h>

#include "engine/EngineObjects.h"

ProbeContext::ProbeContext(CodecBox& wmaReader, Platform& p)
    : Mp3Handle(NewQuietMp3Handle()), WmaReader(wmaReader), platform(p)
{
}

ProbeContext::~ProbeContext()
{
    if (Mp3Handle)
        mpg123_delete(Mp3Handle);
}
