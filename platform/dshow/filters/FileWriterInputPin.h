// The File Writer's input: positioned writes into the file named when the filter starts.
#pragma once

#include "dshow/core/InputPin.h"
#include "dshow/media/avi/PositionedFileSink.h"

#include <memory>

namespace dshow {

class FileWriter;

class FileWriterInputPin final : public InputPin {
public:
    explicit FileWriterInputPin(FileWriter& writer);

    HRESULT Active() override;
    void Inactive() override;

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT OnReceive(IMediaSample* sample) override;

private:
    void AskUpstreamToFinish();

    FileWriter& writer_;
    // Only the streaming thread writes while active; Active and Inactive run when no
    // sample is in progress.
    std::unique_ptr<PositionedFileSink> sink_;
    HRESULT failure_ = S_OK;
};

} // namespace dshow
