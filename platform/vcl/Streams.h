// TStream and its memory and file kinds. Read and Write return the number of bytes
// actually moved; ReadBuffer and WriteBuffer throw when fewer move.
#pragma once

#include "vcl/Component.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Seek in both stream kinds tests for the first two and takes any other origin as the end.
inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

// Compared as a whole value, unlike the open modes below, of which only the low two bits are
// looked at.
inline constexpr unsigned fmCreate = 0xFFFF;
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;

class TStream : public TObject {
public:
    virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
    virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
    virtual std::int64_t Seek(std::int64_t Offset, int Origin) = 0;
    void ReadBuffer(void* Buffer, std::int32_t Count);
    void WriteBuffer(const void* Buffer, std::int32_t Count);
    std::int64_t CopyFrom(TStream* Source, std::int64_t Count);

    // Moving by zero from the current place reports the position without changing it. The cast is
    // needed because Seek is not const.
    std::int64_t Position() const { return const_cast<TStream*>(this)->Seek(0, soFromCurrent); }
    void SetPosition(std::int64_t value) { Seek(value, soFromBeginning); }
    std::int64_t Size() const;
};

class TMemoryStream : public TStream {
public:
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, int Origin) override;
    void Clear();
    void SetSize(std::int64_t size);
    // Valid only until the buffer is resized: a write past the end, SetSize or LoadFromFile may
    // move the data. May be null while the stream is empty.
    const void* Memory() const { return data_.data(); }
    void* Memory() { return data_.data(); }
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);

private:
    std::vector<std::uint8_t> data_;
    // Not negative after Seek, but may lie beyond data_.size(); Read and Write both allow for
    // that.
    std::int64_t position_ = 0;
};

class TFileStream : public TStream {
public:
    // Mode fmCreate, or fmOpenRead / fmOpenWrite / fmOpenReadWrite; throws EFCreateError or
    // EFOpenError.
    TFileStream(const std::string& FileName, unsigned Mode);
    ~TFileStream() override;
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, int Origin) override;

private:
    // Stays negative if opening failed; otherwise this object owns the descriptor and its
    // destructor closes it.
    int fd_ = -1;
};
