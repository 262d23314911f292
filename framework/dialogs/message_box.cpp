#include "framework/dialogs/message_box.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "framework/dialogs/classic_look.h"
#include "framework/display/surface.h"
#include "framework/gdi/canvas.h"
#include "framework/gdi/raster.h"
#include "machine_interface/system/virtual_keys.h"
#include "resources/box_icons/box_icons.h"
#include "resources/icon/icon.h"

namespace platform {

using namespace classic;

namespace {

// Space between the frame, the icon, the text and the button.
constexpr int kMargin = 12;
constexpr int kTop = kFrame + kCaptionHeight + kMargin;
// Past this many lines a paragraph (a long path, say) shows its start and its
// end only, so that the reason under it and the OK stay in sight.
constexpr size_t kParagraphLines = 6;
// Windows-1252's horizontal ellipsis.
constexpr const char* kEllipsis = "\x85";
// The narrowest the text is wrapped to on a screen too small for its width.
constexpr int kNarrowestText = 60;

std::optional<resources::BoxIcon> IconFor(uint32_t flags) {
    switch (flags & 0xF0) {
        case kMbIconError:
            return resources::BoxIcon::Error;
        case kMbIconWarning:
            return resources::BoxIcon::Exclamation;
        case kMbIconInformation:
            return resources::BoxIcon::Information;
        default:
            return std::nullopt;
    }
}

void DrawIcon(TCanvas& canvas, Point at, std::string_view source) {
    const std::optional<resources::IconImage> icon = resources::ParseIcon(source);
    if (!icon) return;
    for (int y = 0; y < icon->size; ++y)
        for (int x = 0; x < icon->size; ++x) {
            const uint32_t argb = icon->argb[size_t(y) * size_t(icon->size) + size_t(x)];
            canvas.SetPixel(at.x + x, at.y + y,
                            RGB(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF));
        }
}

int Width(TCanvas& canvas, std::string_view text) {
    return TextExtent(canvas, text).x;
}

// The longest start of a word too wide for a line that fits in width
// pixels, one character at least.
size_t FittingPart(TCanvas& canvas, std::string_view word, int width) {
    size_t fits = 1, over = word.size();
    while (over - fits > 1) {
        const size_t mid = fits + (over - fits) / 2;
        (Width(canvas, word.substr(0, mid)) <= width ? fits : over) = mid;
    }
    return fits;
}

// More than max lines keep their first and last ones, an ellipsis in between.
void CutInTheMiddle(std::vector<std::string>& lines, size_t max) {
    if (lines.size() <= max || max < 3) return;
    const size_t head = max / 2, tail = max - 1 - head;
    lines.erase(lines.begin() + std::ptrdiff_t(head), lines.end() - std::ptrdiff_t(tail));
    lines.insert(lines.begin() + std::ptrdiff_t(head), kEllipsis);
}

// Lines of at most width pixels: broken at the text's line ends, then between
// words, and inside a word only where the word alone is too wide; a paragraph
// of more than kParagraphLines is cut in the middle.
std::vector<std::string> Wrap(TCanvas& canvas, std::string_view text, int width) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        std::vector<std::string> wrapped;
        std::string line;
        bool fresh = true;
        size_t at = 0;
        for (;;) {
            const size_t gap = paragraph.find(' ', at);
            const std::string_view word = paragraph.substr(at, gap - at);
            std::string candidate = fresh ? std::string(word) : line + ' ' + std::string(word);
            if (fresh || Width(canvas, candidate) <= width) {
                line = std::move(candidate);
            } else {
                wrapped.push_back(std::move(line));
                line = std::string(word);
            }
            fresh = false;
            while (line.size() > 1 && Width(canvas, line) > width) {
                const size_t fits = FittingPart(canvas, line, width);
                wrapped.push_back(line.substr(0, fits));
                line.erase(0, fits);
            }
            if (gap == std::string_view::npos) break;
            at = gap + 1;
        }
        wrapped.push_back(std::move(line));
        CutInTheMiddle(wrapped, kParagraphLines);
        lines.insert(lines.end(), wrapped.begin(), wrapped.end());
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

TMessageBox::TMessageBox(MessageBoxText what, Point screen)
    : what_(std::move(what)), surface_(std::make_unique<TDirectDrawSurface>(nullptr)) {
    // A first surface only to measure the text in the canvas's font.
    surface_->Create(1, 1, PixelFormat::Rgb32());
    TCanvas& canvas = surface_->Canvas();
    const bool hasIcon = IconFor(what_.flags).has_value();
    // Within the screen, frame, margins and icon beside the text.
    const int besideText = 2 * (kFrame + kMargin) + (hasIcon ? kIconSize + kMargin : 0);
    lines_ = Wrap(canvas, what_.text,
                  std::max(kNarrowestText, std::min(kTextWidth, screen.x - besideText)));
    lineHeight_ = std::max(TextExtent(canvas, "X").y, 1);
    // Everything of the box but its lines: caption, margins, the button.
    const int aroundText = kTop + kMargin + 2 + kButtonHeight + kMargin + kFrame;
    CutInTheMiddle(lines_, size_t(std::max(3, (screen.y - aroundText) / lineHeight_)));
    int textWidth = 0;
    for (const std::string& line : lines_) textWidth = std::max(textWidth, Width(canvas, line));
    const int textHeight = int(lines_.size()) * lineHeight_;

    const int left = kFrame + kMargin;
    const int contentHeight = hasIcon ? std::max(kIconSize, textHeight) : textHeight;
    if (hasIcon) icon_ = {left, kTop, left + kIconSize, kTop + kIconSize};
    const int textLeft = hasIcon ? icon_.right + kMargin : left;
    // Beside the icon a short text sits level with its middle.
    const int textTop = kTop + (contentHeight - textHeight) / 2;
    text_ = {textLeft, textTop, textLeft + textWidth, textTop + textHeight};

    const int captionWidth = Width(canvas, what_.caption) + 2 * kMargin;
    width_ = std::max({text_.right + kMargin + kFrame, kButtonWidth + 2 * (kFrame + kMargin),
                       captionWidth + 2 * kFrame});
    const int buttonTop = kTop + contentHeight + kMargin + 2;
    const int buttonLeft = (width_ - kButtonWidth) / 2;
    ok_ = {buttonLeft, buttonTop, buttonLeft + kButtonWidth, buttonTop + kButtonHeight};
    height_ = ok_.bottom + kMargin + kFrame;
    origin_ = {(screen.x - width_) / 2, (screen.y - height_) / 2};
    surface_->Create(width_, height_, PixelFormat::Rgb32());
}

TMessageBox::~TMessageBox() = default;

Rect TMessageBox::Bounds() const {
    return Offset({0, 0, width_, height_}, origin_);
}
Rect TMessageBox::Icon() const {
    return icon_ == Rect{} ? Rect{} : Offset(icon_, origin_);
}
Rect TMessageBox::Text() const {
    return Offset(text_, origin_);
}
Rect TMessageBox::OkButton() const {
    return Offset(ok_, origin_);
}

void TMessageBox::PressKey(int vk, bool, bool) {
    if (vk == VK_RETURN || vk == VK_SPACE || vk == VK_ESCAPE) open_ = false;
}

void TMessageBox::ButtonDown(Point p, bool) {
    held_ = open_ && Inside(OkButton(), p);
    changed_ = true;
}

void TMessageBox::ButtonUp(Point p) {
    if (held_ && Inside(OkButton(), p)) open_ = false;
    held_ = false;
    changed_ = true;
}

void TMessageBox::CloseRequest() {
    open_ = false;
}

const Overlay& TMessageBox::Render() {
    TCanvas& canvas = surface_->Canvas();
    Window(canvas, width_, height_, what_.caption);
    if (const auto icon = IconFor(what_.flags))
        DrawIcon(canvas, {icon_.left, icon_.top}, resources::BoxIconSource(*icon));
    for (size_t i = 0; i < lines_.size(); ++i)
        classic::Text(canvas, text_.left, text_.top + int(i) * lineHeight_, lines_[i], kDark);
    Button(canvas, ok_, "OK", held_, true);

    CopyToOverlay(*surface_, origin_, overlay_);
    overlay_.box = what_;
    changed_ = false;
    return overlay_;
}

void RunMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    // Nobody is left to read a box of a program that is leaving.
    if (ProgramLeaving()) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    TMessageBox box({text, caption, flags}, Machine().ScreenSize());
    try {
        RunModal(box);
    } catch (const SystemError&) {
        // No window to show it in: the text must still reach someone.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
}

}  // namespace platform
