#include "machines/sdl/gl_presenter.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "machines/sdl/sdl_helpers.h"

namespace platform::sdl {
namespace {

// Window positions map to 0..1 across the box. Per axis, the picture the
// two-pass way would be: the frame prescaled k times by nearest, then that
// sampled linearly at the window pixel's centre. Between two prescaled
// texels of one game pixel that is the pixel itself; between the last texel
// of one and the first of the next, the two mixed by the same weight. Linear
// sampling of the frame itself at the coordinate below gives the same mix.
constexpr const char* kVertex = R"(#version 110
varying vec2 pos;
void main() {
    gl_Position = gl_Vertex;
    pos = gl_MultiTexCoord0.xy;
}
)";
constexpr const char* kFragment = R"(#version 110
uniform sampler2D frame;
uniform vec2 logical;
uniform float prescale;
varying vec2 pos;
void main() {
    vec2 q;
    if (prescale < 0.5) {
        q = floor(pos * logical) + 0.5;
    } else {
        vec2 p = pos * logical * prescale - 0.5;
        vec2 j = floor(p);
        vec2 c0 = floor((j + 0.5) / prescale);
        vec2 c1 = floor((j + 1.5) / prescale);
        q = clamp(c0 + 0.5 + (p - j) * step(c0 + 0.5, c1), vec2(0.5), logical - 0.5);
    }
    gl_FragColor = texture2D(frame, q / logical);
}
)";

}  // namespace

// OpenGL's entry points, looked up through SDL: the program links no OpenGL
// library, which SDL loads only for a window that needs it.
struct GlPresenter::Gl {
#define MORVANE_GL(X)                                                               \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                             \
    X(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                   \
    X(void, Clear, (GLbitfield))                                                    \
    X(void, Disable, (GLenum))                                                      \
    X(void, Enable, (GLenum))                                                       \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                              \
    X(void, GenTextures, (GLsizei, GLuint*))                                        \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                               \
    X(void, BindTexture, (GLenum, GLuint))                                          \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                 \
    X(void, PixelStorei, (GLenum, GLint))                                           \
    X(void, TexImage2D,                                                             \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexSubImage2D,                                                          \
      (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
    X(GLenum, GetError, ())                                                         \
    X(const GLubyte*, GetString, (GLenum))                                          \
    X(GLuint, CreateShader, (GLenum))                                               \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))    \
    X(void, CompileShader, (GLuint))                                                \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                  \
    X(void, DeleteShader, (GLuint))                                                 \
    X(GLuint, CreateProgram, ())                                                    \
    X(void, AttachShader, (GLuint, GLuint))                                         \
    X(void, LinkProgram, (GLuint))                                                  \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                 \
    X(void, DeleteProgram, (GLuint))                                                \
    X(void, UseProgram, (GLuint))                                                   \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                           \
    X(void, Uniform1i, (GLint, GLint))                                              \
    X(void, Uniform1f, (GLint, GLfloat))                                            \
    X(void, Uniform2f, (GLint, GLfloat, GLfloat))                                   \
    X(void, Begin, (GLenum))                                                        \
    X(void, End, ())                                                                \
    X(void, TexCoord2f, (GLfloat, GLfloat))                                         \
    X(void, Vertex2f, (GLfloat, GLfloat))
#define MORVANE_GL_MEMBER(ret, name, args) ret(APIENTRY* name) args = nullptr;
    MORVANE_GL(MORVANE_GL_MEMBER)
#undef MORVANE_GL_MEMBER

    bool Load() {
        bool all = true;
#define MORVANE_GL_LOAD(ret, name, args)                                             \
    name = reinterpret_cast<ret(APIENTRY*) args>(SDL_GL_GetProcAddress("gl" #name)); \
    all = all && name;
        MORVANE_GL(MORVANE_GL_LOAD)
#undef MORVANE_GL_LOAD
        return all;
    }
#undef MORVANE_GL
};

std::unique_ptr<GlPresenter> GlPresenter::Create(SDL_Window* window, int width, int height,
                                                 bool vsync) {
    std::unique_ptr<GlPresenter> p(new GlPresenter(window, width, height));
    if (!p->Init(vsync)) return nullptr;
    return p;
}

GlPresenter::GlPresenter(SDL_Window* window, int width, int height)
    : window_(window), width_(width), height_(height), gl_(std::make_unique<Gl>()) {}

GlPresenter::~GlPresenter() {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_, context_);
    if (program_) gl_->DeleteProgram(program_);
    if (texture_) gl_->DeleteTextures(1, &texture_);
    SDL_GL_DeleteContext(context_);
}

bool GlPresenter::Init(bool vsync) {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || !gl_->Load()) return false;
    Gl& gl = *gl_;
    const auto compile = [&](GLenum kind, const char* source) {
        const GLuint shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        return std::pair{shader, ok != 0};
    };
    const auto [vertex, vertexOk] = compile(GL_VERTEX_SHADER, kVertex);
    const auto [fragment, fragmentOk] = compile(GL_FRAGMENT_SHADER, kFragment);
    program_ = gl.CreateProgram();
    gl.AttachShader(program_, vertex);
    gl.AttachShader(program_, fragment);
    gl.LinkProgram(program_);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = 0;
    gl.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!vertexOk || !fragmentOk || !linked) return false;
    gl.UseProgram(program_);
    gl.Uniform1i(gl.GetUniformLocation(program_, "frame"), 0);
    logicalAt_ = gl.GetUniformLocation(program_, "logical");
    prescaleAt_ = gl.GetUniformLocation(program_, "prescale");
    gl.Uniform2f(logicalAt_, GLfloat(width_), GLfloat(height_));

