/*
 * Puts four controls on top of Qt: a bevelled panel, a picture box, a group of radio buttons and a
 * timer. Setters store a value and then repaint, lay out again or restart the timer, while
 * SetProperty takes named values from a form layout, passes them to those setters and hands names
 * it does not know to the base class. The picture box and the radio group listen to an object they
 * own through its OnChange and unhook it before their members go. User clicks and timer ticks come
 * in as Qt signals and are passed on through vcl::CallGuarded.
 */
#include "vcl/ExtCtrls.h"

#include "vcl/ControlWidget.h"
#include "vcl/FormValue.h"
#include "vcl/Forms.h"
#include "vcl/QtBridge.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>

// ---- TPanel ------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) { width_ = 185, height_ = 41; }

namespace {

// Draws one bevel as width nested one-pixel frames and shrinks r past them, so the caller can draw
// the next bevel or the text inside what is left. A 185 x 41 rectangle with a width of 1 comes
// back as 183 x 39, starting at (1, 1).
void DrawBevel(QPainter& p, QRect& r, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    QColor light = vcl::ToQColor(clBtnHighlight), dark = vcl::ToQColor(clBtnShadow);
    if (cut == bvLowered)
        std::swap(light, dark);
    // Stops early once r is a single pixel wide or high, so a large width cannot turn the
    // rectangle inside out. bvSpace draws no lines but still shrinks r, which leaves a gap in the
    // background colour.
    for (int i = 0; i < width && r.width() > 1 && r.height() > 1; ++i) {
        if (cut != bvSpace) {
            p.setPen(light);
            p.drawLine(r.left(), r.top(), r.right(), r.top());
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(dark);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace

bool TPanel::PaintWidget(QPaintEvent*)
{
    QPainter painter(Widget());
    QRect r = Widget()->rect();
    painter.fillRect(r, vcl::ToQColor(Color));
    DrawBevel(painter, r, outer_, bevelWidth_);
    DrawBevel(painter, r, inner_, bevelWidth_);
    painter.setPen(vcl::ToQColor(Font->Color));
    painter.setFont(Widget()->font());
    painter.drawText(r, Qt::AlignCenter, vcl::ToQString(Caption));
    return true;
}

// A bevel name that matches none of the three tested becomes bvNone. The border and alignment
// properties are accepted without effect, because returning false would make the form loader
// reject the whole layout.
bool TPanel::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    auto bevel = [&]() {
        const std::string& s = value.AsIdentifier();
        return SameText(s, "bvLowered") ? bvLowered : SameText(s, "bvRaised") ? bvRaised : SameText(s, "bvSpace") ? bvSpace : bvNone;
    };
    if (name == "BevelOuter") BevelOuter = bevel();
    else if (name == "BevelInner") BevelInner = bevel();
    else if (name == "BevelWidth") BevelWidth = value.AsInteger();
    else if (name == "BorderStyle" || name == "BorderWidth" || name == "Alignment") (void)value;
    else return TCustomControl::SetProperty(name, value);
    return true;
}

// ---- TImage ------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TControl(AOwner), picture_(std::make_unique<TPicture>())
{
    auto* widget = new vcl::ControlWidget<QWidget>(this);
    // A change inside the picture does not pass through a setter of this control, so this hook is
    // what asks for the repaint.
    picture_->OnChange = [this] { Invalidate(); };
    shown_.PixelFormat = pf32bit;
    width_ = 105, height_ = 105;
    AttachWidget(widget);
}

// The handler captures this, so it is removed while the control is still whole; picture_ itself
// goes only after this body has run.
TImage::~TImage() { picture_->OnChange = nullptr; }

bool TImage::PaintWidget(QPaintEvent*)
{
    TGraphic* graphic = picture_->Graphic;
    if (!graphic || graphic->Empty())
        return true;
    QPainter painter(Widget());
    const QImage image = graphic->ToImage();
    const QSize size = stretch_ ? Widget()->size() : image.size();
    // Centring counts only without Stretch. A 32-pixel image in a 105-pixel box starts at (105 -
    // 32) / 2 = 36; an image larger than the box gets a negative start and is cropped on both
    // sides.
    const QPoint at = !stretch_ && center_ ? QPoint((Widget()->width() - image.width()) / 2,
                                                     (Widget()->height() - image.height()) / 2)
                                           : QPoint(0, 0);
    if (DrawShown(image, size.width(), size.height()))
        painter.drawImage(at, shown_.ToImage());
    else if (stretch_)
        painter.drawImage(Widget()->rect(), image);
    else
        painter.drawImage(at, image);
    return true;
}

// Brings shown_ up to date with the picture at this size; false for pictures drawing does
// not take (palette and 16-bit ones), which Qt then paints as they are.
bool TImage::DrawShown(const QImage& picture, int width, int height)
{
    // Only layouts whose bytes match a DIB can be handed over as they are. The row length is
    // compared as well, because StretchDIBits works out the stride from width and bit count and
    // would read skewed rows if Qt padded them differently.
    const WORD bits = picture.format() == QImage::Format_BGR888 ? 24 : picture.format() == QImage::Format_RGB32 ? 32 : 0;
    if (!bits || width <= 0 || height <= 0 || picture.bytesPerLine() != DibRowBytes(picture.width(), bits))
        return false;
    // Qt gives the pixels a new key whenever they may have been written (scan lines
    // included), so a picture changed behind the box's back is drawn again too.
    if (picture.cacheKey() == shownKey_ && shown_.Width == width && shown_.Height == height)
        return true;
    shown_.SetSize(width, height);
    // Qt's rows are those of a top-down DIB.
    BITMAPINFO info{};
    // The negative height marks the rows as running from top to bottom; a positive one would show
    // the picture upside down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width(), -picture.height(), 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    if (StretchDIBits(shown_.Canvas->Handle, 0, 0, width, height, 0, 0, picture.width(), picture.height(),
                      picture.constBits(), &info, DIB_RGB_COLORS, SRCCOPY) == 0)
        return false;
    shownKey_ = picture.cacheKey();
    return true;
}

bool TImage::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Stretch") Stretch = value.AsBoolean();
    else if (name == "Center") Center = value.AsBoolean();
    else if (name == "Proportional" || name == "Transparent") (void)value;
    else return TControl::SetProperty(name, value);
    return true;
}

