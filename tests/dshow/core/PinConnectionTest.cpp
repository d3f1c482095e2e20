// Conformance of the pin base classes: enumeration, media type negotiation, connection
// and disconnection from either side, the pin queries and reference counts.
#include "dshow/core/Errors.h"
#include "dshow/core/support/TestRig.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/core/support/TestTransforms.h"

#include "com/Runtime.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

MediaType Rgb24() { return TestVideoType(MEDIASUBTYPE_RGB24); }
MediaType Yuy2() { return TestVideoType(MEDIASUBTYPE_YUY2); }
MediaType Uyvy() { return TestVideoType(MEDIASUBTYPE_UYVY); }

// The 1 ms is the time between frames, short enough that waiting for a few samples hardly slows
// the tests.
ComPtr<TestSource> MakeSource(std::vector<MediaType> types) { return MakeComObject<TestSource>(std::move(types), 1ms); }
ComPtr<TestSink> MakeSink(std::vector<MediaType> types) { return MakeComObject<TestSink>(std::move(types)); }

// Reads the enumerator to its end, one record at a time. The caller owns each record, so both the
// structure and its format block are released before the next call overwrites the pointer.
std::vector<GUID> SubtypesOf(IPin* pin)
{
    ComPtr<IEnumMediaTypes> types;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
    std::vector<GUID> subtypes;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        subtypes.push_back(type->subtype);
        DeleteMediaTypeRecord(type);
    }
    return subtypes;
}

// Here the structure itself is a local, so only its contents are freed, and the subtype is copied
// out first.
GUID ConnectedSubtype(IPin* pin)
{
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(pin->ConnectionMediaType(&type), S_OK);
    const GUID subtype = type.subtype;
    FreeMediaTypeContents(type);
    return subtype;
}

TEST(PinEnumeration, ListsPinsInOrderWithSkipAndReset)
{
    auto filter = MakeComObject<TestInPlace>(MEDIASUBTYPE_RGB24);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);

    IPin* got[3] = {};
    ULONG fetched = 0;
    // Asking for three of two pins gives both and S_FALSE, so S_FALSE does not mean that nothing
    // came back. Both pointers are counted and are released below.
    EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    PIN_DIRECTION first, second;
    got[0]->QueryDirection(&first);
    got[1]->QueryDirection(&second);
    EXPECT_EQ(first, PINDIR_INPUT);
    EXPECT_EQ(second, PINDIR_OUTPUT);
    got[0]->Release();
    got[1]->Release();

    // At the end even one pin is too many. A null count is allowed here because only one pin is
    // asked for.
    EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(pins->Reset(), S_OK);
    // After Reset, skipping the input leaves the output as the next pin, which shows that Skip
    // moves the same position that Next reads.
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComPtr<IPin> output;
    ASSERT_EQ(pins->Next(1, output.Put(), nullptr), S_OK);
    EXPECT_EQ(output.Get(), static_cast<IPin*>(&filter->Output()));
    // Nothing is left to skip, and that is S_FALSE, not an error.
    EXPECT_EQ(pins->Skip(1), S_FALSE);
    EXPECT_EQ(pins->Next(2, got, nullptr), E_POINTER); // several pins need a count back
}

