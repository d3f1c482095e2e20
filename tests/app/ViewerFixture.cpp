/*
 * Starts the viewer's forms for a test, takes them down again and reads back what they showed.
 * Form1 is created before Form2, which is filled from the configuration Form1 made. TearDown first
 * drops handlers that may refer to a finished test's locals, then destroys the forms, and finally
 * resets the globals and catalogues for the next test.
 */
#include "app/ViewerFixture.h"

#include "vcap/DeviceCatalogue.h"
#include "vcl/SysUtils.h"

namespace viewertest {

void Viewer::SetUp()
{
    VclFixture::SetUp();
    FrameCount = 0;
}

void Viewer::TearDown()
{
    if (Form1 && Form1->cap) {
        Form1->cap->OnChangeDevice = nullptr;
        Form1->cap->OnChangeCompressor = nullptr;
        Form1->cap->OnStartPreview = nullptr;
        Form1->cap->OnStopPreview = nullptr;
    }
    // The forms go with the application; the settings window frees the configuration.
    VclFixture::TearDown();
    if (!settingsCreated_)
        delete GraphConfig;
    Form1 = nullptr;
    Form2 = nullptr;
    GraphConfig = nullptr;
    ClearAllCatalogues();
}

void Viewer::StartViewer(bool withSettings)
{
    app->CreateForm(Form1);
    if (withSettings) {
        app->CreateForm(Form2);
        settingsCreated_ = true;
    }
    Form1->Show();
}

std::vector<std::string> Viewer::BoxesCaptioned(const std::string& caption) const
{
    std::vector<std::string> texts;
    for (const winapi::DialogRequest& request : dialogs.Requests())
        if (request.kind == winapi::DialogKind::MessageBox && request.caption == caption)
            texts.push_back(request.text);
    return texts;
}

int Viewer::CaptionCount()
{
    const std::string caption = Form1->Caption;
    const std::string prefix = "Frames passed: ";
    // Searching back from position 0 matches only at the start: "Frames passed: 12" gives 12,
    // "tavo" gives -1.
    if (caption.rfind(prefix, 0) != 0)
        return -1;
    return StrToIntDef(caption.substr(prefix.size()), -1);
}

} // namespace viewertest
