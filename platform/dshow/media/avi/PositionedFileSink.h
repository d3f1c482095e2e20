#pragma once
// A PositionedSink on a file. The file is opened when the first bytes arrive, so a capture
// that never delivers data leaves no file behind.
#include <string>

#include "dshow/media/avi/PositionedSink.h"
#include "dshow/media/avi/UniqueFd.h"

namespace dshow {

class PositionedFileSink : public PositionedSink {
public:
    enum class Mode {
        Overwrite,  // an existing file is replaced
        InPlace,    // an existing (preallocated) file is written over without truncation
    };
    PositionedFileSink(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {}

    HRESULT WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override;
    // Closes the file; S_OK also when it was never created.
    HRESULT Close();
    bool Created() const { return created_; }

private:
    std::string path_;
    Mode mode_;
    UniqueFd fd_;
    bool created_ = false;
};

}  // namespace dshow
