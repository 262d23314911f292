/*
 * Points the global Application at the member app, which is destroyed only after the destructor
 * has cleared that pointer.
 */
#include "tests/support/display_fixture.h"

DisplayFixture::DisplayFixture() {
    platform::Application = &app;
    form = new platform::TDXForm(&app);
    display = new platform::TDXDraw(form);
    display->SurfaceWidth = 640;
    display->SurfaceHeight = 480;
    display->Initialize();
}

DisplayFixture::~DisplayFixture() {
    platform::Application = nullptr;
}
