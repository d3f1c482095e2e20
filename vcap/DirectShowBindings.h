// What the capture control takes from the streaming layer: its interfaces and constants,
// object creation through the class table, and the two helpers that free the media type
// records the layer hands out.
#pragma once

#include "dshow/core/DShow.h"

// Frees the record's format block and object reference and empties them; the record stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a record the layer allocated (nothing for nullptr): its contents, then the record.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);

// Makes an in-process object of the class into `object`, asking for its interface; the
// result is CoCreateInstance's.
template <ComInterface I>
HRESULT CreateInstance(REFCLSID clsid, ComPtr<I>& object)
{
    object = nullptr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, I::iid(), object.PutVoid());
}
