/*
 * Sets up a form for each test, puts capture controls on it and takes them down again. SetUp shows
 * the form, NewControl adds a control to it, and PreviewTestCamera keeps its control in cap, whose
 * graph FilterNames reads. Answers to error boxes have to be scripted with ExpectErrorBoxes before
 * the step that shows them; ErrorBoxes then reads the boxes back from the same dialog service.
 */
#include "vcap/CaptureControlFixture.h"

#include "com/OleAuto.h"
#include "support/MessageWindow.h"

namespace vcaptest {

void CaptureControlTest::SetUp()
{
    VclFixture::SetUp();
    form = new TForm(app.get());
    form->SetBounds(0, 0, 800, 400);
    form->Show();
}

void CaptureControlTest::TearDown()
{
    // The controls stop their graphs when they go, which fires their events; the
    // handlers' variables are gone by then.
    for (int i = 0; i < form->ComponentCount; ++i)
        if (auto* control = dynamic_cast<TVideoCapture*>(form->Components(i))) {
            control->OnStopPreview = control->OnStartPreview = control->OnStopCapture = control->OnStartCapture =
                control->OnChangeDevice = control->OnCaptureProgress = control->OnChangeACapMode =
                    control->OnChangeVCapMode = control->OnChangeCompressor = control->OnFrameRendered =
                        control->OnDeviceLost = control->OnAborted = nullptr;
            control->OnBitmapGrabbed = nullptr;
        }
    // The form, and with it every control on it, goes with the application.
    VclFixture::TearDown();
    // The catalogues are global and outlive the application. Emptied here, they are enumerated
    // afresh by the next test, which would otherwise find this test's entries.
    ClearAllCatalogues();
}

ProbedCapture* CaptureControlTest::NewControl()
{
    // The form owns the control, so it must not be deleted by the caller; ownership also lists it
    // in Components, where TearDown looks for it.
    auto* control = new ProbedCapture(form);
    control->Parent = form;
    control->SetBounds(1, 1, 352, 258);
    return control;
}

void CaptureControlTest::PreviewTestCamera()
{
    cap = NewControl();
    cap->WantAudio = false;
    cap->WantCapture = false;
    // A failed ASSERT returns from this helper only, so the calling test goes on unless it checks
    // for the failure itself.
    ASSERT_TRUE(cap->Init());
    cap->ChooseDevices(kCamera, "", false);
    ASSERT_TRUE(cap->Previewing);
}

void CaptureControlTest::ExpectErrorBoxes(int count)
{
    for (int i = 0; i < count; ++i)
        dialogs.ExpectResult(IDOK);
}

std::vector<std::string> CaptureControlTest::ErrorBoxes() const
{
    std::vector<std::string> texts;
    for (const winapi::DialogRequest& request : dialogs.Requests()) {
        // Other dialogs, and message boxes under another caption, are left out and not checked.
        if (request.kind != winapi::DialogKind::MessageBox || request.caption != VCapStrings::_rsDShowCapture)
            continue;
        EXPECT_EQ(request.style & MB_ICONMASK, MB_ICONERROR) << request.text;
        EXPECT_EQ(request.style & MB_TYPEMASK, MB_OK) << request.text;
        texts.push_back(request.text);
    }
    return texts;
}

void CaptureControlTest::DeliverQueuedMessages()
{
    testsupport::MessageWindow last;
    ASSERT_TRUE(PostMessage(last.hwnd, WM_USER, 0, 0));
    ASSERT_TRUE(Pump([&] { return last.Received() > 0; }));
}

std::vector<std::string> CaptureControlTest::FilterNames() const
{
    std::vector<std::string> names;
    // Without a control or a graph the list is empty, the same result as for a graph with no
    // filters.
    if (!cap || !cap->Graph)
        return names;
    ComPtr<IEnumFilters> filters;
    cap->Graph->EnumFilters(filters.Put());
    ComPtr<IBaseFilter> filter;
    while (filters && filters->Next(1, filter.Put(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        // QueryFilterInfo hands out a counted reference to the graph; if it were kept, the graph
        // would never be freed.
        if (info.pGraph)
            info.pGraph->Release();
        names.push_back(Utf16ToUtf8(info.achName));
    }
    return names;
}

} // namespace vcaptest