TEST(PinEnumeration, FindPinAndPinQueries)
{
    auto filter = MakeComObject<TestInPlace>(MEDIASUBTYPE_RGB24);
    ComPtr<IPin> input;
    ASSERT_EQ(filter->FindPin(u"Input", input.Put()), S_OK);
    EXPECT_EQ(input.Get(), static_cast<IPin*>(&filter->Input()));
    ComPtr<IPin> none;
    EXPECT_EQ(filter->FindPin(u"Nothing", none.Put()), VFW_E_NOT_FOUND);
    // A failed lookup must leave the out pointer null, so that a caller holding it has nothing to
    // release.
    EXPECT_EQ(none, nullptr);

    LPOLESTR id = nullptr;
    ASSERT_EQ(input->QueryId(&id), S_OK);
    EXPECT_EQ(std::u16string(id), u"Input");
    // QueryId allocates the string with the COM task allocator and leaves it to the caller.
    CoTaskMemFree(id);

    // The count already includes input, since a reference to a pin counts on its filter. It works
    // out as 2 here, 3 while info holds the filter, 2 after the Release and 1 once input is
    // dropped.
    const ULONG before = filter->RefCount();
    PIN_INFO info{};
    ASSERT_EQ(input->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(filter.Get()));
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    EXPECT_EQ(std::u16string(info.achName), u"Input");
    EXPECT_EQ(filter->RefCount(), before + 1); // QueryPinInfo hands out a counted filter
    info.pFilter->Release();
    EXPECT_EQ(filter->RefCount(), before);

    // A pin is part of its filter: it holds the filter alive, not a count of its own.
    input = nullptr;
    EXPECT_EQ(filter->RefCount(), before - 1);
}

TEST(PinEnumeration, MediaTypesComeInOrderAsTaskRecords)
{
    auto source = MakeSource({Rgb24(), Yuy2()});
    EXPECT_EQ(SubtypesOf(&source->Out()), (std::vector<GUID>{MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}));

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(source->Out().EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* records[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(3, records, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // Format type and size are checked before the cast below, which reads the block as a
    // VIDEOINFOHEADER.
    ASSERT_EQ(records[0]->formattype, FORMAT_VideoInfo);
    ASSERT_GE(records[0]->cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(records[0]->pbFormat)->bmiHeader.biWidth, 32);
    // Only the two fetched records are freed; the third slot was never filled.
    DeleteMediaTypeRecord(records[0]);
    DeleteMediaTypeRecord(records[1]);
}

TEST(PinCategory, AnsweredThroughThePinPropertySet)
{
    // Made without a category, this source is expected to report capture, the default.
    auto source = MakeSource({Rgb24()});
    auto preview = MakeComObject<TestSource>(std::vector<MediaType>{Rgb24()}, 1ms, PIN_CATEGORY_PREVIEW);
    auto sink = MakeSink({Rgb24()});

    const std::pair<IPin*, GUID> cases[] = {{&source->Out(), PIN_CATEGORY_CAPTURE},
                                            {&preview->Out(), PIN_CATEGORY_PREVIEW}};
    for (auto [pin, expected] : cases) {
        ComPtr<IKsPropertySet> props;
        ASSERT_EQ(pin->QueryInterface(IID_IKsPropertySet, props.PutVoid()), S_OK);
        GUID category{};
        DWORD returned = 0;
        EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                             &returned),
                  S_OK);
        EXPECT_EQ(category, expected);
        // The call reports how many bytes it wrote, here one whole GUID.
        EXPECT_EQ(returned, sizeof(GUID));
        DWORD support = 0;
        EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
        // Support is GET alone, which goes with the failing Set further down.
        EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
        // The capture GUID is no property set; it serves as an id the pin does not know, so the
        // call must fail on the set before it looks at the property.
        EXPECT_EQ(props->Get(PIN_CATEGORY_CAPTURE, 0, nullptr, 0, &category, sizeof category, &returned),
                  E_PROP_SET_UNSUPPORTED);
        EXPECT_TRUE(FAILED(props->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category)));
    }
    ComPtr<IKsPropertySet> none;
    // The sink's input has no category to report, so it does not offer the interface at all.
    EXPECT_EQ(sink->Input().QueryInterface(IID_IKsPropertySet, none.PutVoid()), E_NOINTERFACE);
}

// Which type a connection ends with, or why it fails.
struct NegotiationCase {
    const char* name;
    std::vector<MediaType> sourceOffers;
    std::vector<MediaType> sinkAccepts; // the sink offers them too, in this order
    std::optional<MediaType> requested;
    bool partialVideo;                 // request major type video only
    HRESULT result;
    // Compared only when result is S_OK; the failing rows leave it empty.
    GUID connectedSubtype;
};

