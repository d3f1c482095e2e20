// What the capture control takes from the streaming layer: its interfaces and constants,
// and the two helpers that free the media type records the layer hands out.
#pragma once

#include "dshow/core/DShow.h"

// Frees the record's format block and object reference and empties them; the record stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a record the layer allocated (nothing for nullptr): its contents, then the record.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
