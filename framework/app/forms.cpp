/*
 * Ties a form's life to its machine window and its components to their owner. The window is made
 * at the first Show and mapped only after the OnShow and OnFirstShow handlers have run. Its id is
 * 0 while there is none, and methods test it before they touch the machine. ShowModal puts a
 * message loop between Show and Hide, and Close and the handlers end that loop through
 * ModalResult. The window is torn down in BeforeDestruction, which Free runs and a plain delete
 * does not.
 */
#include "framework/app/forms.h"

#include <algorithm>
#include <utility>

#include "framework/app/application.h"
#include "framework/app/events.h"

namespace platform {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

// Each child is cut loose from its owner and popped before it is freed, so its destructor finds no
// owner and leaves this vector alone. The vector is read afresh on each turn, so a child that
// frees a sibling on its way out does no harm.
void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        last->owner_ = nullptr;
        components_.pop_back();
        last->Free();
    }
}

TForm::TForm(TComponent* owner) : TComponent(owner) {}

namespace {
constexpr uint32_t kModalIdleMs = 10;

WindowBorder MachineBorder(TFormBorderStyle style) {
    return style == bsNone ? WindowBorder::None : WindowBorder::Dialog;
}
}  // namespace

void TForm::BeforeDestruction() {
    if (windowDestroyed_) return;
    windowDestroyed_ = true;
    // Listeners are told while the window id is still valid. The id becomes 0 as it is handed
    // over, so a later Show, Hide or PresentClient leaves the machine alone.
    OnWindowDestroy.EmitReversed();
    if (window_.id) Machine().DestroyWindow(std::exchange(window_.id, 0));
}

TForm::~TForm() {
    if (Application && Application->MainForm == this) Application->MainForm = nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    if (window_.id) Machine().SetWindowBorder(window_.id, MachineBorder(style));
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException();
    }
}

void TForm::MakeWindow() {
    try {
        window_.id = Machine().CreateWindow(
            {Caption, ClientWidth, ClientHeight, MachineBorder(borderStyle_), {}, Scaled});
    } catch (const SystemError&) {
        window_.id = 0;
        return;
    }
    // An empty picture paints the whole client area in the form's colour; with width and height 0
    // the null pixels are not read.
    PresentClient({0, 0}, nullptr, 0, 0);
}

void TForm::PresentClient(Point at, const uint32_t* xrgb, int width, int height) {
    if (!window_.id || ClientWidth <= 0 || ClientHeight <= 0) return;
    client_.assign(static_cast<size_t>(ClientWidth) * static_cast<size_t>(ClientHeight),
                   Xrgb(Color));
    // Clips the picture to the client area. With at.x = -5, width 20 and ClientWidth 10, x runs
    // from 0 to 9 and reads source columns 5 to 14.
    const int x0 = std::max(at.x, 0), x1 = std::min(at.x + width, ClientWidth);
    for (int y = std::max(at.y, 0); y < std::min(at.y + height, ClientHeight); ++y)
        for (int x = x0; x < x1; ++x)
            client_[static_cast<size_t>(y) * static_cast<size_t>(ClientWidth) +
                    static_cast<size_t>(x)] =
                xrgb[static_cast<size_t>(y - at.y) * static_cast<size_t>(width) +
                     static_cast<size_t>(x - at.x)];
    Machine().PresentWindow(window_.id, client_.data(), ClientWidth, ClientHeight);
}

void TForm::Show() {
    Visible = true;
    const bool first = !shownOnce_;
    // Set before any handler runs, so a Show called from inside one does not make a second window.
    // A window the machine refused is not tried again either.
    shownOnce_ = true;
    if (first) MakeWindow();
    if (OnShow) OnShow(this);
    // A display opened at the first showing takes the window's place before
    // it is mapped: the player never sees the window it replaces.
    if (first) {
        try {
            OnFirstShow.Emit();
        } catch (...) {
            Application->HandleException();
        }
    }
    if (window_.id) Machine().ShowWindow(window_.id, true);
}

void TForm::Hide() {
    Visible = false;
    if (window_.id) Machine().ShowWindow(window_.id, false);
}

int TForm::ShowModal() {
    // A program that is leaving shows nothing more.
    const auto leaving = [] { return Application && Application->Terminated; };
    if (leaving()) return ModalResult = mrCancel;
    ModalResult = mrNone;
    closeRequested_ = false;
    modal_ = true;
    // Clears modal_ on every way out, including an exception thrown by a handler; the subscription
    // below ends the same way.
    struct Done {
        TForm& form;
        ~Done() { form.modal_ = false; }
    } done{*this};
    // The active window until it is done: its close requests are its own, and
    // they wait for its loop like any other message.
    const auto owner = Events().CloseRequests.Subscribe([this] { closeRequested_ = true; });
    Show();
    // Without a window the loop is skipped and the result becomes mrCancel below.
    while (ModalResult == mrNone && window_.id && !leaving()) {
        if (Application)
            Application->ProcessMessages();
        else
            Events().Gather();
        // The request is cleared before Close runs, so one refused with caNone is not repeated,
        // and one arriving during OnClose is kept for the next pass.
        if (std::exchange(closeRequested_, false)) Close();
        if (ModalResult == mrNone) Machine().SleepMs(kModalIdleMs);
    }
    if (ModalResult == mrNone) ModalResult = mrCancel;
    Hide();
    return ModalResult;
}

void TForm::Close() {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    // For a modal form this only sets the result; the loop in ShowModal sees it and does the
    // hiding.
    if (modal_) {
        ModalResult = mrCancel;
    } else if (Application && Application->MainForm == this) {
        Application->Terminate();
    } else if (action == TCloseAction::caHide) {
        Hide();
    }
}

}  // namespace platform