// Without an exact type the receiver's order decides. In the first row the source prefers RGB24
// but the sink lists YUY2 first, so YUY2 wins. In the second row the sink's UYVY is refused by the
// source and the next, YUY2, is taken. An exact type must suit both sides, and there is no falling
// back to another one.
TEST(PinConnection, NegotiatesTheMediaType)
{
    const NegotiationCase cases[] = {
        {"receiver's order first", {Rgb24(), Yuy2()}, {Yuy2(), Rgb24()}, {}, false, S_OK, MEDIASUBTYPE_YUY2},
        {"common type only", {Rgb24(), Yuy2()}, {Uyvy(), Yuy2()}, {}, false, S_OK, MEDIASUBTYPE_YUY2},
        {"exact type", {Rgb24(), Yuy2()}, {Yuy2(), Rgb24()}, Rgb24(), false, S_OK, MEDIASUBTYPE_RGB24},
        {"partial type", {Rgb24(), Yuy2()}, {Yuy2(), Rgb24()}, {}, true, S_OK, MEDIASUBTYPE_YUY2},
        {"exact type refused by receiver", {Rgb24(), Yuy2()}, {Yuy2()}, Rgb24(), false, VFW_E_TYPE_NOT_ACCEPTED, {}},
        {"exact type not offered", {Rgb24()}, {Yuy2(), Rgb24()}, Yuy2(), false, VFW_E_TYPE_NOT_ACCEPTED, {}},
        {"nothing in common", {Rgb24()}, {Yuy2()}, {}, false, VFW_E_NO_ACCEPTABLE_TYPES, {}},
    };
    for (const NegotiationCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MakeSource(c.sourceOffers);
        auto sink = MakeSink(c.sinkAccepts);
        // Everything but the major type stays zero, and a zero subtype means any, so this request
        // still leaves the choice of subtype open.
        AM_MEDIA_TYPE partial{};
        partial.majortype = MEDIATYPE_Video;
        // An exact type goes before the partial one, and null asks for no type at all. Both
        // pointers refer to objects that outlive the call.
        const AM_MEDIA_TYPE* requested = c.requested ? &c.requested->Get() : c.partialVideo ? &partial : nullptr;

        EXPECT_EQ(source->Out().Connect(&sink->Input(), requested), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(ConnectedSubtype(&source->Out()), c.connectedSubtype);
            EXPECT_EQ(ConnectedSubtype(&sink->Input()), c.connectedSubtype);
        } else {
            // A failed attempt must not leave one side believing that it is connected.
            EXPECT_FALSE(source->Out().IsConnected());
            EXPECT_FALSE(sink->Input().IsConnected());
        }
        // Each pin gives up only its own half, so both are called. This also runs after a failed
        // attempt, where there is nothing to undo, so the results are not checked.
        source->Out().Disconnect();
        sink->Input().Disconnect();
    }
}

TEST(PinConnection, QueryAcceptAnswersWithoutConnecting)
{
    auto sink = MakeSink({Yuy2()});
    // A refusal is S_FALSE, which is a success code, so these checks compare the exact value. The
    // temporary type lives until the end of the statement, long enough for the pointer to it.
    EXPECT_EQ(sink->Input().QueryAccept(&Yuy2().Get()), S_OK);
    EXPECT_EQ(sink->Input().QueryAccept(&Rgb24().Get()), S_FALSE);
    // Same subtype, other picture size: the format block decides.
    EXPECT_EQ(sink->Input().QueryAccept(&MakeVideoType(MEDIASUBTYPE_YUY2, 64, 48, 16, 0, UNITS / 1000).Get()), S_FALSE);
    EXPECT_FALSE(sink->Input().IsConnected());
}

