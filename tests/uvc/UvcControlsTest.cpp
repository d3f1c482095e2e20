// The camera's controls through the control's property pages: the pages list what the
// camera has, an edit reaches the camera, and an automatic mode set on the page is the
// camera's, with the value it governs left to it (greyed on the page) until it is off again.
#include "uvc/UvcControlFixture.h"

#include "support/ScriptedDialogs.h"

#include <algorithm>
#include <set>

namespace uvctest {
namespace {

using testsupport::DialogButton;
using testsupport::SetAutomatic;
using testsupport::SetValue;

class CameraControls : public OnTheEmulatedCamera {
protected:
    // The fields the camera's pages show now, by name.
    std::map<std::string, winapi::DialogField> Fields()
    {
        dialogs.ExpectResult(IDCANCEL);
        EXPECT_TRUE(cap->ShowDialog(cdVCAPTURE));
        std::map<std::string, winapi::DialogField> fields;
        const std::vector<winapi::DialogRequest> requests = dialogs.Requests();
        if (!requests.empty())
            for (const winapi::DialogField& field : requests.back().fields)
                fields[field.name] = field;
        return fields;
    }

    void Edit(std::vector<testsupport::FieldEdit> edits)
    {
        dialogs.ExpectPresses({{DialogButton::Ok, std::move(edits)}});
        EXPECT_TRUE(cap->ShowDialog(cdVCAPTURE));
        EXPECT_TRUE(dialogs.Mistakes().empty());
    }
};

TEST_F(CameraControls, ThePagesListTheCamerasControlsAndEditsReachTheCamera)
{
    ChooseCamera();
    std::map<std::string, winapi::DialogField> fields = Fields();
    std::set<std::string> names;
    for (const auto& [name, field] : fields)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Brightness", "Contrast", "White Balance", "Gain", "Exposure"}));
    EXPECT_EQ(fields["Brightness"].minimum, -64);
    EXPECT_EQ(fields["Brightness"].maximum, 64);
    EXPECT_EQ(fields["Brightness"].automatic, -1) << "no automatic mode";
    EXPECT_EQ(fields["White Balance"].automatic, 1) << "the camera starts in automatic white balance";
    EXPECT_EQ(fields["Exposure"].automatic, 1);

    Edit({SetValue("Brightness", 30), SetValue("Contrast", 150)});
    EXPECT_TRUE(camera->WaitForControls({{"brightness", 30}, {"contrast", 150}}));
    fields = Fields();
    EXPECT_EQ(fields["Brightness"].value, 30);

    // Exposure by hand: the mode first, then the time.
    Edit({SetAutomatic("Exposure", false), SetValue("Exposure", 300)});
    EXPECT_TRUE(camera->WaitForControls({{"exposure_auto", 1}, {"exposure_time_absolute", 300}})) << "manual mode";

    // Aperture priority is the automatic mode the camera offers.
    Edit({SetValue("Brightness", 0), SetValue("Contrast", 100), SetAutomatic("Exposure", true)});
    EXPECT_TRUE(camera->WaitForControls({{"brightness", 0}, {"contrast", 100}, {"exposure_auto", 8}}));
}

TEST_F(CameraControls, AutomaticWhiteBalanceTakesTheTemperatureOffThePageAndBack)
{
    ChooseCamera();
    Edit({SetAutomatic("White Balance", false), SetValue("White Balance", 5000)});
    EXPECT_TRUE(camera->WaitForControls({{"white_balance_temperature_auto", 0}, {"white_balance_temperature", 5000}}));
    std::map<std::string, winapi::DialogField> fields = Fields();
    EXPECT_EQ(fields["White Balance"].automatic, 0) << "the temperature can be edited";
    EXPECT_EQ(fields["White Balance"].value, 5000);

    Edit({SetAutomatic("White Balance", true)});
    EXPECT_TRUE(camera->WaitForControls({{"white_balance_temperature_auto", 1}}));
    fields = Fields();
    EXPECT_EQ(fields["White Balance"].automatic, 1) << "the temperature is the camera's";

    // Back by hand: the temperature set before is kept.
    Edit({SetAutomatic("White Balance", false)});
    EXPECT_TRUE(camera->WaitForControls({{"white_balance_temperature_auto", 0}, {"white_balance_temperature", 5000}}));
    EXPECT_EQ(Fields()["White Balance"].automatic, 0);
    Edit({SetAutomatic("White Balance", true)});
}

} // namespace
} // namespace uvctest
