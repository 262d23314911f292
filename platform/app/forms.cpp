/*
 * Components form an ownership tree: each registers with its owner when constructed, and the owner
 * frees them in reverse order. A form adds a machine window, made at its first Show; window_.id is
 * 0 while there is none, and the form then works without one. ShowModal loops until ModalResult is
 * set, and Close turns a close request into that result, the application's end or a hide. Free
 * must be used to destroy a form, since a plain delete skips BeforeDestruction and so the window's
 * teardown.
 */
#include "platform/app/forms.h"

#include <algorithm>
#include <utility>

#include "platform/app/application.h"
#include "platform/app/events.h"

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

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Cut loose and popped before Free, so the child's destructor does not erase from the list
        // being emptied here.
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
    // Set before the handlers run, so a second call does nothing. The handlers still find the
    // window open; its id becomes 0 afterwards.
    windowDestroyed_ = true;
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
        window_.id = Machine().CreateWindow({Caption, ClientWidth, ClientHeight, MachineBorder(borderStyle_)});
    } catch (const SystemError&) {
        // With id 0 the form carries on windowless, and ShowModal's loop ends at once.
        window_.id = 0;
        return;
    }
    const uint32_t background = uint32_t{Color.r} << 16 | uint32_t{Color.g} << 8 | Color.b;
    Machine().PresentWindow(window_.id, &background, 1, 1);
}

void TForm::Show() {
    Visible = true;
    const bool first = !shownOnce_;
    // Set before any handler runs, so a Show called from within OnShow does not count as the first
    // again.
    shownOnce_ = true;
    if (first) MakeWindow();
    if (OnShow) OnShow(this);
    if (window_.id) Machine().ShowWindow(window_.id, true);
    if (!first) return;
    try {
        OnFirstShow.Emit();
    } catch (...) {
        Application->HandleException();
    }
}

void TForm::Hide() {
    Visible = false;
    if (window_.id) Machine().ShowWindow(window_.id, false);
}

int TForm::ShowModal() {
    ModalResult = mrNone;
    closeRequested_ = false;
    modal_ = true;
    struct Done {
        TForm& form;
        ~Done() { form.modal_ = false; }
    } done{*this};
    // The active window until it is done: its close requests are its own, and
    // they wait for its loop like any other message.
    const auto owner = Events().CloseRequests.Subscribe([this] { closeRequested_ = true; });
    Show();
    while (ModalResult == mrNone && window_.id) {
        if (Application)
            Application->ProcessMessages();
        else
            Events().Gather();
        // The flag is cleared before Close, so a request that OnClose refuses with caNone is put
        // to it once, not every turn.
        if (std::exchange(closeRequested_, false)) Close();
        if (ModalResult == mrNone) Machine().SleepMs(kModalIdleMs);
    }
    // The window went away without an answer, which counts as a cancel.
    if (ModalResult == mrNone) ModalResult = mrCancel;
    Hide();
    return ModalResult;
}

void TForm::Close() {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    if (modal_) {
        ModalResult = mrCancel;
    } else if (Application && Application->MainForm == this) {
        Application->Terminate();
    } else if (action == TCloseAction::caHide) {
        Hide();
    }
}

}  // namespace platform