TEST(PinConnection, RefusesWrongPartnersAndStates)
{
    auto source = MakeSource({Yuy2()});
    auto other = MakeSource({Yuy2()});
    auto sink = MakeSink({Yuy2()});
    IPin* out = &source->Out();
    IPin* in = &sink->Input();

    // Two outputs cannot be joined.
    EXPECT_EQ(out->Connect(&other->Out(), nullptr), VFW_E_INVALID_DIRECTION);
    // Connections start from the output; an input only receives them.
    EXPECT_EQ(in->Connect(out, nullptr), E_UNEXPECTED);
    EXPECT_EQ(in->ReceiveConnection(&other->Out(), &Rgb24().Get()), VFW_E_TYPE_NOT_ACCEPTED);

    // Succeeds only if the refused attempts above left no trace on either pin.
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);
    EXPECT_EQ(out->Connect(in, nullptr), VFW_E_ALREADY_CONNECTED);
    // The refusal comes from the input, which already has a partner, so the other source must take
    // back its own half, as the next check shows.
    EXPECT_EQ(other->Out().Connect(in, nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_FALSE(other->Out().IsConnected());

    TestRig rig;
    rig.Add(*source, u"Source");
    rig.Add(*sink, u"Sink");
    // Pausing is enough: a pin can be disconnected only while its filter is stopped.
    ASSERT_EQ(rig.Pause(), S_OK);
    EXPECT_EQ(out->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(in->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(other->Out().Connect(&MakeSink({Yuy2()})->Input(), nullptr), S_OK); // the other one is stopped
    other->Out().Disconnect();
    ASSERT_EQ(rig.Stop(), S_OK);
    // The same call that failed while paused now succeeds, so it was the state that stood in the
    // way.
    EXPECT_EQ(out->Disconnect(), S_OK);
}

TEST(PinConnection, ConnectedToAndTypeOnBothSides)
{
    auto source = MakeSource({Yuy2()});
    auto sink = MakeSink({Yuy2()});
    ComPtr<IPin> peer;
    EXPECT_EQ(source->Out().ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(sink->Input().ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);

    ASSERT_EQ(source->Out().Connect(&sink->Input(), nullptr), S_OK);
    ASSERT_EQ(source->Out().ConnectedTo(peer.Put()), S_OK);
    EXPECT_EQ(peer.Get(), static_cast<IPin*>(&sink->Input()));
    ASSERT_EQ(sink->Input().ConnectedTo(peer.Put()), S_OK);
    EXPECT_EQ(peer.Get(), static_cast<IPin*>(&source->Out()));
    peer = nullptr;
    ASSERT_EQ(sink->Input().ConnectionMediaType(&type), S_OK);
    // Compares the whole type, not just the subtype. The format block belongs to the caller and is
    // freed after the comparison.
    EXPECT_TRUE(MediaType(type) == Yuy2());
    FreeMediaTypeContents(type);
    source->Out().Disconnect();
    sink->Input().Disconnect();
}

class Disconnection : public testing::TestWithParam<bool /* output side first */> {};

// Runs once for each order of disconnecting, with first and second swapped by the parameter.
TEST_P(Disconnection, EitherSideFirstLeavesBothFreeToReconnect)
{
    auto source = MakeSource({Yuy2()});
    auto sink = MakeSink({Yuy2()});
    IPin* out = &source->Out();
    IPin* in = &sink->Input();
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);

    IPin* first = GetParam() ? out : in;
    IPin* second = GetParam() ? in : out;
    EXPECT_EQ(first->Disconnect(), S_OK);
    ComPtr<IPin> peer;
    EXPECT_EQ(first->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(second->ConnectedTo(peer.Put()), S_OK); // each side breaks its own half
    // The peer is a pin of the first filter and counts on that filter; kept here, it would push
    // one of the counts below to 2.
    peer = nullptr;
    EXPECT_EQ(second->Disconnect(), S_OK);
    // Disconnecting twice is no error, but S_FALSE tells that there was nothing to do.
    EXPECT_EQ(second->Disconnect(), S_FALSE);
    EXPECT_EQ(source->RefCount(), 1u);
    EXPECT_EQ(sink->RefCount(), 1u);

    // The point of the test: neither pin remembers its old partner.
    EXPECT_EQ(out->Connect(in, nullptr), S_OK);
    out->Disconnect();
    in->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Sides, Disconnection, testing::Bool(),
                         [](const auto& info) { return info.param ? "OutputFirst" : "InputFirst"; });

// Count and size are settled apart, each as the larger of what the two sides want. With 6 buffers
// of 100 bytes required, the count rises from 4 to 6 and the size stays at a whole frame; with 2
// buffers of double size, the count stays at 4 and the size doubles.
TEST(PinConnection, PoolFollowsReceiverRequirementsAndSampleSize)
{
    struct Case {
        LONG requiredCount, requiredSize;
        LONG expectedCount, expectedSize;
    };
    const LONG frameBytes = static_cast<LONG>(Yuy2()->lSampleSize);
    const Case cases[] = {
        {0, 0, 4, frameBytes},              // no requirements: the source's own four buffers
        {6, 100, 6, frameBytes},            // more buffers; a frame still fits
        {2, frameBytes * 2, 4, frameBytes * 2},
    };
    for (const Case& c : cases) {
        auto source = MakeSource({Yuy2()});
        auto sink = MakeSink({Yuy2()});
        // A count of 0 skips the call, so the sink states no requirements at all.
        if (c.requiredCount)
            sink->RequireBuffers(c.requiredCount, c.requiredSize);
        ASSERT_EQ(source->Out().Connect(&sink->Input(), nullptr), S_OK);
        ALLOCATOR_PROPERTIES props{};
        // ASSERT, because the pool is used on the next line.
        ASSERT_NE(source->Out().Pool(), nullptr);
        source->Out().Pool()->GetProperties(&props);
        EXPECT_EQ(props.cBuffers, c.expectedCount);
        EXPECT_EQ(props.cbBuffer, c.expectedSize);
        source->Out().Disconnect();
        sink->Input().Disconnect();
        // The pool lasts only as long as the connection, so a new connection settles it afresh.
        EXPECT_EQ(source->Out().Pool(), nullptr);
    }
}

TEST(ReferenceCounts, BackToOneAfterTheGraphLetsGo)
{
    auto source = MakeSource({Yuy2()});
    auto transform = MakeComObject<TestInPlace>(MEDIASUBTYPE_YUY2);
    auto sink = MakeSink({Yuy2()});
    {
        // The rig lives in an inner block, so it is gone before the final counts are taken.
        TestRig rig;
        rig.Add(*source, u"Source");
        rig.Add(*transform, u"Transform");
        rig.Add(*sink, u"Sink");
        EXPECT_EQ(rig.graph->RefCount(), 1u); // membership holds no reference to the graph
        ASSERT_EQ(source->Out().Connect(&transform->Input(), nullptr), S_OK);
        ASSERT_EQ(transform->Output().Connect(&sink->Input(), nullptr), S_OK);

        FILTER_INFO info{};
        ASSERT_EQ(sink->QueryFilterInfo(&info), S_OK);
        EXPECT_EQ(std::u16string(info.achName), u"Sink");
        EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(rig.graph.Get()));
        // QueryFilterInfo hands out a counted graph: one reference in the rig, one in info, back
        // to 1 after the Release.
        EXPECT_EQ(rig.graph->RefCount(), 2u);
        info.pGraph->Release();

        // Streams a few samples first, so that references taken while running are covered as well.
        ASSERT_EQ(rig.Run(), S_OK);
        ASSERT_TRUE(sink->WaitForCount(5));
        ASSERT_EQ(rig.Stop(), S_OK);
        rig.TearDown();
        EXPECT_EQ(rig.graph->RefCount(), 1u);
    }
    // One reference each is the local pointer. The test never calls Disconnect itself, so taking
    // the graph apart is left to the rig.
    EXPECT_EQ(source->RefCount(), 1u);
    EXPECT_EQ(transform->RefCount(), 1u);
    EXPECT_EQ(sink->RefCount(), 1u);
}

} // namespace
