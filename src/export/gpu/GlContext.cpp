#include "export/gpu/GlContext.h"

#include "export/gpu/Gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <map>
#include <mutex>

namespace knt::gpu {

namespace {

// The surfaceless display is one per process, so eglTerminate would end every context made on it.
// Contexts count their uses of the display and the last one terminates it.
std::mutex displayMutex;
std::map<EGLDisplay, int> displayUsers;

bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Mesa's surfaceless platform (llvmpipe on machines without a GPU); else the first EGL device
// (drivers that offer devices but not the surfaceless platform). Neither needs a display server.
EGLDisplay openHeadlessDisplay(std::string* why)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!clientExtensions || !getPlatformDisplay) {
        if (why)
            *why = "EGL offers no platform displays";
        return EGL_NO_DISPLAY;
    }
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY)
            return display;
    }
    if (hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (queryDevices && queryDevices(1, &device, &count) && count > 0) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (display != EGL_NO_DISPLAY)
                return display;
        }
    }
    if (why)
        *why = "no surfaceless EGL display";
    return EGL_NO_DISPLAY;
}

void releaseDisplay(EGLDisplay display)
{
    std::lock_guard lock(displayMutex);
    auto it = displayUsers.find(display);
    if (it == displayUsers.end())
        return;
    if (--it->second == 0) {
        displayUsers.erase(it);
        eglTerminate(display);
    }
}

} // namespace

std::unique_ptr<GlContext> GlContext::create(std::string* why)
{
    EGLDisplay display = openHeadlessDisplay(why);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    {
        std::lock_guard lock(displayMutex);
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            if (why)
                *why = "eglInitialize failed";
            return nullptr;
        }
        ++displayUsers[display];
    }
    auto fail = [&](const char* reason) -> std::unique_ptr<GlContext> {
        if (why)
            *why = reason;
        releaseDisplay(display);
        return nullptr;
    };

    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context"))
        return fail("EGL cannot make a context current without a surface");
    if (!eglBindAPI(EGL_OPENGL_API))
        return fail("EGL offers no desktop OpenGL");

    EGLConfig config = nullptr;
    if (!hasExtension(extensions, "EGL_KHR_no_config_context") &&
        !hasExtension(extensions, "EGL_MESA_configless_context")) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
            return fail("no EGL configuration for OpenGL");
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,        EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return fail("no OpenGL 3.3 core context");
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return fail("cannot make the OpenGL context current");
    }

    std::unique_ptr<GlContext> result(new GlContext);
    result->m_display = display;
    result->m_context = context;
    if (const GLubyte* name = glGetString(GL_RENDERER))
        result->m_renderer = reinterpret_cast<const char*>(name);
    return result;
}

GlContext::~GlContext()
{
    if (!m_context)
        return;
    if (eglGetCurrentContext() == m_context)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
    releaseDisplay(m_display);
}

bool GlContext::makeCurrent()
{
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
}

void GlContext::doneCurrent()
{
    if (eglGetCurrentContext() == m_context)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace knt::gpu
