/*
 * Holds at most one graphic and passes its change notices on as the picture's own. SetGraphic is
 * the one place that replaces the graphic: it takes ownership, hooks OnChange and then reports the
 * change.
 */
#include "vcl/Graphics.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) const
{
    graphic_ = std::move(graphic);
    if (graphic_)
        graphic_->OnChange = [this] { Changed(); };
    Changed();
}

void TPicture::Assign(TPersistent* Source)
{
    if (!Source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* picture = dynamic_cast<TPicture*>(Source)) {
        if (picture == this)
            return;
        // Unwraps the other picture; if that one is empty, the null graphic clears this one.
        return Assign(picture->graphic_.get());
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        // A bitmap already held takes the copy in its own storage, which it keeps when the
        // pictures are alike (frame after frame).
        if (auto* held = dynamic_cast<TBitmap*>(graphic_.get()))
            return held->Assign(bitmap);
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(bitmap);
        SetGraphic(std::move(copy));
        return;
    }
    TPersistent::Assign(Source);
}

void TPicture::SaveToFile(const std::string& FileName) const
{
    if (graphic_)
        graphic_->SaveToFile(FileName);
}

void TPicture::LoadFromFile(const std::string& FileName)
{
    auto bitmap = std::make_unique<TBitmap>();
    // Loaded before SetGraphic, so an exception here leaves the old graphic in place.
    bitmap->LoadFromFile(FileName);
    SetGraphic(std::move(bitmap));
}

TBitmap* TPicture::GetBitmap() const
{
    auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
    // An empty picture, or one holding another kind of graphic, gets a new bitmap, so even this
    // read can call Changed.
    if (!bitmap) {
        SetGraphic(std::make_unique<TBitmap>());
        bitmap = static_cast<TBitmap*>(graphic_.get());
    }
    return bitmap;
}
