/*
 * Counts each sample its input pin receives and answers with S_OK or the chosen failure, depending
 * on the sample's number.
 */
#include "dshow/core/support/SilentRefuser.h"

namespace dshow::test {

class SilentRefuser::Pin final : public InputPin {
public:
    explicit Pin(SilentRefuser& owner) : InputPin(owner, u"In"), owner_(owner) {}

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
    // The comparison uses the count before the increment: with from_ at 2, samples 0 and 1 pass.
    HRESULT OnReceive(IMediaSample*) override { return owner_.offered_++ >= owner_.from_ ? owner_.failure_ : S_OK; }

private:
    SilentRefuser& owner_;
};

SilentRefuser::SilentRefuser(HRESULT failure, std::size_t from)
    : BaseFilter(CLSID_SilentRefuser), input_(AddPin<Pin>(*this)), failure_(failure), from_(from)
{
}

} // namespace dshow::test
