#include "platform/app/forms.h"

#include <algorithm>

#include "platform/app/application.h"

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
        last->owner_ = nullptr;
        components_.pop_back();
        last->Free();
    }
}

TForm::TForm(TComponent* owner) : TComponent(owner) {}

void TForm::BeforeDestruction() {
    if (windowDestroyed_) return;
    windowDestroyed_ = true;
    for (auto& hook : destroyHooks_) hook();
}

TForm::~TForm() {
    if (Application && Application->MainForm == this) Application->MainForm = nullptr;
}

void TForm::DoCreate() {
    if (!OnCreate) return;
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException();
    }
}

void TForm::Show() {
    Visible = true;
    if (OnShow) OnShow(this);
    if (shownOnce_) return;
    shownOnce_ = true;
    for (auto& hook : showHooks_) {
        try {
            hook();
        } catch (...) {
            Application->HandleException();
        }
    }
}

void TForm::Close() {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    if (Application && Application->MainForm == this) {
        Application->Terminate();
    } else if (action == TCloseAction::caHide) {
        Visible = false;
    }
}

}  // namespace platform
