// TPanel, TImage, TRadioGroup and TTimer.
#pragma once

#include "vcl/Controls.h"
#include "vcl/StringList.h"

#include <chrono>
#include <memory>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QTimer;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);

    vcl::Property<TPanel, TBevelCut> BevelOuter{this, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter};
    vcl::Property<TPanel, TBevelCut> BevelInner{this, &TPanel::GetBevelInner, &TPanel::SetBevelInner};
    vcl::Property<TPanel, int> BevelWidth{this, &TPanel::GetBevelWidth, &TPanel::SetBevelWidth};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    bool PaintWidget(QPaintEvent* event) override;
    void TextChanged() override { Invalidate(); }

private:
    TBevelCut GetBevelOuter() const { return outer_; }
    void SetBevelOuter(TBevelCut v) { outer_ = v, Invalidate(); }
    TBevelCut GetBevelInner() const { return inner_; }
    void SetBevelInner(TBevelCut v) { inner_ = v, Invalidate(); }
    int GetBevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v) { bevelWidth_ = v, Invalidate(); }

    TBevelCut outer_ = bvRaised;
    TBevelCut inner_ = bvNone;
    int bevelWidth_ = 1;
};

// Shows a picture, scaled to the box when Stretch is set.
class TImage : public TControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    vcl::ReadOnlyProperty<TImage, TPicture*> Picture{this, &TImage::GetPicture};
    vcl::Property<TImage, bool> Stretch{this, &TImage::GetStretch, &TImage::SetStretch};
    vcl::Property<TImage, bool> Center{this, &TImage::GetCenter, &TImage::SetCenter};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    bool PaintWidget(QPaintEvent* event) override;

private:
    TPicture* GetPicture() const { return picture_.get(); }
    bool GetStretch() const { return stretch_; }
    void SetStretch(bool value) { stretch_ = value, Invalidate(); }
    bool GetCenter() const { return center_; }
    void SetCenter(bool value) { center_ = value, Invalidate(); }
    bool DrawShown(const QImage& picture, int width, int height);

    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool center_ = false;
    // The picture as the box shows it: at the size it is drawn and in 32 bits, the window
    // system's own layout, so that a paint is a plain copy. Redrawn only when the picture or
    // the size changed.
    TBitmap shown_;
    qint64 shownKey_ = 0;
};

// A captioned group of radio buttons, one per item; ItemIndex is -1 while none is chosen.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;

    vcl::ReadOnlyProperty<TRadioGroup, TStrings*> Items{this, &TRadioGroup::GetItems};
    vcl::Property<TRadioGroup, int> ItemIndex{this, &TRadioGroup::GetItemIndex, &TRadioGroup::SetItemIndex};
    vcl::Property<TRadioGroup, int> Columns{this, &TRadioGroup::GetColumns, &TRadioGroup::SetColumns};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;
    QWidget* ClientWidget() const override;
    // Internal: the radio button of an item.
    QRadioButton* Button(int index) const;

protected:
    void TextChanged() override;
    void Resized() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    TStrings* GetItems() const { return items_.get(); }
    int GetItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    int GetColumns() const { return columns_; }
    void SetColumns(int value);
    void RebuildButtons();
    void ArrangeButtons();

    std::unique_ptr<TStringList> items_;
    QGroupBox* box_;
    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

// Fires OnTimer every Interval milliseconds while Enabled. Intervals down to 1 ms keep
// their rate on a busy system: ticks the event loop could not deliver on time are made
// up at the next wake-up, a few at most, so a long stall never ends in a burst.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    vcl::Property<TTimer, bool> Enabled{this, &TTimer::GetEnabled, &TTimer::SetEnabled};
    vcl::Property<TTimer, unsigned> Interval{this, &TTimer::GetInterval, &TTimer::SetInterval};
    TNotifyEvent OnTimer;

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

private:
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool value);
    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned value);
    void UpdateTimer();
    void Tick();

    std::unique_ptr<QTimer> timer_;
    std::chrono::steady_clock::time_point due_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};