    gl.GenTextures(1, &texture_);
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.ClearColor(0, 0, 0, 1);
    if (gl.GetError() != GL_NO_ERROR) return false;
    vsync_ = vsync && SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() != 0;
    if (!vsync) SDL_GL_SetSwapInterval(0);
    FindPartialCopy();
    return true;
}

void GlPresenter::FindPartialCopy() {
    // A software rasteriser pays for every pixel it draws and hands to the X
    // server, and has no blank to wait for; a GPU pays little and should
    // swap at the blank. Drawing into the back buffer and copying part of it
    // to the window, with no swap, keeps the whole picture in the back buffer.
    const auto* renderer = reinterpret_cast<const char*>(gl_->GetString(GL_RENDERER));
    if (!renderer || (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe")))
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    copySubBuffer_ = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    xDisplay_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
}

void GlPresenter::OutputSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window_, &w, &h);
}

void GlPresenter::Upload(const uint32_t* argb, const Rect* changed) {
    const int top = changed ? std::clamp(changed->top, 0, height_) : 0;
    const int bottom = changed ? std::clamp(changed->bottom, top, height_) : height_;
    if (bottom <= top) return;
    gl_->TexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width_, bottom - top, GL_BGRA,
                       GL_UNSIGNED_INT_8_8_8_8_REV, argb + size_t(top) * size_t(width_));
}

void GlPresenter::Show(const Letterbox& box, const Rect* changed) {
    int ow = 0, oh = 0;
    OutputSize(ow, oh);
    if (!copySubBuffer_) {
        Draw(box, ow, oh);
        SDL_GL_SwapWindow(window_);
        return;
    }
    const int placed[4] = {box.x, box.y, box.w, box.h};
    if (!changed || !drawnWhole_ || !std::equal(placed, placed + 4, drawnBox_)) {
        Draw(box, ow, oh);
        copySubBuffer_(xDisplay_, xWindow_, 0, 0, ow, oh);
        drawnWhole_ = true;
        std::copy(placed, placed + 4, drawnBox_);
        return;
    }
    if (changed->right <= changed->left || changed->bottom <= changed->top) return;
    // A window pixel mixes the game pixels beside the one under it: one more
    // each way reaches every pixel the change can alter.
    const Rect grown{std::max(changed->left - 1, 0), std::max(changed->top - 1, 0),
                     std::min(changed->right + 1, width_), std::min(changed->bottom + 1, height_)};
    if (grown.right <= grown.left || grown.bottom <= grown.top) return;
    const Rect span = WindowSpan(box, grown);
    const int x = span.left, w = span.right - span.left, h = span.bottom - span.top;
    const int y = oh - span.bottom;  // OpenGL counts rows from the bottom
    Gl& gl = *gl_;
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, y, w, h);
    DrawFrame(box, oh);
    gl.Disable(GL_SCISSOR_TEST);
    copySubBuffer_(xDisplay_, xWindow_, x, y, w, h);
}

void GlPresenter::Draw(const Letterbox& box, int ow, int oh) {
    Gl& gl = *gl_;
    // Black on the bars alone: clearing the whole window costs a software
    // rasteriser a pass of its own. OpenGL counts rows from the bottom.
    const int bottom = oh - box.y - box.h, right = box.x + box.w;
    const int bars[4][4] = {{0, 0, ow, bottom},
                            {0, bottom + box.h, ow, oh - bottom - box.h},
                            {0, bottom, box.x, box.h},
                            {right, bottom, ow - right, box.h}};
    gl.Enable(GL_SCISSOR_TEST);
    for (const auto& bar : bars) {
        if (bar[2] <= 0 || bar[3] <= 0) continue;
        gl.Scissor(bar[0], bar[1], bar[2], bar[3]);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    gl.Disable(GL_SCISSOR_TEST);
    DrawFrame(box, oh);
}

void GlPresenter::DrawFrame(const Letterbox& box, int oh) {
    Gl& gl = *gl_;
    gl.Viewport(box.x, oh - box.y - box.h, box.w, box.h);
    gl.Uniform1f(prescaleAt_, GLfloat(box.prescale));
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.TexCoord2f(0, 1);
    gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 1);
    gl.Vertex2f(1, -1);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(-1, 1);
    gl.TexCoord2f(1, 0);
    gl.Vertex2f(1, 1);
    gl.End();
}

}  // namespace platform::sdl
