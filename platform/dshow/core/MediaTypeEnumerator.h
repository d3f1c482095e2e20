// IEnumMediaTypes over a list of types. Next hands out task-allocated records that the
// caller frees (DeleteMediaTypeRecord).
#pragma once

#include "com/ComObject.h"
#include "dshow/core/Interfaces.h"

#include <vector>

namespace dshow {

class MediaTypeEnumerator final : public ComObject<IEnumMediaTypes> {
public:
    explicit MediaTypeEnumerator(std::vector<MediaType> types);

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;

private:
    std::vector<MediaType> types_;
    std::size_t position_ = 0;
};

} // namespace dshow