// ---- TRadioGroup -------------------------------------------------------------------

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner), items_(std::make_unique<TStringList>())
{
    box_ = new vcl::ControlWidget<QGroupBox>(this);
    group_ = new QButtonGroup(box_);
    group_->setExclusive(true);
    // idClicked comes from user clicks and not from setChecked, so choosing an item in code does
    // not call Click. The index is stored before Click runs, so a handler already reads the new
    // one. Clicking the chosen button again does nothing.
    QObject::connect(group_, &QButtonGroup::idClicked, box_, [this](int id) {
        if (id == itemIndex_)
            return;
        itemIndex_ = id;
        vcl::CallGuarded(this, [this] { Click(); });
    });
    items_->OnChange = [this] { RebuildButtons(); };
    width_ = 185, height_ = 105;
    AttachWidget(box_);
}

TRadioGroup::~TRadioGroup() { items_->OnChange = nullptr; }

QWidget* TRadioGroup::ClientWidget() const { return box_; }

// Returns null for any index without a button, -1 included, which lets callers look up the current
// choice without testing it first.
QRadioButton* TRadioGroup::Button(int index) const
{
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void TRadioGroup::TextChanged() { box_->setTitle(vcl::ToQString(Caption)); }

void TRadioGroup::Resized()
{
    TWinControl::Resized();
    ArrangeButtons();
}

// Replaces all buttons whenever the items change. Ids count up from 0 and so equal the positions
// in buttons_, which the click handler relies on when it stores an id as the index. The choice is
// kept by position, not by text: with index 2, a list cut to two items leaves nothing chosen.
void TRadioGroup::RebuildButtons()
{
    for (QRadioButton* b : buttons_)
        delete b;
    buttons_.clear();
    int id = 0;
    for (const std::string& item : items_->ToVector()) {
        auto* button = new QRadioButton(vcl::ToQString(item), box_);
        group_->addButton(button, id++);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        buttons_.push_back(button);
    }
    if (itemIndex_ >= static_cast<int>(buttons_.size()))
        itemIndex_ = -1;
    if (QRadioButton* b = Button(itemIndex_))
        b->setChecked(true);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons()
{
    if (buttons_.empty())
        return;
    // Items fill the box below the caption, in columns, rows evenly spaced.
    int captionHeight = QFontMetrics(box_->font()).height();
    int columns = std::max(columns_, 1);
    int count = static_cast<int>(buttons_.size());
    // Rounds up, then fills column by column. Five items in two columns need (5 + 1) / 2 = 3 rows.
    // In a 185 x 105 box with a 13-pixel font, 87 pixels are usable, rows are 29 high and columns
    // 87 wide, so item 4 lands in column 1, row 1, at (95, 43).
    int rows = (count + columns - 1) / columns;
    int usable = std::max(height_ - captionHeight - 5, rows);
    int rowHeight = usable / rows;
    int top = captionHeight + 1 + (usable % rows) / 2;
    int columnWidth = std::max((width_ - 10) / columns, 1);
    for (int i = 0; i < count; ++i) {
        int column = i / rows, row = i % rows;
        buttons_[static_cast<std::size_t>(i)]->setGeometry(8 + column * columnWidth, top + row * rowHeight, columnWidth - 8,
                                                           rowHeight);
    }
}

// Any index outside the current buttons counts as -1, no choice. Click is not called from here.
void TRadioGroup::SetItemIndex(int value)
{
    if (value < -1 || value >= static_cast<int>(buttons_.size()))
        value = -1;
    if (value == itemIndex_)
        return;
    itemIndex_ = value;
    if (QRadioButton* b = Button(value)) {
        b->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while all are cleared and then restored.
        group_->setExclusive(false);
        for (QRadioButton* button : buttons_)
            button->setChecked(false);
        group_->setExclusive(true);
    }
}

void TRadioGroup::SetColumns(int value)
{
    columns_ = std::clamp(value, 1, 16);
    ArrangeButtons();
}

bool TRadioGroup::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Items.Strings") {
        vcl::AssignList(*items_, value);
    } else if (name == "ItemIndex") {
        ItemIndex = value.AsInteger();
    } else if (name == "Columns") {
        Columns = value.AsInteger();
    } else {
        return TWinControl::SetProperty(name, value);
    }
    return true;
}

