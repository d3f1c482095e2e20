/*
 * Forwards both media type helpers to the streaming layer's own functions.
 */
#include "vcap/DirectShowBindings.h"

void FreeMediaType(AM_MEDIA_TYPE& mt) { dshow::FreeMediaTypeContents(mt); }

void DeleteMediaType(AM_MEDIA_TYPE* pmt) { dshow::DeleteMediaTypeRecord(pmt); }
