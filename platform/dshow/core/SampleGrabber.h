// The sample grabber's interfaces.
#pragma once

#include "dshow/core/Interfaces.h"

struct ISampleGrabberCB : IUnknown {
    COM_INTERFACE(ISampleGrabberCB)
    // Called on the streaming thread; sampleTime in seconds.
    virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
    // buffer points at the sample's own data, not a copy.
    virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG length) = 0;
};

struct ISampleGrabber : IUnknown {
    COM_INTERFACE(ISampleGrabber)
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    // Fields set to GUID_NULL accept anything from there on (major, sub, format type).
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(BOOL bufferThem) = 0;
    virtual HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) = 0;
    virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
    // whichMethod 0: SampleCB, 1: BufferCB; a null callback cancels.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG whichMethod) = 0;
};