// ---- TTimer ------------------------------------------------------------------------

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), timer_(std::make_unique<QTimer>())
{
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Tick(); });
    UpdateTimer();
}

TTimer::~TTimer() { timer_->stop(); }

// Fires once for each interval that has passed since due_, up to four times per wake-up. With 1
// ms, due_ at 100 and now at 102, it fires three times and due_ becomes 103. With now at 200 it
// fires four times, then drops the backlog and sets due_ to 201.
void TTimer::Tick()
{
    constexpr int kMostTicksPerWakeup = 4;
    const auto interval = std::chrono::milliseconds(interval_);
    const auto now = std::chrono::steady_clock::now();
    for (int fired = 0; due_ <= now && fired < kMostTicksPerWakeup && timer_->isActive(); ++fired) {
        // Moved on before the handler runs, so that a handler which changes the interval, and
        // thereby resets due_, is not overruled afterwards. One that disables the timer ends the
        // loop through isActive.
        due_ += interval;
        if (OnTimer)
            vcl::CallGuarded(this, [this] { OnTimer(this); });
    }
    if (due_ <= now)
        due_ = now + interval;
}

void TTimer::SetEnabled(bool value)
{
    if (value == enabled_)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned value)
{
    if (value == interval_)
        return;
    interval_ = value;
    UpdateTimer();
}

// Starts a full new interval from now, so changing Interval or enabling again discards the time
// already waited. An interval of 0 keeps the timer stopped even while Enabled is true.
void TTimer::UpdateTimer()
{
    timer_->stop();
    if (enabled_ && interval_ > 0) {
        due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_);
        timer_->start(static_cast<int>(std::min<unsigned>(interval_, 0x7FFFFFFF)));
    }
}

bool TTimer::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Enabled") Enabled = value.AsBoolean();
    else if (name == "Interval") Interval = static_cast<unsigned>(value.AsInteger());
    else if (name == "OnTimer") OnTimer = value.AsEvent<TNotifyEvent>();
    else return TComponent::SetProperty(name, value);
    return true;
}
