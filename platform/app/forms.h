// Forms and components: the small window framework the game's two windows
// are written against.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/system.h"

namespace platform {

class TObject {
public:
    virtual ~TObject() = default;
    // Runs while the whole object still exists, before its destructors.
    virtual void BeforeDestruction() {}
    // Destroys the object the framework's way: BeforeDestruction, then delete.
    void Free() {
        BeforeDestruction();
        delete this;
    }
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    std::string Name;

protected:
    // Frees the owned components, last made first.
    void DestroyComponents();

private:
    TComponent* owner_;
    // Owned components, destroyed in reverse order of creation.
    std::vector<TComponent*> components_;
};

// A window: its client area's origin in screen pixels.
struct Window {
    Point clientOrigin;
};
using HWND = const Window*;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm : public TComponent {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    // The window goes before the form's parts: the display finalises here,
    // while the handlers it calls still have their whole form.
    void BeforeDestruction() override;

    std::string Caption;
    int ClientWidth = 0;
    int ClientHeight = 0;
    bool Visible = false;

    std::function<void(TObject*)> OnCreate;
    std::function<void(TObject*)> OnShow;
    std::function<void(TObject*, TCloseAction&)> OnClose;

    HWND Handle() const { return &window_; }
    void SetClientOrigin(Point p) { window_.clientOrigin = p; }

    // Runs OnCreate; an exception is reported in the standard error box and
    // creation goes on.
    void DoCreate();
    // Makes the window visible; the first showing tells the show hooks.
    void Show();
    // The close request: OnClose decides; closing the main window ends the
    // application.
    void Close();

    // Components that must act on the window's first showing and on its
    // destruction (the display initialises and finalises there).
    void AddShowHook(std::function<void()> hook) { showHooks_.push_back(std::move(hook)); }
    void AddDestroyHook(std::function<void()> hook) { destroyHooks_.push_back(std::move(hook)); }

private:
    Window window_;
    bool shownOnce_ = false;
    bool windowDestroyed_ = false;
    std::vector<std::function<void()>> showHooks_;
    std::vector<std::function<void()>> destroyHooks_;
};

}  // namespace platform
